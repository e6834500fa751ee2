# Sourced by the run_with_*.sh wrappers: wait_ready PID OUTPUT NAME waits up to
# ten seconds for the stand-in's "READY ..." line and puts it in ready_line;
# it fails, showing the stand-in's output, when the stand-in exits first.
wait_ready() {
  local pid="$1" out="$2" name="$3"
  for _ in $(seq 1 100); do
    grep -q '^READY' "$out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; return 1; }
    sleep 0.1
  done
  ready_line="$(grep '^READY' "$out")" || { echo "$name did not start" >&2; cat "$out" >&2; return 1; }
}
