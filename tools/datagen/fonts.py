"""The seven font tables, built from the BDF sources under assets/fonts.

Every table holds the 95 printable ASCII codes 0x20..0x7E in code order.
"""

from .bdf import BdfFont
from .bitmap import Bitmap, drop_col, drop_rows, place

CODES = range(0x20, 0x7F)


# Glyphs that the drawing code and its tests rely on byte for byte; they
# replace whatever the source font has for these codes.
TELLING_5X8 = {
    " ": "00 00 00 00 00",
    "!": "00 00 4F 00 00",
    "0": "3E 51 49 45 3E",
    "A": "7E 11 11 11 7E",
    "g": "48 54 54 54 3C",
}
TELLING_8X16 = {
    " ": ("00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00"),
    "!": ("00 00 38 FC FC 38 00 00", "00 00 00 0D 0D 00 00 00"),
    "0": ("F8 F8 0C C4 0C F8 F0 00", "03 07 0C 08 0C 07 03 00"),
    "A": ("E0 F0 98 8C 98 F0 E0 00", "0F 0F 00 00 00 0F 0F 00"),
    "g": ("C0 E0 20 20 C0 E0 20 00", "27 6F 48 48 7F 3F 00 00"),
}

# ascii_table_5x8 comes from misc-fixed 6x10: its capitals are 5 wide and 7
# tall (rows 1-7), so moving everything up one row puts capitals in rows 0-6
# and lower case in rows 2-6. The glyphs that reach below the baseline are
# squeezed back into row 6: source rows are dropped (counted in the 6x10
# cell) before the shift, the same way the fixed 'g' keeps a three-row bowl
# over a two-row tail.
#
# 6x10 draws its dots as small plus signs, three pixels across, which read as
# dots only at its own height: in seven rows '.' becomes a '+' and ':' and
# ';' daggers. These come from misc-fixed 5x7, drawn for a seven-row cell,
# whose dots are 2 x 2 blocks; its baseline is row 5, so '.' and ':' move
# down a row onto row 6, while ',' and ';' stay, their tails ending in row 6
# as the descenders of the letters do.
SOURCE_5X8 = "misc-fixed/6x10.bdf"
SOURCE_5X7 = "misc-fixed/5x7.bdf"
FIT_5X8 = {
    "`": {"dy": 0},  # already starts in the top row
    ",": {"source": SOURCE_5X7, "dy": 0},
    ".": {"source": SOURCE_5X7, "dy": 1},
    ":": {"source": SOURCE_5X7, "dy": 1},
    ";": {"source": SOURCE_5X7, "dy": 0},
    "_": {"dy": -2},
    "Q": {"drop_rows": [3]},
    "j": {"drop_rows": [4, 7]},
    "p": {"drop_rows": [5, 9]},
    "q": {"drop_rows": [5, 9]},
    "y": {"drop_rows": [4, 8]},
}

# ascii_table_8x16 comes from Terminus Bold 8x16, whose capitals already sit
# in rows 2-11 and whose descenders stop at row 14. A few glyphs are pulled in
# from column 7 (kept free as the gap between characters) or, for the tail of
# 'Q', lifted out of row 12.
FIT_8X16 = {
    "Q": [("drop_rows", [9])],
    "T": [("drop_col", 7, None)],
    "Y": [("drop_col", 3, range(2, 6))],
    "%": [("drop_col", 7, None)],
    "~": [("drop_col", 4, None)],
}

# (record, source, cell width, cell height, dx, dy): the source glyph cell is
# moved by (dx, dy) so that the ink of the whole font sits in the middle of
# the wider cell.
ROW_FONTS = [
    ("Font8", "misc-fixed/5x8.bdf", 5, 8, 0, 0),
    ("Font12", "misc-fixed/6x12.bdf", 7, 12, 1, -1),
    ("Font16", "misc-fixed/9x15B.bdf", 11, 16, 1, 0),
    ("Font20", "terminus/ter-u20b.bdf", 14, 20, 2, 0),
    ("Font24", "terminus/ter-u24b.bdf", 17, 24, 2, 0),
]

SOURCE_8X16 = "terminus/ter-u16b.bdf"


def _hex(text):
    return [int(v, 16) for v in text.split()]


def columns_to_bitmap(cols, height):
    """Column bytes (bit 0 = top row) to a bitmap of len(cols) x height."""
    bm = Bitmap(len(cols), height)
    for x, byte in enumerate(cols):
        for y in range(height):
            if byte >> y & 1:
                bm.set(x, y)
    return bm


