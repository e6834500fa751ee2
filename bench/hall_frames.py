#!/usr/bin/env python3
"""Jank in the hall: the headless client at its real frame rate goes through
Login to the hall against the back end stand-in and stays for a few seconds
(the welcome curtain fades meanwhile); the trace marks every frame shown more
than twice its budget after the one before, once each scene's first frame is
behind it. Goal: none.

  python3 bench/hall_frames.py [build dir]   REEF_FRAMES_RUNS (default 3)

REEF_FRAMES_SHARED_CORE=N runs the client on core N alone, beside a busy
loop on the same core (about half a core left, a slow phone's share): a frame
that does too much shows there long before it does on an idle machine.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from standin_backend import Backend

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
runs = int(os.environ.get("REEF_FRAMES_RUNS", "3"))
reef = os.path.join(build, "reef")

work = tempfile.mkdtemp(prefix="reef-frames-")
backend = Backend(work)
script = os.path.join(work, "hall.scenario")
with open(script, "w", encoding="utf-8") as f:
    f.write("wait-scene init 30\nwait-real 6\nquit 0\n")
shared_core = os.environ.get("REEF_FRAMES_SHARED_CORE")
pin = ["taskset", "-c", shared_core] if shared_core else []
# Bounded by itself too, should this script be killed first.
busy = subprocess.Popen(pin + ["timeout", "600", "sh", "-c", "while :; do :; done"],
                        start_new_session=True) if shared_core else None
worst = []
for i in range(runs):
    trace = os.path.join(work, "t%d.jsonl" % i)
    p = subprocess.run(pin + [reef, "--data-dir", os.path.join(work, "data%d" % i),
                        "--set", "backend_url=https://127.0.0.1:" + backend.port, "--set", "ca_file=" + backend.ca,
                        "--script", script, "--trace", trace, "--max-seconds", "60"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if p.returncode != 0:
        print("run %d failed with exit %d" % (i, p.returncode))
        continue
    events = [json.loads(l) for l in open(trace, encoding="utf-8")]
    slow = [e for e in events if e["ev"] == "slow-frame"]
    budget = next((e["budget_ms"] for e in slow), 1000 / 60)
    worst.append(max([e["ms"] for e in slow], default=0))
    print("run %d: %d frames over 2x the budget (limit 0)%s" %
          (i, len(slow), "" if not slow else ", the longest %.1f ms against a budget of %.1f ms, at frames %s" %
           (max(e["ms"] for e in slow), budget, [e["frame"] for e in slow][:10])))
if busy:
    os.killpg(busy.pid, signal.SIGKILL)
    busy.wait()
backend.stop()
shutil.rmtree(work, ignore_errors=True)
print("load average %.1f" % os.getloadavg()[0])
