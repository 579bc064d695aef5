#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds with its own corpus.
set -euo pipefail
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-300}
status=0
for f in "$BUILD"/fuzz/*/fuzz_*; do
  # Programs only: AUTOMOC leaves fuzz_<name>_autogen folders beside them.
  case "$f" in *_autogen) continue ;; esac
  [ -f "$f" ] && [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  # Seeds live beside each module's targets: fuzz/<module>/seeds/<target>.
  seeds=$(ls -d "$(dirname "$0")"/../fuzz/*/seeds/"$name" 2>/dev/null | head -n 1)
  echo "== $name for ${SECONDS_EACH}s"
  # A target that crashes is reported and the others still run; the script fails at the end.
  if ! "$f" -max_total_time="$SECONDS_EACH" -timeout=10 "$corpus" ${seeds:+"$seeds"} >"$corpus.log" 2>&1; then
    echo "FAILED: $name (log: $corpus.log)"
    tail -n 30 "$corpus.log"
    status=1
  else
    tail -n 3 "$corpus.log"
  fi
  echo "corpus: $(ls "$corpus" | wc -l) inputs"
done
exit $status
