#!/usr/bin/env python3
"""Writes the seed pictures of fuzz_image: tiny PNG, JPEG, BMP and GIF files
made here, byte by byte, with nothing but Python's standard library.

    fuzz/image_seeds.py fuzz/images

Each is a few pixels in a few colours, so that the fuzzer starts from every
container stb_image reads and every path of the scaling (alpha, palettes,
grey, sizes that are not square).
"""

import os
import struct
import sys
import zlib


def png(width, height, colour_type, rows, bit_depth=8, palette=None, trns=None):
    """A PNG of `rows` (bytes of one row each, without the filter byte)."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def bmp(width, height, pixels, bits=24):
    """A bottom-up BMP of `pixels` ((r, g, b) or (r, g, b, a), top row first)."""
    step = bits // 8
    stride = (width * step + 3) // 4 * 4
    data = b""
    for y in reversed(range(height)):
        row = b""
        for x in range(width):
            p = pixels[y * width + x]
            row += bytes((p[2], p[1], p[0])) + (bytes((p[3],)) if bits == 32 else b"")
        data += row + b"\x00" * (stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + data


def lzw(indices, min_size):
    """GIF image data: every index a code of its own (no strings), the code
    size growing as a decoder's table does."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    size, avail = min_size + 1, end + 1
    bits, count, out = 0, 0, bytearray()

    def put(code, width):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    put(clear, size)
    first = True
    for index in indices:
        put(index, size)
        if not first:
            avail += 1
            if avail == 1 << size and size < 12:
                size += 1
        first = False
        if avail >= 4000:  # a fresh table long before it fills
            put(clear, size)
            size, avail, first = min_size + 1, end + 1, True
    put(end, size)
    if count:
        out.append(bits & 0xFF)
    blocks = b""
    for i in range(0, len(out), 255):
        part = bytes(out[i : i + 255])
        blocks += bytes((len(part),)) + part
    return bytes((min_size,)) + blocks + b"\x00"


def gif(width, height, palette, frames, transparent=None):
    """A GIF89a of one or more frames (lists of palette indices, the whole
    picture each), a global palette of 2, 4 or 8 colours."""
    depth = max(1, (len(palette) - 1).bit_length())
    table = b"".join(bytes(c) for c in palette) + b"\x00\x00\x00" * ((1 << depth) - len(palette))
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (depth - 1), 0, 0)
    out += table
    for frame in frames:
        if transparent is not None:
            out += b"\x21\xf9\x04\x01\x0a\x00" + bytes((transparent,)) + b"\x00"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        out += lzw(frame, max(2, depth))
    return out + b"\x3b"


def jpeg_grey(width, height):
    """A baseline JPEG of one grey component, every block flat mid grey:
    quantisation all ones, a DC table and an AC table of one code each
    ('0': no change of DC; end of block), so each block's data is two bits
    '00', padded with ones at the end of the scan."""

    def segment(marker, body):
        return b"\xff" + bytes((marker,)) + struct.pack(">H", len(body) + 2) + body

    one_code = bytes((1,) + (0,) * 15)  # one code of length 1
    out = b"\xff\xd8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    out += segment(0xC4, b"\x00" + one_code + b"\x00")  # DC table 0: category 0
    out += segment(0xC4, b"\x10" + one_code + b"\x00")  # AC table 0: end of block
    out += segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    data = bytes(int(bits[i : i + 8], 2) for i in range(0, len(bits), 8))
    return out + data.replace(b"\xff", b"\xff\x00") + b"\xff\xd9"


def seeds():
    red, green, blue, white, black = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)
    return {
        "seed-rgba-3x2.png": png(
            3, 2, 6, [bytes((255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0)), bytes((255,) * 12)]
        ),
        "seed-rgb-2x3.png": png(2, 3, 2, [bytes(red + green), bytes(blue + white), bytes(black + red)]),
        "seed-grey-4x1.png": png(4, 1, 0, [bytes((0, 85, 170, 255))]),
        "seed-palette-2x2.png": png(
            2, 2, 3, [bytes((0x10,)), bytes((0x20,))], bit_depth=4,
            palette=[red, green, blue], trns=b"\xff\x80"
        ),
        "seed-24bit-3x2.bmp": bmp(3, 2, [red, green, blue, white, black, (128, 128, 128)]),
        "seed-32bit-1x2.bmp": bmp(1, 2, [(255, 0, 0, 255), (0, 0, 255, 64)], bits=32),
        "seed-grey-16x8.jpg": jpeg_grey(16, 8),
        "seed-2x2.gif": gif(2, 2, [red, green, blue, white], [[0, 1, 2, 3]]),
        "seed-two-frames-3x1.gif": gif(3, 1, [black, white], [[0, 1, 0], [1, 1, 1]], transparent=0),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: image_seeds.py FOLDER")
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(sys.argv[1], name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
