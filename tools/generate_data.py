#!/usr/bin/env python3
"""Regenerate the constant font and picture tables in graphics/tables/.

    python3 tools/generate_data.py                 write graphics/tables/ASCII_Font.*, fonts.h,
                                                   font*.cpp
    python3 tools/generate_data.py --check         regenerate into a temporary folder and
                                                   fail (exit 1) naming every file that differs
    python3 tools/generate_data.py --out DIR       write the files into DIR instead
    python3 tools/generate_data.py --preview DIR   also write PNG previews into DIR

Reads only the font sources under assets/ and needs nothing but python3. The
output is the same, byte for byte, on every run and every machine.
"""

import sys

sys.dont_write_bytecode = True  # keep tools/ free of __pycache__

import argparse  # noqa: E402
import os  # noqa: E402
import tempfile  # noqa: E402

from datagen import emit, fonts, pictures, preview  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ASSETS = os.path.join(ROOT, "assets")
TABLES = os.path.join(ROOT, "graphics", "tables")

PUBLIC_DOMAIN = "X11 misc-fixed bitmap fonts, public domain"
TERMINUS_OFL = "Dimitar Toshkov Zhekov, SIL Open Font License 1.1, assets/fonts/terminus/OFL.txt"

# Comment lines above each row-ordered table: where its glyphs come from.
ROW_FONT_NOTES = {
    "Font8": ["Glyphs of misc-fixed 5x8 as they are", f"({PUBLIC_DOMAIN})."],
    "Font12": ["Glyphs of misc-fixed 6x12, a blank column each side and moved up a row",
               f"({PUBLIC_DOMAIN})."],
    "Font16": ["Glyphs of misc-fixed 9x15 bold in the middle of the 11x16 cell",
               f"({PUBLIC_DOMAIN})."],
    "Font20": ["Glyphs of Terminus Font Bold 10x20 in the middle of the 14x20 cell",
               f"({TERMINUS_OFL})."],
    "Font24": ["Glyphs of Terminus Font Bold 12x24 in the middle of the 17x24 cell",
               f"({TERMINUS_OFL})."],
}


def build():
    return {
        "ascii_5x8": fonts.build_5x8(ASSETS),
        "ascii_8x16": fonts.build_8x16(ASSETS),
        "row_fonts": fonts.build_row_fonts(ASSETS),
        "interface_1": pictures.interface_1(ASSETS),
        "interface_2": pictures.interface_2(),
        "gImage_bmp1": pictures.bmp1(),
        "gImage_bmp2": pictures.bmp2(),
        "gImage_bmp3": pictures.bmp3(),
    }


# What reads each file's tables, at the top of the file.
ASCII_FONT_READERS = [
    "Read by the graphics library (oled::Canvas): the 5 x 8 and 8 x 16 fonts by the",
    "text operations, interface_1 and interface_2 by the start screen, gImage_bmp2",
    "by the bitmap. No operation draws gImage_bmp1 or gImage_bmp3: they are here",
    "for programs of one's own, and a program that does not use them leaves them out.",
]
ROW_FONT_READERS = [
    "Read by the graphics library (oled::Canvas::text, the fonts 8 to 24), and",
    "there for programs of one's own (sFONT); a program that draws no text in",
    "them leaves them out.",
]


def comment(lines):
    return "".join(f"// {line}\n" for line in lines)


ASCII_FONT_H = comment(ASCII_FONT_READERS) + """\
#pragma once

#include <cstdint>

// Every font table holds the 95 printable codes 0x20 (space) to 0x7E ('~') in
// code order; glyph g is code 0x20 + g.

// 5x8 column font: 5 bytes a glyph, one per column from the left; bit n is
// row n (bit 0 the top row), 1 = ink. Glyphs keep to rows 0-6, so bit 7 is
// always clear.
extern const uint8_t ascii_table_5x8[475];

// 8x16 column font: 16 bytes a glyph, first columns 0-7 of rows 0-7, then
// columns 0-7 of rows 8-15; bit 0 is the top row of each half. Capitals and
// digits stand in rows 2-11 (baseline row 11), descenders end by row 14, row
// 15 and column 7 stay blank ('*' and '_' may use column 7).
extern const uint8_t ascii_table_8x16[1520];

// Start-screen lettering, a 128x64 one-bit mask: pixel n = 128 * row + column
// is bit n % 8 of byte n / 8, 1 = lit. Lit only in rows 1-8, 15-36 and 45-53.
extern const uint8_t interface_1[1024];

// Start-screen picture, 128x64 RGB565, two bytes a pixel, high byte first:
// black, near-black pixels with a zero high byte, and greys.
extern const uint8_t interface_2[16384];

// Full-screen pictures, 128x128 RGB565, rows top to bottom, high byte first.
extern const uint8_t gImage_bmp1[32768];
extern const uint8_t gImage_bmp2[32768];
extern const uint8_t gImage_bmp3[32768];
"""

