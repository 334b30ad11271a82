#!/usr/bin/env bash
# Set-up, then the whole suite: the format check, the optimised build, the same suite under
# the address/undefined-behaviour and thread sanitizers, the Debian package and its checks,
# a short run of every fuzz target, and the Windows build with its tests under Wine.
# Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Some tests run programs as the unprivileged user, who may not enter the checkout (a clone
# in a 0700 folder): the sanitizers' suppression files go where every user can read them.
supp=$(mktemp -d)
trap 'rm -rf "$supp"' EXIT
cp scripts/lsan.supp scripts/tsan.supp "$supp"/
chmod 755 "$supp"
chmod 644 "$supp"/*.supp
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp

run_suite() {
  local preset=$1
  echo "== $preset: configure and build" >&2
  cmake --preset "$preset" -DMAGROVE_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests" >&2
  ctest --preset "$preset" -j "$jobs"
}

scripts/check-format.sh
run_suite dev
run_suite asan
# ThreadSanitizer needs an address layout it understands; some kernels randomise too widely.
setarch "$(uname -m)" -R true 2>/dev/null && tsan_prefix=(setarch "$(uname -m)" -R) || tsan_prefix=()
echo "== tsan: configure and build" >&2
cmake --preset tsan -DMAGROVE_WERROR=ON >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "== tsan: tests" >&2
"${tsan_prefix[@]}" ctest --preset tsan -j "$jobs"
echo "== package" >&2
bash scripts/test-package.sh
bash scripts/test-fuzz.sh
bash scripts/test-windows.sh
echo "== all suites passed" >&2
