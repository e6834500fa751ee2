#!/usr/bin/env bash
# The client in a window for a person: every stand-in on loopback
# (tools/devserver/standins.sh, their lines live on the terminal), the client
# starting in Login; closing the window (or a quit button) ends it and the
# stand-ins stop. Extra arguments go to the client (e.g. --set relay=true,
# --fast).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "./run play opens a window and needs a display: DISPLAY is not set." >&2
  echo "Without one: xvfb-run -a ./run play (nobody sees it), or ./run demo (headless)." >&2
  exit 2
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

client() {
  # shellcheck disable=SC2086 # REEF_SETS is a list of arguments without spaces in them
  "$root/build/reef" --window --data-dir "${REEF_PLAY_DATA:-$work/data}" $REEF_SETS "$@"
}
echo "== the client opens in a window" >&2
bash "$root/tools/devserver/standins.sh" -- \
  bash -c "$(declare -f client); root='$root' work='$work' client \"\$@\"" client "$@"
