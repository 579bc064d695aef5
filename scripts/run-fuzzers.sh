#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds with its own corpus.
set -euo pipefail
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-300}
for f in "$BUILD"/fuzz/*/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  # Seeds live beside each module's targets: fuzz/<module>/seeds/<target>.
  seeds=$(ls -d "$(dirname "$0")"/../fuzz/*/seeds/"$name" 2>/dev/null | head -n 1)
  echo "== $name for ${SECONDS_EACH}s"
  "$f" -max_total_time="$SECONDS_EACH" -timeout=10 "$corpus" ${seeds:+"$seeds"} 2>&1 | tail -n 3
  echo "corpus: $(ls "$corpus" | wc -l) inputs"
done
