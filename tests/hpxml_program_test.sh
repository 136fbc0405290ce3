#!/usr/bin/env bash
# The program with HPXML documents, as a user runs it: --hpxml with the
# report and the answers' sources, --building, answers out of range, hostile
# documents (each refused with exit 3 in bounded time and memory, no report
# written), and a folder of documents through --hpxml-csv and the batch,
# which must give what each document gives through --hpxml.
#
# usage: hpxml_program_test.sh THERMOPT FIXTURES_DIR
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
thermopt=$(realpath "$1")
fixtures=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# A sanitized build maps more memory than any sensible limit; only a plain
# one is held to one.
if grep -qa AddressSanitizer "$thermopt"; then
    memory_limit=unlimited
else
    memory_limit=262144  # KiB of address space
fi

# Runs the program with the arguments given, input from /dev/null, in a
# fresh directory; leaves status, out, err.
run() {
    rm -rf run && mkdir run
    (cd run && ulimit -v "$memory_limit" && exec timeout 60 "$thermopt" "$@" </dev/null \
        >../out 2>../err)
    status=$?
}

# --hpxml: the report of the house, and every answer the document did not give.
run --hpxml="$fixtures/house.xml"
[ "$status" -eq 0 ] || fail "house.xml: exit $status: $(cat err)"
[ -s run/printout.txt ] || fail "house.xml: no report"
grep -q "heated square feet: *1800" run/printout.txt || grep -q "1800" run/printout.txt ||
    fail "house.xml: the report is not of the document's house"
grep -qF "The results have been written to printout.txt..." out || fail "house.xml: no closing message"
grep -qxF "thermopt: $fixtures/house.xml: item 6, closed, unheated rooms: 0 (built-in answer; HPXML has no element for closed, unheated rooms)" err ||
    fail "house.xml: the built-in answer of item 6 is not named: $(cat err)"
grep -qF "item 11, drafts: 2 (8.5 air changes an hour at 50 Pa)" err || fail "house.xml: the rule of item 11 is not named"
grep -q "item 1," err && fail "house.xml: a given answer is listed: $(cat err)"
grep -qF " 13:   1800  <-- Heated square feet." out || fail "house.xml: screen 3 does not show the document's area"
# the answers are edited on the screens as usual
(cd run && printf '1 70\nC\nC\nC\n' | timeout 60 "$thermopt" --hpxml="$fixtures/house.xml" -o - >../out 2>../err)
grep -qE "daytime temp: +70" out || fail "house.xml: the edit of item 1 is not in the report: $(head -c 400 out)"

# the options that do not go together
for args in "--hpxml=x.xml --batch=y.csv" "--hpxml-csv" "--hpxml-csv -o out.csv x.xml" \
    "--hpxml-csv --hpxml=x.xml y.xml" "--hpxml=x.xml extra"; do
    # shellcheck disable=SC2086
    run $args
    [ "$status" -eq 64 ] || fail "$args: exit $status, not a usage error"
done

# several buildings: the one read is named; --building picks another
run --hpxml="$fixtures/several.xml" -o -
[ "$status" -eq 0 ] || fail "several.xml: exit $status"
grep -qF "thermopt: $fixtures/several.xml: building main, the first single-family detached one of 3 buildings" err ||
    fail "several.xml: the building is not named: $(cat err)"
run --hpxml="$fixtures/several.xml" --building=annex -o -
[ "$status" -eq 0 ] || fail "several.xml, annex: exit $status"
grep -q "600" out || fail "several.xml, annex: not the annex's report"
run --hpxml="$fixtures/several.xml" --building=shed
[ "$status" -eq 3 ] || fail "--building=shed: exit $status"
grep -qxF "thermopt: $fixtures/several.xml:11: no building has the id 'shed' (the document has flat, main, annex); one can be named by its id with --building=ID" err ||
    fail "--building=shed: $(cat err)"
[ -e run/printout.txt ] && fail "--building=shed: a report was written"
run --building=main
[ "$status" -eq 64 ] || fail "--building alone: exit $status"
# --answers over the document's answers
run --hpxml="$fixtures/house.xml" --answers=square_feet=1234
[ "$status" -eq 0 ] || fail "--hpxml with --answers: exit $status: $(cat err)"
grep -q "square feet: 	1234" run/printout.txt || fail "--answers is not over --hpxml: $(head -30 run/printout.txt)"
# a document whose one building has no id and states no type is read, and
# says so
sed -e 's/<BuildingID id="house"\/>/<BuildingID\/>/' -e '/ResidentialFacilityType/d' \
    "$fixtures/house.xml" >untyped.xml
