#!/usr/bin/env bash
# Builds the store benchmark in release mode and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF
cmake --build build-release --target quillon-bench
exec build-release/bench/quillon-bench
