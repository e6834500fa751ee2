#!/usr/bin/env python3
"""A fast first frame: process start to the first frame shown (the trace's
"first-frame" event), headless at the default frame rate against the back end
stand-in on loopback, for a first start (a fresh data directory: the core is
staged) and a later start. Beside them, in turns in the same run, two floors
timed as whole processes: `curl --cacert` fetching one page of the same
stand-in (its TLS handshake), and a program drawing one CJK label with SDL2 +
Pango offscreen (bench/first_frame_floor.cpp). Goals: the first frame within
1.5x the SDL2 + Pango floor and within 2x the curl floor, for both starts.

  python3 bench/first_frame.py [build dir] [other build dir...]   REEF_FIRST_RUNS (default 15)

Further build dirs (another checkout's build, say) are timed in the same
rounds, in turns with the first, for a before/after in one run.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from standin_backend import Backend

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
builds = sys.argv[1:] or [os.path.join(root, "build")]
build = builds[0]
runs = int(os.environ.get("REEF_FIRST_RUNS", "15"))

work = tempfile.mkdtemp(prefix="reef-first-")
floor = os.path.join(build, "bench", "first_frame_floor")
if not os.path.exists(floor):
    floor = os.path.join(work, "first_frame_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2", "pangocairo", "cairo"], capture_output=True,
                           text=True, check=True).stdout.split()
    subprocess.run(["c++", "-O2", os.path.join(root, "bench/first_frame_floor.cpp"), "-o", floor] + flags, check=True)

backend = Backend(work)
url = "https://127.0.0.1:" + backend.port
script = os.path.join(work, "quit.scenario")
with open(script, "w", encoding="utf-8") as f:
    f.write("wait 0.1\nquit 0\n")


def client(reef, data, trace):
    t0 = time.time()
    p = subprocess.run([reef, "--data-dir", data, "--set", "backend_url=" + url, "--set", "ca_file=" + backend.ca,
                        "--script", script, "--trace", trace, "--max-seconds", "30"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if p.returncode != 0:
        return None
    for line in open(trace, encoding="utf-8"):
        e = json.loads(line)
        if e["ev"] == "first-frame":
            return e["us"] / 1e6 - t0
    return None


def whole(args):
    t0 = time.time()
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.time() - t0


def label(b, kind):
    return kind if len(builds) == 1 else "%s (%s)" % (kind, b)


times = {"curl": [], "sdl2 + pango": []}
for b in builds:
    times[label(b, "first start")] = []
    times[label(b, "later start")] = []
for i in range(runs):
    sides = [("curl", lambda: whole(["curl", "-s", "-o", "/dev/null", "--cacert", backend.ca, url + "/"])),
             ("sdl2 + pango", lambda: whole([floor]))]
    for n, b in enumerate(builds):
        data = os.path.join(work, "data%d-%d" % (i, n))
        reef = os.path.join(b, "reef")
        # The later start needs the first, so each build's pair stays in order.
        sides.append((label(b, "first start"),
                      lambda reef=reef, data=data, n=n: client(reef, data, os.path.join(work, "f%d-%d.jsonl" % (i, n)))))
        sides.append((label(b, "later start"),
                      lambda reef=reef, data=data, n=n: client(reef, data, os.path.join(work, "l%d-%d.jsonl" % (i, n)))))
    # The floors take turns around the clients, and the builds take turns.
    pairs = [(2 + 2 * n, 3 + 2 * n) for n in range(len(builds))]
    if i % 2:
        pairs.reverse()
    order = [0] if i % 2 else [1]
    for first, later in pairs:
        order += [first, later]
    order.append(1 if i % 2 else 0)
    for k in order:
        v = sides[k][1]()
        if v is not None:
            times[sides[k][0]].append(v)
backend.stop()
shutil.rmtree(work, ignore_errors=True)

med = {k: statistics.median(v) * 1000 for k, v in times.items() if v}
print("medians of %d runs, load average %.1f" % (runs, os.getloadavg()[0]))
for k in ("curl", "sdl2 + pango"):
    print("  %-12s %6.1f ms" % (k, med[k]))
for k in times:
    if k in ("curl", "sdl2 + pango"):
        continue
    if k not in med:
        print("  %-12s no run reached its first frame" % k)
        continue
    v = med[k]
    a, b = v / med["sdl2 + pango"], v / med["curl"]
    print("  %-12s %6.1f ms  x%.2f sdl2 + pango (limit 1.5)  x%.2f curl (limit 2)  %s" %
          (k, v, a, b, "met" if a <= 1.5 and b <= 2 else "NOT MET"))
