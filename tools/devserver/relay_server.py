#!/usr/bin/env python3
"""Stand-in of the relay (query) server, over TCP on loopback.

Each connection carries one request frame, the text
url~method~post_data~cookies~headers followed by "|end|" (cookies and headers
as JSON objects). The stand-in performs that request against the web back
end over HTTPS, trusting the local CA, and answers one frame
cookies~body|end|, where cookies is a JSON object of the cookies the back end
set, or "" for none. Only URLs under --backend are forwarded; any other is
answered with an empty body.

A mode chosen at start makes it misbehave the way a real relay can:

  ok         the reply frame, then close
  silent     read the request, never answer; hold the connection until the
             client closes it
  empty      an empty frame ("|end|")
  no-tilde   the body alone, without the "~"
  late       the reply after --late-seconds (default 101, past the client's
             100-second limit)
  close      close without a frame

The client connects to its udp_port setting + 100, so the READY line names
both: "READY port=N udp_port=N-100". One line per request follows, with the
method, path and the names (never the values) of the cookies and headers.
"""
import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serving import exit_when_stdin_closes  # noqa: E402

MARKER = b"|end|"
# A request frame larger than this is refused: the relay reads outside input.
MAX_REQUEST = 1 << 20


def say(line):
    sys.stdout.write("relay: " + line + "\n")
    sys.stdout.flush()


def read_frame(conn, timeout):
    conn.settimeout(timeout)
    data = b""
    while MARKER not in data:
        if len(data) > MAX_REQUEST:
            return None
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    return data[:data.index(MARKER)].decode("utf-8", "replace")


def form_body(post_data):
    # The fields the client's direct route would send: pieces with exactly one "=".
    fields = []
    for piece in post_data.split("&"):
        if piece.count("=") == 1:
            fields.append(tuple(piece.split("=")))
    return urllib.parse.urlencode(fields).encode("ascii")


def set_cookies(headers):
    out = {}
    for value in headers.get_all("Set-Cookie") or []:
        pair = value.split(";", 1)[0]
        if "=" in pair:
            name, v = pair.split("=", 1)
            out[name.strip()] = v.strip()
    return out


def perform(args, text):
    """The reply text for one request text."""
    parts = text.split("~")
    if len(parts) < 5:
        say("request malformed (%d fields)" % len(parts))
        return "~"
    url, method, post_data = parts[0], parts[1], parts[2]
    try:
        cookies = json.loads(parts[3])
        head = json.loads(parts[4])
        if not isinstance(cookies, dict) or not isinstance(head, dict):
            raise ValueError("not objects")
    except ValueError:
        say("request malformed (cookies or headers)")
        return "~"
    if not (url == args.backend or url.startswith(args.backend + "/") or url.startswith(args.backend + "?")):
        say("request for %s refused: not under the back end" % urllib.parse.urlsplit(url).path)
        return "~"
    is_post = method.upper() == "POST"
    req = urllib.request.Request(url, method="POST" if is_post else "GET",
                                 data=form_body(post_data) if is_post else None)
    if is_post:
        req.add_header("Content-Type", "application/x-www-form-urlencoded")
    if cookies:
        req.add_header("Cookie", "; ".join("%s=%s" % (k, v) for k, v in cookies.items()))
    for k, v in head.items():
        # http.client refuses names and values that would split the header.
        req.add_header(str(k), str(v))
    say("request %s %s cookies=%s headers=%s" % ("POST" if is_post else "GET", urllib.parse.urlsplit(url).path,
                                                 ",".join(cookies) or "-", ",".join(head) or "-"))
    ctx = ssl.create_default_context(cafile=args.ca_file)
    try:
        with urllib.request.urlopen(req, context=ctx, timeout=10) as resp:
            body, got = resp.read(), set_cookies(resp.headers)
    except urllib.error.HTTPError as e:
        body, got = e.read(), set_cookies(e.headers)
    except (urllib.error.URLError, OSError, ValueError) as e:
        say("back end failed: %s" % e)
        return "~"
    cookie_part = json.dumps(got, separators=(",", ":"), ensure_ascii=False) if got else ""
    return cookie_part + "~" + body.decode("utf-8", "replace")


def serve(args, conn):
    with conn:
        text = read_frame(conn, timeout=30)
        if text is None:
            say("connection ended without a request")
            return
        mode = args.mode
        if mode == "close":
            say("closing without a frame")
            return
        if mode == "silent":
            say("staying silent")
            conn.settimeout(None)
            while conn.recv(65536):
                pass
            return
        if mode == "empty":
            conn.sendall(MARKER)
            say("answered an empty frame")
            return
        reply = perform(args, text)
        if mode == "no-tilde":
            reply = reply.split("~", 1)[-1]
        elif mode == "late":
            time.sleep(args.late_seconds)
        try:
            conn.sendall(reply.encode("utf-8") + MARKER)
            say("answered (%s)" % mode)
        except OSError as e:
            say("answer lost: %s" % e)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=8100, help="0 picks a free port (at least 100)")
    p.add_argument("--backend", required=True, help="base URL of the back end, e.g. https://127.0.0.1:8443")
    p.add_argument("--ca-file", required=True, help="the CA (PEM) that signed the back end's certificate")
    p.add_argument("--mode", default="ok", choices=["ok", "silent", "empty", "no-tilde", "late", "close"])
    p.add_argument("--late-seconds", type=float, default=101.0)
    p.add_argument("--idle", type=float, default=0, help="exit after this many seconds without a connection")
    p.add_argument("--exit-on-stdin-close", action="store_true",
                   help="end when standard input closes (tests: no stray servers)")
    args = p.parse_args()
    args.backend = args.backend.rstrip("/")
    if args.exit_on_stdin_close:
        exit_when_stdin_closes()

    if 0 < args.port < 100:
        p.error("--port must be 0 or at least 100: the client connects to udp_port + 100")
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", args.port))
    srv.listen(16)
    port = srv.getsockname()[1]
    print("READY port=%d udp_port=%d" % (port, port - 100), flush=True)
    if args.idle > 0:
        srv.settimeout(args.idle)
    while True:
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            say("idle, exiting")
            return
        threading.Thread(target=serve, args=(args, conn), daemon=True).start()


if __name__ == "__main__":
    main()
