#!/usr/bin/env bash
# Runs every benchmark executable of the given build folder.
set -euo pipefail
dir="${1:-build-bench}"; shift || true
for b in "$dir"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
# Whole-process figures.
if [ -x "$dir/reef" ]; then
  echo "== cold start"
  python3 "$(dirname "$0")/cold_start.py" "$dir"
  echo "== hall memory"
  python3 "$(dirname "$0")/hall_memory.py" "$dir"
  echo "== window memory"
  python3 "$(dirname "$0")/window_memory.py" "$dir"
  echo "== window frames"
  python3 "$(dirname "$0")/window_frames.py" "$dir"
fi
