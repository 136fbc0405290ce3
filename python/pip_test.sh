#!/usr/bin/env bash
# pip builds and installs the package offline from Debian's setuptools
# (pip install --no-build-isolation --no-index .) into a venv made with
# --system-site-packages, from a copy of the source tree, and the venv
# audits with it. Skipped where the interpreter has no venv or pip.
#
# usage: pip_test.sh SOURCE_DIR PYTHON
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../tests/checks.sh"
source=$(realpath "$1")
python=$2
if ! "$python" -c "import venv, ensurepip" 2>/dev/null; then
    skip "$python has no venv or ensurepip (python3-venv): the pip install is not checked"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/source"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/source" -xf -
"$python" -m venv --system-site-packages "$work/venv" || fail "venv"
PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
    "$work/venv/bin/pip" install --no-build-isolation --no-index "$work/source" >"$work/pip.log" 2>&1 ||
    { tail -n 30 "$work/pip.log"; fail "pip install"; }
(cd "$work" && "$work/venv/bin/python" -c '
import sys, thermopt
assert thermopt.__file__.startswith(sys.prefix), thermopt.__file__
assert thermopt.audit(prices={"gas_price": 1.45}).valid') || fail "the venv does not audit"
finish "pip install"
