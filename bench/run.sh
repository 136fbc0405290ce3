#!/usr/bin/env bash
# Measures a default run of thermopt (thermopt </dev/null in an empty
# directory) against bench/minimal.c, a C program that does the same input
# and output and computes nothing. Run by hand from anywhere in the clone:
#
#     bash bench/run.sh [RUNS]
#
# Reports instruction counts (callgrind), peak memory (least of RUNS runs),
# the median of RUNS paired wall times, and the bytes sent to the terminal in
# each screen pass. "minimal + libm" is the minimal program with the math
# library loaded as well: the floor for any program that takes log10 from it.
set -euo pipefail
runs=${1:-25}
root=$(cd "$(dirname "$0")/.." && pwd)

for tool in valgrind /usr/bin/time cc; do
    if ! command -v "$tool" >/dev/null; then
        apt-get update && apt-get install -y --no-install-recommends valgrind time gcc
        break
    fi
done

cd "$root"
cmake --workflow --preset build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Wall -Wextra -o "$work/minimal" bench/minimal.c
cc -O2 -Wall -Wextra -o "$work/minimal-libm" bench/minimal.c -Wl,--no-as-needed -lm
cp build/default/thermopt "$work/thermopt"
mkdir "$work/run"
cd "$work/run"

"$work/thermopt" </dev/null >"$work/thermopt.tty"
report_bytes=$(wc -c <printout.txt)
"$work/minimal" "$report_bytes" </dev/null >"$work/minimal.tty"

declare -A command=(
    [thermopt]="$work/thermopt"
    [minimal]="$work/minimal $report_bytes"
    [minimal-libm]="$work/minimal-libm $report_bytes"
)
names=(thermopt minimal minimal-libm)

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null $1 </dev/null 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

peak_kb() {
    local least=
    for _ in $(seq "$runs"); do
        local kb
        kb=$({ /usr/bin/time -f %M $1 </dev/null >/dev/null; } 2>&1 | tail -n 1)
        if [ -z "$least" ] || [ "$kb" -lt "$least" ]; then least=$kb; fi
    done
    echo "$least"
}

# microseconds of one run
wall_us() {
    local start=$EPOCHREALTIME
    $1 </dev/null >/dev/null
    local end=$EPOCHREALTIME
    echo $(((${end/./} - ${start/./})))
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

# bytes of each screen pass: each begins with the clear-screen sequence
pass_bytes() {
    python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
clear = b'\x1b[H\x1b[2J'
passes = [clear + p for p in data.split(clear) if b'SCREEN' in p]
print(' '.join(str(len(p)) for p in passes), len(data))
PY
}

declare -A ir kb
for n in "${names[@]}"; do
    ir[$n]=$(instructions "${command[$n]}")
    kb[$n]=$(peak_kb "${command[$n]}")
done

: >"$work/wall.thermopt"
: >"$work/wall.minimal"
: >"$work/wall.ratio"
for _ in $(seq "$runs"); do
    a=$(wall_us "${command[thermopt]}")
    b=$(wall_us "${command[minimal]}")
    echo "$a" >>"$work/wall.thermopt"
    echo "$b" >>"$work/wall.minimal"
    awk -v a="$a" -v b="$b" 'BEGIN {print a / b}' >>"$work/wall.ratio"
done

read -r -a tty_thermopt <<<"$(pass_bytes "$work/thermopt.tty")"
read -r -a tty_minimal <<<"$(pass_bytes "$work/minimal.tty")"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

echo "thermopt benchmark, $(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores, $runs runs"
echo "report: $report_bytes bytes"
printf '%-28s %14s %14s %14s %10s\n' "" thermopt minimal "minimal + libm" ratio
printf '%-28s %14s %14s %14s %10s\n' "instructions (callgrind)" "${ir[thermopt]}" "${ir[minimal]}" \
    "${ir[minimal-libm]}" "$(ratio "${ir[thermopt]}" "${ir[minimal]}")"
printf '%-28s %14s %14s %14s %10s\n' "peak memory, KB (least)" "${kb[thermopt]}" "${kb[minimal]}" \
    "${kb[minimal-libm]}" "$(ratio "${kb[thermopt]}" "${kb[minimal]}")"
printf '%-28s %14s %14s %14s %10s\n' "wall time, us (median)" "$(median <"$work/wall.thermopt")" \
    "$(median <"$work/wall.minimal")" "" "$(median <"$work/wall.ratio")"
for i in 0 1 2; do
    printf '%-28s %14s %14s %14s %10s\n' "terminal bytes, screen $((i + 1))" "${tty_thermopt[$i]}" \
        "${tty_minimal[$i]}" "" "$(ratio "${tty_thermopt[$i]}" "${tty_minimal[$i]}")"
done
printf '%-28s %14s %14s %14s %10s\n' "terminal bytes, whole run" "${tty_thermopt[3]}" \
    "${tty_minimal[3]}" "" "$(ratio "${tty_thermopt[3]}" "${tty_minimal[3]}")"
