#!/usr/bin/env python3
"""Stand-in of the game server, over TCP on loopback.

Frames are a payload followed by the five bytes "|end|". The stand-in reads
the client's login frame (a JSON object with "exe" = "登陆验证"), answers each
binary connection test (kind 6, 连接测试) with 测试成功 (kind 7) carrying its
clock, and after the login sends the frames of the scripts named by --script:

  single   one JSON frame, then one binary 鱼爆炸 frame, one write each
  several  three frames in one write
  split    one JSON frame written a byte at a time, so it is cut at every
           byte boundary (the end marker included)
  fish     a batch of new fish (kind 11) holding --fish fish
  mix      all of the above, in that order

--bench N sends N 鱼爆炸 frames in writes of --write-size bytes as soon as a
client connects (no login needed), then closes the connection.

Prints one line "READY port=N" when it is listening, and one line per event
(login with the session id masked, tests answered, scripts sent). Serves one
connection at a time; with --once it exits after the first one ends, and it
always exits after --idle seconds without a connection or a byte.
"""
import argparse
import json
import socket
import struct
import sys
import time
from datetime import datetime

MARKER = b"|end|"
TICKS_PER_SECOND = 10_000_000
EPOCH = datetime(1970, 1, 1)

# The kind bytes this stand-in sends or reads, by the client's class name
# ("fish_batch" has no class). net/game_server_kinds_test.cpp checks them
# against the client's message catalogue: keep one entry a line.
KINDS = {
    "鱼爆炸": 5,
    "连接测试": 6,
    "测试成功": 7,
    "产生新鱼": 10,
    "fish_batch": 11,
}


def frame(payload):
    return payload + MARKER


def json_frame(obj):
    return frame(json.dumps(obj, ensure_ascii=False, separators=(",", ":")).encode("utf-8"))


def ticks_since_1970(clock):
    """The clock reading as 100-ns ticks from 1970-01-01, no zone applied."""
    delta = clock - EPOCH
    return (delta.days * 86400 + delta.seconds) * TICKS_PER_SECOND + delta.microseconds * 10


def fish_explosion(i):
    # 鱼爆炸, kind 5: id, zd_bs, yu_bs, th, then six money amounts.
    return struct.pack("<BifHB6f", KINDS["鱼爆炸"], i, 1.5, 20, i % 4, 1000.25, 10.0, 30.5, 7.0, 0.0, 2.0)


def new_fish(i):
    # 产生新鱼, kind 10: id, bh, xl, bs, wjd, start_time, yz_str.
    text = ("path-%d" % i).encode("ascii")
    return (struct.pack("<BiHBHfq", KINDS["产生新鱼"], 100 + i, i % 30, 1, 5, 90.0, ticks_since_1970(datetime.now()))
            + struct.pack("<H", len(text)) + text)


def fish_batch(count):
    return struct.pack("<BH", KINDS["fish_batch"], count) + b"".join(new_fish(i) for i in range(count))


def test_answer():
    # 测试成功, kind 7: the server's local clock reading.
    return struct.pack("<Bq", KINDS["测试成功"], ticks_since_1970(datetime.now()))


def script_frames(name, args):
    """The writes of a script; each element goes out in one send."""
    if name == "single":
        return [json_frame({"exe": "欢迎", "n": "1"}), frame(fish_explosion(1))]
    if name == "several":
        return [json_frame({"exe": "a"}) + frame(fish_explosion(2)) + json_frame({"exe": "b"})]
    if name == "split":
        data = json_frame({"exe": "split", "text": "逐字节"})
        return [data[i:i + 1] for i in range(len(data))]
    if name == "fish":
        return [frame(fish_batch(args.fish))]
    raise ValueError(name)


def masked_login(obj):
    shown = dict(obj)
    if "session_id" in shown:
        shown["session_id"] = "***"
    return json.dumps(shown, ensure_ascii=False, separators=(",", ":"))


def say(text):
    print("game_server: " + text, flush=True)


class Connection:
    def __init__(self, sock, args):
        self.sock = sock
        self.args = args
        self.pending = b""

    def frames(self):
        """Yields payloads until the client closes or goes quiet."""
        while True:
            at = self.pending.find(MARKER)
            if at >= 0:
                payload, self.pending = self.pending[:at], self.pending[at + len(MARKER):]
                yield payload
                continue
            try:
                data = self.sock.recv(65536)
            except (socket.timeout, ConnectionError):
                return
            if not data:
                return
            self.pending += data

    def send_scripts(self):
        names = ["single", "several", "split", "fish"] if self.args.script == "mix" else \
            [n for n in self.args.script.split(",") if n]
        for name in names:
            writes = script_frames(name, self.args)
            for w in writes:
                self.sock.sendall(w)
                if name == "split":
                    time.sleep(0.002)
            say("sent script %s" % name)

    def serve(self):
        logged_in = False
        for payload in self.frames():
            if payload[:1] == b"{":
                try:
                    obj = json.loads(payload.decode("utf-8"))
                except ValueError:
                    say("bad JSON frame, closing")
                    return
                if obj.get("exe") == "登陆验证" and not logged_in:
                    logged_in = True
                    say("login " + masked_login(obj))
                    self.send_scripts()
                else:
                    say("frame " + masked_login(obj))
            elif payload[:1] == bytes([KINDS["连接测试"]]):
                self.sock.sendall(frame(test_answer()))
                say("answered 连接测试")
            else:
                say("binary frame kind %s, %d bytes" % (payload[0] if payload else "-", len(payload)))

    def bench(self):
        one = frame(fish_explosion(7))
        per_write = max(1, self.args.write_size // len(one))
        block = one * per_write
        left = self.args.bench
        while left >= per_write:
            self.sock.sendall(block)
            left -= per_write
        if left:
            self.sock.sendall(one * left)
        say("sent %d frames of %d bytes" % (self.args.bench, len(one)))


def main():
    parser = argparse.ArgumentParser(description="Game server stand-in on 127.0.0.1")
    parser.add_argument("--port", type=int, default=3000, help="0 picks a free port")
    parser.add_argument("--script", default="mix", help="single, several, split, fish, mix, or a comma list")
    parser.add_argument("--fish", type=int, default=3, help="fish in the batch of the fish script")
    parser.add_argument("--bench", type=int, default=0, metavar="N", help="send N frames and close")
    parser.add_argument("--write-size", type=int, default=256 * 1024)
    parser.add_argument("--once", action="store_true", help="exit after the first connection")
    parser.add_argument("--idle", type=float, default=30.0, help="exit after this many quiet seconds")
    args = parser.parse_args()
    for name in ([] if args.script == "mix" else [n for n in args.script.split(",") if n]):
        if name not in ("single", "several", "split", "fish"):
            parser.error("unknown script %r" % name)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(4)
    listener.settimeout(args.idle)
    print("READY port=%d" % listener.getsockname()[1], flush=True)
    while True:
        try:
            sock, _ = listener.accept()
        except socket.timeout:
            say("idle, exiting")
            return 0
        with sock:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.settimeout(args.idle)
            conn = Connection(sock, args)
            try:
                if args.bench:
                    conn.bench()
                else:
                    conn.serve()
            except (BrokenPipeError, ConnectionError) as e:
                say("connection lost: %s" % e)
            say("connection closed")
        if args.once:
            return 0


if __name__ == "__main__":
    sys.exit(main())
