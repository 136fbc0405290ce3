#!/usr/bin/env bash
# The survey screens in a real 80x25 terminal: tmux runs the program, keys
# are typed with send-keys, and each screen is read back with capture-pane and
# compared with its golden screen.
#
# usage: screens_test.sh PROGRAM GOLDEN_DIR
set -u
program=$(realpath "$1")
golden=$(realpath "$2")
work=$(mktemp -d)
socket="thermopt-screens-$$"
failures=0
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

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Starts the program in a shell that then tells its exit status; the shell
# traps the signals so that only the program ends by them.
start() {
    stop
    rm -f "$work/printout.txt" "$work/status"
    t new-session -d -x 80 -y 25 -c "$work" \
        "sh -c 'trap : INT HUP; \"$program\"; echo \"exit status \$?\"; exec sleep 600'"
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

# Waits, polling, until the pane shows a line.
expect_line() {
    for _ in $(seq 1 200); do
        if screen | grep -qxF -- "$1"; then
            return 0
        fi
        sleep 0.05
    done
    fail "no line '$1'"
    screen
}

type_line() { t send-keys -l -- "$1" && t send-keys Enter; }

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
status_line=$(t capture-pane -e -p | grep -F 'exit status 0')
case "$status_line" in
*$'\e[1m'*) fail "the shell's text after the program is bold" ;;
esac
t capture-pane -e -p | grep -qF $'\e[1mThe results have been written' ||
    fail "closing message not in high-intensity text"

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

# Ctrl-C on screen 1: the run ends by the interrupt, with no report, and the
# terminal is back in normal text.
start
expect_screen screen_1.txt
t send-keys C-c
expect_line "thermopt: interrupted; no report was written"
expect_line "exit status 130"
[ -e "$work/printout.txt" ] && fail "a report after Ctrl-C"
case "$(t capture-pane -e -p | grep -F 'exit status')" in
*$'\e[1m'*) fail "the terminal is left bold after Ctrl-C" ;;
esac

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

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "screens in a terminal: all passed"
