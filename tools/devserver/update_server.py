#!/usr/bin/env python3
"""Stand-in of the update server, over HTTPS on loopback.

Serves what the version reply's "up_apk_url" points at:

  /hw_hot_update23.zip   the hot patch archive given by --patch (404 without)
  /hw.apk                the APK given by --apk, else a generated stand-in
                         APK (a ZIP of about 64 KiB, the same bytes each run)

Anything else is a short 404 page. --rate-kib slows the bodies down so the
client's progress display has something to show. A "Range: bytes=N-"
request gets the rest from N (206), or 416 past the end. --stall-after N
makes the first reply of the patch archive stop sending after N bytes and
hold the connection open (until the client gives up); --drop-after N makes
it close the connection there instead. Uses the certificates of
certs.py in --cert-dir, so a client trusting the back end stand-in's CA
trusts this one too.

Prints one line "READY port=N ca=PATH sha256=HEX" when it is listening (HEX
is the patch archive's SHA-256, empty without --patch), then serves until
killed.
"""
import argparse
import hashlib
import http.server
import io
import os
import random
import re
import sys
import threading
import time
import urllib.parse
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serving import exit_when_stdin_closes, https_server, serve  # noqa: E402


def standin_apk():
    rng = random.Random(23)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        info = zipfile.ZipInfo("AndroidManifest.xml", (2024, 1, 1, 0, 0, 0))
        zf.writestr(info, b"<manifest package=\"com.reef.client\" versionName=\"101.00\"/>\n")
        info = zipfile.ZipInfo("classes.dex", (2024, 1, 1, 0, 0, 0))
        zf.writestr(info, bytes(rng.getrandbits(8) for _ in range(64 * 1024)))
    return buf.getvalue()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ReefDevUpdate/1.0"

    def log_message(self, fmt, *args):
        sys.stderr.write("update: " + (fmt % args) + "\n")

    def do_GET(self):
        files = self.server.files
        path = urllib.parse.urlsplit(self.path).path
        body = files.get(path)
        if body is None:
            page = b"<html><body>404 not found</body></html>"
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        start = 0
        rng = self.headers.get("Range", "")
        m = re.fullmatch(r"bytes=(\d+)-", rng.strip())
        if m:
            start = int(m.group(1))
            if start >= len(body):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(body))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        else:
            self.send_response(200)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) - start))
        self.end_headers()
        cut = None
        with self.server.lock:
            if path == "/hw_hot_update23.zip" and self.server.faults:
                cut = self.server.faults.pop(0)
        rate = self.server.rate
        chunk = 64 * 1024
        at = start
        while at < len(body):
            end = min(len(body), at + chunk)
            if cut and end - start >= cut[1]:
                end = start + cut[1]
            self.wfile.write(body[at:end])
            self.wfile.flush()
            at = end
            if cut and at - start >= cut[1]:
                sys.stderr.write("update: %s after %d bytes\n" % (cut[0], at - start))
                if cut[0] == "stall":
                    # Holds the connection until the client closes it.
                    self.connection.settimeout(120)
                    try:
                        while self.connection.recv(1024):
                            pass
                    except OSError:
                        pass
                self.close_connection = True
                return
            if rate:
                time.sleep(chunk / rate)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, default=8444, help="0 picks a free port")
    p.add_argument("--cert-dir", required=True)
    p.add_argument("--patch", help="the hot patch archive served as /hw_hot_update23.zip")
    p.add_argument("--apk", help="the APK served as /hw.apk (default: a generated stand-in)")
    p.add_argument("--rate-kib", type=float, default=0, help="body rate in KiB/s; 0 is as fast as possible")
    p.add_argument("--stall-after", type=int, help="the first patch reply stops after this many bytes")
    p.add_argument("--drop-after", type=int, help="the first patch reply is cut after this many bytes")
    p.add_argument("--exit-on-stdin-close", action="store_true")
    args = p.parse_args()
    if args.exit_on_stdin_close:
        exit_when_stdin_closes()

    files = {}
    digest = ""
    if args.patch:
        with open(args.patch, "rb") as f:
            files["/hw_hot_update23.zip"] = f.read()
        digest = hashlib.sha256(files["/hw_hot_update23.zip"]).hexdigest()
    if args.apk:
        with open(args.apk, "rb") as f:
            files["/hw.apk"] = f.read()
    else:
        files["/hw.apk"] = standin_apk()

    httpd, ca = https_server(args.port, Handler, args.cert_dir)
    httpd.files = files
    httpd.rate = args.rate_kib * 1024
    httpd.lock = threading.Lock()
    httpd.faults = []
    if args.stall_after is not None:
        httpd.faults.append(("stall", args.stall_after))
    if args.drop_after is not None:
        httpd.faults.append(("drop", args.drop_after))
    print("READY port=%d ca=%s sha256=%s" % (httpd.server_address[1], ca, digest), flush=True)
    serve(httpd)


if __name__ == "__main__":
    main()
