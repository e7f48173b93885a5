#!/usr/bin/env python3
"""Draws the status-bar icons (four states, coloured and monochrome, at 1x to 4x) as PNG files.

The monochrome set is black with alpha, for desktops that tint template images; the coloured
set tells the states apart by colour. Run from this folder; the files are kept in the tree.
"""
import math
import os
import struct
import zlib

COLOURS = {1: (142, 142, 147), 2: (0, 122, 255), 3: (52, 199, 89), 4: (255, 149, 0)}


def coverage(x, y, size, state):
    """Whether a point (in 0..1 units of the icon) is inked for the state."""
    cx = cy = 0.5
    r = math.hypot(x - cx, y - cy)
    ring = 0.36 <= r <= 0.46
    if state == 1:
        return ring
    if state == 2:
        return ring or r <= 0.16
    if state == 3:
        return ring or r <= 0.27
    # safe mode: ring with an exclamation mark
    bar = abs(x - cx) <= 0.05 and 0.24 <= y <= 0.56
    dot = math.hypot(x - cx, y - 0.70) <= 0.06
    return ring or bar or dot


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(state, px, colour):
    samples = 4
    rows = []
    for j in range(px):
        row = []
        for i in range(px):
            hits = sum(coverage((i + (a + 0.5) / samples) / px, (j + (b + 0.5) / samples) / px, px, state)
                       for a in range(samples) for b in range(samples))
            alpha = round(255 * hits / (samples * samples))
            row += [*colour, alpha]
        rows.append(row)
    return png(px, px, rows)


def main():
    for family in ("unix", "macos"):
        for state in range(1, 5):
            colour = COLOURS[state] if family == "unix" else (0, 0, 0)
            for scale in (1, 2, 3, 4):
                folder = os.path.join("images", "tray", family, "" if scale == 1 else f"{scale}.0x")
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, f"status_{state}.png"), "wb") as f:
                    f.write(draw(state, 18 * scale, colour))


if __name__ == "__main__":
    main()
