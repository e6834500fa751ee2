"""The web back end stand-in for the whole-process benchmarks: started on a
free loopback port with its certificates under the given folder; it ends
when stop() closes its standard input."""
import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Backend:
    def __init__(self, work):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(root, "tools/devserver/backend.py"), "--port", "0",
             "--cert-dir", os.path.join(work, "certs"), "--exit-on-stdin-close"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        self.port = line.split()[1].split("=")[1]
        self.ca = line.split(" ca=")[1]

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait()
