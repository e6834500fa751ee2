"""What the HTTPS stand-ins share: a threading server on loopback wrapped in
TLS with the local server certificate, and the test switch that ends a
stand-in when its standard input closes (so a dying test leaves no server)."""
import http.server
import os
import ssl
import sys
import threading

from certs import ensure_certs


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def exit_when_stdin_closes():
    def watch():
        sys.stdin.buffer.read()
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def https_server(port, handler, cert_dir):
    """Returns (server, ca_path): listening on 127.0.0.1:port, TLS on."""
    ca, pem, key = ensure_certs(cert_dir)
    httpd = Server(("127.0.0.1", port), handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(pem, key)
    httpd.socket = ctx.wrap_socket(httpd.socket, server_side=True)
    return httpd, ca


def serve(httpd):
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
