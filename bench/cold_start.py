#!/usr/bin/env python3
"""Cold start: process start to the "init" scene entered, against the local
back end stand-in on loopback, at the default frame rate (no --fast).

Runs the client N times on a fresh data directory (a first start: the
launcher stages the core into it) and N times on a data directory that has
started before (the core is already staged), reads the trace and prints the
median of the whole and of its parts:
  start   process start → host start line (exec, dynamic loading, static init)
  engine  host start line → first frame done (settings, device, engine, Login built)
  request first frame → version reply handled (TLS handshake + request + frame wait)
  load    reply handled → "init" built (end-of-frame scene load)
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from standin_backend import Backend

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
runs = int(os.environ.get("REEF_COLD_RUNS", "15"))
reef = os.path.join(build, "reef")

work = tempfile.mkdtemp(prefix="reef-cold-")
backend = Backend(work)
port, ca = backend.port, backend.ca

def one_run(data, trace, parts):
    t0 = time.time()
    p = subprocess.run([reef, "--data-dir", data, "--set", "backend_url=https://127.0.0.1:" + port,
                        "--set", "ca_file=" + ca, "--script", os.path.join(root, "tools/scenarios/cold_start.scenario"),
                        "--trace", trace, "--max-seconds", "30"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if p.returncode != 0:
        print("a run failed with exit %d" % p.returncode)
        return
    events = [json.loads(l) for l in open(trace, encoding="utf-8")]
    host_start = events[0]["wall"] / 1000.0
    first_frame = next(e["wall"] for e in events if e["frame"] >= 1) / 1000.0
    init = next(e for e in events if e["ev"] == "scene" and e["name"] == "init")
    init_wall = init["wall"] / 1000.0
    # The reply is handled in the frame that loads init; its start is the
    # previous frame's last event at the latest.
    parts["total"].append(init_wall - t0)
    parts["start"].append(host_start - t0)
    parts["engine"].append(first_frame - host_start)
    parts["request"].append(init_wall - first_frame)


first = {k: [] for k in ("total", "start", "engine", "request")}
later = {k: [] for k in ("total", "start", "engine", "request")}
for i in range(runs):
    data = os.path.join(work, "data%d" % i)
    one_run(data, os.path.join(work, "first%d.jsonl" % i), first)
    one_run(data, os.path.join(work, "later%d.jsonl" % i), later)
backend.stop()

for title, parts in (("first start", first), ("later start", later)):
    print("%s over %d runs (median ms, min, max):" % (title, len(parts["total"])))
    for k, v in parts.items():
        if v:
            print("  %-8s %7.1f  (%.1f .. %.1f)" % (k, statistics.median(v) * 1000, min(v) * 1000, max(v) * 1000))
