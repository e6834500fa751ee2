#!/usr/bin/env bash
# Starts the relay stand-in on a free loopback port in front of the back end
# named by REEF_BACKEND_URL and REEF_CA_FILE (run this under
# run_with_backend.sh), runs the given command with REEF_RELAY_PORT and
# REEF_UDP_PORT (the client's udp_port setting: the relay port - 100) set,
# then stops the stand-in and copies its lines to standard error.
#   run_with_relay.sh [--mode MODE] [relay options...] -- command...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wait_ready.sh
. "$here/wait_ready.sh"
: "${REEF_BACKEND_URL:?run under run_with_backend.sh}" "${REEF_CA_FILE:?run under run_with_backend.sh}"
relay_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do relay_args+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
state="$(mktemp -d)"
out="$state/relay.out"
python3 "$here/relay_server.py" --port 0 --backend "$REEF_BACKEND_URL" --ca-file "$REEF_CA_FILE" \
  "${relay_args[@]}" >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; cat "$out" >&2; rm -rf "$state"' EXIT
wait_ready $pid "$out" "relay" || exit 1
line="$ready_line"
export REEF_RELAY_PORT="$(sed -n 's/^READY port=\([0-9]*\).*/\1/p' <<<"$line")"
export REEF_UDP_PORT="$(sed -n 's/.* udp_port=\([0-9]*\).*/\1/p' <<<"$line")"
"$@"
