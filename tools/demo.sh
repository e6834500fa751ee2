#!/usr/bin/env bash
# The client's main job on its embedded default: the local back end and
# statistics server stand-ins on loopback, the client headless through Login
# (which reports the device) to the hall, whose panel shows the collected
# statistics, then into the plane shooter, a summary of what happened, then
# all stop.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The report and the screenshots of Login and the hall stay here.
out="$root/build/demo"
rm -rf "$out"
mkdir -p "$out"

run_client() {
  cd "$out"
  "$root/build/reef" --headless --data-dir "$work/data" \
    --set "backend_url=$REEF_BACKEND_URL" --set "ca_file=$REEF_CA_FILE" \
    --set "stats_host=$REEF_STATS_HOST" \
    --script "$root/tools/scenarios/demo_screens.scenario" \
    --trace "$work/trace.jsonl" --max-seconds 60 >"$work/client.out" 2>&1
}

echo "== starting the back end and statistics server stand-ins and the client (headless)"
set +e
bash "$root/tools/devserver/run_with_backend.sh" -- bash "$root/tools/devserver/run_with_stats.sh" -- bash -c "$(declare -f run_client); root='$root' work='$work' out='$out' run_client"
code=$?
set -e
report() {
echo "== what happened"
python3 - "$work/trace.jsonl" <<'PY'
import json, sys
start = None
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    start = start or e["wall"]
    ms = e["wall"] - start
    ev = e["ev"]
    if ev == "scene":
        print(f"{ms:6d} ms  frame {e['frame']:4d}  scene {e['name']}")
    elif ev == "text":
        print(f"{ms:6d} ms  frame {e['frame']:4d}  {e['path']} = {e['value']!r}")
    elif ev == "log":
        print(f"{ms:6d} ms  frame {e['frame']:4d}  log[{e['level']}] {e['text']}")
    elif ev == "quit":
        print(f"{ms:6d} ms  frame {e['frame']:4d}  quit {e['code']}")
PY
echo "== settings file: $(cat "$work/data/login_set.ini" 2>/dev/null || echo missing)"
for shot in login hall hall_stats battle; do
  if [ -f "$out/$shot.png" ]; then echo "== screenshot: $out/$shot.png"; else echo "== screenshot missing: $out/$shot.png"; fi
done
if [ $code -eq 0 ]; then echo "== demo passed: Login -> version check -> init -> device statistics -> plane shooter"; else cat "$work/client.out"; echo "== demo failed (exit $code)"; fi
}
report | tee "$out/report.txt"
exit $code
