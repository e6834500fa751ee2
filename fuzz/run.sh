#!/usr/bin/env bash
# Runs each fuzz target of the given build folder for a bounded time.
set -euo pipefail
dir="${1:-build-fuzz}"
secs="${REEF_FUZZ_SECONDS:-20}"
shopt -s nullglob
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for f in "$dir"/fuzz/*_fuzz; do
  name="$(basename "$f")"
  echo "== $name for ${secs}s"
  # Seeds from the build's own files and the stand-ins' replies
  # (fuzz/make_seeds.py); new inputs go to the scratch corpus, the first folder.
  seeds="$here/seeds/$name"
  if [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
    echo "no seeds for $name in $seeds (python3 fuzz/make_seeds.py build)" >&2
    exit 1
  fi
  corpus="$(mktemp -d)"
  dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "${dict[@]}" "$corpus" "$seeds" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
