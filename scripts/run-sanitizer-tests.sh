#!/usr/bin/env bash
# Builds the tests with AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer
# in build/sanitize and runs all of them. Any report fails the run.
# This build is also the one checked without libvips (-DMORVEL_WITH_VIPS=OFF): covers are
# off there, and the cover tests check that; the normal test build keeps libvips on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/build-env.sh
cmake $(morvel_generator build/sanitize) -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DMORVEL_BUILD_TESTS=ON -DMORVEL_BUILD_BENCH=OFF \
      -DMORVEL_SANITIZE=ON -DMORVEL_WITH_VIPS=OFF
cmake --build build/sanitize -j"$(nproc)"

root="$(pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=${root}/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=${root}/tests/sanitizer/ubsan.supp"
cd build/sanitize
# Two tests a core, as in scripts/run-tests.sh.
ctest --output-on-failure -j"$((2 * $(nproc)))" --timeout 600
