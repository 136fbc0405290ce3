#!/usr/bin/env bash
# The survey screens in a real terminal: tmux runs the program, keys are
# typed with send-keys, and each screen is read back with capture-pane and
# compared with its golden screen, at 80x25, at 80x24, in a small window, while
# the window is resized, and across a stop and a continue; the text attributes
# are read back with capture-pane -e.
#
# usage: screens_test.sh PROGRAM GOLDEN_DIR
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
program=$(realpath "$1")
golden=$(realpath "$2")
work=$(mktemp -d)
socket="thermopt-screens-$$"
export TERM="${TERM:-xterm}"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# No status line, so the pane has all 25 rows before the program draws.
printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"

t() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }

# Ends the terminal and waits until its server has gone.
stop() {
    t kill-server 2>/dev/null
    for _ in $(seq 1 100); do
        t has-session 2>/dev/null || return 0
        sleep 0.05
    done
}


# Starts the program in a shell that then tells its exit status; the shell
# traps the signals so that only the program ends by them. The terminal is
# 80x25 unless a size is given.
start() {
    stop
    rm -f "$work/printout.txt" "$work/status"
    t new-session -d -x "${1:-80}" -y "${2:-25}" -c "$work" \
        "sh -c 'trap : INT HUP; \"$program\"; echo \"exit status \$?\"; exec sleep 600'"
}

# Starts an interactive shell with job control, at 80x25, and the program in it.
start_in_shell() {
    stop
    rm -f "$work/printout.txt"
    t new-session -d -x 80 -y 25 -c "$work" "env PS1='$ ' bash --norc --noprofile -i"
    type_line "$program"
}

screen() { t capture-pane -p; }

# Waits, polling, until the pane shows the golden screen.
expect_screen() {
    local name=$1
    for _ in $(seq 1 200); do
        if screen | cmp -s - "$golden/$name"; then
            return 0
        fi
        sleep 0.05
    done
    fail "screen $name"
    screen | diff - "$golden/$name"
}

# Waits, polling, until the pane shows a text: with -x a whole line, else
# anywhere.
expect_in_pane() {
    local whole=$1 text=$2
    for _ in $(seq 1 200); do
        if screen | grep -q $whole -F -- "$text"; then
            return 0
        fi
        sleep 0.05
    done
    fail "nowhere in the pane: '$text'"
    screen
}
expect_line() { expect_in_pane -x "$1"; }
expect_text() { expect_in_pane "" "$1"; }

type_line() { t send-keys -l -- "$1" && t send-keys Enter; }


# The text attributes in force where TEXT first stands in the pane, as the
# terminal has them: "bold", "reverse", both or none. capture-pane -e writes
# an attribute only where it changes, even across lines, so every change
# before TEXT is replayed.
attributes_at() {
    local before
    before=$(t capture-pane -e -p -J | tr '\n' ' ')
    [[ "$before" == *"$1"* ]] || { echo "absent"; return; }
    before=${before%%"$1"*}
    local bold="" reverse="" sequence code
    while read -r sequence; do
        sequence=${sequence#$'\e['}
        sequence=${sequence%m}
        IFS=';' read -ra codes <<<"${sequence:-0}"
        for code in "${codes[@]}"; do
            case "${code:-0}" in
            0) bold="" reverse="" ;;
            1) bold=bold ;;
            22) bold="" ;;
            7) reverse=reverse ;;
            27) reverse="" ;;
            esac
        done
    done < <(grep -oE $'\e\\[[0-9;]*m' <<<"$before")
    echo $bold $reverse
}

# One row of the pane, counted from 1.
row() { screen | sed -n "$1p"; }

prompt_line="Enter the item number and new value: # #### <enter>, or C <enter> to continue"

# Waits until an 80x24 pane shows rows 1 to 22 of a golden screen, the prompt
# line on row 23 and row 24 as given.
expect_24_rows() {
    local name=$1 entry=$2
    local want
    want=$(head -n 22 "$golden/$name"; echo "$prompt_line"; echo "$entry")
    for _ in $(seq 1 200); do
        [ "$(screen)" = "$want" ] && return 0
        sleep 0.05
    done
    fail "80x24 screen $name with '$entry' on row 24"
    diff <(screen) <(echo "$want")
}

