#!/usr/bin/env bash
# Writes a CSV of varied houses for the batch benchmark: every answer drawn
# from its accepted range, a few rows out of range, with an id column.
#
#     bash bench/make_houses.sh ROWS > houses.csv
set -euo pipefail
rows=${1:-1000000}
awk -v rows="$rows" 'BEGIN {
    srand(1)
    print "id,daytime_temp,nighttime_temp,attic_insulation_inches,wall_insulation_inches," \
          "storm_window_percent,unheated_rooms,fuel_type,heat_type,furnace_age,last_tune_up," \
          "drafts,window_coverage,square_feet,wall_material,basement_type,story_height,heating_zone"
    for (i = 1; i <= rows; i++) {
        day = 55 + int(rand() * 21)
        if (i % 97 == 0) day = 130   # now and then an answer out of range
        printf "h%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%.1f,%d\n", i, day,
            45 + int(rand() * 16), int(rand() * 19), int(rand() * 7), int(rand() * 100),
            int(rand() * 3), 1 + int(rand() * 4), 1 + int(rand() * 5), 1 + int(rand() * 3),
            1 + int(rand() * 2), 1 + int(rand() * 4), 1 + int(rand() * 3),
            800 + int(rand() * 4000), 1 + int(rand() * 3), 1 + int(rand() * 2),
            1 + int(rand() * 7) / 2, 1 + int(rand() * 6)
    }
}'
