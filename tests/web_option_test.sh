#!/usr/bin/env bash
# thermopt --web: `alone`, without the browser file a status of its own, and
# other options a usage error; `file`, the path of the browser file,
# installed or in the build folder, printed, and on a desktop the file handed
# to xdg-open as one argument (skipped, 77, where the file is not built).
#
# usage: web_option_test.sh BUILD_DIR PROGRAM alone|file
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
build=$(realpath "$1")
program=$(realpath "$2")
part=$3
if [ "$part" = file ] && [ ! -f "$build/thermopt.html" ]; then
    skip "the browser file is not built (em++, Debian's emscripten, is not installed)"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY

if [ "$part" = alone ]; then
    # a program without its browser file
    mkdir -p "$work/alone"
    cp "$program" "$work/alone/thermopt"
    out=$("$work/alone/thermopt" --web 2>"$work/err")
    status=$?
    [ "$status" -eq 4 ] || fail "without the file: exit status $status, not 4"
    [ -z "$out" ] || fail "without the file, standard output has: $out"
    grep -q "thermopt.html is not installed" "$work/err" || fail "without the file: $(cat "$work/err")"

    "$program" --web -o x.txt >/dev/null 2>"$work/err"
    status=$?
    [ "$status" -eq 64 ] || fail "--web -o: exit status $status, not 64"
    grep -q -- "--web takes no other option" "$work/err" || fail "--web -o: $(cat "$work/err")"

    finish "--web alone"
fi

# in the build folder, beside the program
out=$("$program" --web)
[ "$out" = "$build/thermopt.html" ] || fail "in the build folder it prints '$out'"

# installed under a prefix: share/thermopt/ of that prefix, however the
# program is reached
prefix="$work/prefix with a space"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
ln -s "$prefix/bin/thermopt" "$work/link"
for started in "$prefix/bin/thermopt" "$work/link"; do
    out=$("$started" --web)
    [ "$out" = "$prefix/share/thermopt/thermopt.html" ] || fail "installed, $started prints '$out'"
done
cmp -s "$prefix/share/thermopt/thermopt.html" "$build/thermopt.html" ||
    fail "the installed browser file is not the built one"

# on a desktop: xdg-open gets the path as one argument (a stand-in records
# what it is given: no desktop runs here)
mkdir -p "$work/tools"
cat >"$work/tools/xdg-open" <<'TOOL'
#!/bin/sh
printf '%s\n' "$#" "$@" >"$XDG_OPEN_LOG"
TOOL
chmod +x "$work/tools/xdg-open"
out=$(DISPLAY=:99 XDG_OPEN_LOG="$work/opened" PATH="$work/tools:$PATH" "$prefix/bin/thermopt" --web)
for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
[ "$(cat "$work/opened" 2>/dev/null)" = "1
$prefix/share/thermopt/thermopt.html" ] || fail "xdg-open was given: $(cat "$work/opened" 2>/dev/null)"
[ "$out" = "$prefix/share/thermopt/thermopt.html" ] || fail "on a desktop it prints '$out'"

# a desktop without xdg-open: told, and the path still printed
out=$(DISPLAY=:99 PATH=/nonexistent "$prefix/bin/thermopt" --web 2>"$work/err")
status=$?
[ "$status" -eq 0 ] && [ "$out" = "$prefix/share/thermopt/thermopt.html" ] ||
    fail "without xdg-open: status $status, '$out'"
grep -q "xdg-open" "$work/err" || fail "without xdg-open nothing is said"

finish "--web with its file"
