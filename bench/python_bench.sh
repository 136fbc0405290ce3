#!/usr/bin/env bash
# Measures the Python module: audit_frame on 1,000,000 varied houses
# (bench/make_houses.sh) against thermopt --batch on the same houses as CSV
# and against the engine alone (Google Benchmark), side by side in one run;
# the peak memory of audit_frame; and thermopt.dask.audit_frame on
# LocalClusters of 1, 2 and 4 worker processes over 8,000,000 houses held in
# memory. Needs Debian's python3 with numpy, pandas, dask and distributed.
#
#     bash bench/python_bench.sh [RUNS]
set -euo pipefail
runs=${1:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3

cd "$root"
cmake --workflow --preset build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash bench/make_houses.sh 1000000 >"$work/houses.csv"
"$python" bench/python_bench.py build/default "$work/houses.csv" "$runs"
