#!/usr/bin/env bash
# Builds Wyrmbore with its tests and runs them all: the benchmarks, then the
# unit tests and the real-window tests under Xvfb.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" test

cd "$root/build"
# Speed is reported as ratios of times measured in this one run; absolute
# times on a shared machine mean little.
echo "== Benchmarks"
bench/wyrmbore_bench --benchmark_min_time=0.1
echo "== Tests"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
