#!/usr/bin/env bash
# Builds and runs every benchmark program; each prints its own ratios.
#
#   run-benchmarks.sh [BUILD] [--quick] [-- extra benchmark arguments]
#
# --quick runs only the first benchmark of each program, so that CI proves
# every program and this runner work without spending the time of the full
# figures. VELMAR_BENCH_NO_BUILD=1 skips the build step (a tree built already).
set -euo pipefail
BUILD=build
quick=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --) shift; extra=("$@"); break ;;
    -*) echo "run-benchmarks.sh: unknown option $1" >&2; exit 2 ;;
    *) BUILD=$1 ;;
  esac
  shift
done
if [ "${VELMAR_BENCH_NO_BUILD:-0}" != 1 ]; then
  cmake --build "$BUILD" --target bench_all -j "$(nproc)"
fi
found=0
for b in "$BUILD"/bench/*/bench_*; do
  # Only programs: CMake keeps folders named after the targets beside them.
  [ -f "$b" ] && [ -x "$b" ] || continue
  found=1
  args=(--benchmark_counters_tabular=true)
  if [ $quick -eq 1 ]; then
    # The whole list first: a reader that stops early would break the pipe.
    list=$(QT_QPA_PLATFORM=offscreen "$b" --benchmark_list_tests=true)
    first=${list%%$'\n'*}
    if [ -z "$first" ]; then
      echo "$(basename "$b"): lists no benchmark" >&2
      exit 1
    fi
    # The name as a whole: regular expression characters in it taken literally.
    args+=("--benchmark_filter=^$(printf '%s' "$first" | sed 's/[][\\.*^$+?(){}|]/\\&/g')\$")
  fi
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "${args[@]}" "${extra[@]+"${extra[@]}"}"
done
if [ $found -eq 0 ]; then
  echo "no benchmarks built" >&2
  exit 1
fi
