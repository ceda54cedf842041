#!/usr/bin/env bash
# Builds Wyrmbore with its tests and runs them all: unit tests, real-window
# tests under Xvfb, then the benchmarks.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" test

cd "$root/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
