#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64 (the windows preset), its tests run under
# Wine in a prefix inside the build tree, never ~/.wine. The tests' own fixture makes the
# prefix, keeps one wineserver running for the run and stops it. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
echo "== windows: configure and build" >&2
cmake --preset windows -DMAGROVE_WERROR=ON >/dev/null
cmake --build --preset windows -j "$jobs"
echo "== windows: tests under Wine" >&2
# Should the run be cut short, no Wine process of the prefix stays behind.
trap 'cmake/winesession.sh "$PWD/build/windows/wineprefix" stop' EXIT
ctest --preset windows -j "$jobs"
