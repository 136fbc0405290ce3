#!/usr/bin/env bash
# Takes the page goldens anew, on purpose, after a change to the page: the
# page --html writes for each house of tests/golden/pages/ (named by its row
# of tests/golden/houses.csv), its answers typed at the three screens.
#
# usage: retake_page_goldens.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
golden=$(cd "$(dirname "$0")/golden" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for page in "$golden"/pages/*.html; do
    id=$(basename "$page" .html)
    row=$(grep "^$id," "$golden/houses.csv")
    IFS=, read -r -a values <<<"$row"
    typed=""
    for item in $(seq 1 17); do
        typed+="$item ${values[$item]}"$'\n'
        case $item in 6 | 12 | 17) typed+="C"$'\n' ;; esac
    done
    (cd "$work" && printf '%s' "$typed" | "$program" --html "$page" >/dev/null)
done
