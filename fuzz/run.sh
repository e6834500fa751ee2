#!/usr/bin/env bash
# Runs each fuzz target of the given build folder for a bounded time, as many
# at once as REEF_JOBS allows (default: the number of cores); each target's
# last lines are printed in order once all are done, and any that failed makes
# the run fail.
set -euo pipefail
dir="${1:-build-fuzz}"
secs="${REEF_FUZZ_SECONDS:-20}"
jobs="${REEF_JOBS:-$(nproc)}"
shopt -s nullglob
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
targets=("$dir"/fuzz/*_fuzz)

# Seeds from the build's own files and the stand-ins' replies
# (fuzz/make_seeds.py); new inputs go to the scratch corpus, the first folder.
for f in "${targets[@]}"; do
  name="$(basename "$f")"
  if [ -z "$(ls -A "$here/seeds/$name" 2>/dev/null)" ]; then
    echo "no seeds for $name in $here/seeds/$name (python3 fuzz/make_seeds.py build)" >&2
    exit 1
  fi
done

run_one() {
  local f="$1" out="$2"
  local name
  name="$(basename "$f")"
  local corpus="$work/$name.corpus"
  mkdir -p "$corpus"
  local dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  local rc=0
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "${dict[@]}" "$corpus" "$here/seeds/$name" >"$out.log" 2>&1 || rc=$?
  echo "$rc" >"$out.rc"
}

running=0
for i in "${!targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "${targets[$i]}" "$work/$i" &
  running=$((running + 1))
done
wait || true

failed=0
for i in "${!targets[@]}"; do
  echo "== $(basename "${targets[$i]}") for ${secs}s"
  tail -n 3 "$work/$i.log"
  rc="$(cat "$work/$i.rc" 2>/dev/null || echo 1)"
  if [ "$rc" != 0 ]; then
    echo "$(basename "${targets[$i]}") failed (exit $rc)"
    failed=1
  fi
done
exit "$failed"
