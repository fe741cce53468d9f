"""PNG previews of the generated data, to look at the result by eye.

Written only on request (--preview DIR), never into the repository.
"""

import os
import struct
import zlib


def write_png(path, width, height, rgb_rows):
    """rgb_rows: height lists of width (r, g, b) tuples with 8-bit channels."""
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rgb_rows)

    def chunk(kind, payload):
        crc = zlib.crc32(kind + payload) & 0xFFFFFFFF
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", crc)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rgb565_to_rgb(v):
    r, g, b = v >> 11 & 31, v >> 5 & 63, v & 31
    return (r * 255 + 15) // 31, (g * 255 + 31) // 63, (b * 255 + 15) // 31


def words565(data):
    """Big-endian byte pairs back to RGB565 values."""
    return [data[i] << 8 | data[i + 1] for i in range(0, len(data), 2)]


def scaled(rows, k):
    out = []
    for row in rows:
        wide = [px for px in row for _ in range(k)]
        out += [wide] * k
    return out


def write_image(path, pixels565, width, k=3):
    rows = [[rgb565_to_rgb(v) for v in pixels565[y * width:(y + 1) * width]]
            for y in range(len(pixels565) // width)]
    rows = scaled(rows, k)
    write_png(path, width * k, len(rows), rows)


def start_screen(mask, interface_2):
    """The start screen as the panel shows it: the coloured mask above the grey picture."""
    screen = [0] * (128 * 128)
    grey = words565(interface_2)
    for n in range(128 * 63):
        if mask[n // 8] >> (n % 8) & 1:
            if n < 1536:
                colour = (n % 32) * 2048 + 0x07E0
            elif n < 5120:
                colour = 0x07FF
            else:
                colour = (n - 7168) % 65536
            screen[n] = colour
    for i in range(128 * 64):  # screen rows 63-126; row 127 stays black
        v = grey[i]
        if v >> 8:
            v = (v & 0xFF00) | 0xE0
        screen[63 * 128 + i] = v
    return screen


def glyph_sheet(path, tables, k=3, per_line=32):
    """All glyphs of each table on a grid; cell borders in dark blue."""
    rows = []
    for t in tables:
        for start in range(0, len(t.glyphs), per_line):
            chunk = t.glyphs[start:start + per_line]
            for y in range(t.height):
                line = []
                for bm in chunk:
                    line += [(255, 255, 255) if bm.px[y][x] else (0, 0, 0) for x in range(bm.width)]
                    line.append((30, 30, 90))
                rows.append(line)
            rows.append([(30, 30, 90)] * len(rows[-1]))
        rows += [[(90, 30, 30)] * 4] * 3
    width = max(len(r) for r in rows)
    rows = [r + [(90, 30, 30)] * (width - len(r)) for r in rows]
    rows = scaled(rows, k)
    write_png(path, width * k, len(rows), rows)


def write_all(out_dir, data):
    os.makedirs(out_dir, exist_ok=True)
    glyph_sheet(os.path.join(out_dir, "fonts_column.png"),
                [data["ascii_5x8"], data["ascii_8x16"]], k=4)
    glyph_sheet(os.path.join(out_dir, "fonts_row.png"), data["row_fonts"], k=2)
    screen = start_screen(data["interface_1"], data["interface_2"])
    write_image(os.path.join(out_dir, "start_screen.png"), screen, 128, k=4)
    write_image(os.path.join(out_dir, "interface_2_raw.png"), words565(data["interface_2"]), 128, k=4)
    for name in ("gImage_bmp1", "gImage_bmp2", "gImage_bmp3"):
        write_image(os.path.join(out_dir, name + ".png"), words565(data[name]), 128, k=4)
