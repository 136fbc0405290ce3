#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds another project on
# it, once with find_package and once with pkg-config; each program prints
# the seasonal cost of the default house.
# usage: consumer_test.sh BUILD_DIR CONSUMER_SOURCE_DIR
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected='seasonal cost: $559, at $1.45 a therm $1347'

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install"

if cmake -S "$source" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 &&
    cmake --build "$work/cmake" >>"$work/log" 2>&1; then
    [ "$("$work/cmake/seasonal_cost")" = "$expected" ] || fail "find_package build printed the wrong cost"
else
    fail "find_package build"
    cat "$work/log"
fi

if command -v pkg-config >/dev/null; then
    flags=$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs thermopt) ||
        fail "pkg-config knows no thermopt"
    # shellcheck disable=SC2086
    if c++ -std=c++17 -o "$work/pc_cost" "$source/main.cpp" $flags; then
        [ "$("$work/pc_cost")" = "$expected" ] || fail "pkg-config build printed the wrong cost"
    else
        fail "pkg-config build"
    fi
else
    echo "pkg-config is not installed: the pkg-config build is skipped"
fi

finish "library consumers"