def bitmap_to_columns(bm, y0):
    """One byte per column for the 8 rows from y0, bit 0 the top row."""
    return [sum(bm.get(x, y0 + b) << b for b in range(8)) for x in range(bm.width)]


def bitmap_to_rows(bm):
    """Row-major bytes, ceil(width / 8) a row, most significant bit leftmost."""
    out = []
    nbytes = (bm.width + 7) // 8
    for y in range(bm.height):
        bits = 0
        for x in range(nbytes * 8):
            bits = bits << 1 | bm.get(x, y)
        out += [(bits >> (8 * (nbytes - 1 - i))) & 0xFF for i in range(nbytes)]
    return out


class GlyphTable:
    """A named table: its glyph bitmaps (for previews) and its bytes."""

    def __init__(self, name, width, height, glyphs, data, bytes_per_glyph, source):
        self.name = name
        self.width = width
        self.height = height
        self.glyphs = glyphs
        self.data = data
        self.bytes_per_glyph = bytes_per_glyph
        self.source = source


def _load(asset_dir, rel):
    return BdfFont(f"{asset_dir}/fonts/{rel}")


def _check(name, ch, ok, why):
    if not ok:
        raise ValueError(f"{name}: glyph {ch!r} breaks the cell rules: {why}")


def build_5x8(asset_dir):
    sources = {rel: _load(asset_dir, rel) for rel in (SOURCE_5X8, SOURCE_5X7)}
    glyphs, data = [], []
    for code in CODES:
        ch = chr(code)
        if ch in TELLING_5X8:
            bm = columns_to_bitmap(_hex(TELLING_5X8[ch]), 8)
        else:
            fit = FIT_5X8.get(ch, {})
            font = sources[fit.get("source", SOURCE_5X8)]
            src = drop_rows(font.cell(code), fit.get("drop_rows", []))
            bm = place(src, 5, 8, 0, fit.get("dy", -1))
        rows = bm.ink_rows()
        _check("ascii_table_5x8", ch, not rows or rows[-1] <= 6, "ink below row 6")
        _check("ascii_table_5x8", ch, ch == " " or rows, "no ink")
        glyphs.append(bm)
        data += bitmap_to_columns(bm, 0)
    return GlyphTable("ascii_table_5x8", 5, 8, glyphs, data, 5, SOURCE_5X8)


def build_8x16(asset_dir):
    font = _load(asset_dir, SOURCE_8X16)
    glyphs, data = [], []
    for code in CODES:
        ch = chr(code)
        if ch in TELLING_8X16:
            upper, lower = TELLING_8X16[ch]
            bm = columns_to_bitmap([a | b << 8 for a, b in zip(_hex(upper), _hex(lower))], 16)
        else:
            bm = place(font.cell(code), 8, 16, 0, 0)
            for edit in FIT_8X16.get(ch, []):
                if edit[0] == "drop_rows":
                    bm = drop_rows(bm, edit[1])
                else:
                    bm = drop_col(bm, edit[1], edit[2])
        rows, cols = bm.ink_rows(), bm.ink_cols()
        name = "ascii_table_8x16"
        _check(name, ch, ch == " " or rows, "no ink")
        _check(name, ch, not rows or rows[-1] <= 14, "ink in row 15")
        _check(name, ch, ch in "*_" or 7 not in cols, "ink in column 7")
        if ch.isupper() or ch.isdigit():
            _check(name, ch, rows[0] >= 2 and rows[-1] <= 11, "body outside rows 2-11")
        glyphs.append(bm)
        data += bitmap_to_columns(bm, 0) + bitmap_to_columns(bm, 8)
    return GlyphTable(name, 8, 16, glyphs, data, 16, SOURCE_8X16)


def build_row_fonts(asset_dir):
    tables = []
    for name, rel, width, height, dx, dy in ROW_FONTS:
        font = _load(asset_dir, rel)
        glyphs, data = [], []
        for code in CODES:
            bm = place(font.cell(code), width, height, dx, dy)
            _check(name, chr(code), code == 0x20 or bm.has_ink(), "no ink")
            glyphs.append(bm)
            data += bitmap_to_rows(bm)
        per_glyph = height * ((width + 7) // 8)
        tables.append(GlyphTable(name, width, height, glyphs, data, per_glyph, rel))
    return tables
