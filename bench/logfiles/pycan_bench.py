"""python-can doing the work of the log file benchmarks, for the ratios they print.

    pycan_bench.py write KIND FRAMES PATH   writes the benchmark's frames, prints frames/s
    pycan_bench.py read KIND PATH           reads every frame of PATH, prints "frames/s frames"

KIND is asc, blf or trc. python-can's TRC classes know data frames only, so for trc the frames
are the classic data frames of the mix (the C++ side reads the same file).

A write is timed as our export does its work: into a temporary file beside PATH, synced to the
disk and renamed over PATH, so both sides pay for the same durable file and for replacing the
file of the run before (python-can's writer alone leaves its data to the system's writeback).
"""
import logging
import os
import sys
import time

import can

WRITERS = {"asc": can.ASCWriter, "blf": can.BLFWriter, "trc": can.TRCWriter}
READERS = {"asc": can.ASCReader, "blf": can.BLFReader, "trc": can.TRCReader}


def mixed(count, start):
    """The same mix as the C++ benchmark: classic, 29-bit, remote, CAN FD and error frames.

    python-can takes an identifier for 29 bits unless told otherwise: the 11-bit frames say so,
    or its files would hold other frames than ours (and be larger)."""
    frames = []
    for i in range(count):
        t = start + i * 0.0001
        kind = i % 20
        if kind < 10:
            frames.append(can.Message(timestamp=t, arbitration_id=i & 0x7FF, is_extended_id=False,
                                      data=bytes((i + b) & 0xFF for b in range(8)), channel=i % 4, is_rx=(i % 3) != 0))
        elif kind < 13:
            frames.append(can.Message(timestamp=t, arbitration_id=0x18FE0000 | (i & 0xFFFF), is_extended_id=True,
                                      data=bytes((i * 3 + b) & 0xFF for b in range(i % 9)), channel=i % 4))
        elif kind < 15:
            frames.append(can.Message(timestamp=t, arbitration_id=i & 0x7FF, is_extended_id=False, is_remote_frame=True,
                                      dlc=i % 9, channel=i % 4))
        elif kind < 19:
            length = (12, 16, 32, 64)[i % 4]
            frames.append(can.Message(timestamp=t, arbitration_id=i & 0x7FF, is_extended_id=False, is_fd=True,
                                      bitrate_switch=True,
                                      error_state_indicator=(i % 7) == 0,
                                      data=bytes((i + b) & 0xFF for b in range(length)), channel=i % 4))
        else:
            frames.append(can.Message(timestamp=t, is_error_frame=True, channel=0))
    return frames


def classic(count, start):
    """The classic data frames of the mix, as many as asked for."""
    return [msg for msg in mixed(count * 2, start)
            if not (msg.is_remote_frame or msg.is_fd or msg.is_error_frame)][:count]


def write(kind, count, path):
    frames = (classic if kind == "trc" else mixed)(count, time.time())
    temporary = "%s.tmp~%d" % (path, os.getpid())
    begin = time.perf_counter()
    writer = WRITERS[kind](temporary)
    for msg in frames:
        writer.on_message_received(msg)
    writer.stop()
    descriptor = os.open(temporary, os.O_RDONLY)
    os.fsync(descriptor)
    os.close(descriptor)
    os.replace(temporary, path)
    print("%.0f" % (count / (time.perf_counter() - begin)))


def read(kind, path):
    begin = time.perf_counter()
    count = 0
    for _ in READERS[kind](path):
        count += 1
    print("%.0f %d" % (count / (time.perf_counter() - begin), count))


def main():
    logging.disable(logging.WARNING)
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        read(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
