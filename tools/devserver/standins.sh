#!/usr/bin/env bash
# Starts every stand-in on free loopback ports: the back end, the update
# server, the game server (the fish table server, build/reef-table-server,
# which lives as long as this script), the relay and the statistics server. Their output
# goes live to stderr, each line prefixed with its name ([backend] ...). Prints
# their addresses and the --set lines for the client, then runs COMMAND with
# REEF_BACKEND_URL, REEF_CA_FILE, REEF_UPDATE_URL, REEF_GAME_PORT,
# REEF_UDP_PORT, REEF_STATS_HOST and REEF_SETS (the --set arguments, the
# table server's session id included, one
# line) in its environment, or without a command waits for Ctrl-C. On the way
# out every stand-in is stopped and the temporary folder (certificates and
# their keys included) removed.
#   standins.sh [--ver V] [--patch FILE] [--rate-kib N] [--quiet] [-- COMMAND...]
# The table server ($REEF_TABLE_SERVER, default build/reef-table-server) keeps
# its balances in $REEF_TABLE_STATE (default build/table-state) and draws its
# fish from $REEF_TABLE_SEED (default 1).
# --ver is the version the back end answers (default 100.00: no update);
# --patch is the hot patch archive the update server offers; --quiet keeps
# the stand-ins' lines in their log files only.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# shellcheck source=wait_ready.sh
. "$here/wait_ready.sh"
ver=100.00
update_args=()
quiet=0
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    --ver) ver="$2"; shift 2 ;;
    --patch|--rate-kib) update_args+=("$1" "$2"); shift 2 ;;
    --quiet) quiet=1; shift ;;
    *) echo "standins.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ "${1:-}" = "--" ] && shift

state="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start NAME SCRIPT ARGS...: the stand-in in the background, its lines in
# $state/NAME.out and (prefixed) on stderr; $ready_line once it listens. A
# SCRIPT ending in .py runs under python3, any other is a program.
start() {
  local name="$1" script="$2"; shift 2
  local out="$state/$name.out"
  local cmd=("$script")
  [[ "$script" == *.py ]] && cmd=(python3 -u "$here/$script")
  if [ $quiet -eq 1 ]; then
    "${cmd[@]}" "$@" >"$out" 2>&1 &
  else
    "${cmd[@]}" "$@" > >(tee "$out" | sed -u "s/^/[$name] /" >&2) 2>&1 &
  fi
  pids+=($!)
  wait_ready $! "$out" "$name" || exit 1
}
port_of() { sed -n 's/^READY port=\([0-9]*\).*/\1/p' <<<"$ready_line"; }

start update update_server.py --port 0 --cert-dir "$state/certs" "${update_args[@]}"
export REEF_UPDATE_URL="https://127.0.0.1:$(port_of)"
digest="$(sed -n 's/^READY .* sha256=\([0-9a-f]*\)$/\1/p' <<<"$ready_line")"
start backend backend.py --port 0 --cert-dir "$state/certs" --ver "$ver" --up-apk-url "$REEF_UPDATE_URL" \
  --patch-sha256 "$digest"
export REEF_BACKEND_URL="https://127.0.0.1:$(port_of)"
export REEF_CA_FILE="$(sed -n 's/^READY port=[0-9]* ca=\(.*\)$/\1/p' <<<"$ready_line")"
table_server="${REEF_TABLE_SERVER:-$root/build/reef-table-server}"
if [ ! -x "$table_server" ]; then
  echo "standins.sh: $table_server is missing; build it with ./run build" >&2
  exit 1
fi
table_state="${REEF_TABLE_STATE:-$root/build/table-state}"
mkdir -p "$table_state"
# The table server keeps the first session id of each user and refuses
# another, so the client's session id is made once per state folder, kept
# beside the balances (readable by this user only) and never printed.
if [ ! -s "$table_state/client_session" ]; then
  (umask 077; od -An -N16 -tx1 /dev/urandom | tr -d ' \n' >"$table_state/client_session")
fi
client_session="$(cat "$table_state/client_session")"
start game "$table_server" --port 0 --state "$table_state" --seed "${REEF_TABLE_SEED:-1}"
export REEF_GAME_PORT="$(port_of)"
start relay relay_server.py --port 0 --backend "$REEF_BACKEND_URL" --ca-file "$REEF_CA_FILE"
export REEF_UDP_PORT="$(sed -n 's/.* udp_port=\([0-9]*\).*/\1/p' <<<"$ready_line")"
start stats stats_server.py --port 0
export REEF_STATS_HOST="http://127.0.0.1:$(port_of)"
shown_sets="--set backend_url=$REEF_BACKEND_URL --set ca_file=$REEF_CA_FILE --set stats_host=$REEF_STATS_HOST --set server_ip=127.0.0.1 --set server_port=$REEF_GAME_PORT --set udp_ip=127.0.0.1 --set udp_port=$REEF_UDP_PORT"
export REEF_SETS="$shown_sets --set session_id=$client_session"

{
  echo "== stand-ins on loopback"
  echo "   back end        $REEF_BACKEND_URL (answers $ver)"
  echo "   update server   $REEF_UPDATE_URL"
  echo "   game server     127.0.0.1:$REEF_GAME_PORT (fish tables)"
  echo "   relay           127.0.0.1:$((REEF_UDP_PORT + 100)) (udp_port $REEF_UDP_PORT)"
  echo "   statistics      $REEF_STATS_HOST"
  echo "   CA certificate  $REEF_CA_FILE"
  echo "== the client's settings:"
  echo "   $shown_sets --set session_id=(from $table_state/client_session)"
} >&2

if [ $# -gt 0 ]; then
  set +e
  "$@"
  code=$?
  exit $code
fi
echo "== Ctrl-C stops them" >&2
while :; do sleep 1; done
