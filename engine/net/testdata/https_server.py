#!/usr/bin/env python3
"""HTTPS test server for the network object tests (127.0.0.1 only).

Makes a throwaway CA and a server certificate for 127.0.0.1 in --dir with the
openssl command, serves on an ephemeral port and prints "READY <port>" once it
listens. It ends when its standard input closes (the test process is gone) or
after --lifetime seconds, whichever comes first.

Paths:
  /echo            what arrived, as JSON: method, path, cookie, headers, body_hex
  /cookies         sets PHPSESSID and lang
  /redirect?to=U   302 to U (default /echo), setting hop=1 on the way
  /hang            reads the request and never answers
  /big?size=N      N bytes with Content-Length, in 64 KiB chunks with short pauses
  /status/404      a 404 with a small body
"""
import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

STOP = threading.Event()


def make_certs(d):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Reef Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(os.path.join(d, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n"
                "keyUsage=digitalSignature\n")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-set_serial", "1", "-days", "2", "-out", "server.pem", "-extfile", "ext.cnf")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        self.request.settimeout(60)
        self.request.do_handshake()
        super().setup()

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""

        if url.path == "/echo":
            out = {
                "method": self.command,
                "path": self.path,
                "cookie": self.headers.get("Cookie", ""),
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body_hex": body.hex(),
            }
            self.reply(200, json.dumps(out).encode(), [("Content-Type", "application/json")])
        elif url.path == "/cookies":
            self.reply(200, b"ok", [("Set-Cookie", "PHPSESSID=abc123; Path=/; HttpOnly"),
                                    ("Set-Cookie", "lang=th; Max-Age=60")])
        elif url.path == "/redirect":
            to = query.get("to", ["/echo"])[0]
            self.reply(302, b"", [("Location", to), ("Set-Cookie", "hop=1; Path=/")])
        elif url.path == "/hang":
            STOP.wait()
        elif url.path == "/big":
            size = int(query.get("size", ["0"])[0])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if "unsized" in query:
                # No announced length: the body ends when the connection does.
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(size))
            self.end_headers()
            if self.command == "HEAD":
                return
            pattern = bytes(i % 251 for i in range(65536))
            sent = 0
            while sent < size:
                n = min(len(pattern), size - sent)
                self.wfile.write(pattern[:n])
                self.wfile.flush()
                sent += n
                time.sleep(0.005)
        elif url.path == "/status/404":
            self.reply(404, b"missing", [("Content-Type", "text/plain")])
        else:
            self.reply(400, b"unknown path")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are part of the tests


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--lifetime", type=float, default=120)
    args = ap.parse_args()

    make_certs(args.dir)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(args.dir, "server.pem"), os.path.join(args.dir, "server.key"))

    server = Server(("127.0.0.1", 0), Handler)
    server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def watch_stdin():
        sys.stdin.buffer.read()
        STOP.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("READY", server.server_address[1], flush=True)
    STOP.wait(args.lifetime)
    STOP.set()
    os._exit(0)


if __name__ == "__main__":
    main()
