#!/usr/bin/env bash
# Measures the batch against bench/batch_minimal.c, the obvious C program for
# the same input and output (strtod per field in, printf("%.17g") per field
# out, as many fields per row as the batch writes), side by side in one run:
# wall time on 1,000,000 varied rows (median of RUNS), and peak memory for
# 1,000,000 rows against 1,000. Also the engine alone with Google Benchmark.
#
#     bash bench/batch.sh [RUNS]
set -euo pipefail
runs=${1:-3}
rows=1000000
root=$(cd "$(dirname "$0")/.." && pwd)

command -v /usr/bin/time >/dev/null || { apt-get update && apt-get install -y --no-install-recommends time; }

cd "$root"
cmake --workflow --preset build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Wall -Wextra -o "$work/minimal" bench/batch_minimal.c
bash bench/make_houses.sh "$rows" >"$work/houses.csv"
bash bench/make_houses.sh 1000 >"$work/small.csv"
fields=$( { build/default/thermopt --batch "$work/small.csv" 2>/dev/null || true; } | head -n 1 | tr "," "\n" | wc -l)

batch=(build/default/thermopt --batch)
minimal=("$work/minimal" "$fields")

seconds() {  # wall seconds of one run: input file, then the command
    local input=$1
    shift
    local start=$EPOCHREALTIME
    "$@" <"$input" >/dev/null 2>&1 || true
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}'
}
peak_kb() {  # peak resident memory of one run
    local input=$1
    shift
    /usr/bin/time -f %M -o "$work/kb" "$@" <"$input" >/dev/null 2>/dev/null || true
    tail -n 1 "$work/kb"
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

: >"$work/t.batch"
: >"$work/t.minimal"
for _ in $(seq "$runs"); do
    seconds "$work/houses.csv" "${batch[@]}" - >>"$work/t.batch"
    echo >>"$work/t.batch"
    seconds "$work/houses.csv" "${minimal[@]}" >>"$work/t.minimal"
    echo >>"$work/t.minimal"
done
tb=$(median <"$work/t.batch")
tm=$(median <"$work/t.minimal")
kb_big=$(peak_kb "$work/houses.csv" "${batch[@]}" -)
kb_small=$(peak_kb "$work/small.csv" "${batch[@]}" -)
mkb_big=$(peak_kb "$work/houses.csv" "${minimal[@]}")
mkb_small=$(peak_kb "$work/small.csv" "${minimal[@]}")

echo "batch benchmark, $(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores, median of $runs runs"
echo "$rows rows in, $fields fields per row out"
printf '%-36s %12s %12s %10s\n' "" "batch" "minimal C" "ratio"
printf '%-36s %12s %12s %10s\n' "wall time, s, $rows rows" "$tb" "$tm" \
    "$(awk -v a="$tb" -v b="$tm" 'BEGIN {printf "%.3f", a / b}')"
printf '%-36s %12s %12s\n' "rows per second" \
    "$(awk -v t="$tb" -v n="$rows" 'BEGIN {printf "%.0f", n / t}')" \
    "$(awk -v t="$tm" -v n="$rows" 'BEGIN {printf "%.0f", n / t}')"
printf '%-36s %12s %12s\n' "peak memory, KB, 1,000 rows" "$kb_small" "$mkb_small"
printf '%-36s %12s %12s\n' "peak memory, KB, $rows rows" "$kb_big" "$mkb_big"
printf '%-36s %12s %12s\n' "memory growth, 1,000 to $rows rows" \
    "$(awk -v a="$kb_big" -v b="$kb_small" 'BEGIN {printf "%+.1f%%", 100 * (a - b) / b}')" \
    "$(awk -v a="$mkb_big" -v b="$mkb_small" 'BEGIN {printf "%+.1f%%", 100 * (a - b) / b}')"

if [ -x build/default/bench/engine_bench ]; then
    echo
    build/default/bench/engine_bench --benchmark_min_time=0.5 2>/dev/null | grep -E "^(audit|render)"
fi
