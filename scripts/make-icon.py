#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's icon: the white field in a black frame, with the teal tile
split across its corners into four pieces, as the program shows it after the tile
crossed the top-left corner.

One description of the picture (shapes) is drawn as:
  packaging/icons/<n>.png          the picture at n by n, for n in SIZES (8-bit RGBA)
  packaging/icons/scalable.svg     the same picture as a vector drawing
which are kept in the repository (run the script with no arguments to draw them
again), and, at build time, as:
  ico PATH                         the Windows icon (MAINICON, the installer's and the
                                   uninstaller's): the picture at each of WINDOWS_SIZES,
                                   in 32-bit colour, the 256 one as PNG
  window-icon PATH                 the window's icon as X11's _NET_WM_ICON takes it: for
                                   each of WINDOW_SIZES its width, its height and its
                                   pixels (0xAARRGGBB, top row first), each a 32-bit
                                   little-endian word
Everything is written with the standard library."""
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
SIZES = (16, 24, 32, 48, 64, 128, 256)
WINDOWS_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)  # what Explorer, the taskbar and Start pick from
WINDOW_SIZES = (16, 32, 48)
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


def rgba(n):
    """The picture at n by n pixels, as rows of (R, G, B, A), opaque."""
    return [[PALETTE[c] + (255,) for c in row] for row in picture(n)]


def bmp_image(n):
    """An icon image of n by n in 32-bit colour: its header, the rows bottom up in BGRA,
    and the mask (all visible), as an .ico file holds it."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, n * n * 4, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rgba(n)) for (r, g, b, a) in row)
    mask = b"\0" * (((n + 31) // 32) * 4 * n)
    return header + pixels + mask


def ico():
    images = [png(n) if n == 256 else bmp_image(n) for n in WINDOWS_SIZES]
    at = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for n, image in zip(WINDOWS_SIZES, images):
        # A side of 256 is written 0.
        directory += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(image), at)
        at += len(image)
    return directory + b"".join(images)


def window_icon():
    words = []
    for n in WINDOW_SIZES:
        words += [n, n] + [(a << 24) | (r << 16) | (g << 8) | b for row in rgba(n) for (r, g, b, a) in row]
    return struct.pack(f"<{len(words)}I", *words)


def png(n):
    raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in rgba(n))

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
    """Every file this script writes with no arguments, by path, with its bytes."""
    icons = root / "packaging" / "icons"
    files = {icons / f"{n}.png": png(n) for n in SIZES}
    files[icons / "scalable.svg"] = svg()
    return files


def main():
    made = {"ico": ico, "window-icon": window_icon}
    if len(sys.argv) == 3 and sys.argv[1] in made:
        files = {Path(sys.argv[2]): made[sys.argv[1]]()}
    elif len(sys.argv) == 1:
        files = outputs(Path(__file__).resolve().parent.parent)
    else:
        sys.exit("usage: make-icon.py [ico PATH | window-icon PATH]")
    for path, data in files.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


if __name__ == "__main__":
    main()
