#!/usr/bin/env python3
"""Stand-in of the statistics server, over plain HTTP on loopback.

  GET /index.php/PatchRecord/login?phone_id=..&phone_type=..&android_version=..
      &enter_scene=..&app_version=..&rand=..
      records one device report and answers {"code":0,"msg":"ok"}
  GET /index.php/PatchRecord/dump_stat
      {"code":0,"data":[...]}: one entry per distinct (phone_type,
      android_version, app_version, enter_scene), in the order first reported
  GET /reports
      (tests) every report as received: the raw query and its parameters

A failure mode chosen at start makes both statistics paths misbehave:

  ok       as above
  empty    dump_stat answers {"code":0,"data":[]}; reports are still recorded
  error    status 500 with an HTML page
  garbage  status 200 with a body that is not a statistics record
  silent   reads the request and never answers (until the client hangs up,
           at most --silent-seconds)
  close    reads the request and closes the connection without a reply

Prints one line "READY port=N" when it is listening, then serves until
killed; --verbose writes one line per request to stderr.
"""
import argparse
import http.server
import json
import os
import socket
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serving import Server, exit_when_stdin_closes, serve  # noqa: E402

LOGIN = "/index.php/PatchRecord/login"
DUMP = "/index.php/PatchRecord/dump_stat"
# Where the reported integers must fit (the client reads them as 32-bit).
INT32 = (-2**31, 2**31 - 1)


class State:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.reports = []  # (raw query, [(name, value), ...])

    def summary(self):
        seen, out = set(), []
        with self.lock:
            reports = list(self.reports)
        for _, params in reports:
            p = dict(params)
            entry = {"phone_type": p.get("phone_type", ""),
                     "android_version": p.get("android_version", ""),
                     "app_version": as_int(p.get("app_version")),
                     "enter_scene": as_int(p.get("enter_scene"))}
            key = tuple(entry.values())
            if key not in seen:
                seen.add(key)
                out.append(entry)
        return out


def as_int(text):
    try:
        n = int(text)
    except (TypeError, ValueError):
        return 0
    return n if INT32[0] <= n <= INT32[1] else 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ReefDevStats/1.0"
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        if self.server.state.args.verbose:
            sys.stderr.write("stats: " + (fmt % args) + "\n")

    def send_body(self, status, body, content_type="application/json; charset=utf-8"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/reports":
            with state.lock:
                out = [{"query": q, "params": p} for q, p in state.reports]
            self.send_body(200, json.dumps(out, ensure_ascii=False))
            return
        if url.path not in (LOGIN, DUMP):
            self.send_body(404, "<html><body>404 not found</body></html>", "text/html")
            return
        if url.path == LOGIN:
            # Recorded whatever the mode: the client did send it.
            params = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
            with state.lock:
                state.reports.append((url.query, params))
        mode = state.args.mode
        if mode == "error":
            self.send_body(500, "<html><body>500 Internal Server Error</body></html>", "text/html")
        elif mode == "garbage":
            self.send_body(200, '{"code":0,"data":"not a list"}' if url.path == DUMP else "<html>ok?",
                           "text/plain")
        elif mode == "silent":
            self.hold_until_hangup()
        elif mode == "close":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif url.path == LOGIN:
            self.send_body(200, json.dumps({"code": 0, "msg": "ok"}))
        else:
            data = [] if mode == "empty" else state.summary()
            self.send_body(200, json.dumps({"code": 0, "data": data}, ensure_ascii=False))

    def hold_until_hangup(self):
        self.close_connection = True
        self.connection.settimeout(self.server.state.args.silent_seconds)
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=8480, help="0 picks a free port")
    p.add_argument("--mode", default="ok", choices=["ok", "empty", "error", "garbage", "silent", "close"])
    p.add_argument("--silent-seconds", type=float, default=60.0,
                   help="how long silent holds a connection at most")
    p.add_argument("--verbose", action="store_true")
    p.add_argument("--exit-on-stdin-close", action="store_true",
                   help="end when standard input closes (tests: no stray servers)")
    args = p.parse_args()
    if args.exit_on_stdin_close:
        exit_when_stdin_closes()
    httpd = Server(("127.0.0.1", args.port), Handler)
    httpd.state = State(args)
    print("READY port=%d" % httpd.server_address[1], flush=True)
    serve(httpd)


if __name__ == "__main__":
    main()
