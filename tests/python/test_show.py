"""show(image): PIL images and numpy arrays over the whole screen, and the
frame sending only what changed."""

import pytest

np = pytest.importorskip("numpy", reason="numpy is missing (Debian: apt-get install python3-numpy)")

import oled128.sim as sim  # noqa: E402


def glass(value, bits):
    """What the glass shows for an 8-bit channel: rounded to `bits` bits,
    then widened to 8 again by repeating its top bits."""
    levels = (1 << bits) - 1
    q = (value * levels + 127) // 255
    return (q << (8 - bits)) | (q >> (2 * bits - 8))


def gradient():
    """(2x, 2y, 255 - 2x) at column x, row y."""
    x = np.arange(128)[None, :].repeat(128, axis=0)
    y = x.T
    return np.stack([2 * x, 2 * y, 255 - 2 * x], axis=2).astype(np.uint8)


def test_the_glass_rounding_of_a_few_colours_worked_out():
    # 128 * 31 / 255 = 15.56 -> 16 -> 132; 127 * 31 / 255 = 15.44 -> 15 -> 123;
    # 10 * 63 / 255 = 2.47 -> 2 -> 8; 249 * 31 / 255 = 30.27 -> 30 -> 247.
    assert [glass(v, 5) for v in (128, 127, 6, 249, 255, 0)] == [132, 123, 8, 247, 255, 0]
    assert [glass(v, 6) for v in (10, 128, 255)] == [8, 130, 255]


@pytest.mark.parametrize("frame", [False, True])
def test_a_pil_gradient_shows_as_the_rgb565_rounding_of_its_colours(open_panel, pil, frame):
    rgb = gradient()
    panel = open_panel(link="burst", frame=frame)
    assert panel.show(pil.fromarray(rgb, "RGB")) == (1 if frame else -1)
    pixels = panel.pixels()
    want = np.stack([glass(rgb[:, :, 0].astype(int), 5), glass(rgb[:, :, 1].astype(int), 6),
                     glass(rgb[:, :, 2].astype(int), 5)], axis=2)
    assert (pixels == want).all()
    assert tuple(pixels[0, 64]) == (132, 0, 123)  # (128, 0, 127)
    assert tuple(pixels[5, 3]) == (8, 8, 247)  # (6, 10, 249)


def test_a_pil_image_of_any_mode_is_converted_to_rgb(open_panel, pil):
    panel = open_panel(link="burst")
    panel.show(pil.new("L", (128, 128), 200))  # grey 200: 24 of 31, 49 of 63
    assert (panel.pixels() == (198, 199, 198)).all()
    panel.show(pil.new("RGBA", (128, 128), (0, 0, 255, 0)))  # the alpha dropped
    assert (panel.pixels() == (0, 0, 255)).all()
    panel.show(pil.new("1", (128, 128), 1))
    assert (panel.pixels() == 255).all()


def test_a_picture_of_another_size_is_refused_naming_its_size(open_panel, pil):
    panel = open_panel()
    with pytest.raises(ValueError, match="a picture of 160 x 128 pixels: the panel shows 128 x"):
        panel.show(pil.new("RGB", (160, 128)))
    assert (panel.pixels() == 0).all()


def test_numpy_arrays_rgb_and_rgb565_reach_the_panels_memory(open_panel):
    panel = open_panel(link="burst")
    words = (np.arange(128 * 128, dtype=np.uint32) * 40503 % 65536).astype(np.uint16)
    words = words.reshape(128, 128)
    panel.show(words)
    assert (sim.memory() == words).all()
    panel.show(words.astype(">u2"))  # big-endian words
    assert (sim.memory() == words).all()
    panel.show(np.ascontiguousarray(words.T).T)  # any strides
    assert (sim.memory() == words).all()
    rgb = gradient()
    panel.show(rgb)
    straight = panel.pixels()
    panel.show(rgb[:, ::-1])  # a view, mirrored: its column stride steps back
    assert (panel.pixels() == straight[:, ::-1]).all()
    assert tuple(panel.pixels()[5, 124]) == (8, 8, 247)  # column 3's (6, 10, 249)


@pytest.mark.parametrize("array, message", [
    (np.zeros((128, 128, 4), np.uint8), r"shape \(128, 128, 4\) and format 'B'"),
    (np.zeros((64, 128, 3), np.uint8), r"shape \(64, 128, 3\)"),
    (np.zeros((128, 128), np.float32), r"shape \(128, 128\) and format 'f'"),
    (np.zeros((128, 128, 3), np.int16), r"format 'h'"),
])
def test_an_array_of_another_shape_or_type_is_refused_naming_both(open_panel, array, message):
    panel = open_panel()
    with pytest.raises(ValueError, match=message):
        panel.show(array)


def test_show_refuses_what_is_no_picture(open_panel):
    with pytest.raises(TypeError, match="show\\(\\) takes a PIL image or a numpy array"):
        open_panel().show("photo.png")


def test_the_frame_sends_only_what_changed(open_panel):
    panel = open_panel(link="burst", frame=True)
    rgb = gradient()
    panel.show(rgb)
    before = sim.accepted_count()
    assert panel.show(rgb) == 0  # nothing changed: no window
    assert sim.accepted_count() == before
    rgb[70, 30] = (255, 255, 255)
    assert panel.show(rgb) == 1
    # One window of one pixel: column, row (a command and two bytes each),
    # write (a command) and the pixel's two bytes.
    assert sim.accepted_count() - before == 9
    assert tuple(panel.pixels()[70, 30]) == (255, 255, 255)


def test_show_without_a_frame_gives_minus_one_and_draws_at_once(open_panel):
    panel = open_panel()
    assert panel.show() == -1
    before = sim.accepted_count()
    panel.show(np.full((128, 128), 0x07E0, np.uint16))
    # One window for the whole screen: six bytes, the write command, 2 x 128 x 128.
    assert sim.accepted_count() - before == 7 + 2 * 128 * 128
    assert (panel.pixels() == (0, 255, 0)).all()
