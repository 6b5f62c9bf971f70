#!/usr/bin/env python3
"""Draws the three default account pictures (400 x 400 PNG): a plain silhouette on a
coloured background, one colour per account. Run from this folder to regenerate them."""
import struct
import zlib

SIZE = 400


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def picture(background, figure):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter type None
        for x in range(SIZE):
            head = (x - 200) ** 2 + (y - 155) ** 2 <= 78 ** 2
            shoulders = y >= 250 and ((x - 200) / 150.0) ** 2 + ((y - 410) / 140.0) ** 2 <= 1.0
            row += bytes(figure if head or shoulders else background)
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


for name, background, figure in (
        ("admin-user-picture.png", (46, 64, 87), (214, 222, 232)),
        ("bob-user-picture.png", (38, 120, 96), (210, 238, 226)),
        ("alice-user-picture.png", (150, 62, 98), (244, 214, 226))):
    with open(name, "wb") as out:
        out.write(picture(background, figure))
