#!/usr/bin/env python3
"""Frame intervals of the client in a window against headless, in the same
run: the hall (from the curtain's end) and the plane shooter (from the end of
its countdown), each for a few wall seconds at the real frame rate, on a
virtual X server this script starts itself. The client writes each frame's
seconds into its trace (REEF_TRACE_EVERY_FRAME=1); the frames counted start
when the scenario logs "measure". Goal: 60 frames a second in the window as
headless, and no frame over 33 ms once the scene has loaded.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
reef = os.path.join(build, "reef")
limit_ms = 33.0

if not shutil.which("Xvfb"):
    print("window frames: no Xvfb on this machine, skipped")
    sys.exit(0)

work = tempfile.mkdtemp(prefix="reef-window-frames-")
scenes = {
    "hall": ("init", "expect-scene init\nwait-active FadeCanvas false --timeout 10\nlog measure\nwait-real 4\nquit 0\n"),
    "battle": ("战斗场景0", "expect-scene 战斗场景0\nwait-active Canvas/Countdown false --timeout 10\nlog measure\n"
               "wait-real 5\nquit 0\n"),
}
display = ":%d" % (90 + (os.getpid() + 1) % 900)
xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x1400x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1.0)


def frames(mode, scene, script_text):
    script = os.path.join(work, "%s-%s.scenario" % (mode, scene))
    trace = os.path.join(work, "%s-%s.jsonl" % (mode, scene))
    with open(script, "w", encoding="utf-8") as f:
        f.write(script_text)
    env = dict(os.environ, DISPLAY=display, REEF_TRACE_EVERY_FRAME="1")
    code = subprocess.call([reef, "--" + mode, "--scene", scene, "--data-dir", os.path.join(work, mode + scene),
                            "--script", script, "--trace", trace, "--max-seconds", "40"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, timeout=60)
    if code != 0:
        return None
    out, measuring = [], False
    for line in open(trace, encoding="utf-8"):
        e = json.loads(line)
        if e["ev"] == "log" and e["text"] == "scenario: measure":
            measuring = True
        elif e["ev"] == "frame" and measuring:
            out.append(e["seconds"] * 1000)
    return out


def summary(ms):
    s = sorted(ms)
    return "%4d frames, median %.1f ms, p99 %.1f ms, max %.1f ms, %d over %.0f ms" % (
        len(s), s[len(s) // 2], s[min(len(s) - 1, int(len(s) * 0.99))], s[-1], sum(v > limit_ms for v in s), limit_ms)


try:
    for name, (scene, text) in scenes.items():
        for mode in ("headless", "window"):
            ms = frames(mode, scene, text)
            if not ms:
                print("%-6s %-8s: the run failed" % (name, mode))
                continue
            print("%-6s %-8s: %s" % (name, mode, summary(ms)))
    print("goal: the window at 60 frames a second as headless, no frame over %.0f ms after the scene loaded" % limit_ms)
finally:
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(work, ignore_errors=True)
