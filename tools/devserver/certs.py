"""A throwaway certificate authority and a server certificate for 127.0.0.1.

Made with the openssl command on first use and kept in the given directory, so
the client can trust the CA through its ca_file setting. Verification stays on
in the client; only the trust anchor is local.
"""
import os
import subprocess


def _run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ensure_certs(directory):
    """Returns (ca_pem, server_pem, server_key), creating them when missing."""
    os.makedirs(directory, exist_ok=True)
    ca_key = os.path.join(directory, "ca.key")
    ca_pem = os.path.join(directory, "ca.pem")
    key = os.path.join(directory, "server.key")
    csr = os.path.join(directory, "server.csr")
    pem = os.path.join(directory, "server.pem")
    ext = os.path.join(directory, "server.ext")
    if all(os.path.exists(p) for p in (ca_pem, pem, key)):
        return ca_pem, pem, key
    _run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650",
          "-subj", "/CN=Reef development CA", "-keyout", ca_key, "-out", ca_pem,
          "-addext", "basicConstraints=critical,CA:TRUE",
          "-addext", "keyUsage=critical,keyCertSign,cRLSign"], directory)
    _run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-sha256",
          "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr], directory)
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    _run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
          "-days", "825", "-sha256", "-extfile", ext, "-out", pem], directory)
    return ca_pem, pem, key
