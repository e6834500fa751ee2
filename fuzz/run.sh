#!/usr/bin/env bash
# Runs each fuzz target of the given build folder for a bounded time.
set -euo pipefail
dir="${1:-build-fuzz}"
secs="${REEF_FUZZ_SECONDS:-20}"
shopt -s nullglob
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for f in "$dir"/fuzz/*_fuzz; do
  echo "== $(basename "$f") for ${secs}s"
  corpus="$(mktemp -d)"
  dict=()
  [ -f "$here/$(basename "$f").dict" ] && dict=(-dict="$here/$(basename "$f").dict")
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "${dict[@]}" "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
