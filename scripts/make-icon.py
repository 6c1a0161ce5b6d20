#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's icon: a white field with the teal tile split across its
corners, as the program shows it after the tile crossed the top-left corner.

Writes app/ostrevan.ico (32 by 32, 16 colours) and, with --png DIR, larger renderings
of the same picture as DIR/<size>.png (8-bit RGBA PNG, written with the standard library)."""
import struct
import sys
import zlib
from pathlib import Path

# The 16-colour palette (R, G, B) of the classic display adapters.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
WHITE, GRAY, TEAL, BLACK = 15, 8, 6, 0


def picture(n):
    """The picture at n by n pixels, as rows of palette indices."""
    px = [[WHITE] * n for _ in range(n)]
    u = n / 32.0
    side = round(14 * u)
    left = top = -round(5 * u)  # the tile overhangs the top-left corner: four pieces
    for gy in (0, n):
        for gx in (0, n):
            x0, y0 = left + gx, top + gy
            for y in range(y0, y0 + side):
                for x in range(x0, x0 + side):
                    if not (0 <= x < n and 0 <= y < n):
                        continue
                    if y == y0 + side - 1 or x == x0 + side - 1:
                        c = GRAY
                    elif y == y0 or x == x0:
                        c = WHITE
                    else:
                        c = TEAL
                    px[y][x] = c
    for i in range(n):  # a thin dark frame, so the white field shows on a white panel
        px[0][i] = px[n - 1][i] = px[i][0] = px[i][n - 1] = BLACK
    return px


def ico(n=32):
    px = picture(n)
    stride = ((n * 4 + 31) // 32) * 4
    mask_stride = ((n + 31) // 32) * 4
    xor = bytearray()
    for row in reversed(px):
        line = bytearray()
        for x in range(0, n, 2):
            line.append((row[x] << 4) | row[x + 1])
        xor += line + b"\0" * (stride - len(line))
    andmask = b"\0" * (mask_stride * n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, len(xor) + len(andmask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + palette + bytes(xor) + andmask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + image


def png(n):
    px = picture(n)
    raw = b"".join(b"\0" + b"".join(bytes(PALETTE[c]) + b"\xff" for c in row) for row in px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    root = Path(__file__).resolve().parent.parent
    (root / "app" / "ostrevan.ico").write_bytes(ico())
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        out = Path(sys.argv[2])
        out.mkdir(parents=True, exist_ok=True)
        for n in (32, 48, 64, 128, 256):
            (out / f"{n}.png").write_bytes(png(n))


if __name__ == "__main__":
    main()
