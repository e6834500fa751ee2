#!/usr/bin/env python3
"""Stand-in of the game's web back end, over HTTPS on loopback.

Serves the version check and the image upload with a PHPSESSID session
cookie, plus /echo for tests. A failure mode chosen at start makes the
version check misbehave the way a real back end can:

  ok         {"ret":"ok","ver":VER[,"up_apk_url":URL]}
  down       listens nowhere (connections are refused)
  refuse     {"ret":"no", ...}
  slow       answers after 12 seconds
  html       an HTML error page with status 500
  empty      an empty body
  malformed  a JSON text cut short

Prints one line "READY port=N ca=PATH" when it is listening (or, for down,
when it has decided not to), then serves until killed.
"""
import argparse
import http.server
import json
import os
import secrets
import socket
import sys
import threading
import time
import urllib.parse
from email.parser import BytesParser
from email.policy import HTTP

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from certs import ensure_certs  # noqa: E402
from serving import exit_when_stdin_closes, https_server, serve  # noqa: E402


class State:
    def __init__(self, args):
        self.args = args
        self.sessions = set()
        self.uploads = []
        self.lock = threading.Lock()
        self.version_checks = 0


def parse_cookies(header):
    out = {}
    for part in (header or "").split(";"):
        if "=" in part:
            k, v = part.split("=", 1)
            out[k.strip()] = v.strip()
    return out


