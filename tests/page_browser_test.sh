#!/usr/bin/env bash
# The page of the default house in a real browser and a real validator:
# Debian's chromium renders it headless to PNG at 1280 and 360 pixels wide and
# to PDF, which has at most three pages (two before the work plan); Debian's
# tidy finds no error in it.
# Each tool that is missing is named and its part skipped; CI installs both.
#
# usage: page_browser_test.sh PROGRAM
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && "$program" --html page.html </dev/null >/dev/null) || fail "no page written"

if command -v tidy >/dev/null; then
    tidy -q -e "$work/page.html" 2>"$work/tidy.txt"
    # 0: nothing to say, 1: warnings only, 2: errors
    [ $? -lt 2 ] || fail "tidy finds errors: $(cat "$work/tidy.txt")"
    [ -s "$work/tidy.txt" ] && echo "tidy warns: $(cat "$work/tidy.txt")"
else
    echo "tidy is not installed: the validation is skipped"
fi

browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then
    echo "chromium is not installed: the rendering is skipped"
else
    flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
        --disable-component-update --disable-sync --hide-scrollbars
        --user-data-dir="$work/profile")
    # the browser will not start as root with its sandbox
    [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
    for width in 1280 360; do
        timeout 120 "$browser" "${flags[@]}" --window-size="$width,2000" \
            --screenshot="$work/page-$width.png" "file://$work/page.html" >/dev/null 2>&1
        [ "$(head -c 8 "$work/page-$width.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
            89504e470d0a1a0a ] || fail "no PNG at $width pixels"
    done
    timeout 120 "$browser" "${flags[@]}" --no-pdf-header-footer --print-to-pdf="$work/page.pdf" \
        "file://$work/page.html" >/dev/null 2>&1
    if ! command -v pdfinfo >/dev/null; then
        echo "pdfinfo (poppler-utils) is not installed: the page count is skipped"
        [ -s "$work/page.pdf" ] || fail "no PDF"
    else
        pages=$(pdfinfo "$work/page.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
        [ -n "$pages" ] || fail "no PDF"
        [ "${pages:-9}" -le 3 ] || fail "the page prints on $pages pages"
    fi
fi

finish "page in a browser"
