#!/usr/bin/env python3
"""Packs a hot patch archive the way the client expects it.

The outer archive holds the content files (any depth) and, at its top level,
one inner archive per ABI named "lib_<ABI>_libnucore.so.zip". The inner
archive for --abi holds the given core as "libnucore.so"; a second inner
archive for another ABI holds a placeholder, so a client that picks the wrong
one fails visibly. Entry times are fixed, so the same input gives the same
bytes and digest. The SHA-256 goes to OUT.sha256 (64 hex digits).
"""
import argparse
import hashlib
import io
import os
import zipfile

ABIS = ["arm64-v8a", "armeabi-v7a", "x86_64", "x86"]
FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def add(zf, name, data, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = compress
    info.external_attr = 0o644 << 16
    zf.writestr(info, data)


def inner_archive(core_bytes):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        add(zf, "libnucore.so", core_bytes)
    return buf.getvalue()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--core", required=True, help="the libnucore.so of the patch")
    p.add_argument("--abi", required=True, choices=ABIS)
    p.add_argument("--content", help="directory whose files go into the archive as they lie")
    p.add_argument("--out", required=True)
    args = p.parse_args()

    with open(args.core, "rb") as f:
        core = f.read()
    other = next(a for a in ABIS if a != args.abi)
    tmp = args.out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as zf:
        # Already compressed: stored.
        add(zf, "lib_%s_libnucore.so.zip" % args.abi, inner_archive(core), zipfile.ZIP_STORED)
        add(zf, "lib_%s_libnucore.so.zip" % other,
            inner_archive(b"placeholder: not a core for this ABI\n"), zipfile.ZIP_STORED)
        if args.content:
            for root, dirs, files in os.walk(args.content):
                dirs.sort()
                for name in sorted(files):
                    path = os.path.join(root, name)
                    rel = os.path.relpath(path, args.content).replace(os.sep, "/")
                    with open(path, "rb") as f:
                        add(zf, rel, f.read())
    os.replace(tmp, args.out)
    with open(args.out, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(args.out + ".sha256", "w") as f:
        f.write(digest + "\n")


if __name__ == "__main__":
    main()
