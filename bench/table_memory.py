#!/usr/bin/env python3
"""Peak memory of the headless client at a busy fish table: the table server
on loopback with a flood of fish on top of its own (so the client keeps
close to its 300), the client from the lobby to a seat, firing for a while
at the table, then quitting. Prints the client's peak resident set (the
largest ru_maxrss of the runs' processes; the server's own peak is printed
beside it, as it is one of them). Goal: under 80 MB.

While it runs, the client's processes are sampled every 50 ms; the mappings
of the one at the highest sampled resident set are printed by kind (heap and
other anonymous memory, font files, shared libraries, the rest), so a change
shows where it moved the peak.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
reef = os.path.join(build, "reef")
server_exe = os.path.join(build, "reef-table-server")
work = tempfile.mkdtemp(prefix="reef-table-memory-")

server = subprocess.Popen([server_exe, "--port", "0", "--seed", "9", "--fish-flood", "200", "--idle", "60",
                           "--state", os.path.join(work, "state")], stdout=subprocess.PIPE, text=True)
ready = server.stdout.readline()
port = ready.split("port=")[1].split()[0]
script = os.path.join(work, "table.scenario")
with open(script, "w", encoding="utf-8") as f:
    f.write("wait-scene table_lobby 15\nwait-text Canvas/Status 请选择座位 --timeout 15\ntable-seat 1 1 0\n")
    for i in range(40):
        f.write("table-fire %d %d\nwait-real 0.25\n" % ((i * 97) % 600 - 300, (i * 61) % 700 - 200))
    f.write("wait-real 2\nquit 0\n")
client = subprocess.Popen([reef, "--headless", "--data-dir", os.path.join(work, "data"), "--scene", "table_lobby",
                           "--set", "server_port=" + port, "--set", "user_id=77", "--set", "session_id=memory",
                           "--script", script, "--max-seconds", "60"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)


def descendants(pid):
    found = [pid]
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as c:
                for child in c.read().split():
                    found += descendants(int(child))
    except OSError:
        pass
    return found


def kinds(smaps):
    """Resident kB by kind of mapping."""
    out = {"heap and anonymous": 0, "font files": 0, "shared libraries": 0, "other": 0}
    kind = "other"
    for line in smaps.splitlines():
        parts = line.split()
        if parts and "-" in parts[0] and not parts[0].endswith(":"):
            name = parts[5] if len(parts) > 5 else ""
            if name == "" or name.startswith("[heap") or name.startswith("[stack") or name.startswith("[anon"):
                kind = "heap and anonymous"
            elif "/fonts/" in name:
                kind = "font files"
            elif ".so" in os.path.basename(name):
                kind = "shared libraries"
            else:
                kind = "other"
        elif parts and parts[0] == "Rss:":
            out[kind] += int(parts[1])
    return out


best = (0, "")
while client.poll() is None:
    for pid in descendants(client.pid)[1:]:
        try:
            with open("/proc/%d/status" % pid) as st:
                rss = int([l for l in st if l.startswith("VmRSS")][0].split()[1])
            if rss > best[0]:
                with open("/proc/%d/smaps" % pid) as sm:
                    best = (rss, sm.read())
        except (OSError, IndexError, ValueError):
            pass
    time.sleep(0.05)
with open("/proc/%d/status" % server.pid) as st:
    server_peak = [l for l in st if l.startswith("VmHWM")][0].split()[1]
server.terminate()
server.wait()
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
if client.returncode != 0:
    print("the client's run failed with exit %d" % client.returncode)
    sys.exit(1)
print("table peak resident set: %.1f MB (the server's own peak %.1f MB)" % (peak, int(server_peak) / 1024.0))
if best[1]:
    print("at the highest sample (%.1f MB): %s" % (best[0] / 1024.0, ", ".join(
        "%s %.1f MB" % (k, v / 1024.0) for k, v in kinds(best[1]).items())))
