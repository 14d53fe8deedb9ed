#!/usr/bin/env bash
# Builds the benchmarks of the store (in files and on a private PostgreSQL
# cluster) and of the printed forms in release mode and prints their figures;
# fails when any failed to run or got a wrong answer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_BUILD_TESTS=OFF
cmake --build build-release --target quillon-bench quillon-report-bench quillon-photo-bench quillon-stats-bench \
    quillon-sign-bench quillon-server-bench
status=0
build-release/bench/quillon-bench || status=1
echo
build-release/bench/quillon-report-bench || status=1
echo
build-release/bench/quillon-photo-bench || status=1
echo
build-release/bench/quillon-stats-bench || status=1
echo
build-release/bench/quillon-sign-bench || status=1
echo
build-release/bench/quillon-server-bench || status=1
exit "$status"
