#!/usr/bin/env python3
"""Packs a hot patch archive the way the client expects it.

The outer archive holds the content files (any depth) and, at its top level,
one inner archive per ABI named "lib_<ABI>_libnucore.so.zip". The inner
archive for --abi holds the given core as "libnucore.so"; a second inner
archive for another ABI holds a placeholder, so a client that picks the wrong
one fails visibly. Entry times are fixed, so the same input gives the same
bytes and digest. The SHA-256 goes to OUT.sha256 (64 hex digits).

The core must be stripped: debug sections would be downloaded by every
client for nothing (they made a patch 21 times larger), so a core that still
has them is refused.
"""
import argparse
import hashlib
import io
import os
import struct
import sys
import zipfile

ABIS = ["arm64-v8a", "armeabi-v7a", "x86_64", "x86"]
FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def add(zf, name, data, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = compress
    info.external_attr = 0o644 << 16
    zf.writestr(info, data)


def elf_section_names(data):
    """Section names of a 64- or 32-bit little- or big-endian ELF file."""
    if data[:4] != b"\x7fELF" or len(data) < 64:
        raise ValueError("not an ELF file")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"
    if wide:
        shoff, = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)
    else:
        shoff, = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2E)
    if shoff == 0 or shnum == 0:
        return []

    def header(i):
        at = shoff + i * shentsize
        if at + shentsize > len(data):
            raise ValueError("section table out of the file")
        if wide:
            name, _, _, _, offset, size = struct.unpack_from(order + "IIQQQQ", data, at)
        else:
            name, _, _, _, offset, size = struct.unpack_from(order + "IIIIII", data, at)
        return name, offset, size

    _, str_off, str_size = header(shstrndx)
    strings = data[str_off:str_off + str_size]
    names = []
    for i in range(shnum):
        name = header(i)[0]
        names.append(strings[name:strings.find(b"\0", name)].decode("ascii", "replace"))
    return names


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
    try:
        debug = [n for n in elf_section_names(core) if n.startswith((".debug", ".zdebug"))]
    except ValueError as e:
        sys.exit("pack_patch: %s: %s" % (args.core, e))
    if debug:
        sys.exit("pack_patch: %s still has debug sections (%s); strip it and keep them "
                 "in a separate debug file" % (args.core, ", ".join(debug[:3])))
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
