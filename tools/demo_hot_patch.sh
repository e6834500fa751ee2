#!/usr/bin/env bash
# The hot patch on the local stand-ins: client 100.00 starts, the back end
# answers 100.01, the patch built by the build (build/patch) downloads with a
# progress bar (slowed down so it can be watched), is checked, unpacked and
# registered, the app restarts, and the relaunched client runs the patched
# core, reports 100.01 and enters the hall. Everything stops by itself.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${REEF_BUILD_DIR:-$root/build}"
patch="$build/patch/hw_hot_update23.zip"
[ -f "$patch" ] || { echo "no $patch: build first (./run build)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export REEF_DEVSERVER_STATE="$work/devserver"

echo "== update server and back end stand-ins (answering 100.01), client 100.00 headless"
set +e
bash "$root/tools/devserver/run_with_update.sh" --patch "$patch" --rate-kib "${REEF_DEMO_RATE_KIB:-4096}" -- \
  sh -c "'$build/reef' --headless --data-dir '$work/data' \
    --set backend_url=\$REEF_BACKEND_URL --set ca_file=\$REEF_CA_FILE \
    --script '$root/tools/scenarios/hot_patch.scenario' --trace '$work/trace.jsonl' --max-seconds 90 2>&1 | cat" 2>&1 \
  | grep -E --line-buffered '^update \[|f_auto_up_apk|SHA-256|alarm_manager|relaunch:|^device:|starting, data|set aside'
set -e
echo "== the relaunched client"
python3 - "$work/trace.jsonl" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    if e["ev"] == "scene":
        print(f"frame {e['frame']:4d}  scene {e['name']}")
    elif e["ev"] == "text" and e["path"] in ("Canvas/VersionText", "Canvas/Title"):
        print(f"frame {e['frame']:4d}  {e['path']} = {e['value']!r}")
    elif e["ev"] == "quit":
        print(f"frame {e['frame']:4d}  quit {e['code']}")
PY
echo "== patch directory: $(cd "$work/data/Version" && find . -type f | sort | tr '\n' ' ')"
echo "== bootstrap registration: $(tr '\n' ' ' < "$work/data/bootstrap/registration")"
if cmp -s "$work/data/nucore/libnucore.so" "$build/patch/libnucore.so" && grep -q '"quit","code":0' "$work/trace.jsonl"; then
  echo "== demo passed: 100.00 -> patch -> restart -> 100.01 -> init"
else
  echo "== demo failed"; exit 1
fi
