#!/usr/bin/env bash
# The client in a window for a person: the back end, relay and game server
# stand-ins on loopback, the client starting in Login; closing the window (or
# a quit button) ends it and the stand-ins stop. Extra arguments go to the
# client (e.g. --set relay=true, --fast).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=devserver/wait_ready.sh
. "$root/tools/devserver/wait_ready.sh"
work="$(mktemp -d)"
export REEF_DEVSERVER_STATE="$work/devserver"
python3 "$root/tools/devserver/game_server.py" --port 0 >"$work/game.out" 2>&1 &
game=$!
trap 'kill $game 2>/dev/null; wait $game 2>/dev/null || true; rm -rf "$work"' EXIT
wait_ready $game "$work/game.out" "game server"
game_port="$(sed -n 's/^READY port=\([0-9]*\).*/\1/p' <<<"$ready_line")"

client() {
  "$root/build/reef" --window --data-dir "${REEF_PLAY_DATA:-$work/data}" \
    --set "backend_url=$REEF_BACKEND_URL" --set "ca_file=$REEF_CA_FILE" \
    --set udp_ip=127.0.0.1 --set "udp_port=$REEF_UDP_PORT" \
    --set server_ip=127.0.0.1 --set "server_port=$game_port" "$@"
}
echo "== stand-ins on loopback (game server port $game_port); the client opens in a window" >&2
bash "$root/tools/devserver/run_with_backend.sh" -- bash "$root/tools/devserver/run_with_relay.sh" -- \
  bash -c "$(declare -f client); root='$root' work='$work' game_port='$game_port' client \"\$@\"" client "$@"
