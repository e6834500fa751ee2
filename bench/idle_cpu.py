#!/usr/bin/env python3
"""An idle screen's CPU: the client shows a scene and nothing happens; the
CPU time of its whole process tree (the device and the client it runs, every
thread) over a few seconds after the scene has settled, in ms per second.
Beside it, in the same run and in turns, the floors: a bare loop of SDL's
software renderer clearing and presenting a frame of the same size at the
same rate, and the same loop drawing one blended full-screen texture.
Goal: at most 50 ms of CPU per second for each screen.

  python3 bench/idle_cpu.py [build dir]
  REEF_IDLE_RUNS (default 3), REEF_IDLE_SECONDS (default 4),
  REEF_IDLE_WINDOW=1 in a window (needs a display) instead of headless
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
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
runs = int(os.environ.get("REEF_IDLE_RUNS", "3"))
seconds = float(os.environ.get("REEF_IDLE_SECONDS", "4"))
window = os.environ.get("REEF_IDLE_WINDOW") == "1"
fps = 60  # headless and in a window alike
settle = float(os.environ.get("REEF_IDLE_SETTLE", "5"))  # the hall's welcome curtain fades for 3.5 s
goal = 50.0
reef = os.path.join(build, "reef")

work = tempfile.mkdtemp(prefix="reef-idle-")
floor = os.path.join(build, "bench", "idle_floor")
if not os.path.exists(floor):
    floor = os.path.join(work, "idle_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2"], capture_output=True, text=True,
                           check=True).stdout.split()
    subprocess.run(["c++", "-O2", "-std=c++20", os.path.join(root, "bench/idle_floor.cpp"), "-o", floor] + flags,
                   check=True)


def tree(pid):
    """The process and its descendants."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            for t in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/children" % (p, t)) as f:
                    todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return out


def cpu_ns(pid):
    """CPU time of every thread of the tree, nanoseconds."""
    total = 0
    for p in tree(pid):
        try:
            for t in os.listdir("/proc/%d/task" % p):
                with open("/proc/%d/task/%s/schedstat" % (p, t)) as f:
                    total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def sample(proc):
    """ms of CPU per second over `seconds`, once the process has settled."""
    a, t0 = cpu_ns(proc.pid), time.monotonic()
    time.sleep(seconds)
    b, t1 = cpu_ns(proc.pid), time.monotonic()
    return (b - a) / 1e6 / (t1 - t0)


def wait_scene(trace, scene, proc, limit=30):
    end = time.monotonic() + limit
    while time.monotonic() < end and proc.poll() is None:
        try:
            with open(trace, encoding="utf-8") as f:
                for line in f:
                    e = json.loads(line)
                    if e.get("ev") == "scene" and e.get("name") == scene:
                        return True
        except (OSError, ValueError):
            pass
        time.sleep(0.05)
    return False


def client(scene, backend_url, ca, i):
    trace = os.path.join(work, "%s%d.jsonl" % (scene, i))
    script = os.path.join(work, "idle.scenario")
    with open(script, "w", encoding="utf-8") as f:
        f.write("wait-real %g\nquit 0\n" % (settle + seconds + 30))
    args = [reef, "--data-dir", os.path.join(work, "data%d" % i), "--set", "backend_url=" + backend_url,
            "--set", "ca_file=" + ca, "--script", script, "--trace", trace, "--max-seconds", "60"]
    if window:
        args.append("--window")
    if scene != "init":
        args += ["--scene", scene]
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_scene(trace, scene, p):
            print("%s: the scene did not come" % scene)
            return None
        time.sleep(settle)
        return sample(p)
    finally:
        p.kill()
        p.wait()


def bare(mode):
    p = subprocess.Popen([floor, mode, str(fps), str(settle + seconds + 5)])
    try:
        time.sleep(settle)
        return sample(p)
    finally:
        p.kill()
        p.wait()


backend = Backend(work)
up = "https://127.0.0.1:" + backend.port
# A port nothing listens on: Login stays, its gate checking again now and then.
down = "https://127.0.0.1:9"
screens = [("hall (init)", "init", up), ("Login, back end down", "Login", down)]
results = {name: [] for name, _, _ in screens}
floors = {"clear": [], "blend": []}
for i in range(runs):
    order = list(range(len(screens)))
    if i % 2:
        order.reverse()
        floors["blend"].append(bare("blend"))
        floors["clear"].append(bare("clear"))
    for k in order:
        name, scene, url = screens[k]
        v = client(scene, url, backend.ca, i * 10 + k)
        if v is not None:
            results[name].append(v)
    if not i % 2:
        floors["clear"].append(bare("clear"))
        floors["blend"].append(bare("blend"))
backend.stop()
shutil.rmtree(work, ignore_errors=True)

clear = statistics.median(floors["clear"])
blend = statistics.median(floors["blend"])
print("%s, %d fps, medians of %d runs of %g s, load average %.1f" %
      ("window" if window else "headless", fps, runs, seconds, os.getloadavg()[0]))
print("  %-24s %8.1f ms/s" % ("floor: clear + present", clear))
print("  %-24s %8.1f ms/s" % ("floor: blended texture", blend))
for name, v in results.items():
    if v:
        m = statistics.median(v)
        print("  %-24s %8.1f ms/s  (%.1f .. %.1f)  limit %.0f  x%.1f clear  x%.2f texture  %s" %
              (name, m, min(v), max(v), goal, m / clear, m / blend, "met" if m <= goal else "NOT MET"))
