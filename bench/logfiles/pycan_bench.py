"""python-can doing the work of the log file benchmarks, for the ratios they print.

    pycan_bench.py FRAMES FOLDER   prints "asc_write asc_read blf_write blf_read" in frames/s
"""
import os
import sys
import time

import can


def mixed(count, start):
    """The same mix as the C++ benchmark: classic, 29-bit, remote, CAN FD and error frames."""
    frames = []
    for i in range(count):
        t = start + i * 0.0001
        kind = i % 20
        if kind < 10:
            frames.append(can.Message(timestamp=t, arbitration_id=i & 0x7FF, data=bytes((i + b) & 0xFF for b in range(8)),
                                      channel=i % 4, is_rx=(i % 3) != 0))
        elif kind < 13:
            frames.append(can.Message(timestamp=t, arbitration_id=0x18FE0000 | (i & 0xFFFF), is_extended_id=True,
                                      data=bytes((i * 3 + b) & 0xFF for b in range(i % 9)), channel=i % 4))
        elif kind < 15:
            frames.append(can.Message(timestamp=t, arbitration_id=i & 0x7FF, is_remote_frame=True, dlc=i % 9,
                                      channel=i % 4))
        elif kind < 19:
            length = (12, 16, 32, 64)[i % 4]
            frames.append(can.Message(timestamp=t, arbitration_id=i & 0x7FF, is_fd=True, bitrate_switch=True,
                                      error_state_indicator=(i % 7) == 0,
                                      data=bytes((i + b) & 0xFF for b in range(length)), channel=i % 4))
        else:
            frames.append(can.Message(timestamp=t, is_error_frame=True, channel=0))
    return frames


def rate(count, action):
    begin = time.perf_counter()
    action()
    return count / (time.perf_counter() - begin)


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    frames = mixed(count, time.time())
    results = []
    for kind, writer_type, reader_type in (("asc", can.ASCWriter, can.ASCReader), ("blf", can.BLFWriter, can.BLFReader)):
        path = os.path.join(folder, "pycan." + kind)

        def write():
            writer = writer_type(path)
            for msg in frames:
                writer.on_message_received(msg)
            writer.stop()

        def read():
            for _ in reader_type(path):
                pass

        results.append(rate(count, write))
        results.append(rate(count, read))
    print(" ".join("%.0f" % r for r in results))


if __name__ == "__main__":
    main()
