#!/usr/bin/env bash
# Builds the Debian package from the build directory and checks it as a
# Debian user would meet it: its contents, lintian, and the program and
# manual page it installs (unpacked with dpkg -x into a scratch folder).
# Where dpkg-deb or lintian is missing the test says so and is skipped.
#
# usage: package_test.sh BUILD_DIR
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
build=$(realpath "$1")
version=$2  # of the project, as the package is named
for tool in dpkg-deb lintian cpack; do
    if ! command -v "$tool" >/dev/null; then
        skip "$tool is not installed: the package is not built"
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/thermopt_${version}-1_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "no thermopt_${version}-1_ARCH.deb"; exit 1; }
arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
[ "$(basename "$deb")" = "thermopt_${version}-1_$arch.deb" ] || fail "named $(basename "$deb")"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/bin/thermopt ./usr/share/man/man1/thermopt.1.gz \
    ./usr/share/doc/thermopt/copyright ./usr/share/doc/thermopt/changelog.Debian.gz \
    ./usr/share/doc/thermopt/README.md ./usr/share/doc/thermopt/doc/guide.md \
    ./usr/share/doc/thermopt/doc/page.png; do
    grep -qxF "$path" <<<"$contents" || fail "the package has no $path"
done
grep -q "include\|\.a$\|cmake" <<<"$contents" && fail "the package holds the library: $contents"
control=$(dpkg-deb --field "$deb")
for field in Package Version Architecture Maintainer Depends Description; do
    grep -q "^$field: ." <<<"$control" || fail "no $field in the control file"
done
grep -q "^Depends: .*libc6" <<<"$control" || fail "dependencies not computed from the binary"
grep -q "^Depends: .*libexpat1" <<<"$control" || fail "no dependency on expat, which the program loads"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
grep '^E: ' "$work/lintian.txt" && fail "lintian reports errors"
grep -v '^E: ' "$work/lintian.txt" | grep -v 'running with root privileges' || true

dpkg -x "$deb" "$work/root"
mkdir "$work/run"
(cd "$work/run" && "$work/root/usr/bin/thermopt" </dev/null >/dev/null) || fail "the packaged program failed"
[ -s "$work/run/printout.txt" ] || fail "the packaged program wrote no report"
grep -q 'about \$559\.' "$work/run/printout.txt" || fail "the packaged program's report is not the default's"
# the browser file, where the packaged program finds it
if [ -f "$build/thermopt.html" ]; then
    grep -qxF ./usr/share/thermopt/thermopt.html <<<"$contents" ||
        fail "the package has no /usr/share/thermopt/thermopt.html"
    [ "$("$work/root/usr/bin/thermopt" --web)" = "$work/root/usr/share/thermopt/thermopt.html" ] ||
        fail "the packaged program does not find its browser file"
else
    echo "the browser file is not built (no emscripten): the package lacks it"
fi
page=$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/thermopt.1.gz" 2>&1)
grep -qx "NAME" <<<"$page" || fail "the packaged manual page does not render"

finish "package"
