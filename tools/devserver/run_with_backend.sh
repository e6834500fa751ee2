#!/usr/bin/env bash
# Starts the web back end stand-in on a free loopback port, runs the given
# command with REEF_BACKEND_URL and REEF_CA_FILE set, and stops the stand-in.
#   run_with_backend.sh [--mode MODE] [backend options...] -- command...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wait_ready.sh
. "$here/wait_ready.sh"
backend_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do backend_args+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
# A state directory made here goes with the stand-in; a given one stays.
own_state=""
if [ -n "${REEF_DEVSERVER_STATE:-}" ]; then state="$REEF_DEVSERVER_STATE"; else state="$(mktemp -d)"; own_state="$state"; fi
mkdir -p "$state"
out="$state/backend.out"
python3 "$here/backend.py" --port 0 --cert-dir "$state/certs" "${backend_args[@]}" >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; [ -z "$own_state" ] || rm -rf "$own_state"' EXIT
wait_ready $pid "$out" "back end" || exit 1
line="$ready_line"
port="$(sed -n 's/^READY port=\([0-9]*\).*/\1/p' <<<"$line")"
export REEF_BACKEND_URL="https://127.0.0.1:$port"
export REEF_CA_FILE="$(sed -n 's/^READY port=[0-9]* ca=\(.*\)$/\1/p' <<<"$line")"
"$@"
