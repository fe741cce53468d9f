"""One-bit bitmaps and the few edits used to fit source glyphs into cells."""


class Bitmap:
    def __init__(self, width, height, rows=None):
        self.width = width
        self.height = height
        self.px = rows if rows is not None else [[0] * width for _ in range(height)]

    def set(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError(f"pixel ({x}, {y}) outside {self.width}x{self.height}")
        self.px[y][x] = 1

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < self.width and 0 <= y < self.height else 0

    def ink_rows(self):
        return [y for y in range(self.height) if any(self.px[y])]

    def ink_cols(self):
        return [x for x in range(self.width) if any(row[x] for row in self.px)]

    def has_ink(self):
        return bool(self.ink_rows())

    def art(self):
        return ["".join("#" if p else "." for p in row) for row in self.px]


def place(src, width, height, dx, dy):
    """Copy `src` into a new width x height cell, moved by (dx, dy).

    Fails instead of clipping: a glyph that does not fit is a mistake in the
    fitting rules, not something to hide.
    """
    out = Bitmap(width, height)
    for y in range(src.height):
        for x in range(src.width):
            if src.px[y][x]:
                out.set(x + dx, y + dy)
    return out


def drop_rows(src, rows):
    """Remove the given rows; the rows below move up, blank rows fill the bottom."""
    kept = [list(r) for y, r in enumerate(src.px) if y not in rows]
    kept += [[0] * src.width for _ in range(src.height - len(kept))]
    return Bitmap(src.width, src.height, kept)


def drop_col(src, col, rows=None):
    """Remove column `col` (in the given rows only, or all); the right part moves left."""
    out = []
    for y, r in enumerate(src.px):
        if rows is None or y in rows:
            r = r[:col] + r[col + 1:] + [0]
        out.append(list(r))
    return Bitmap(src.width, src.height, out)
