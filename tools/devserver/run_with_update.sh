#!/usr/bin/env bash
# Starts the update server stand-in on a free loopback port, then the back end
# stand-in announcing it (run_with_backend.sh), and runs the command with
# REEF_BACKEND_URL, REEF_CA_FILE and REEF_UPDATE_URL set.
#   run_with_update.sh [--patch FILE] [--apk FILE] [--rate-kib N]
#                      [--stall-after BYTES] [--drop-after BYTES]
#                      [--patch-sha256 HEX] [back end options...] -- command...
# The back end answers --ver 100.01 unless told otherwise, with up_apk_url
# pointing at the update server and patch_sha256 the served archive's digest
# (or the --patch-sha256 given). Both servers share one certificate directory.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wait_ready.sh
. "$here/wait_ready.sh"
update_args=()
backend_args=(--ver 100.01)
digest_override=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  case "$1" in
    --patch|--apk|--rate-kib|--stall-after|--drop-after) update_args+=("$1" "$2"); shift 2 ;;
    --patch-sha256) digest_override="$2"; shift 2 ;;
    *) backend_args+=("$1"); shift ;;
  esac
done
[ "${1:-}" = "--" ] && shift
# Shared with the back end; a state directory made here goes with the stand-ins.
own_state=""
if [ -z "${REEF_DEVSERVER_STATE:-}" ]; then REEF_DEVSERVER_STATE="$(mktemp -d)"; own_state="$REEF_DEVSERVER_STATE"; fi
export REEF_DEVSERVER_STATE
mkdir -p "$REEF_DEVSERVER_STATE"
out="$REEF_DEVSERVER_STATE/update.out"
python3 "$here/update_server.py" --port 0 --cert-dir "$REEF_DEVSERVER_STATE/certs" "${update_args[@]}" >"$out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; [ -z "$own_state" ] || rm -rf "$own_state"' EXIT
wait_ready $pid "$out" "update server" || exit 1
line="$ready_line"
port="$(sed -n 's/^READY port=\([0-9]*\).*/\1/p' <<<"$line")"
digest="$(sed -n 's/^READY .* sha256=\([0-9a-f]*\)$/\1/p' <<<"$line")"
export REEF_UPDATE_URL="https://127.0.0.1:$port"
bash "$here/run_with_backend.sh" "${backend_args[@]}" --up-apk-url "$REEF_UPDATE_URL" \
  --patch-sha256 "${digest_override:-$digest}" -- "$@"
