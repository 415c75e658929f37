#!/usr/bin/env python3
"""Writes the empty dBASE III templates of the handheld exchange files:
templates/dbf/dmdbf/fs.dbf (legacy terminals) and templates/dbf/data.dbf (qm5100 terminals).

Run from the repository root:  python3 tools/handheld/make_exchange_templates.py
"""
import os
import struct

NUMBERS = [("syys", "N", 10, 2), ("hbsl", "N", 10, 2), ("syxd", "N", 10, 2), ("byxd", "N", 10, 2), ("cbbz", "N", 2, 0)]
LEGACY = [("xlbh", "N", 4, 0), ("yhbh", "C", 9, 0), ("sbbh", "C", 6, 0), ("yhmc", "C", 40, 0), ("yhdz", "C", 30, 0)] \
    + NUMBERS + [("szhy", "C", 10, 0)]
QM = [("xlbh", "N", 4, 0), ("tzh", "C", 9, 0), ("hm", "C", 40, 0), ("dz", "C", 30, 0)] + NUMBERS + [("szhy", "C", 10, 0)]


def table(fields):
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(f[2] for f in fields)
    out = struct.pack("<BBBBIHH20x", 0x03, 126, 1, 1, 0, header_len, record_len)
    for name, kind, length, decimals in fields:
        out += struct.pack("<11sc4xBB14x", name.upper().encode("ascii"), kind.encode("ascii"), length, decimals)
    return out + b"\x0d\x1a"


def main():
    for path, fields in (("templates/dbf/dmdbf/fs.dbf", LEGACY), ("templates/dbf/data.dbf", QM)):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(table(fields))


if __name__ == "__main__":
    main()