run --hpxml=../untyped.xml
[ "$status" -eq 0 ] || fail "untyped.xml: exit $status: $(cat err)"
grep -qxF "thermopt: ../untyped.xml: building (no id), the only building, whose EventType is audit; it states no type" err ||
    fail "untyped.xml: the building is not named: $(cat err)"

# answers from a document are validated as typed ones are
sed 's|<SetpointTempHeatingSeason>68<|<SetpointTempHeatingSeason>120<|' "$fixtures/house.xml" >hot.xml
run --hpxml=../hot.xml
[ "$status" -eq 1 ] || fail "setpoint 120: exit $status"
grep -qF "thermopt: item 1, daytime temperature: 120 is outside 40 to 100" err || fail "setpoint 120: $(cat err)"
[ -e run/printout.txt ] && fail "setpoint 120: a report was written"

# the document is never the report or the page, by any name
cp "$fixtures/house.xml" same.xml
for args in "-o ../same.xml" "--html=../same.xml" "-o ../same-link.xml"; do
    ln -sf same.xml same-link.xml
    run --hpxml=../same.xml $args
    [ "$status" -eq 64 ] || fail "$args: exit $status, not a usage error"
    grep -qF "would overwrite its input --hpxml ../same.xml" err || fail "$args: $(cat err)"
    cmp -s same.xml "$fixtures/house.xml" || fail "$args: the document was changed"
done

# Hostile documents: each refused by name and line, exit 3, nothing written.
printf '<?xml version="1.0"?>\n<!DOCTYPE HPXML [\n<!ENTITY passwd SYSTEM "file:///etc/passwd">\n]>\n<HPXML xmlns="http://hpxmlonline.com/2019/10"><Building><BuildingID id="&passwd;"/></Building></HPXML>\n' >external.xml
{
    printf '<?xml version="1.0"?>\n<!DOCTYPE lolz [\n<!ENTITY lol "lol">\n'
    previous=lol
    for level in 1 2 3 4 5 6 7 8 9; do
        printf '<!ENTITY lol%d "' "$level"
        for _ in 1 2 3 4 5 6 7 8 9 10; do printf '&%s;' "$previous"; done
        printf '">\n'
        previous=lol$level
    done
    printf ']>\n<HPXML xmlns="http://hpxmlonline.com/2019/10">&lol9;</HPXML>\n'
} >bomb.xml
{
    printf '<HPXML xmlns="http://hpxmlonline.com/2019/10">\n'
    head -c 100000 /dev/zero | tr '\0' 'x' | sed 's/x/<a>/g'
} >deep.xml
printf '<HPXML xmlns="http://hpxmlonline.com/2019/10">\n<Building>\n<BuildingID id="b">\n</Building>\n' >malformed.xml
printf '<?xml version="1.0"?>\n<html><body/></html>\n' >root.xml
printf '<?xml version="1.0"?>\n<HPXML xmlns="http://example.com/hpxml"/>\n' >namespace.xml
# 200 MB that never touch the disk: written into a pipe as the program reads
mkfifo big.xml
{
    printf '<HPXML xmlns="http://hpxmlonline.com/2019/10">\n<Building>\n'
    head -c 200000000 /dev/zero | tr '\0' ' '
    printf '</Building></HPXML>\n'
} >big.xml 2>/dev/null &
writer=$!

check_refused() {
    local file=$1 reason=$2
    local started=$SECONDS
    run --hpxml="../$file"
    [ "$status" -eq 3 ] || fail "$file: exit $status: $(cat err)"
    grep -qE "^thermopt: \.\./$file:[0-9]+: .*$reason" err || fail "$file: not named with its line: $(cat err)"
    [ -e run/printout.txt ] && fail "$file: a report was written"
    grep -q "root:" out err && fail "$file: /etc/passwd was read"
    [ $((SECONDS - started)) -le 20 ] || fail "$file: took $((SECONDS - started)) s"
}
check_refused external.xml "document type declaration"
check_refused bomb.xml "document type declaration"
check_refused deep.xml "nested deeper than 256"
check_refused malformed.xml "not well-formed XML"
check_refused root.xml "the root element is 'html', not HPXML"
check_refused namespace.xml "'http://example.com/hpxml' is not an HPXML namespace"
check_refused big.xml "larger than 16777216 bytes"
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
run --hpxml=../missing.xml
[ "$status" -eq 3 ] || fail "missing.xml: exit $status"
grep -qxF "thermopt: ../missing.xml: cannot read: No such file or directory" err || fail "missing.xml: $(cat err)"

