#!/usr/bin/env bash
# The engine built natively (g++, as the program) and by emscripten (as the
# browser file), run on the same random valid houses, half of them with
# prices of their own: how many houses have a figure that differs before
# rounding (emscripten's log10 differs from glibc's in its last bit for some
# arguments), by how much at most, and whether any report differs, each such
# house named. Run by hand from anywhere in the clone:
#
#     bash bench/last_bit.sh [HOUSES]
set -euo pipefail
houses=${1:-20000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=("$root"/src/engine/*.cpp "$root/bench/last_bit.cpp")
flags=(-std=c++17 -O2 -fno-exceptions -fno-rtti -I"$root/include" -I"$root/src/engine")
g++ "${flags[@]}" "${sources[@]}" -o "$work/native"
NODE_PATH=/usr/share/nodejs em++ "${flags[@]}" "${sources[@]}" -sENVIRONMENT=node \
    -sNODERAWFS=1 -sSINGLE_FILE=1 -o "$work/wasm.js" 2>/dev/null

# the houses: every answer in its range, rooms that leave some heated area,
# a story height with one decimal, prices of gas, electricity and oil in a
# real market's range or nan for the default
awk -v n="$houses" 'BEGIN {
    srand(16)
    split("40 40 0 0 0 0 1 1 1 1 1 1 100 1 1 1 1", low, " ")
    split("100 100 18 6 99 6 4 5 3 2 4 3 30000 3 2 4 6", high, " ")
    for (h = 0; h < n; ++h) {
        for (i = 1; i <= 17; ++i) v[i] = low[i] + int(rand() * (high[i] - low[i] + 1))
        if (v[13] <= 120 * v[6]) v[13] = 120 * v[6] + 1 + int(rand() * 2000)
        v[16] = (10 + int(rand() * 40)) / 10
        line = ""
        for (i = 1; i <= 17; ++i) line = line v[i] " "
        gas = rand() < 0.5 ? sprintf("%.3g", 0.2 + rand() * 3) : "nan"
        electricity = rand() < 0.5 ? sprintf("%.3g", 0.05 + rand() * 0.4) : "nan"
        oil = rand() < 0.5 ? sprintf("%.3g", 1 + rand() * 4) : "nan"
        print line gas " " electricity " " oil
    }
}' >"$work/houses.txt"

"$work/native" <"$work/houses.txt" >"$work/native.txt"
node "$work/wasm.js" <"$work/houses.txt" >"$work/wasm.txt"
python3 - "$work" <<'COMPARE'
import sys
work = sys.argv[1]
houses = open(f"{work}/houses.txt").read().splitlines()
native = open(f"{work}/native.txt").read().splitlines()
wasm = open(f"{work}/wasm.txt").read().splitlines()
assert len(native) == len(wasm) == len(houses)
with_difference = figures = compared = 0
largest = 0.0
reports = []
for house, a, b in zip(houses, native, wasm):
    a, b = a.split(","), b.split(",")
    if a[-2:] != b[-2:]:
        reports.append(house)
    pairs = [(float(x), float(y)) for x, y in zip(a[:-2], b[:-2])]
    compared += len(pairs)
    differing = [(x, y) for x, y in pairs if x != y and not (x != x and y != y)]
    if differing:
        with_difference += 1
        figures += len(differing)
        largest = max([largest] + [abs(x - y) / abs(x) for x, y in differing if x != 0])
print(f"{len(houses)} houses: {with_difference} with a figure that differs before rounding "
      f"({figures} of {compared} figures, at most {largest:.2g} of the figure); "
      f"{len(reports)} reports differ")
for house in reports:
    print("report differs:", house)
COMPARE
