#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds another project on
# it, with find_package (`cmake`) or with pkg-config (`pkg-config`, skipped
# (77) where pkg-config is missing); the program prints the seasonal cost of
# the default house.
# usage: consumer_test.sh BUILD_DIR CONSUMER_SOURCE_DIR cmake|pkg-config
set -u
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
build=$1
source=$2
way=$3
if [ "$way" = pkg-config ] && ! command -v pkg-config >/dev/null; then
    skip "pkg-config is not installed: the pkg-config build is not tried"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expected='seasonal cost: $559, at $1.45 a therm $1347'

cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install"

if [ "$way" = cmake ]; then
    if cmake -S "$source" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 &&
        cmake --build "$work/cmake" >>"$work/log" 2>&1; then
        [ "$("$work/cmake/seasonal_cost")" = "$expected" ] || fail "find_package build printed the wrong cost"
    else
        fail "find_package build"
        cat "$work/log"
    fi
else
    flags=$(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs thermopt) ||
        fail "pkg-config knows no thermopt"
    # shellcheck disable=SC2086
    if c++ -std=c++17 -o "$work/pc_cost" "$source/main.cpp" $flags; then
        [ "$("$work/pc_cost")" = "$expected" ] || fail "pkg-config build printed the wrong cost"
    else
        fail "pkg-config build"
    fi
fi

finish "library consumer ($way)"