# Many documents: the batch's input, one row each, and a file that cannot be
# read named without stopping the others.
run --hpxml-csv "$fixtures"/*.xml ../malformed.xml
[ "$status" -eq 3 ] || fail "--hpxml-csv with a malformed file: exit $status"
grep -qE "^thermopt: \.\./malformed\.xml:[0-9]+: not well-formed XML" err || fail "--hpxml-csv: the bad file is not named: $(cat err)"
fixture_count=$(ls "$fixtures"/*.xml | wc -l)
[ "$(wc -l <out)" -eq $((fixture_count + 1)) ] ||
    fail "--hpxml-csv: not a header and a row for each of the $fixture_count fixtures: $(cat out)"
cp out houses.csv
run --batch=../houses.csv
[ "$status" -eq 0 ] || fail "the batch of the documents: exit $status: $(cat err)"
cp out results.csv
header=$(head -n 1 results.csv)
cost_column=$(tr ',' '\n' <<<"$header" | grep -nx seasonal_cost_dollars | cut -d: -f1)
for document in "$fixtures"/*.xml; do
    row=$(grep -F ",$document," results.csv)
    [ -n "$row" ] || { fail "$document: no batch row"; continue; }
    batch_cost=$(printf '%.0f' "$(cut -d, -f"$cost_column" <<<"$row")")
    run --hpxml="$document" -o -
    report_cost=$(grep -o 'about \$[0-9]*' out | head -n 1 | tr -dc '0-9')
    [ "$batch_cost" = "$report_cost" ] ||
        fail "$(basename "$document"): the batch says \$$batch_cost, --hpxml \$$report_cost"
done
run --hpxml-csv "$fixtures/house.xml"
[ "$status" -eq 0 ] || fail "--hpxml-csv of one good file: exit $status"
# options between the documents, and -- before one: every document has its
# row, in order, and no option is read as a document
mkdir -p many && for i in $(seq 1 300); do cp "$fixtures/house.xml" "many/$i.xml"; done
run --hpxml-csv "$PWD/many/1.xml" --building=house "$PWD/many/2.xml" -- "$PWD/many/3.xml"
ids=$(cut -d, -f1 out | tr '\n' ' ')
[ "$ids" = "id $PWD/many/1.xml $PWD/many/2.xml $PWD/many/3.xml " ] ||
    fail "--hpxml-csv with options between the documents: rows $ids; $(cat err)"
# a document's name with control bytes in it is told with them escaped
cp "$fixtures/house.xml" "$PWD/many/a"$'\e]0;owned\a'".xml"
run --hpxml-csv "$PWD/many/a"$'\e]0;owned\a'".xml"
grep -qF 'a\x1b]0;owned\x07.xml: item' err || fail "a name's control bytes reach the terminal: $(cat -v err)"
grep -q $'\e' err && fail "an escape byte on standard error: $(cat -v err)"
grep -qF 'a\x1b]0;owned\x07.xml,' out || fail "a name's control bytes in the id column: $(cat -v out)"
grep -q $'\e' out && fail "an escape byte in the id column: $(cat -v out)"
rm -f "$PWD/many/a"$'\e]0;owned\a'".xml"
# what is not a regular file is refused at once, a pipe with no writer too,
# and the others still read; one line sums the run up
mkfifo waiting.xml
run --hpxml-csv ../waiting.xml "$fixtures/house.xml" /tmp
[ "$status" -eq 3 ] || fail "--hpxml-csv with a pipe and a folder: exit $status: $(cat err)"
grep -qxF "thermopt: ../waiting.xml: not a regular file (--hpxml-csv reads regular files only)" err ||
    fail "--hpxml-csv: the pipe is not refused: $(cat err)"
grep -qxF "thermopt: /tmp: not a regular file (--hpxml-csv reads regular files only)" err ||
    fail "--hpxml-csv: the folder is not refused: $(cat err)"
[ "$(wc -l <out)" -eq 2 ] || fail "--hpxml-csv: not a header and one row: $(cat out)"
[ "$(tail -n 1 err)" = "thermopt: 3 documents read, 1 row written, 2 refused" ] ||
    fail "--hpxml-csv: no summary: $(tail -n 1 err)"
rm -f waiting.xml
# as many documents as a shell expands from a folder
run --hpxml-csv "$PWD"/many/*.xml
[ "$status" -eq 0 ] && [ "$(wc -l <out)" -eq 301 ] ||
    fail "--hpxml-csv of 300 documents: exit $status, $(wc -l <out) lines"

finish "hpxml program"
