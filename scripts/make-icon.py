#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's icon: the white field in a black frame, with the teal tile
split across its corners into four pieces, as the program shows it after the tile
crossed the top-left corner.

One description of the picture (shapes) is drawn as:
  app/ostrevan.ico                 32 by 32, 16 colours: the program's own icon (MAINICON)
  packaging/icons/<n>.png          the same picture at n by n, for n in SIZES (8-bit RGBA)
  packaging/icons/scalable.svg     the same picture as a vector drawing
Everything is written with the standard library. Run it with no arguments."""
import struct
import zlib
from pathlib import Path

# The 16-colour palette (R, G, B) of the classic display adapters.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
WHITE, GRAY, TEAL, BLACK = 15, 8, 6, 0
SIZES = (16, 24, 32, 48, 64, 128, 256)
SVG_SIZE = 256  # the grid the vector drawing is laid out on


def half_up(x):
    return int(x + 0.5)


def shapes(n):
    """The picture at n by n pixels: rectangles (left, top, width, height, colour), painted in order."""
    frame = max(1, half_up(n / 32))
    field = n - 2 * frame
    side = half_up(0.66 * field)  # a large tile, so that every piece stays a block at 16 pixels
    overhang = half_up(0.3 * side)  # past the top and left edges: one large piece, three smaller
    bevel = max(1, half_up(side / 24))

    def clipped(x, y, w, h, colour):
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, field), min(y + h, field)
        return [(frame + x0, frame + y0, x1 - x0, y1 - y0, colour)] if x0 < x1 and y0 < y1 else []

    out = [(0, 0, n, n, WHITE)]
    # The tile and its raised bevel (highlight top and left, shadow bottom and right),
    # at its place and shifted by the field's side along either axis or both.
    for dy in (0, field):
        for dx in (0, field):
            x, y = dx - overhang, dy - overhang
            for part in ((x, y, side, side, TEAL),
                         (x, y, side, bevel, WHITE), (x, y, bevel, side, WHITE),
                         (x, y + side - bevel, side, bevel, GRAY), (x + side - bevel, y, bevel, side, GRAY)):
                out += clipped(*part)
    # The frame, which keeps the white field apart from a light background.
    out += [(0, 0, n, frame, BLACK), (0, n - frame, n, frame, BLACK),
            (0, 0, frame, n, BLACK), (n - frame, 0, frame, n, BLACK)]
    return out


def picture(n):
    """The picture at n by n pixels, as rows of palette indices."""
    px = [[WHITE] * n for _ in range(n)]
    for x, y, w, h, colour in shapes(n):
        for row in px[y:y + h]:
            row[x:x + w] = [colour] * w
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


def svg():
    n = SVG_SIZE
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{n}" height="{n}" viewBox="0 0 {n} {n}">']
    for x, y, w, h, colour in shapes(n):
        lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" fill="#{bytes(PALETTE[colour]).hex()}"/>')
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode()


def outputs(root):
    """Every file this script writes, by path, with its bytes."""
    icons = root / "packaging" / "icons"
    files = {root / "app" / "ostrevan.ico": ico()}
    files.update({icons / f"{n}.png": png(n) for n in SIZES})
    files[icons / "scalable.svg"] = svg()
    return files


def main():
    for path, data in outputs(Path(__file__).resolve().parent.parent).items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


if __name__ == "__main__":
    main()