def parse_form(content_type, body):
    """Fields of an URL-encoded or multipart form: name -> (value bytes, filename, type)."""
    fields = {}
    if content_type.startswith("application/x-www-form-urlencoded"):
        for k, v in urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True):
            fields[k] = (v.encode(), None, None)
    elif content_type.startswith("multipart/form-data"):
        msg = BytesParser(policy=HTTP).parsebytes(
            b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
        for part in msg.iter_parts():
            name = part.get_param("name", header="content-disposition")
            fields[name] = (part.get_payload(decode=True) or b"", part.get_filename(),
                            part.get_content_type() if part.get("content-type") else None)
    return fields


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ReefDevBackend/1.0"
    # Headers and body go out as separate writes; with Nagle on, the client's
    # delayed ACK would hold every reply back by ~40 ms.
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        if self.server.state.args.verbose:
            sys.stderr.write("backend: " + (fmt % args) + "\n")

    def send_body(self, status, body, content_type="application/json; charset=utf-8", cookies=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for c in cookies:
            self.send_header("Set-Cookie", c)
        self.end_headers()
        self.wfile.write(data)

    def session_cookie(self, cookies):
        state = self.server.state
        with state.lock:
            sid = cookies.get("PHPSESSID")
            if sid in state.sessions:
                return sid, []
            sid = secrets.token_hex(16)
            state.sessions.add(sid)
        return sid, ["PHPSESSID=%s; path=/; HttpOnly" % sid]

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        state = self.server.state
        url = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        cookies = parse_cookies(self.headers.get("Cookie"))
        if url.path == "/admin/apibase/base_ver":
            self.version_check(cookies)
        elif url.path == "/admin/apiclient/up_image":
            self.upload(body)
        elif url.path == "/echo":
            fields = parse_form(self.headers.get("Content-Type", ""), body)
            out = {"method": self.command, "path": url.path, "query": url.query,
                   "cookie": self.headers.get("Cookie", ""),
                   "content_type": self.headers.get("Content-Type", "").split(";")[0]}
            for k, v in self.headers.items():
                if k.lower().startswith("x-"):
                    out["header_" + k.lower()] = v
            for k, (v, fn, ct) in fields.items():
                out["form_" + k] = v.decode("utf-8", "replace")
            self.send_body(200, json.dumps(out, ensure_ascii=False))
        elif url.path == "/crlf":
            self.send_body(200, '{\r\n"ret":"ok",\r\n"ver":"1.0"\r\n}\r\n')
        elif url.path == "/hello":
            self.send_body(200, "hello", "text/plain")
        elif url.path == "/empty":
            self.send_body(200, "", "text/plain")
        elif url.path == "/nested":
            self.send_body(200, '{"ret":"ok","user":{"id":"1"}}')
        elif url.path == "/setcookie":
            sid, set_cookie = self.session_cookie(cookies)
            self.send_body(200, json.dumps({"ret": "ok", "sid": sid}), cookies=set_cookie)
        elif url.path == "/silent":
            time.sleep(float(urllib.parse.parse_qs(url.query).get("s", ["15"])[0]))
            self.send_body(200, "{}")
        else:
            self.send_body(404, "<html><body>404 not found</body></html>", "text/html")
        del state

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any

    def version_check(self, cookies):
        state = self.server.state
        args = state.args
        with state.lock:
            state.version_checks += 1
        sid, set_cookie = self.session_cookie(cookies)
        mode = args.mode
        if mode == "slow":
            time.sleep(12)
            mode = "ok"
        if mode == "ok":
            reply = {"ret": "ok", "ver": args.ver}
            if args.up_apk_url:
                reply["up_apk_url"] = args.up_apk_url
            if args.patch_sha256:
                reply["patch_sha256"] = args.patch_sha256
            self.send_body(200, json.dumps(reply), cookies=set_cookie)
        elif mode == "refuse":
            self.send_body(200, json.dumps({"ret": "no", "msg": "服务器维护中"}, ensure_ascii=False),
                           cookies=set_cookie)
        elif mode == "html":
            self.send_body(500, "<html><head><title>500</title></head><body>Internal Server Error</body></html>",
                           "text/html; charset=utf-8")
        elif mode == "empty":
            self.send_body(200, "", "text/plain")
        elif mode == "malformed":
            self.send_body(200, '{"ret":"ok","ver":')

    def upload(self, body):
        state = self.server.state
        fields = parse_form(self.headers.get("Content-Type", ""), body)
        session = fields.get("session", (b"", None, None))[0].decode()
        with state.lock:
            known = session in state.sessions
        if not known:
            self.send_body(200, json.dumps({"ret": "no", "msg": "session"}))
            return
        data, filename, ctype = fields.get("post", (b"", None, None))
        uid = fields.get("uid", (b"", None, None))[0].decode()
        ext = fields.get("fn_ext", (b"", None, None))[0].decode()
        with state.lock:
            state.uploads.append((uid, ext, len(data)))
        self.send_body(200, json.dumps({"ret": "ok", "uid": uid, "fn_ext": ext, "size": str(len(data)),
                                        "filename": filename or "", "type": ctype or ""}))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=8443, help="0 picks a free port")
    p.add_argument("--cert-dir", required=True, help="where the local CA and server certificate live")
    p.add_argument("--mode", default="ok", choices=["ok", "down", "refuse", "slow", "html", "empty", "malformed"])
    p.add_argument("--ver", default="100.00", help="the version the check answers")
    p.add_argument("--up-apk-url", default="", help="base URL of the update files; empty leaves it out")
    p.add_argument("--patch-sha256", default="", help="digest of the hot patch archive")
    p.add_argument("--verbose", action="store_true")
    p.add_argument("--exit-on-stdin-close", action="store_true",
                   help="end when standard input closes (tests: no stray servers)")
    args = p.parse_args()
    if args.exit_on_stdin_close:
        exit_when_stdin_closes()

    if args.mode == "down":
        ca, _, _ = ensure_certs(args.cert_dir)
        # Find a port nobody listens on and report it.
        s = socket.socket()
        s.bind(("127.0.0.1", args.port))
        port = s.getsockname()[1]
        s.close()
        print("READY port=%d ca=%s" % (port, ca), flush=True)
        while True:
            time.sleep(3600)

    httpd, ca = https_server(args.port, Handler, args.cert_dir)
    httpd.state = State(args)
    print("READY port=%d ca=%s" % (httpd.server_address[1], ca), flush=True)
    serve(httpd)


if __name__ == "__main__":
    main()
