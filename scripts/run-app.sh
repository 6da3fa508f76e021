#!/usr/bin/env bash
# Builds a release build and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/build-env.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMORVEL_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)" --target morvel-vinyl-library
exec build/release/morvel-vinyl-library