FONTS_H = comment(ROW_FONT_READERS) + """\
#pragma once

#include <cstdint>

// A row-ordered font: 95 glyphs, codes 0x20 (space) to 0x7E ('~'), glyph
// after glyph. A glyph is Height rows from the top, each row (Width + 7) / 8
// bytes with the most significant bit of the first byte as its leftmost pixel.
struct sFONT {
    const uint8_t* table;
    uint16_t Width;
    uint16_t Height;
};

extern sFONT Font8, Font12, Font16, Font20, Font24;

extern const uint8_t Font8_Table[760];
extern const uint8_t Font12_Table[1140];
extern const uint8_t Font16_Table[3040];
extern const uint8_t Font20_Table[3800];
extern const uint8_t Font24_Table[6840];
"""


def render_files(data):
    files = {
        "ASCII_Font.h": emit.BANNER + ASCII_FONT_H,
        "fonts.h": emit.BANNER + FONTS_H,
    }
    t5, t16 = data["ascii_5x8"], data["ascii_8x16"]
    blocks = [
        emit.array(t5.name, len(t5.data), emit.column_font_5x8(t5),
                   ["Glyphs of misc-fixed 6x10 (public domain), moved up a row; the few that",
                    "reach below the baseline are squeezed into rows 0-6. The dotted",
                    "punctuation , . : ; is misc-fixed 5x7's (public domain), whose dots are",
                    "drawn for seven rows."]),
        emit.array(t16.name, len(t16.data), emit.column_font_8x16(t16),
                   ["Glyphs of Terminus Font Bold 8x16 (Dimitar Toshkov Zhekov, SIL Open Font",
                    "License 1.1, see assets/fonts/terminus/OFL.txt)."]),
        emit.array("interface_1", 1024, emit.image_rows(data["interface_1"], 16),
                   ["Lettering of the start screen, 16 bytes a row."]),
        emit.array("interface_2", 16384, emit.image_rows(data["interface_2"], 256),
                   ["Grey sunset over a chequered plain, 256 bytes a row."]),
        emit.array("gImage_bmp1", 32768, emit.image_rows(data["gImage_bmp1"], 256),
                   ["Tumbling blocks: an isometric tiling of cubes in rainbow hues.",
                    "No operation draws it."]),
        emit.array("gImage_bmp2", 32768, emit.image_rows(data["gImage_bmp2"], 256),
                   ["Glossy balls on a chequered floor under an evening sky (ray traced)."]),
        emit.array("gImage_bmp3", 32768, emit.image_rows(data["gImage_bmp3"], 256),
                   ["A spiral in the seahorse valley of the Mandelbrot set.",
                    "No operation draws it."]),
    ]
    files["ASCII_Font.cpp"] = emit.source_file(["ASCII_Font.h"], blocks,
                                               about=ASCII_FONT_READERS)
    for t in data["row_fonts"]:
        table = emit.array(f"{t.name}_Table", len(t.data), emit.row_font(t),
                           ROW_FONT_NOTES[t.name])
        record = f"sFONT {t.name} = {{{t.name}_Table, {t.width}, {t.height}}};"
        files[f"font{t.height}.cpp"] = emit.source_file(["fonts.h"], [table], [record],
                                                        about=ROW_FONT_READERS)
    return files


def write(files, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(out_dir, name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)


def check(files):
    """Regenerate into a temporary folder and compare with graphics/tables/ byte for byte."""
    with tempfile.TemporaryDirectory() as tmp:
        write(files, tmp)
        differ = []
        for name in sorted(files):
            fresh = os.path.join(tmp, name)
            committed = os.path.join(TABLES, name)
            with open(fresh, "rb") as f:
                want = f.read()
            try:
                with open(committed, "rb") as f:
                    have = f.read()
            except FileNotFoundError:
                have = None
            if have != want:
                differ.append(name)
                why = "missing" if have is None else "differs from a fresh generation"
                print(f"graphics/tables/{name}: {why}", file=sys.stderr)
    if differ:
        print(f"Generated data is stale; run: {emit.COMMAND}", file=sys.stderr)
        return 1
    print(f"graphics/tables/: all {len(files)} generated files are up to date")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare a fresh generation with graphics/tables/ and fail on a "
                             "difference")
    parser.add_argument("--out", default=TABLES,
                        help="folder to write into (default graphics/tables/)")
    parser.add_argument("--preview", metavar="DIR", help="also write PNG previews into DIR")
    args = parser.parse_args(argv)

    data = build()
    files = render_files(data)
    if args.preview:
        preview.write_all(args.preview, data)
    if args.check:
        return check(files)
    write(files, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