# Waits until the pane shows the notice for a small window.
expect_notice() {
    local columns=$1 rows=$2
    for _ in $(seq 1 200); do
        if screen | tr '\n' ' ' | grep -qF "at least 80 columns by 24 rows; this one has $columns by $rows."; then
            break
        fi
        sleep 0.05
    done
    local text
    text=$(screen)
    grep -qF "Enlarge the window" <<<"$(tr '\n' ' ' <<<"$text")" || fail "no notice at ${columns}x$rows"
    local widest
    widest=$(awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }' <<<"$text")
    [ "$widest" -le "$columns" ] || fail "the notice is $widest wide in a window of $columns"
}

# The default walk: a changed answer, an item of another screen, each C.
start
expect_screen screen_1.txt
if ! t capture-pane -e -p | grep -qF $'\e[1mSCREEN 1 - THERMOPT CALCULATIONS'; then
    fail "screen 1 is not in high-intensity text"
fi
type_line "3 12"
expect_screen screen_1_attic_12.txt
type_line "7 3"
expect_screen screen_1_attic_12.txt
type_line "C"
expect_screen screen_2.txt
type_line "C"
expect_screen screen_3.txt
type_line "C"
expect_screen closing.txt
grep -qF " attic insul inches:  12" "$work/printout.txt" 2>/dev/null || fail "report without the changed answer"
# what the shell writes after the program is in normal text
attributes=$(attributes_at "exit status 0")
[ -z "$attributes" ] || fail "the shell's text after the program is $attributes"
t capture-pane -e -p | grep -qF $'\e[1mThe results have been written' ||
    fail "closing message not in high-intensity text"

# An answer outside its accepted values shows them in reverse video at once,
# on every screen, and in normal text again once it is back inside; the
# late validation still judges every answer.
start
expect_screen screen_1.txt
type_line "1 200"
expect_text " 1:   200  <-- Daytime"
[ "$(attributes_at "range: (40 to 100)")" = "bold reverse" ] ||
    fail "range of item 1 not in reverse video under 200: $(attributes_at "range: (40 to 100)")"
[ "$(attributes_at " 2:   55  <-- Nighttime")" = "bold" ] || fail "item 2's line not in normal bold"
[ "$(attributes_at "range: (0 to 18)")" = "bold" ] || fail "attic range marked with 6"
type_line "1 100"
expect_text " 1:   100  <-- Daytime"
[ "$(attributes_at "range: (40 to 100)")" = "bold" ] || fail "range of item 1 marked at 100"
type_line "1 39"
expect_text " 1:   39  <-- Daytime"
[ "$(attributes_at "range: (40 to 100)")" = "bold reverse" ] || fail "range of item 1 not marked at 39"
type_line "C"
expect_text "SCREEN 2"
type_line "8 6"
expect_text " 8:   6  <-- Central"
[ "$(attributes_at "1 = none, 2 = grav air")" = "bold reverse" ] || fail "furnace legend not marked"
[ "$(attributes_at "1 = no cost, 2 = gas")" = "bold" ] || fail "fuel legend marked"
type_line "C"
expect_text "SCREEN 3"
type_line "17 0"
expect_text " 17:   0  <-- Heating zone"
for legend in "1 = nMN nVT" "2 = NY MA" "WI MN IA SD" "3 = OR WA"; do
    [ "$(attributes_at "$legend")" = "bold reverse" ] || fail "zone legend '$legend' not marked"
