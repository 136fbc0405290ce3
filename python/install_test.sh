#!/usr/bin/env bash
# The Python package as users get it, one part a test: `prefix`, installed
# under a prefix by cmake --install and imported through PYTHONPATH, and under
# ~/.local, found in the user site with no PYTHONPATH; `venv`, from a venv made
# with --system-site-packages; `package`, the Debian package python3-thermopt,
# checked with lintian and unpacked with dpkg -x. A part whose tools are
# missing says so and is skipped (77).
#
# usage: install_test.sh BUILD_DIR PYTHON VERSION prefix|venv|package
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../tests/checks.sh"
build=$(realpath "$1")
python=$2
version=$3
part=$4
case $part in
venv)
    "$python" -c "import venv, ensurepip" 2>/dev/null ||
        skip "$python has no venv (python3-venv): the package is not tried from a venv"
    ;;
package)
    missing=""
    for tool in dpkg-deb lintian cpack; do
        command -v "$tool" >/dev/null || missing="$missing $tool"
    done
    [ -z "$missing" ] || skip "not installed:$missing: the Debian package is not checked"
    ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# one audit with interpreter $1 through the package that must be found in
# folder $2, with PYTHONPATH $3, from a folder of no interest
audits() {
    PYTHONPATH="$3" "$1" -c '
import thermopt, sys
assert thermopt.__file__.startswith(sys.argv[1]), thermopt.__file__
assert thermopt.__version__ == sys.argv[2]
assert "THERMOPT" in thermopt.audit().report()' "$2" "$version"
}

if [ "$part" != package ]; then
    cmake --install "$build" --prefix "$work/prefix" --component python >/dev/null ||
        fail "cmake --install --component python"
    site="$work/prefix/lib/python3/dist-packages"
fi

if [ "$part" = prefix ]; then
    for file in __init__.py dask.py; do
        [ -f "$site/thermopt/$file" ] || fail "no lib/python3/dist-packages/thermopt/$file"
    done
    ls "$site"/thermopt/_thermopt.cpython-*.so >/dev/null 2>&1 || fail "no compiled module installed"
    audits "$python" "$site" "$site" || fail "the installed package does not audit"

    # the guide's own example (doc/python.md), as written: the whole install under ~/.local,
    # where the interpreter finds the package in its user site, with no
    # PYTHONPATH
    mkdir "$work/home"
    HOME="$work/home" cmake --install "$build" --prefix "$work/home/.local" >/dev/null ||
        fail "cmake --install --prefix ~/.local"
    user_site=$(HOME="$work/home" "$python" -c 'import site; print(site.getusersitepackages())')
    [ -x "$work/home/.local/bin/thermopt" ] || fail "no ~/.local/bin/thermopt"
    HOME="$work/home" audits "$python" "$user_site" "" ||
        fail "$python does not find the package under ~/.local"
    finish "python install under a prefix"
fi

if [ "$part" = venv ]; then
    # a venv that sees Debian's packages, and the prefix through a .pth file
    "$python" -m venv --system-site-packages --without-pip "$work/venv" || fail "venv"
    venv_site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')
    echo "$site" >"$venv_site/thermopt-prefix.pth"
    audits "$work/venv/bin/python" "$site" "" || fail "the venv does not find the package"
    finish "python install in a venv"
fi

(cpack --config "$build/CPackPythonConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
deb="$work/out/python3-thermopt_${version}-1_$arch.deb"
if [ ! -f "$deb" ]; then
    fail "no $(basename "$deb"): $(ls "$work/out")"
    finish "python package"
fi
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/lib/python3/dist-packages/thermopt/__init__.py \
    ./usr/lib/python3/dist-packages/thermopt/dask.py \
    ./usr/share/doc/python3-thermopt/copyright ./usr/share/doc/python3-thermopt/changelog.Debian.gz; do
    grep -qxF "$path" <<<"$contents" || fail "the package has no $path"
done
grep -q "bin/\|include\|\.a$\|cmake" <<<"$contents" && fail "the package holds more than the module: $contents"
control=$(dpkg-deb --field "$deb")
for dependency in "python3 (>= " "python3 (<< " python3-numpy python3-pandas libc6; do
    grep -q "^Depends: .*$dependency" <<<"$control" || fail "the package does not depend on $dependency"
done
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
grep '^[EW]: ' "$work/lintian.txt" && fail "lintian reports errors or warnings"
dpkg -x "$deb" "$work/root"
audits "$python" "$work/root/usr/lib/python3/dist-packages" "$work/root/usr/lib/python3/dist-packages" || fail "the packaged module does not audit"

finish "python package"
