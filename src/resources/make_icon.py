#!/usr/bin/env python3
"""Draws the service's icon: a white download arrow over a tray on a teal rounded square.

Writes an ICO with three PNG-compressed 32-bit RGBA images (16, 32 and 64 pixels).
Usage: make_icon.py [output]   (default: icon.ico beside this script)
"""
import os
import struct
import sys
import zlib

SIZES = (16, 32, 64)
SAMPLES = 4  # per axis, for smooth edges
BACKGROUND = (0x1F, 0x8A, 0x8C)
FOREGROUND = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, radius):
    # x, y in the unit square; the corners are quarter circles of the given radius.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_arrow(x, y):
    shaft = 0.42 <= x <= 0.58 and 0.16 <= y <= 0.50
    # The head: a triangle from y 0.44 (width 0.48) down to its tip at y 0.70.
    head = 0.44 <= y <= 0.70 and abs(x - 0.5) <= 0.24 * (0.70 - y) / 0.26
    tray_floor = 0.20 <= x <= 0.80 and 0.76 <= y <= 0.84
    tray_sides = (0.20 <= x <= 0.28 or 0.72 <= x <= 0.80) and 0.62 <= y <= 0.84
    return shaft or head or tray_floor or tray_sides


def pixel(px, py, size):
    background = foreground = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_rounded_square(x, y, 0.2):
                if inside_arrow(x, y):
                    foreground += 1
                else:
                    background += 1
    covered = background + foreground
    if covered == 0:
        return (0, 0, 0, 0)
    mix = [(b * background + f * foreground) // covered for b, f in zip(BACKGROUND, FOREGROUND)]
    return (*mix, 255 * covered // (SAMPLES * SAMPLES))


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size):
    rows = bytearray()
    for py in range(size):
        rows.append(0)  # filter: none
        for px in range(size):
            rows.extend(pixel(px, py, size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + png_chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "icon.ico")
    with open(target, "wb") as f:
        f.write(ico([(size, png(size)) for size in SIZES]))


if __name__ == "__main__":
    main()
