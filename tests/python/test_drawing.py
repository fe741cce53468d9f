"""Drawing from Python, checked on what the emulated panel's glass shows."""

import pytest

np = pytest.importorskip("numpy", reason="numpy is missing (Debian: apt-get install python3-numpy)")

import oled128.sim as sim  # noqa: E402

RED = (255, 0, 0)
BLACK = (0, 0, 0)


def lit(pixels):
    """The (x, y) of every pixel that is not black."""
    ys, xs = np.nonzero(pixels.any(axis=2))
    return set(zip(xs.tolist(), ys.tolist()))


@pytest.mark.parametrize("link", ["byte", "burst"])
@pytest.mark.parametrize("frame", [False, True])
# [252, 2, 3] rounds to red: 30.6 of 31, 0.49 of 63, 0.36 of 31.
@pytest.mark.parametrize("colour", ["red", 0xF800, (255, 0, 0), [252, 2, 3]])
def test_a_filled_rect_lights_its_pixels_and_no_other(open_panel, link, frame, colour):
    panel = open_panel(link=link, frame=frame)
    panel.fill_rect(10, 20, 30, 5, colour)
    if frame:
        assert (panel.pixels() == 0).all()  # in the frame until shown
        assert panel.show() >= 1
    pixels = panel.pixels()
    assert lit(pixels) == {(x, y) for x in range(10, 40) for y in range(20, 25)}
    assert (pixels[20:25, 10:40] == RED).all()


def test_a_rect_reaching_off_the_screen_is_cut_at_each_edge(open_panel):
    panel = open_panel()
    panel.fill_rect(-5, -3, 10, 8, "green")
    panel.fill_rect(120, 125, 50, 50, "blue")
    assert lit(panel.pixels()) == ({(x, y) for x in range(0, 5) for y in range(0, 5)} |
                                   {(x, y) for x in range(120, 128) for y in range(125, 128)})


# Each shape's arguments in order: pixels it lights, and pixels it leaves dark.
SHAPES = [
    ("pixel", (3, 4), [(3, 4)], [(4, 3)]),
    ("line", (2, 5, 2, 9), [(2, 5), (2, 9)], [(2, 10), (3, 5), (5, 2)]),
    ("rect", (10, 10, 5, 4), [(10, 10), (14, 10), (10, 13), (14, 13)], [(12, 11), (15, 10)]),
    ("triangle", (0, 0, 20, 0, 0, 20), [(20, 0), (0, 20), (10, 10)], [(5, 5), (21, 0)]),
    ("circle", (64, 64, 10), [(74, 64), (54, 64), (64, 54), (64, 74)], [(64, 64), (75, 64)]),
    ("fill_circle", (64, 64, 10), [(64, 64), (74, 64), (64, 54)], [(64, 75), (72, 72)]),
    ("round_rect", (10, 10, 30, 20, 5), [(25, 10), (10, 20), (39, 20), (25, 29)],
     [(10, 10), (39, 29), (25, 20)]),
]


@pytest.mark.parametrize("method, args, lights, leaves", SHAPES, ids=[s[0] for s in SHAPES])
def test_each_shape_takes_its_arguments_in_order(open_panel, method, args, lights, leaves):
    panel = open_panel(link="burst")
    getattr(panel, method)(*args, "white")
    pixels = panel.pixels()
    for x, y in lights:
        assert tuple(pixels[y, x]) == (255, 255, 255), (x, y)
    for x, y in leaves:
        assert tuple(pixels[y, x]) == BLACK, (x, y)


# The 5 x 8 font's 'A', its five columns from the font table, bit 0 at the top.
GLYPH_A = [0x7E, 0x11, 0x11, 0x11, 0x7E]
GLYPH_A_LIT = {(c, r) for c, bits in enumerate(GLYPH_A) for r in range(8) if bits >> r & 1}


def test_text_draws_the_font_tables_glyph_on_its_cell(open_panel):
    panel = open_panel()
    panel.fill("blue")
    assert panel.text(20, 30, "A", font="5x8", colour="green") == 38  # the row below
    pixels = panel.pixels()
    for c in range(6):  # the cell is six columns: the glyph's five and a gap
        for r in range(8):
            want = (0, 255, 0) if (c, r) in GLYPH_A_LIT else BLACK
            assert tuple(pixels[30 + r, 20 + c]) == want, (c, r)
    assert tuple(pixels[29, 20]) == (0, 0, 255) and tuple(pixels[30, 26]) == (0, 0, 255)


def test_text_without_a_background_draws_only_the_lit_pixels(open_panel):
    panel = open_panel()
    panel.fill("blue")
    panel.text(0, 0, "A", colour=(255, 0, 0), background=None)
    pixels = panel.pixels()
    for c in range(6):
        for r in range(8):
            want = RED if (c, r) in GLYPH_A_LIT else (0, 0, 255)
            assert tuple(pixels[r, c]) == want, (c, r)


def test_text_wraps_at_the_right_edge_and_at_line_feeds(open_panel):
    panel = open_panel()
    # 21 cells of 6 fit in 128 columns; the 22nd character starts a line.
    assert panel.text(0, 0, "." * 21 + "A", colour="white") == 16
    assert panel.text(0, 40, "A\nA", colour="white") == 56
    shown = lit(panel.pixels())
    for left, top in [(0, 8), (0, 40), (0, 48)]:
        assert {(x - left, y - top) for x, y in shown
                if left <= x < left + 6 and top <= y < top + 8} == GLYPH_A_LIT
    assert not {(x, y) for x, y in shown if x >= 126}  # nothing past the 21st cell


@pytest.mark.parametrize("font, cell", [("5x8", (6, 8)), ("8x16", (8, 16)), ("8", (5, 8)),
                                        (12, (7, 12)), ("16", (11, 16)), ("20", (14, 20)),
                                        ("24", (17, 24))])
def test_each_font_by_name_has_its_cell(open_panel, font, cell):
    assert sim.cell(font) == cell
    panel = open_panel()
    # A full block of text's cells: the background's colour covers them all.
    assert panel.text(0, 0, "  ", font=font, colour="black", background="red") == cell[1]
    assert lit(panel.pixels()) == {(x, y) for x in range(2 * cell[0]) for y in range(cell[1])}


@pytest.mark.parametrize("rgb, value", [
    ((255, 0, 0), 0xF800), ((0, 255, 0), 0x07E0), ((0, 0, 255), 0x001F),
    ((255, 255, 255), 0xFFFF), ((4, 2, 4), 0x0000),  # below half a step
    ((5, 3, 5), 0x0821),  # half a step or more: 5 * 31 / 255 = 0.61, 3 * 63 / 255 = 0.74
    ((128, 128, 128), 0x8410),  # 16.06 -> 16, 32.12 -> 32
])
def test_colours_round_to_the_nearest_rgb565(rgb, value):
    assert sim.rgb565(*rgb) == value


def test_off_darkens_the_glass_and_keeps_the_picture_for_on(open_panel):
    panel = open_panel()
    panel.fill("red")
    panel.off()
    assert not sim.display_on()
    assert (panel.pixels() == 0).all()
    assert (sim.memory() == 0xF800).all()
    panel.on()
    assert (panel.pixels() == RED).all()


def test_clear_blackens_the_screen(open_panel):
    panel = open_panel(frame=True)
    panel.fill("white")
    panel.show()
    panel.clear()
    panel.show()
    assert (panel.pixels() == 0).all()
