#!/usr/bin/env bash
# A person's walk through every scene of the client in a window, by real
# mouse clicks and the back key (Esc) through xdotool, each step waiting for
# the trace to show the one before: Login, the hall and its panels, the plane
# shooter paused and left, the snippets scene after Destroy, and out by
# Login's quit panel. Run under a virtual X server with the back end stand-in:
#   window_walk.sh REEF DATA_DIR TRACE
# The window shows the screen unscaled (a display at least 1320 tall), so a
# screen pixel is a window pixel: x = 360 + ui x, y = 640 - ui y.
set -euo pipefail
reef="$1" data="$2" trace="$3"
"$reef" --window --data-dir "$data" --trace "$trace" --max-seconds 100 \
  --set "backend_url=$REEF_BACKEND_URL" --set "ca_file=$REEF_CA_FILE" &
pid=$!
wid="$(timeout 20 xdotool search --sync --onlyvisible --name '^Reef$' | head -n 1)"
seen=0
# Waits (at most 15 s) until the trace holds one more line matching the pattern.
expect() {
  local want=$((seen + 1)) n
  for _ in $(seq 150); do
    n="$(grep -c -- "$1" "$trace" || true)"
    if [ "$n" -ge "$want" ]; then seen=0; return 0; fi
    sleep 0.1
  done
  echo "window walk: never saw $1 (step: $step)" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
}
# Counts how often the pattern is in the trace already, for the next expect.
before() { seen="$(grep -c -- "$1" "$trace" || true)"; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
back() { xdotool key --window "$wid" Escape; }
step() { step="$1"; before "$2"; }

step="first start: the gate passes to the hall"
expect '"scene","name":"init"'
expect '"path":"FadeCanvas","value":false'
step "back key in the hall: Login" '"scene","name":"Login"'
back
expect '"scene","name":"Login"'
expect '"path":"Canvas/Notice","value":"版本已是最新'
step "Login's 查询 before init says so" '"value":"请先初始化'
click 425 560
expect '"value":"请先初始化'
step "进入大厅" '"scene","name":"init"'
click 360 340
expect '"scene","name":"init"'
step "statistics panel, closed by the back key" '"path":"Canvas/Stats","value":true'
click 630 40
expect '"path":"Canvas/Stats","value":true'
before '"path":"Canvas/Stats","value":false'
back
expect '"path":"Canvas/Stats","value":false'
step "the plane shooter" '"scene","name":"战斗场景0"'
click 90 40
expect '"scene","name":"战斗场景0"'
expect '"path":"Canvas/Countdown","value":false'
step "pause button" '"path":"Canvas/Paused","value":true'
click 645 55
expect '"path":"Canvas/Paused","value":true'
before '"path":"Canvas/Paused","value":false'
back
expect '"path":"Canvas/Paused","value":false'
step "back key pauses, 返回大厅 leaves" '"path":"Canvas/Paused","value":true'
back
expect '"path":"Canvas/Paused","value":true'
before '"scene","name":"init"'
click 360 735
expect '"scene","name":"init"'
step "snippets, Destroy, back key to the hall" '"scene","name":"snippets"'
click 270 40
expect '"scene","name":"snippets"'
click 270 1038
sleep 0.5
before '"scene","name":"init"'
back
expect '"scene","name":"init"'
step "back key to Login, again for the quit panel, 退出" '"scene","name":"Login"'
back
expect '"scene","name":"Login"'
before '"path":"Canvas/QuitPanel","value":true'
back
expect '"path":"Canvas/QuitPanel","value":true'
click 235 710
wait "$pid"
