"""Times canmatrix on the work our DBC benchmarks do: loading files and decoding 8-signal frames.

Usage: canmatrix_bench.py <largest sample.dbc> <generated.dbc>
"""
import contextlib
import logging
import os
import random
import sys
import time

logging.disable(logging.CRITICAL)
import canmatrix  # noqa: E402
import canmatrix.formats  # noqa: E402


def load(path):
    size = os.path.getsize(path)
    with open(os.devnull, 'w') as quiet, contextlib.redirect_stdout(quiet):  # canmatrix prints line errors
        start = time.perf_counter()
        canmatrix.formats.loadp_flat(path)
        seconds = time.perf_counter() - start
    print('canmatrix load %-32s %7.2f MB %9.1f ms %7.1f ms per MB'
          % (os.path.basename(path), size / 1e6, seconds * 1e3, seconds * 1e3 / (size / 1e6)))


def decode():
    frame = canmatrix.Frame('Bench', size=8)
    layout = [(0, 16, True, False), (16, 8, True, True), (24, 12, True, False), (36, 4, True, False),
              (47, 12, False, False), (51, 4, False, True), (55, 8, False, False), (63, 1, True, False)]
    for i, (start, length, intel, signed) in enumerate(layout):
        sig = canmatrix.Signal('S%d' % i, start_bit=start, size=length, is_little_endian=intel, is_signed=signed,
                               factor=0.25, offset=-10)
        if not intel:
            sig.set_startbit(start, bitNumbering=1)
        frame.add_signal(sig)
    rng = random.Random(1)
    frames = [bytes(rng.randrange(256) for _ in range(8)) for _ in range(256)]
    count = 0
    start = time.perf_counter()
    while time.perf_counter() - start < 1.0:
        for data in frames:
            decoded = frame.unpack(data)
            for d in decoded.values():
                d.phys_value
        count += len(frames)
    seconds = time.perf_counter() - start
    print('canmatrix decode, 8 signals per frame: %.0f frames/s' % (count / seconds))


if __name__ == '__main__':
    for p in sys.argv[1:]:
        if p:
            load(p)
    decode()