done
type_line "16 4.5"
expect_text " 16:   4.5  <-- Story"
[ "$(attributes_at "range: (1.0 to 4.0")" = "bold" ] || fail "story height 4.5 marked, which is accepted"
type_line "17 6"
expect_text " 17:   6  <-- Heating zone"
[ "$(attributes_at "1 = nMN nVT")" = "bold" ] || fail "zone legend still marked with zone 6"
type_line "C"
expect_line "exit status 1"

# Two answers out of range: the messages on the cleared screen, no report.
start
expect_screen screen_1.txt
type_line "1 150"
type_line "2 30"
type_line "C"
type_line "C"
type_line "C"
expect_screen out_of_range.txt
[ -e "$work/printout.txt" ] && fail "a report after answers out of range"
# the command it ends with starts the screens again from those answers
restart=$(screen | sed -n 's/^  thermopt //p')
stop
t new-session -d -x 80 -y 25 -c "$work" "sh -c '\"$program\" $restart; exec sleep 600'"
expect_text " 1:   150  <-- Daytime"
expect_text " 2:   30  <-- Nighttime"

# A --range that does not hold its answer is found once the screens are
# done: a usage error naming it, no report, and the command that starts the
# screens again from the answers typed, the range kept to be mended.
stop
rm -f "$work/printout.txt"
t new-session -d -x 80 -y 25 -c "$work" "sh -c '\"$program\" --ranges \
    --range=attic_insulation_inches=8:12; echo \"exit status \$?\"; exec sleep 600'"
expect_screen screen_1.txt
type_line "1 70"
expect_text " 1:   70  <-- Daytime"
type_line "C"
type_line "C"
# a story height is given back as typed, not as its single-precision digits
type_line "16 2.3"
expect_text " 16:   2.3  <-- Story"
type_line "C"
expect_line "exit status 64"
[ -e "$work/printout.txt" ] && fail "a report after a range that does not hold its answer"
joined=$(t capture-pane -p -J)
grep -qxF "thermopt: --range=attic_insulation_inches: item 3, attic insulation inches: the range \
8 to 12 does not hold the answer 6" <<<"$joined" || fail "the range is not named: $joined"
grep -qxF "  thermopt --answers=daytime_temp=70,story_height=2.3 --ranges \
--range=attic_insulation_inches=8:12" \
    <<<"$joined" || fail "no command to start again: $joined"

# What standard error tells after the screens stays on the terminal, after
# the closing message: the calibration and the ranges.
stop
t new-session -d -x 80 -y 25 -c "$work" "sh -c '\"$program\" --ranges \
    --bills=\"$golden/../bills/house.csv\"; echo \"exit status \$?\"; exec sleep 600'"
expect_screen screen_1.txt
for _ in 1 2 3; do type_line "C"; done
expect_line "exit status 0"
joined=$(t capture-pane -p -J)
grep -qxF "Your bills suggest drafts 3, not 2." <<<"$joined" ||
    fail "the calibration is not on the terminal: $joined"
grep -qF "thermopt: what to check first: " <<<"$joined" ||
    fail "the ranges are not on the terminal: $joined"
[ "$(grep -nF "The results have been written" <<<"$joined" | cut -d: -f1)" -lt \
    "$(grep -nF "Your bills suggest" <<<"$joined" | cut -d: -f1)" ] ||
    fail "the calibration before the closing message: $joined"

# Ctrl-C on screen 1: the run ends by the interrupt, with no report, and the
# terminal is back in normal text.
start
expect_screen screen_1.txt
t send-keys C-c
expect_line "thermopt: interrupted; no report was written"
expect_line "exit status 130"
[ -e "$work/printout.txt" ] && fail "a report after Ctrl-C"
attributes=$(attributes_at "exit status 130")
[ -z "$attributes" ] || fail "the terminal is left $attributes after Ctrl-C"

# Ctrl-D on screen 2 ends the input: the analysis runs on the answers so far.
start
expect_screen screen_1.txt
type_line "C"
expect_screen screen_2.txt
t send-keys C-d
expect_line "exit status 0"
[ -e "$work/printout.txt" ] || fail "no report after the end of input"

# The terminal closing under the program: no report.
start
expect_screen screen_1.txt
stop
sleep 0.5
[ -e "$work/printout.txt" ] && fail "a report after the terminal hung up"

# 80x24: rows 1 to 22 as at 80x25, the prompt line on row 23, the entry on
# row 24, never over the prompt.
start 80 24
expect_24_rows screen_1.txt ""
t send-keys -l -- "3 12"
expect_24_rows screen_1.txt "3 12"
t send-keys Enter
expect_24_rows screen_1_attic_12.txt ""
type_line "C"
expect_24_rows screen_2.txt ""
type_line "C"
expect_24_rows screen_3.txt ""
type_line "C"
expect_line "exit status 0"
grep -qF " attic insul inches:  12" "$work/printout.txt" 2>/dev/null || fail "80x24: report without the changed answer"

# 60x20: the notice in the screen's place; an entry typed then still counts,
# and enlarging the window brings the screen back with it.
start 60 20
expect_notice 60 20
type_line "3 12"
expect_notice 60 20
t resize-window -x 80 -y 25
expect_screen screen_1_attic_12.txt

# Resizing mid-screen draws the screen again for each size.
start
expect_screen screen_1.txt
t send-keys -l -- "3 1"
t resize-window -x 100 -y 30
for _ in $(seq 1 100); do
    [ "$(row 1)" = "$(sed -n 1p "$golden/screen_1.txt")" ] && [ "$(row 24)" = "$prompt_line" ] && break
    sleep 0.05
done
[ "$(screen | head -n 24)" = "$(head -n 24 "$golden/screen_1.txt")" ] || fail "screen not drawn again at 100x30"
t resize-window -x 80 -y 25
expect_screen screen_1.txt
# what was typed before the resizes still counts
t send-keys -l -- "2"
t send-keys Enter
expect_screen screen_1_attic_12.txt

# Ctrl-Z hands the shell back in normal text, even with an answer shown in
# reverse video; fg draws the screen again, in high intensity, and the survey
# ends with the same report.
start_in_shell
expect_screen screen_1.txt
type_line "3 40"
expect_text " 3:   40  <-- Attic"
type_line "3 6"
expect_screen screen_1.txt
[ "$(attributes_at "range: (0 to 18)")" = "bold" ] || fail "attic range not back to normal"
t send-keys C-z
expect_line '[1]+  Stopped                 '"$program"
attributes=$(attributes_at "[1]+  Stopped")
[ -z "$attributes" ] || fail "the shell's text after Ctrl-Z is $attributes"
type_line "fg"
expect_screen screen_1.txt
t capture-pane -e -p | grep -qF $'\e[1mSCREEN 1 - THERMOPT CALCULATIONS' ||
    fail "screen 1 not in high-intensity text after fg"
type_line "C"
type_line "C"
type_line "C"
for _ in $(seq 1 100); do
    [ -e "$work/printout.txt" ] && break
    sleep 0.05
done
cmp -s "$work/printout.txt" "$golden/default_report.txt" || fail "the report after a pause differs"

# Started in the background, stopped as it reads the terminal: fg draws the
# screen again.
stop
rm -f "$work/printout.txt"
t new-session -d -x 80 -y 25 -c "$work" "env PS1='$ ' bash --norc --noprofile -i"
type_line "$program &"
expect_screen screen_1.txt
# the shell tells of the stop at its next prompt
t send-keys Enter
expect_text 'Stopped'
type_line "fg"
expect_screen screen_1.txt

# -o -: the screens on the terminal, the report alone on the redirected
# standard output, the closing line on standard error (the terminal).
stop
rm -f "$work/report.txt"
t new-session -d -x 80 -y 25 -c "$work" \
    "sh -c '\"$program\" -o - > report.txt; echo \"exit status \$?\"; exec sleep 600'"
expect_screen screen_1.txt
type_line "C"
expect_screen screen_2.txt
type_line "C"
expect_screen screen_3.txt
type_line "C"
expect_text "exit status 0"
expect_text "The results have been written to standard output..."
cmp -s "$work/report.txt" "$golden/default_report.txt" || fail "-o - did not give the report alone"

# ... and through a pipe, with the answers from a file
stop
rm -f "$work/report.txt"
t new-session -d -x 80 -y 25 -c "$work" \
    "sh -c '\"$program\" -o - < /dev/null | cat > report.txt; echo \"exit status \$?\"; exec sleep 600'"
expect_text "exit status 0"
cmp -s "$work/report.txt" "$golden/default_report.txt" || fail "-o - in a pipe did not give the report alone"

finish "screens in a terminal"
