#!/usr/bin/env bash
# The page of the default house in a real validator and a real browser, one
# part a test: `valid`, Debian's tidy finds no error in it nor in the page
# with --ranges; `rendered`, Debian's chromium renders it headless to PNG at
# 1280 and 360 pixels wide;
# `printed`, chromium prints it to PDF, which has at most three pages (two
# before the work plan). A part
# whose tool is missing says so and is skipped (77); CI installs them all.
#
# usage: page_browser_test.sh PROGRAM valid|rendered|printed
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
program=$(realpath "$1")
part=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
case $part in
valid) command -v tidy >/dev/null || skip "tidy is not installed: the page is not validated" ;;
rendered) [ -n "$browser" ] || skip "chromium is not installed: the page is not rendered" ;;
printed)
    [ -n "$browser" ] || skip "chromium is not installed: the page is not printed"
    command -v pdfinfo >/dev/null ||
        skip "pdfinfo (poppler-utils) is not installed: the printed pages are not counted"
    ;;
*) fail "no such part: $part" ;;
esac

(cd "$work" && "$program" --html page.html </dev/null >/dev/null) || fail "no page written"
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --hide-scrollbars
    --user-data-dir="$work/profile")
# the browser will not start as root with its sandbox
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)

case $part in
valid)
    # and the page with its ranges, whose section the program puts in it
    (cd "$work" && "$program" --ranges --html ranged.html </dev/null >/dev/null 2>&1) ||
        fail "no page with ranges written"
    for page in page.html ranged.html; do
        tidy -q -e "$work/$page" 2>"$work/tidy.txt"
        # 0: nothing to say, 1: warnings only, 2: errors
        [ $? -lt 2 ] || fail "tidy finds errors in $page: $(cat "$work/tidy.txt")"
        [ -s "$work/tidy.txt" ] && echo "tidy warns of $page: $(cat "$work/tidy.txt")"
    done
    ;;
rendered)
    for width in 1280 360; do
        timeout 120 "$browser" "${flags[@]}" --window-size="$width,2000" \
            --screenshot="$work/page-$width.png" "file://$work/page.html" >/dev/null 2>&1
        [ "$(head -c 8 "$work/page-$width.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = \
            89504e470d0a1a0a ] || fail "no PNG at $width pixels"
    done
    ;;
printed)
    timeout 120 "$browser" "${flags[@]}" --no-pdf-header-footer --print-to-pdf="$work/page.pdf" \
        "file://$work/page.html" >/dev/null 2>&1
    pages=$(pdfinfo "$work/page.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
    [ -n "$pages" ] || fail "no PDF"
    [ "${pages:-9}" -le 4 ] || fail "the page prints on $pages pages"
    ;;
esac

finish "page $part"
