#!/usr/bin/env python3
"""Writes the seed corpus of sdk_answers_fuzzer into corpus/ (see the layout in
sdk_answers_fuzzer.cpp). Each seed reaches a different part of the client pass."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
VID, PID = 0x1D6B, 0x0102


def text(value, size):
    raw = value.encode()
    return raw[:size] + b"\0" * (size - len(raw[:size]))


def device(serial="SN-FUZZ", name="HD Camera", kind=1, vid=VID, pid=PID,
           maker="Fuzz Maker", index=0):
    record = struct.pack("<IIII", 648, index, vid, pid)
    record += text(maker, 32) + text(name, 32) + text(serial, 310)
    record += bytes([kind]) + b"\0" * 257
    assert len(record) == 648
    return record


def mode(fmt=101, width=160, height=120, rates=(30,), count=None, index=0):
    count = len(rates) if count is None else count
    record = struct.pack("<BB2xIIi", index, fmt & 0xFF, width, height, count)
    record += struct.pack("<32I", *(list(rates) + [0] * (32 - len(rates))))
    record += b"\0" * 272
    assert len(record) == 416
    return record


def seed(count, devices, modes):
    enumeration = b"".join(devices)
    return struct.pack("<hH", count, len(enumeration)) + enumeration + b"".join(modes)


SEEDS = {
    "empty": b"",
    "one-camera-listed-mode": seed(1, [device()], [mode(), b"\0" * 416]),
    "uvc-camera-name": seed(1, [device(name="UVC Camera")], [mode()]),
    # 65 records under a count of 1000: one more than the enumeration buffer holds.
    "count-1000-65-records": seed(
        1000, [device(), device("NOVID", kind=5, vid=0, index=1)]
        + [device("OTHER-%d" % i, kind=3, index=i) for i in range(2, 65)],
        [mode()]),
    "count-negative": seed(-1, [device()], [mode()]),
    "unterminated-texts": seed(
        1, [device("A" * 310, "B" * 32, 2, maker="C" * 32)], [mode()]),
    "duplicate-serials": seed(2, [device(), device(index=1)], [mode()]),
    "hundred-modes": seed(
        1, [device()],
        [mode(count=-5)] + [mode(200 if i % 7 == 0 else 102, 320 + i, 240 + i, (15, 30), index=i)
                            for i in range(1, 100)]),
}

os.makedirs(os.path.join(HERE, "corpus"), exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, "corpus", name), "wb") as out:
        out.write(data)
