#!/usr/bin/env python3
"""Seeds for the BLF object-stream target: the unpacked objects of BLF files.

Usage: blf_stream_seeds.py OUT_DIR FILE.blf...
Each seed is the target's three leading bytes (zlib containers, cut every 512 bytes) followed by
at most 32 KiB of the file's object stream.
"""
import os
import struct
import sys
import zlib

LIMIT = 32 * 1024


def object_stream(data):
    if len(data) < 8 or data[:4] != b"LOGG":
        return b""
    pos = max(struct.unpack_from("<I", data, 4)[0], 72)
    out = bytearray()
    while pos + 16 <= len(data) and len(out) < LIMIT:
        if data[pos:pos + 4] != b"LOBJ":
            pos += 1
            continue
        size, kind = struct.unpack_from("<II", data, pos + 8)
        if size < 16 or pos + size > len(data):
            break
        if kind == 10 and size >= 32:
            method = struct.unpack_from("<H", data, pos + 16)[0]
            payload = data[pos + 32:pos + size]
            try:
                out += zlib.decompress(payload) if method == 2 else payload
            except zlib.error:
                pass
        else:
            out += data[pos:pos + size]
        pos += size + size % 4
    return bytes(out[:LIMIT])


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            stream = object_stream(f.read())
        if stream:
            name = os.path.basename(path) + ".stream"
            with open(os.path.join(out_dir, name), "wb") as f:
                f.write(b"\x01\x00\x02" + stream)


if __name__ == "__main__":
    main()
