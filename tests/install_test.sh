#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what lands there.
# usage: install_test.sh BUILD_DIR
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
[ -x "$prefix/bin/thermopt" ] || fail "no bin/thermopt"
page="$prefix/share/man/man1/thermopt.1.gz"
[ -f "$page" ] || fail "no share/man/man1/thermopt.1.gz"

warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
# as man renders it for a terminal, at the widths of common windows: a line
# that cannot be filled or broken is a warning there alone
for width in 60 80 100 132; do
    warnings=$(MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page warns at $width columns: $warnings"
done
text=$(MANWIDTH=80 man -l "$page" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
done
# every item of the three screens is described
for item in $(seq 1 17); do
    grep -qE "^ +$item +[a-z]" <<<"$text" || fail "item $item not described"
done

# README and the guide beside the copyright, their links holding as in the source
for file in share/doc/thermopt/README.md share/doc/thermopt/doc/guide.md share/doc/thermopt/doc/page.png; do
    [ -f "$prefix/$file" ] || fail "no $file"
done

# the library, for other programs to build on
for file in include/thermopt/audit.h include/thermopt/choices.h include/thermopt/hpxml.h lib/libthermopt.a lib/libthermopt_hpxml.a lib/cmake/thermopt/thermopt-config.cmake \
    lib/cmake/thermopt/thermopt-config-version.cmake lib/pkgconfig/thermopt.pc; do
    [ -f "$prefix/$file" ] || fail "no $file"
done

# each installed header compiles alone against the install: none includes one left out
for header in "$prefix"/include/thermopt/*.h; do
    name=thermopt/$(basename "$header")
    printf '#include <%s>\n' "$name" |
        "${CXX:-c++}" -std=c++17 -fsyntax-only -I"$prefix/include" -x c++ - 2>"$prefix/header.log" ||
        fail "$name does not compile from the install: $(head -n 3 "$prefix/header.log")"
done

# the installed program runs where it was installed
dir=$(mktemp -d)
(cd "$dir" && "$prefix/bin/thermopt" </dev/null >/dev/null) || fail "installed program failed"
[ -f "$dir/printout.txt" ] || fail "installed program wrote no report"
rm -rf "$dir"

finish "install"
