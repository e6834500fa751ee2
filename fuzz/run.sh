#!/usr/bin/env bash
# Runs each fuzz target of the given build folder for a bounded time.
set -euo pipefail
dir="${1:-build-fuzz}"
secs="${REEF_FUZZ_SECONDS:-30}"
shopt -s nullglob
for f in "$dir"/fuzz/*_fuzz; do
  echo "== $(basename "$f") for ${secs}s"
  corpus="$(mktemp -d)"
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
