#!/usr/bin/env python3
"""Peak memory of the headless client in the hall: the client goes through
Login to "init" against the back end stand-in on loopback, draws the hall for
a second of game time and quits. Prints the peak resident set (the process's
ru_maxrss) and whether the Java VM was loaded (libjvm mapped), which the goal
leaves out. Goal: under 60 MB without the Java VM.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

from standin_backend import Backend

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
runs = int(os.environ.get("REEF_MEMORY_RUNS", "5"))
reef = os.path.join(build, "reef")

work = tempfile.mkdtemp(prefix="reef-memory-")
backend = Backend(work)
port, ca = backend.port, backend.ca
script = os.path.join(work, "hall.scenario")
with open(script, "w", encoding="utf-8") as f:
    f.write("wait-scene init 15\nwait 1\nscreenshot %s\nwait-real 0.3\nquit 0\n" % os.path.join(work, "hall.png"))


def one_run(i):
    p = subprocess.Popen([reef, "--fast", "--data-dir", os.path.join(work, "data%d" % i),
                          "--set", "backend_url=https://127.0.0.1:" + port, "--set", "ca_file=" + ca,
                          "--script", script, "--max-seconds", "30"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    jvm = False
    while p.poll() is None:
        try:
            with open("/proc/%d/maps" % p.pid) as maps:
                jvm = jvm or "libjvm" in maps.read()
        except OSError:
            pass
        time.sleep(0.05)
    return p.returncode, jvm


peaks = []
jvm_seen = False
for i in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    code, jvm = one_run(i)
    after = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if code != 0:
        print("a run failed with exit %d" % code)
        continue
    jvm_seen = jvm_seen or jvm
    # ru_maxrss of the children is the largest any child reached so far.
    peaks.append(max(after, before) / 1024.0)
backend.stop()
if peaks:
    print("hall peak resident set: %.1f MB (largest of %d runs)%s" %
          (max(peaks), len(peaks), ", Java VM loaded" if jvm_seen else ", no Java VM loaded"))
