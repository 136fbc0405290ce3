#!/usr/bin/env bash
# What the work plan costs the batch: the batch as built, and the same source
# built without the plan (THERMOPT_WITHOUT_PLAN: no plan made, its columns
# left empty), side by side in one run on the same 1,000,000 varied rows of
# bench/make_houses.sh, alternately, median of RUNS: wall time, and the CPU
# time (user and system) that a busy machine disturbs less. Also the engine alone:
# an audit, and an audit with its plan (Google Benchmark, where installed).
#
#     bash bench/plan.sh [RUNS]
set -euo pipefail
runs=${1:-3}
rows=1000000
root=$(cd "$(dirname "$0")/.." && pwd)

cd "$root"
cmake --workflow --preset build >/dev/null
cmake -S . -B build/bench-without-plan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-DTHERMOPT_WITHOUT_PLAN -DTHERMOPT_PYTHON=OFF -DTHERMOPT_WEB=OFF >/dev/null
cmake --build build/bench-without-plan --target thermopt -j 4 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash bench/make_houses.sh "$rows" >"$work/houses.csv"

with=(build/default/thermopt --batch -)
without=(build/bench-without-plan/thermopt --batch -)

command -v /usr/bin/time >/dev/null || { apt-get update && apt-get install -y --no-install-recommends time; }

seconds() {  # "wall cpu" seconds of one run: input file, then the command
    local input=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" <"$input" >"$work/out.csv" 2>/dev/null || true
    tail -n 1 "$work/time" | awk '{printf "%.3f %.3f", $1, $2 + $3}'
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

: >"$work/t.with"
: >"$work/t.without"
for _ in $(seq "$runs"); do
    seconds "$work/houses.csv" "${without[@]}" >>"$work/t.without"
    echo >>"$work/t.without"
    seconds "$work/houses.csv" "${with[@]}" >>"$work/t.with"
    echo >>"$work/t.with"
done
tw=$(cut -d' ' -f1 "$work/t.with" | median)
to=$(cut -d' ' -f1 "$work/t.without" | median)
cw=$(cut -d' ' -f2 "$work/t.with" | median)
co=$(cut -d' ' -f2 "$work/t.without" | median)

echo "work plan benchmark, $(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores, median of $runs runs"
echo "$rows rows (bench/make_houses.sh), CSV out"
printf '%-32s %14s %14s %10s\n' "" "with the plan" "without" "ratio"
printf '%-32s %14s %14s %10s\n' "wall time, s" "$tw" "$to" \
    "$(awk -v a="$tw" -v b="$to" 'BEGIN {printf "%.3f", a / b}')"
printf '%-32s %14s %14s %10s\n' "CPU time, s" "$cw" "$co" \
    "$(awk -v a="$cw" -v b="$co" 'BEGIN {printf "%.3f", a / b}')"
printf '%-32s %14s %14s\n' "CPU time per row, us" \
    "$(awk -v t="$cw" -v n="$rows" 'BEGIN {printf "%.2f", 1e6 * t / n}')" \
    "$(awk -v t="$co" -v n="$rows" 'BEGIN {printf "%.2f", 1e6 * t / n}')"

if [ -x build/default/bench/engine_bench ]; then
    echo
    build/default/bench/engine_bench --benchmark_min_time=0.5 \
        --benchmark_filter='^(audit_varied|audit_and_plan_varied)$' 2>/dev/null |
        grep -E "^audit"
fi
