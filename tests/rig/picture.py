#!/usr/bin/env python3
"""The rig's test picture for oled_show: a PNG written with the standard
library alone, 60 x 45 pixels of RGBA, so that oled_show scales it by
128 / 60 (not a whole number: every panel pixel averages parts of up to
four of the picture's) to 128 x 96 with bars above and below, and
composes its alpha over the black background.

Usage: picture.py FILE   (written only where its bytes change, so that
the emulated board's reference of it is not made again for nothing)
"""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 60, 45


def pixel(x, y):
    """Red across, green down, blue along the diagonal, and the alpha
    falling from opaque at the top left to a quarter at the bottom right."""
    red = x * 255 // (WIDTH - 1)
    green = y * 255 // (HEIGHT - 1)
    blue = (x + y) * 255 // (WIDTH + HEIGHT - 2)
    alpha = 255 - (x + y) * 191 // (WIDTH + HEIGHT - 2)
    return bytes((red, green, blue, alpha))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png():
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 1:
        print(__doc__)
        return 2
    data = png()
    try:
        with open(argv[0], "rb") as f:
            if f.read() == data:
                return 0
    except FileNotFoundError:
        pass
    with open(argv[0] + ".tmp", "wb") as f:
        f.write(data)
    os.replace(argv[0] + ".tmp", argv[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
