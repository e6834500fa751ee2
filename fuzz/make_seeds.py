#!/usr/bin/env python3
"""Writes the fuzz targets' seeds into fuzz/seeds/<target>/ from what the
build and the stand-ins make: the build's own bundles, the game server's
scripted frames, and the replies of the back end, relay and statistics
stand-ins. Run after a build (python3 fuzz/make_seeds.py build); the seeds
are kept in the repository, so the fuzz pass needs no other build."""
import importlib.util
import json
import os
import shutil
import sys
from pathlib import Path
from types import SimpleNamespace

here = Path(__file__).resolve().parent
root = here.parent
build = Path(sys.argv[1] if len(sys.argv) > 1 else root / "build").resolve()
seeds = here / "seeds"

# Bundles above this stay out: libFuzzer takes its longest input from the seeds.
MAX_BUNDLE_BYTES = 32 * 1024


def put(target, name, data):
    folder = seeds / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def game_server():
    found = importlib.util.spec_from_file_location("game_server", root / "tools/devserver/game_server.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    bundles = build / "bundles"
    found = sorted(p for p in bundles.rglob("*") if p.is_file() and p.stat().st_size <= MAX_BUNDLE_BYTES)
    if not found:
        sys.exit("no bundles under %s: build first" % bundles)
    # Only once there is something to make them from: a wrong build folder
    # must not leave the fuzz pass without seeds.
    shutil.rmtree(seeds, ignore_errors=True)
    for p in found:
        put("bundle_open_fuzz", "_".join(p.relative_to(bundles).parts), p.read_bytes())

    gs = game_server()
    args = SimpleNamespace(fish=3)
    login = {"exe": "login", "user_id": "1", "session_id": "s"}
    for name in ("single", "several", "split", "fish"):
        stream = b"".join(gs.script_frames(name, args))
        # The first byte is the read size: whole frames, and frames cut in two.
        put("frame_codec_fuzz", name + "_whole", bytes([63]) + stream)
        put("frame_codec_fuzz", name + "_cut", bytes([6]) + stream)
    put("frame_codec_fuzz", "test_answer", bytes([10]) + gs.frame(gs.test_answer()))
    put("frame_codec_fuzz", "login", bytes([63]) + gs.json_frame(login))
    for i, payload in enumerate([{"exe": "欢迎", "n": "1"}, {"exe": "split", "text": "逐字节"}, login]):
        put("json_frame_fuzz", "frame%d" % i, gs.json_frame(payload)[: -len(gs.MARKER)])

    replies = {
        "version": json.dumps({"ret": "ok", "ver": "100.01", "up_apk_url": "https://127.0.0.1:8443/hw.apk",
                               "patch_sha256": "ab" * 32}),
        "refuse": json.dumps({"ret": "no", "msg": "服务器维护中"}, ensure_ascii=False),
        "lines": '{\r\n"ret":"ok",\r\n"ver":"1.0"\r\n}\r\n',
        "malformed": '{"ret":"ok","ver":',
        "stats": json.dumps({"code": 0, "data": [{"phone_type": "Reef Virtual Device",
                                                  "os": "Android OS 13 / API-33", "app_ver": "100.00",
                                                  "scene": "Login"}]}, ensure_ascii=False),
    }
    for name, body in replies.items():
        put("http_reply_fuzz", name, b"\x03" + body.encode("utf-8"))
        put("relay_reply_fuzz", name, b"\x01PHPSESSID=abc123; lang=th~" + body.encode("utf-8"))
    put("relay_reply_fuzz", "empty", b"\x01~")

    # login_set.ini as the client writes it, and one with more members.
    put("settings_file_fuzz", "fresh", '{"pack_up_id":"64"}')
    put("settings_file_fuzz", "more", json.dumps({"pack_up_id": "52", "名": "ภาษาไทย"}, ensure_ascii=False,
                                                   separators=(",", ":")))

    for i, text in enumerate(["100.01", "-12", "1e10", "2024-03-05 09:07:03", "2025/1/2 3:04:05", "0x1f"]):
        put("pf_parse_fuzz", "t%d" % i, text)
    key = (root / "bridges/testdata/dev_store_key.txt").read_text().strip()
    for i, text in enumerate([key, "%E5%A4%A7%E5%8E%85+a%20b", "fish_goods1,6.00,ok", "登陆成功=100001,FB玩家"]):
        put("pf_text_fuzz", "t%d" % i, text)

    for target in sorted(os.listdir(seeds)):
        print("%s: %d seeds" % (target, len(os.listdir(seeds / target))))


if __name__ == "__main__":
    main()
