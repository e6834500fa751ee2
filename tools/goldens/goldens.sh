#!/usr/bin/env bash
# The golden screenshots: every scenario in tools/goldens/screens/ runs once,
# headless with --fast and a fresh data directory, all of them at once; each
# `screenshot NAME.png` line in them is one screen, written into
# BUILD/goldens/ and compared with tests/golden/NAME.png (reef-golden). With
# --update the goldens that no longer match are rewritten, new ones added and
# those no scenario takes any more removed.
#   goldens.sh [--update] [--build DIR]
# A scenario says what it needs in lines of its own header:
#   #@ args ARG...              more client arguments (--scene init, --set K=V)
#   #@ with WRAPPER ARG...      run under tools/devserver/WRAPPER ARG... --
# Paths in them are taken from the build folder. The wrappers' addresses
# (REEF_BACKEND_URL, REEF_CA_FILE, REEF_STATS_HOST, REEF_UDP_PORT,
# REEF_GAME_PORT, REEF_TABLE_SESSION) reach the
# client as its settings (client() below: a new stand-in's variable goes
# there too).
set -euo pipefail
# Only what a scenario's own wrappers export counts, never the caller's.
unset REEF_BACKEND_URL REEF_CA_FILE REEF_STATS_HOST REEF_UDP_PORT REEF_UPDATE_URL REEF_DEVSERVER_STATE REEF_TEST_CLOCK \
  REEF_GAME_PORT REEF_TABLE_SESSION
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build"
update=0
while [ $# -gt 0 ]; do
  case "$1" in
    --update) update=1; shift ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: goldens.sh [--update] [--build DIR]" >&2; exit 2 ;;
  esac
done
screens="$root/tools/goldens/screens"
golden_dir="$root/tests/golden"
out="$build/goldens"
for exe in "$build/reef" "$build/reef-golden"; do
  [ -x "$exe" ] || { echo "goldens: $exe is not built (./run build)" >&2; exit 2; }
done
rm -rf "$out"
mkdir -p "$out" "$golden_dir"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One screen, one name: two scenarios taking the same name would overwrite
# each other's picture.
dups="$(grep -h -E '^[[:space:]]*screenshot[[:space:]]' "$screens"/*.scenario | awk '{print $2}' | sort | uniq -d)"
if [ -n "$dups" ]; then
  echo "goldens: screenshot names taken twice: $dups" >&2
  exit 2
fi

# The client in DIR, with the stand-ins' addresses as settings.
client() {
  local script="$1" dir="$2"; shift 2
  local sets=()
  [ -z "${REEF_BACKEND_URL:-}" ] || sets+=(--set "backend_url=$REEF_BACKEND_URL")
  [ -z "${REEF_CA_FILE:-}" ] || sets+=(--set "ca_file=$REEF_CA_FILE")
  [ -z "${REEF_STATS_HOST:-}" ] || sets+=(--set "stats_host=$REEF_STATS_HOST")
  [ -z "${REEF_UDP_PORT:-}" ] || sets+=(--set udp_ip=127.0.0.1 --set "udp_port=$REEF_UDP_PORT")
  [ -z "${REEF_GAME_PORT:-}" ] || sets+=(--set server_ip=127.0.0.1 --set "server_port=$REEF_GAME_PORT")
  [ -z "${REEF_TABLE_SESSION:-}" ] || sets+=(--set "session_id=$REEF_TABLE_SESSION")
  cd "$dir"
  # The data directory is named through the process's own working directory,
  # a fresh folder per run: screens that show the path (the patch's, the
  # Path button's) read the same on every machine and checkout. The device
  # profile is fixed too (the identifier is otherwise made per data
  # directory), and so is the clock the hall's screenshot names carry
  # (scenes/hall_presentation.hpp); nothing else differs from a player's run.
  # Under AddressSanitizer the Java VM's memory, kept to the end, would count
  # as leaks (android/jni_test_hooks.cpp); every other check stays on.
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" REEF_TEST_CLOCK=2027-01-02T03:04:05 exec "$REEF_GOLDEN_BUILD/reef" --headless --fast --max-seconds 60 \
    --data-dir /proc/self/cwd/Android/data/com.reef.client/files \
    --set device_id=golden0000000001 "${sets[@]}" "$@" --script "$script"
}
export -f client
# Named so that no wrapper's own variables overwrite it.
export REEF_GOLDEN_BUILD="$build"
export REEF_TABLE_SERVER="$build/reef-table-server"

# run_one SCENARIO: the client under the scenario's wrappers; output in the log.
run_one() {
  local script="$1" name
  name="$(basename "$script" .scenario)"
  mkdir "$work/$name"
  local cmd=(bash -c 'client "$@"' client "$script" "$work/$name")
  # A directive's words are split at blanks, without globbing or quotes.
  local line words
  while IFS= read -r line; do
    read -r -a words <<<"$line"
    cmd+=("${words[@]}")
  done < <(sed -n 's/^#@ args //p' "$script")
  local wrappers=()
  mapfile -t wrappers < <(sed -n 's/^#@ with //p' "$script")
  local i w
  for ((i = ${#wrappers[@]} - 1; i >= 0; i--)); do
    read -r -a w <<<"${wrappers[$i]}"
    cmd=(bash "$root/tools/devserver/${w[0]}" "${w[@]:1}" -- "${cmd[@]}")
  done
  (cd "$build" && "${cmd[@]}") >"$work/$name.log" 2>&1 || return 1
  local shot
  for shot in "$work/$name"/*.png; do
    [ ! -e "$shot" ] || mv "$shot" "$out/"
  done
}

started=$(date +%s)
pids=()
names=()
for script in "$screens"/*.scenario; do
  run_one "$script" &
  pids+=($!)
  names+=("$(basename "$script" .scenario)")
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "goldens: the run of ${names[$i]}.scenario failed; its output:" >&2
    grep -v '^I ' "$work/${names[$i]}.log" | tail -n 20 >&2 || true
    failed=1
  elif grep -F "no font has, drawn as boxes" "$work/${names[$i]}.log" >&2; then
    # Refused even when its pixels match: a golden must never hold tofu.
    echo "goldens: ${names[$i]}.scenario drew characters no font has (above)" >&2
    failed=1
  fi
done
echo "goldens: ${#pids[@]} runs in $(($(date +%s) - started)) s"
[ $failed -eq 0 ] || exit 1

if [ $update -eq 1 ]; then
  exec "$build/reef-golden" update "$golden_dir" "$out"
fi
exec "$build/reef-golden" compare "$golden_dir" "$out"
