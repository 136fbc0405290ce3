#!/usr/bin/env bash
# Peak memory of a batch calibrated to its homes' bills with one weather file
# for every row: 10,000 homes against 1,000, least of RUNS runs each. Each
# home (bench/make_houses.sh) has 36 monthly bills, 2022 to 2024, in kBtu of
# its heating fuel and without degree days, so that every bill takes its
# days' degree days from the weather: three years of one station's daily
# summaries in the shape Climate Data Online writes. The batch alone, on
# the same homes, is given beside it.
#
#     bash bench/weather_batch.sh [RUNS]
set -euo pipefail
runs=${1:-5}
small=1000
large=10000
root=$(cd "$(dirname "$0")/.." && pwd)

command -v /usr/bin/time >/dev/null || { apt-get update && apt-get install -y --no-install-recommends time; }

cd "$root"
cmake --workflow --preset build >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# three years of daily summaries, a mean from 26 F in January to 72 F in July
awk 'BEGIN {
    print "\"STATION\",\"NAME\",\"DATE\",\"PRCP\",\"SNOW\",\"SNWD\",\"TAVG\",\"TMAX\",\"TMIN\""
    split("31 28 31 30 31 30 31 31 30 31 30 31", length_of)
    d = 0
    for (y = 2022; y <= 2024; y++)
        for (m = 1; m <= 12; m++) {
            n = length_of[m] + (m == 2 && y % 4 == 0)
            for (day = 1; day <= n; day++) {
                mean = 49 - 23 * cos(2 * 3.14159265358979 * d / 365.25)
                printf "\"USW00000001\",\"EXAMPLE AIRPORT, MA US\",\"%04d-%02d-%02d\",\"0.02\",\"0.0\",\"0.0\",\"\",\"%.0f\",\"%.0f\"\n",
                    y, m, day, mean + 8, mean - 8
                d++
            }
        }
}' >"$work/weather.csv"

# 36 monthly bills a home: a baseload and a use per degree day of its own,
# the month's degree days from the same weather, a few percent of noise
make_bills() {
    awk -v homes="$1" 'BEGIN {
        srand(2)
        print "id,start,end,quantity,unit"
        split("31 28 31 30 31 30 31 31 30 31 30 31", length_of)
        d = 0
        for (i = 1; i <= 36; i++) {
            y = 2022 + int((i - 1) / 12)
            m = (i - 1) % 12 + 1
            n = length_of[m] + (m == 2 && y % 4 == 0)
            hdd[i] = 0
            for (day = 1; day <= n; day++) {
                mean = 49 - 23 * cos(2 * 3.14159265358979 * d / 365.25)
                mean = int(mean + 8 + 0.5) / 2 + int(mean - 8 + 0.5) / 2
                if (mean < 65) hdd[i] += 65 - mean
                d++
            }
            days[i] = n
            from[i] = sprintf("%04d-%02d-01", y, m)
            to[i] = m == 12 ? sprintf("%04d-01-01", y + 1) : sprintf("%04d-%02d-01", y, m + 1)
        }
        for (h = 1; h <= homes; h++) {
            base = 20 + rand() * 40
            per = 8 + rand() * 24
            for (i = 1; i <= 36; i++)
                printf "h%d,%s,%s,%.0f,kBtu\n", h, from[i], to[i],
                    (base * days[i] + per * hdd[i]) * (0.97 + rand() * 0.06)
        }
    }'
}

bash bench/make_houses.sh "$small" >"$work/houses-small.csv"
bash bench/make_houses.sh "$large" >"$work/houses-large.csv"
make_bills "$small" >"$work/bills-small.csv"
make_bills "$large" >"$work/bills-large.csv"

peak_kb() {  # the least peak resident memory of RUNS runs
    local least=""
    for _ in $(seq "$runs"); do
        /usr/bin/time -f %M -o "$work/kb" "$@" >"$work/out.csv" 2>"$work/err" || true
        local kb
        kb=$(tail -n 1 "$work/kb")
        if [ -z "$least" ] || [ "$kb" -lt "$least" ]; then least=$kb; fi
    done
    echo "$least"
}
grades() {  # the last run's rows by their calibration (none: invalid)
    /usr/bin/python3 -c '
import collections, csv, sys
rows = csv.DictReader(open(sys.argv[1], newline=""))
n = collections.Counter(r["calibration"] or "invalid" for r in rows)
print("; ".join(f"{g} {c}" for g, c in sorted(n.items())))' "$work/out.csv"
}

thermopt=build/default/thermopt
alone_small=$(peak_kb "$thermopt" --batch "$work/houses-small.csv")
alone_large=$(peak_kb "$thermopt" --batch "$work/houses-large.csv")
bills_small=$(peak_kb "$thermopt" --batch "$work/houses-small.csv" --bills="$work/bills-small.csv")
bills_large=$(peak_kb "$thermopt" --batch "$work/houses-large.csv" --bills="$work/bills-large.csv")
with_small=$(peak_kb "$thermopt" --batch "$work/houses-small.csv" \
    --bills="$work/bills-small.csv" --weather="$work/weather.csv")
with_large=$(peak_kb "$thermopt" --batch "$work/houses-large.csv" \
    --bills="$work/bills-large.csv" --weather="$work/weather.csv")
graded=$(grades)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
echo "weather batch benchmark, $(date -u +%Y-%m-%d), $(uname -m), $(nproc) cores, least of $runs runs"
echo "36 bills a home ($(wc -c <"$work/bills-large.csv") bytes for $large homes)," \
    "one weather file of $(($(wc -l <"$work/weather.csv") - 1)) days"
printf '%-40s %12s %12s %8s\n' "peak memory, KB" "$small homes" "$large homes" "ratio"
printf '%-40s %12s %12s %8s\n' "batch alone" "$alone_small" "$alone_large" \
    "$(ratio "$alone_large" "$alone_small")"
printf '%-40s %12s %12s %8s\n' "batch, --bills" "$bills_small" "$bills_large" \
    "$(ratio "$bills_large" "$bills_small")"
printf '%-40s %12s %12s %8s\n' "batch, --bills and --weather" "$with_small" "$with_large" \
    "$(ratio "$with_large" "$with_small")"
echo "$large homes, --bills and --weather: $graded"
