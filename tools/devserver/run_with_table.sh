#!/usr/bin/env bash
# Starts the fish table server on a free loopback port with a fresh state
# folder and a fixed seed, runs the given command with REEF_GAME_PORT (the
# client's server_port) and REEF_TABLE_SESSION (a session id made for this
# run) set, then stops the server and removes its state.
#   run_with_table.sh [table server options...] -- command...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wait_ready.sh
. "$here/wait_ready.sh"
server="${REEF_TABLE_SERVER:-$here/../../build/reef-table-server}"
table_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do table_args+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
state="$(mktemp -d)"
out="$state/table.out"
"$server" --port 0 --state "$state/state" --seed 1 "${table_args[@]}" >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; grep -v "^READY" "$out" >&2 || true; rm -rf "$state"' EXIT
wait_ready $pid "$out" "table server" || exit 1
export REEF_GAME_PORT="$(sed -n 's/^READY port=\([0-9]*\).*/\1/p' <<<"$ready_line")"
REEF_TABLE_SESSION="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
export REEF_TABLE_SESSION
"$@"
