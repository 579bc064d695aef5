#!/usr/bin/env bash
# Builds and runs every benchmark program; each prints its own ratios.
set -euo pipefail
BUILD=${1:-build}
cmake --build "$BUILD" --target bench_all -j "$(nproc)"
found=0
for b in "$BUILD"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" --benchmark_counters_tabular=true
done
[ $found -eq 1 ] || echo "no benchmarks built"
