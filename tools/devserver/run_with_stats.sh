#!/usr/bin/env bash
# Starts the statistics server stand-in on a free loopback port, runs the
# given command with REEF_STATS_HOST (the client's stats_host setting) set,
# then stops the stand-in; with --verbose its request lines go to standard
# error.
#   run_with_stats.sh [--mode MODE] [stats options...] -- command...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wait_ready.sh
. "$here/wait_ready.sh"
stats_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do stats_args+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
state="$(mktemp -d)"
out="$state/stats.out"
python3 "$here/stats_server.py" --port 0 "${stats_args[@]}" >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; grep -v "^READY" "$out" >&2 || true; rm -rf "$state"' EXIT
wait_ready $pid "$out" "statistics server" || exit 1
port="$(sed -n 's/^READY port=\([0-9]*\).*/\1/p' <<<"$ready_line")"
export REEF_STATS_HOST="http://127.0.0.1:$port"
"$@"
