#!/usr/bin/env python3
"""Peak memory of the client in a window against the same client headless, in
the same run: the hall ("--scene init", no back end needed) drawn for two
seconds of wall time at the real frame rate, then quit. The window runs on a
virtual X server this script starts itself (Xvfb), so the server's memory is
not counted: the peak is ru_maxrss of the client's process tree (the device
and the client it runs). Goal: the window within 1.3x headless. It also says
whether a GL library was mapped into the windowed client.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
runs = int(os.environ.get("REEF_MEMORY_RUNS", "3"))
reef = os.path.join(build, "reef")
goal = 1.3

if not shutil.which("Xvfb"):
    print("window memory: no Xvfb on this machine, skipped")
    sys.exit(0)

work = tempfile.mkdtemp(prefix="reef-window-memory-")
script = os.path.join(work, "hall.scenario")
with open(script, "w", encoding="utf-8") as f:
    f.write("expect-scene init\nwait-real 2\nquit 0\n")

display = ":%d" % (90 + os.getpid() % 900)
xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x1400x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1.0)


def children_of(pid):
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as s:
                    if int(s.read().rsplit(")", 1)[1].split()[1]) == pid:
                        out.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return out


def one_run(mode, i):
    env = dict(os.environ, DISPLAY=display)
    p = subprocess.Popen([reef, "--" + mode, "--scene", "init", "--data-dir", os.path.join(work, "%s%d" % (mode, i)),
                          "--script", script, "--max-seconds", "30"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    gl = False
    deadline = time.monotonic() + 40
    while True:
        # wait4 rather than poll: its rusage is the tree's, and poll would reap it.
        pid_done, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid_done == p.pid:
            break
        if time.monotonic() > deadline:
            p.kill()
        for pid in [p.pid] + children_of(p.pid):
            try:
                with open("/proc/%d/maps" % pid) as maps:
                    text = maps.read()
                    gl = gl or "libGL" in text or "libLLVM" in text
            except OSError:
                pass
        time.sleep(0.1)
    p.returncode = os.waitstatus_to_exitcode(status)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss / 1024.0, gl


peaks = {"headless": [], "window": []}
gl_seen = False
try:
    for i in range(runs):
        for mode in ("headless", "window"):
            code, peak, gl = one_run(mode, i)
            if code != 0:
                print("a %s run failed with exit %d" % (mode, code))
                continue
            peaks[mode].append(peak)
            gl_seen = gl_seen or (mode == "window" and gl)
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)

if peaks["headless"] and peaks["window"]:
    h, w = max(peaks["headless"]), max(peaks["window"])
    print("hall peak resident set: headless %.1f MB, window %.1f MB (largest of %d runs each)" %
          (h, w, len(peaks["window"])))
    print("window / headless: %.2fx (goal <= %.1fx)%s" % (w / h, goal, ", GL loaded" if gl_seen else ", no GL loaded"))
