"""Reads or writes ASC, BLF and TRC log files with python-can, for the interoperability tests.

Frames travel as text, one per line, fields separated by blanks:
    time id extended remote fd brs esi error channel rx dlc data
where time is in seconds, id in hexadecimal, flags as 0 or 1, channel 0-based and data in
hexadecimal ("-" when empty).

    pycan_io.py read  asc|blf|trc LOGFILE          prints the frames of LOGFILE
    pycan_io.py write asc|blf|trc LOGFILE FRAMES   writes the frames listed in FRAMES to LOGFILE

python-can's TRC reader and writer know data frames only; its TRC reader gives the bus number of
the file (counted from 1) as the channel.
"""
import logging
import sys

import can

READERS = {"asc": can.ASCReader, "blf": can.BLFReader, "trc": can.TRCReader}
WRITERS = {"asc": can.ASCWriter, "blf": can.BLFWriter, "trc": can.TRCWriter}


def frame_line(msg):
    flags = [msg.is_extended_id, msg.is_remote_frame, msg.is_fd, msg.bitrate_switch,
             msg.error_state_indicator, msg.is_error_frame]
    data = bytes(msg.data).hex() or "-"
    channel = msg.channel if isinstance(msg.channel, int) else 0
    return "%.6f %x %s %d %d %d %s" % (
        msg.timestamp, msg.arbitration_id, " ".join(str(int(f)) for f in flags),
        channel, int(msg.is_rx), msg.dlc, data)


def read(kind, path):
    for msg in READERS[kind](path):
        print(frame_line(msg))


def write(kind, path, frames_path):
    writer = WRITERS[kind](path)
    with open(frames_path) as frames:
        for line in frames:
            fields = line.split()
            if not fields:
                continue
            t, can_id = float(fields[0]), int(fields[1], 16)
            ext, rtr, fd, brs, esi, err = (f == "1" for f in fields[2:8])
            channel, rx, dlc = int(fields[8]), fields[9] == "1", int(fields[10])
            data = b"" if fields[11] == "-" else bytes.fromhex(fields[11])
            writer.on_message_received(can.Message(
                timestamp=t, arbitration_id=can_id, is_extended_id=ext, is_remote_frame=rtr,
                is_fd=fd, bitrate_switch=brs, error_state_indicator=esi, is_error_frame=err,
                channel=channel, is_rx=rx, dlc=dlc, data=data, check=False))
    writer.stop()


if __name__ == "__main__":
    # The TRC classes log every line they cannot take; those lines are expected here.
    logging.disable(logging.WARNING)
    if sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    else:
        write(sys.argv[2], sys.argv[3], sys.argv[4])
