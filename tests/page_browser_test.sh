#!/usr/bin/env bash
# The page of the default house in a real validator and a real browser, one
# part a test: `valid`, Debian's tidy finds no error in it nor in the page
# with --ranges; `rendered`, Debian's chromium renders it headless to PNG at
# 1280 and 360 pixels wide;
# `printed`, chromium prints each page of the table of cases below on US
# Letter and on A4 paper, as its print dialog does: each PDF has at most
# four pages, and laid out for print no box passes its column or the paper,
# nor is a box that cannot break taller than a page (the paper would cut
# it, or the browser shrink the whole page to fit). The PNGs and the PDFs
# are kept in DIR where it is given. A part whose tool is missing says so
# and is skipped (77); CI installs them all.
#
# usage: page_browser_test.sh PROGRAM valid|rendered|printed [DIR]
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
program=$(realpath "$1")
part=$2
kept=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
case $part in
valid) command -v tidy >/dev/null || skip "tidy is not installed: the page is not validated" ;;
rendered) [ -n "$browser" ] || skip "chromium is not installed: the page is not rendered" ;;
printed)
    [ -n "$browser" ] || skip "chromium is not installed: the page is not printed"
    command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null ||
        skip "pdfinfo and pdftoppm (poppler-utils) are not installed: the printed pages are not counted"
    python=$(command -v /usr/bin/python3 || command -v python3) ||
        skip "python3 is not installed: the browser is not driven to print"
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
    # the pages printed: the largest a realistic house makes last (ranged,
    # calibrated to bills, a new furnace kept in its work plan and rebates
    # given, at the prices of 2022), and the widest work plan, an old oil
    # boiler's house that keeps a heat pump (gallons and kWh a year)
    bills=$here/bills/house.csv
    rebated="--income=low --prices=us-2022"
    cases=(
        "default|"
        "calibrated|--bills=$bills"
        "ranged|--ranges"
        "ranged-calibrated|--ranges --bills=$bills"
        "largest|--answers=furnace_age=3 --ranges --bills=$bills $rebated"
        "oil-heat-pump|--answers=fuel_type=4,heat_type=3,furnace_age=3 --ranges $rebated"
    )
    pages=()
    for case in "${cases[@]}"; do
        name=${case%%|*}
        read -r -a options <<<"${case#*|}"
        (cd "$work" && "$program" --html "$name.html" -o "$name.txt" "${options[@]}" \
            </dev/null >/dev/null 2>&1) || fail "$name: no page written"
        pages+=("$name=$work/$name.html")
    done
    # the largest case is the largest only while its plan keeps the furnace
    # and the page tells its rebates
    grep -q '<tr data-measure="furnace_replacement">' "$work/largest.html" ||
        fail "largest: the work plan keeps no new heating system"
    grep -qi 'rebate' "$work/largest.html" || fail "largest: the page tells no rebates"
    grep -q '<tr data-measure="heat_pump">' "$work/oil-heat-pump.html" ||
        fail "oil-heat-pump: the work plan keeps no heat pump"
    timeout 300 "$python" "$here/page_print.py" "$browser" "$work" "${pages[@]}" \
        >"$work/printed.txt" || fail "the pages were not printed"
    printed=0
    while read -r kind name paper rest; do
        case $kind in
        pages)
            read -r count down <<<"$rest"
            echo "$name on $paper: $count pages, the last inked to $down %"
            [ "$count" -le 4 ] || fail "$name prints on $count pages of $paper paper, more than 4"
            printed=$((printed + 1))
            ;;
        fault) fail "$name on $paper paper: $rest" ;;
        esac
    done <"$work/printed.txt"
    [ "$printed" -eq $((2 * ${#cases[@]})) ] ||
        fail "$printed PDFs printed of $((2 * ${#cases[@]}))"
    ;;
esac
# what was rendered or printed, kept to be looked at
if [ -n "$kept" ] && [ "$part" != valid ]; then
    mkdir -p "$kept" && cp "$work"/*.p[dn][fg] "$kept"/ && echo "kept in $kept"
fi

finish "page $part"
