#!/usr/bin/env python3
"""Frame intervals at a busy fish table, headless and in a window on a virtual
X server this script starts, in the same run: the table server on loopback
with a flood of fish (--fish-flood 200), the client from the lobby to a seat,
15 wall seconds to fill the table, then 5 seconds measured while firing
(REEF_TRACE_EVERY_FRAME=1; the frames counted start when the scenario logs
"measure"). Goal: 60 frames a second, no frame over 33 ms. The client's CPU
time over its run (about 22 s, lobby included) shows the headroom left.
"""
import json
import resource
import os
import shutil
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
reef = os.path.join(build, "reef")
server_exe = os.path.join(build, "reef-table-server")
limit_ms = 33.0

if not shutil.which("Xvfb"):
    print("table window frames: no Xvfb on this machine, skipped")
    sys.exit(0)

work = tempfile.mkdtemp(prefix="reef-table-frames-")
script = os.path.join(work, "table.scenario")
with open(script, "w", encoding="utf-8") as f:
    f.write("wait-scene table_lobby 15\nwait-text Canvas/Status 请选择座位 --timeout 15\ntable-seat 1 1 0\n"
            "wait-real 15\nlog measure\n")
    for i in range(20):
        f.write("table-fire %d %d\nwait-real 0.25\n" % ((i * 97) % 600 - 300, (i * 61) % 700 - 200))
    f.write("quit 0\n")
display = ":%d" % (90 + (os.getpid() + 7) % 900)
xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x1400x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1.0)


def frames(mode):
    server = subprocess.Popen([server_exe, "--port", "0", "--seed", "9", "--fish-flood", "200", "--idle", "60",
                               "--state", os.path.join(work, mode + "-state")], stdout=subprocess.PIPE, text=True)
    try:
        port = server.stdout.readline().split("port=")[1].split()[0]
        trace = os.path.join(work, mode + ".jsonl")
        env = dict(os.environ, DISPLAY=display, REEF_TRACE_EVERY_FRAME="1")
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        code = subprocess.call([reef, "--" + mode, "--scene", "table_lobby", "--data-dir", os.path.join(work, mode),
                                "--set", "server_port=" + port, "--set", "user_id=77", "--set", "session_id=frames",
                                "--script", script, "--trace", trace, "--max-seconds", "60"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=90)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    finally:
        server.terminate()
        server.wait()
    if code != 0:
        return None, 0
    out, measuring = [], False
    for line in open(trace, encoding="utf-8"):
        e = json.loads(line)
        if e["ev"] == "log" and e["text"] == "scenario: measure":
            measuring = True
        elif e["ev"] == "frame" and measuring:
            out.append(e["seconds"] * 1000)
    return out, cpu


def summary(ms):
    s = sorted(ms)
    return "%4d frames, median %.1f ms, p99 %.1f ms, max %.1f ms, %d over %.0f ms" % (
        len(s), s[len(s) // 2], s[min(len(s) - 1, int(len(s) * 0.99))], s[-1], sum(v > limit_ms for v in s), limit_ms)


try:
    for mode in ("headless", "window"):
        ms, cpu = frames(mode)
        print("table %-8s: %s; the client's CPU over its whole run %.1f s" %
              (mode, summary(ms) if ms else "the run failed", cpu))
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)
