"""Minimal reader for the BDF bitmap fonts under assets/fonts.

Only what the tables need: the font's ascent and descent, and for each code
its advance width, bounding box and bitmap rows. A glyph is handed out as a
Bitmap of the font's full cell (advance x (ascent + descent)) with the glyph
drawn at its baseline, so that glyphs of one font line up with each other.
"""

from .bitmap import Bitmap


class BdfFont:
    def __init__(self, path):
        self.path = path
        self.ascent = None
        self.descent = None
        self._glyphs = {}
        with open(path, encoding="latin-1") as f:
            self._parse(f.read().splitlines())
        if self.ascent is None or self.descent is None:
            raise ValueError(f"{path}: no FONT_ASCENT / FONT_DESCENT")

    def _parse(self, lines):
        it = iter(lines)
        for line in it:
            key, _, rest = line.partition(" ")
            if key == "FONT_ASCENT":
                self.ascent = int(rest)
            elif key == "FONT_DESCENT":
                self.descent = int(rest)
            elif key == "STARTCHAR":
                self._parse_char(it)

    def _parse_char(self, it):
        code = None
        bbx = None
        dwidth = None
        rows = []
        for line in it:
            key, _, rest = line.partition(" ")
            if key == "ENCODING":
                code = int(rest.split()[0])
            elif key == "DWIDTH":
                dwidth = int(rest.split()[0])
            elif key == "BBX":
                bbx = tuple(int(v) for v in rest.split())
            elif key == "BITMAP":
                for row in it:
                    if row == "ENDCHAR":
                        break
                    rows.append(int(row, 16))
                break
        if code is None or bbx is None or dwidth is None:
            raise ValueError(f"{self.path}: incomplete character record")
        self._glyphs[code] = (dwidth, bbx, rows)

    @property
    def height(self):
        return self.ascent + self.descent

    def cell(self, code):
        """Glyph `code` drawn into its advance-width x font-height cell."""
        dwidth, (w, h, xoff, yoff), rows = self._glyphs[code]
        out = Bitmap(dwidth, self.height)
        top = self.ascent - (yoff + h)
        row_bits = (w + 7) // 8 * 8
        for r, bits in enumerate(rows):
            for c in range(w):
                if bits >> (row_bits - 1 - c) & 1:
                    out.set(xoff + c, top + r)
        return out
