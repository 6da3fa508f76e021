#!/usr/bin/env bash
# Builds the project with its tests and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/build-env.sh
# The application's code with line tables only (MORVEL_DEBUG_INFO): what a failure's
# stack needs, and a shorter build. For a debugger that shows its local variables,
# configure a build folder of your own with -DMORVEL_DEBUG_INFO= (the build type's -g).
cmake $(morvel_generator build/test) -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEL_BUILD_TESTS=ON \
      -DMORVEL_DEBUG_INFO=-g1
cmake --build build/test -j"$(nproc)"
cd build/test
# Two tests a core: a test spends much of its time waiting (on its loopback servers,
# child processes and devices), so one a core left the cores idle a quarter (sanitizer
# build) to two fifths (this build) of the time.
ctest --output-on-failure -j"$((2 * $(nproc)))" --timeout 300
