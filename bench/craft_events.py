#!/usr/bin/env python3
"""Writes an event file of odd records for bench/compare.sh: every repetition code (and unknown
ones), warnings out of range, dates that name no day, 29 February, year ends, years 0 and 9999,
dates in other written forms, messages of 1000 bytes, the same event more than once, line breaks, code page bytes and control
characters, switches with any 16-bit value.
Usage: craft_events.py HEADER-SOURCE OUT COUNT SEED TODAY(yyyy-mm-dd)"""
import random
import struct
import sys
import datetime

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def date_text(rng, today):
    kind = rng.randrange(20)
    if kind == 0:
        return rng.choice([b"Feb291996", b"Feb292000", b"Feb291900", b"Feb292100", b"Feb292024",
                           b"Feb282023", b"Mar012024"])
    if kind == 1:
        return rng.choice([b"Dec311999", b"Jan012000", b"Dec319999", b"Jan010000", b"Jan010001",
                           b"Dec310000", b"Jan019999"])
    if kind == 2:  # no day, or not the written form
        return rng.choice([b"Feb301997", b"Apr311997", b"Jan001997", b"Xyz051997", b"jan051997",
                           b"JAN051997", b"Jan05 997", b"         ", b"Jan5 1997", b"1/5/1997 ",
                           b"1997-01-05", b"Jan-5-97 ", b"\x00" * 9, b"Jan051997"[:8] + b"\xff",
                           b"Jan 05 97", b"Sep141752", b"Oct101582"])
    if kind == 3:  # around today, for due entries, clean-up and back-dating
        d = today + datetime.timedelta(days=rng.randrange(-3, 60))
    elif kind == 4:  # around the year end, either way
        d = datetime.date(today.year, 12, 31) + datetime.timedelta(days=rng.randrange(-10, 10))
    else:
        d = datetime.date(1900, 1, 1) + datetime.timedelta(days=rng.randrange(0, 200 * 366))
    return ("%s%02d%04d" % (MONTHS[d.month - 1], d.day, d.year)).encode()


def message(rng):
    kind = rng.randrange(10)
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(1000))
    if kind == 1:
        return b"".join(rng.choice([b"x", b"\r\n", b"\r", b"\n", b";", b",", b"\\", b"\xe9",
                                    b"\x80", b"\x81", b"\x9d", b"\t", b"\x7f", b"\x01", b" "])
                        for _ in range(rng.randrange(1, 1001)))
    if kind == 2:
        return b"   \r\n  title after a blank line  \r\n body " + b"\xfc" * 900
    if kind == 3:
        return b""
    if kind == 4:
        return (b"\r\n" * 5) + b"M\xfcller, Ren\xe9; \\n ok"
    words = [b"birthday", b"caf\xe9", b"\x93quoted\x94", b"Stra\xdfe", b"\x80uro", b"tab\there"]
    text = b" ".join(rng.choice(words) for _ in range(rng.randrange(1, 150)))
    return text[:1000]


def int16(rng, common):
    if rng.randrange(8) == 0:
        return rng.choice([-32768, -1, 1, 2, 7, 32767, -2, 255])
    return rng.choice(common)


def main():
    header_source, out, count, seed, today = sys.argv[1:6]
    today = datetime.date.fromisoformat(today)
    rng = random.Random(int(seed))
    with open(header_source, "rb") as f:
        header = f.read(1019)
    records = [header]
    for _ in range(int(count)):
        if len(records) > 1 and rng.randrange(12) == 0:  # an event again: the same UID key
            again = bytearray(rng.choice(records[1:]))
            if rng.randrange(2) == 0:
                again[1009:1011] = struct.pack("<h", rng.randrange(50))  # another warning
            records.append(bytes(again))
            continue
        date = date_text(rng, today)
        text = message(rng)
        fields = (int16(rng, list(range(0, 50))), int16(rng, [0, 1, 2, 3, 4, 4, 4, 5, -1]),
                  int16(rng, [0, 1, -1, 1, 1]), int16(rng, [0, 1, -1]), int16(rng, [0, 1, -1, 1]))
        records.append(date.ljust(9)[:9] + text.ljust(1000)[:1000] + struct.pack("<5h", *fields))
    data = b"".join(records)
    if rng.randrange(2) == 0:  # a trailing fragment, kept by the rewrite
        data += b"tail" * rng.randrange(1, 200)
    with open(out, "wb") as f:
        f.write(data)


main()
