#!/usr/bin/env bash
# Builds Wyrmbore with its tests and runs them all: the benchmarks, the unit tests
# under the sanitizers, then every test, the real-window tests under Xvfb included.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" test

cd "$root/build"
# Speed is reported as ratios of times measured in this one run; absolute
# times on a shared machine mean little.
echo "== Benchmarks"
# Newer Google Benchmark releases want the unit on the minimum time, older ones refuse it.
min_time=0.1s
bench/wyrmbore_bench --benchmark_min_time=$min_time --benchmark_list_tests >/dev/null 2>&1 ||
    min_time=0.1
bench/wyrmbore_bench --benchmark_min_time=$min_time
# The unit tests once more with the address and undefined-behaviour sanitizers,
# so that a stray read or overflow fails the run rather than passing unseen.
echo "== Unit tests under the sanitizers"
cmake -S "$root" -B sanitize -DCMAKE_BUILD_TYPE=Debug -DWYRMBORE_SANITIZE=ON -DWYRMBORE_WERROR=ON \
    >/dev/null
cmake --build sanitize --parallel "$(nproc)" >/dev/null
(cd sanitize && ctest -L unit --output-on-failure --parallel "$(nproc)" --timeout 600)
echo "== Tests"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
