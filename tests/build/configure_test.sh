#!/usr/bin/env bash
# A configure on a machine without Qt: with the program asked for (the default) it stops with one
# line that names the way out; with -DMENDO_BUILD_GUI=OFF it goes through.
#   configure_test.sh <cmake> <source dir> <scratch dir>
set -u
cmake=$1 src=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
common=(-S "$src" -G Ninja -DMENDO_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON)

if "$cmake" "${common[@]}" -B "$scratch/gui" >"$scratch/gui.out" 2>"$scratch/gui.err"; then
    echo "FAIL: the configure went through without Qt while the program was asked for"
    exit 1
fi
line=$(grep -c 'Qt 6 Widgets not found: install qt6-base-dev, or configure with -DMENDO_BUILD_GUI=OFF' "$scratch/gui.err")
if [ "$line" != 1 ]; then
    echo "FAIL: no one-line reason in the configure's errors:"; cat "$scratch/gui.err"
    exit 1
fi

if ! "$cmake" "${common[@]}" -B "$scratch/nogui" -DMENDO_BUILD_GUI=OFF >"$scratch/nogui.out" 2>&1; then
    echo "FAIL: the configure without the program needs Qt:"; cat "$scratch/nogui.out"
    exit 1
fi
if grep -q 'libmendo_framework\.a' "$scratch/nogui/build.ninja"; then
    echo "FAIL: the build without the program still builds it"
    exit 1
fi
echo "ok"
