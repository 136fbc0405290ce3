#!/usr/bin/env bash
# Ranges and every core, side by side in one run: the engine's 1,000 draws
# against 1,000 audits of the built-in house and 1,000 audits of the houses
# the draws are made of (Google Benchmark, engine_bench, the repetitions
# interleaved), audit_frame on
# 1,000,000 varied houses (bench/make_houses.sh) on every core and on one,
# its first call against bench/touch_baseline.cpp, and the batch's --ranges on
# 10,000 houses on every core and on one. Needs Debian's python3 with numpy
# and pandas, and libbenchmark-dev.
#
#     bash bench/ranges_bench.sh [RUNS]
set -euo pipefail
runs=${1:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3

cd "$root"
cmake --workflow --preset build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash bench/make_houses.sh 1000000 >"$work/houses.csv"
bash bench/make_houses.sh 10000 >"$work/small.csv"
build/default/bench/engine_bench --benchmark_filter='audit_default_thousand|audit_drawn_thousand|draws_default' \
    --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true
"$python" bench/ranges_bench.py build/default "$work/houses.csv" "$work/small.csv" "$runs"
