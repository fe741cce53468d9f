"""The panel's options, its errors and its end: the emulated board's kernel
calls show what was opened and closed."""

import errno

import pytest

import oled128
import oled128.sim as sim


@pytest.mark.parametrize("options, error, message", [
    ({"speed": 3}, TypeError, "unexpected keyword argument 'speed'; it takes link, spi_hz"),
    ({"link": "fast"}, ValueError, "link='fast': use 'byte' or 'burst'"),
    ({"link": 1}, TypeError, "link takes a str, not 1"),
    ({"spi_hz": 30_000_000}, ValueError, "spi_hz=30000000: use a whole number of Hz from 1 to "),
    ({"spi_hz": 0}, ValueError, "spi_hz=0: "),
    ({"spi_hz": 2e6}, TypeError, "spi_hz takes a whole number, not 2000000.0"),
    ({"gpio": "mmap"}, ValueError, "gpio='mmap': use 'sysfs', 'chardev' or 'auto'"),
    ({"gpio_base": -1}, ValueError, "gpio_base=-1: use None (looked up) or a whole number"),
    ({"frame": 1}, TypeError, "frame takes True or False, not 1"),
    ({"rotate": 45}, ValueError, "rotate=45: use 0, 90, 180 or 270"),
    ({"rotate": 90, "frame": False}, ValueError, "rotate=90 turns the frame's picture"),
    ({"spi_device": ""}, ValueError, "spi_device='': name the SPI device"),
    ({"dc": 58}, ValueError, "dc=58: use a BCM number from 0 to 57"),
    ({"reset": 2**70}, ValueError, "reset=1180591620717411303424: use a BCM number"),
    ({"spare": "26"}, TypeError, "spare takes a whole number, not '26'"),
    ({"dc": 25}, ValueError, "BCM 25: the data/command and reset lines must be different lines"),
    ({"keep": None}, TypeError, "keep takes True or False, not None"),
])
def test_a_bad_keyword_or_value_is_refused_naming_it(options, error, message):
    sim.reset_board()
    sim.keep_log()
    with pytest.raises(error) as refused:
        sim.Panel(**options)
    assert message in str(refused.value)
    assert sim.calls() == []  # refused before any kernel call


def test_positional_arguments_are_refused():
    with pytest.raises(TypeError, match=r"Panel\(\) takes keywords only"):
        sim.Panel("burst")


@pytest.mark.parametrize("board, options, number, message", [
    ("stock", {"spi_device": "/dev/spidev9.9"}, errno.ENOENT,
     "/dev/spidev9.9: No such file or directory"),
    ("stock,no-spidev", {}, errno.ENOENT, "/dev/spidev0.0: No such file or directory"),
    ("no-gpio", {"gpio": "chardev"}, errno.ENODEV,
     "BCM 25 (reset) through /dev/gpiochip* line 25: No such device"),
])
def test_a_panel_that_cannot_open_raises_error_with_the_message_and_errno(board, options, number,
                                                                          message):
    sim.reset_board(board)
    with pytest.raises(sim.Error) as failed:
        sim.Panel(**options)
    assert failed.value.errno == number
    assert message in str(failed.value)
    assert isinstance(failed.value, OSError)


def test_the_error_of_a_failed_opening_is_the_whole_message():
    sim.reset_board()
    with pytest.raises(sim.Error) as failed:
        sim.Panel(spi_device="/dev/spidev9.9")
    assert str(failed.value) == "/dev/spidev9.9: No such file or directory"
    sim.Panel().close()  # what the failed opening took is let go: the lines open again


def spidev_calls(device="/dev/spidev0.0"):
    return [call for call in sim.calls() if call[1] == device]


def test_the_context_manager_ends_the_link_and_the_panel_is_closed_after():
    sim.reset_board()
    sim.keep_log()
    with sim.Panel(link="burst") as panel:
        assert panel.closed is False
        panel.pixel(5, 6, "white")
        assert [call[0] for call in spidev_calls()].count("close") == 0
    calls = spidev_calls()
    opened = [call[2] for call in calls if call[0] == "open"]
    assert calls[-1][:2] == ("close", "/dev/spidev0.0") and calls[-1][3] == 0
    assert [call[2] for call in calls if call[0] == "close"] == opened
    assert panel.closed is True
    with pytest.raises(ValueError, match="the panel is closed"):
        panel.pixel(1, 1, "red")
    with pytest.raises(ValueError, match="the panel is closed"):
        panel.show()
    panel.close()  # again: nothing
    assert spidev_calls() == calls


def test_an_exception_in_the_with_block_still_ends_the_link():
    sim.reset_board()
    sim.keep_log()
    with pytest.raises(KeyError):
        with sim.Panel():
            raise KeyError("drawing went wrong")
    assert spidev_calls()[-1][0] == "close"


def test_a_second_panel_on_the_second_chip_select(open_panel):
    sim.reset_board(panels=2)
    first = sim.Panel()
    second = sim.Panel(spi_device="/dev/spidev0.1", dc=23, reset=22, spare=None)
    first.fill("red")
    second.fill("blue")
    assert tuple(sim.pixels(0)[64, 64]) == (255, 0, 0)
    assert tuple(sim.pixels(1)[64, 64]) == (0, 0, 255)
    assert tuple(second.pixels()[0, 0]) == (0, 0, 255)
    first.close()
    second.close()
    with pytest.raises(ValueError, match="panel=2: the board carries 2 panels"):
        sim.pixels(2)


def test_the_board_is_not_replaced_under_an_open_panel():
    sim.reset_board()
    panel = sim.Panel()
    with pytest.raises(ValueError, match="1 panel\\(s\\) still open on the board"):
        sim.reset_board()
    panel.close()
    sim.reset_board("pi5")
    assert sim.Panel(gpio_base=None).options["gpio_base"] is None


@pytest.mark.parametrize("words, message", [
    ("pi6", "words='pi6': "), ("", "words='': "),
])
def test_reset_board_refuses_unknown_board_words(words, message):
    with pytest.raises(ValueError, match=message):
        sim.reset_board(words)


def test_options_are_the_builds_defaults_and_the_keywords_given():
    sim.reset_board()
    with sim.Panel(link="burst", spi_hz=20_000_000, rotate=90) as panel:
        assert panel.options == {
            "link": "burst", "spi_hz": 20_000_000, "gpio": "sysfs", "gpio_base": None,
            "frame": True, "rotate": 90, "spi_device": "/dev/spidev0.0", "dc": 24, "reset": 25,
            "spare": 26, "keep": False}


@pytest.mark.parametrize("call, error, message", [
    (lambda p: p.brightness(16), ValueError, "level=16: use 0 (dimmest) to 15"),
    (lambda p: p.pixel(1, 1, "pink"), ValueError, "colour='pink': use an RGB565 int, an (r, g, b) "
                                                  "tuple or one of black, white, red"),
    (lambda p: p.pixel(1, 1, 0x10000), ValueError, "colour=65536: an RGB565 value is 0 to 65535"),
    (lambda p: p.pixel(1, 1, (1, 2)), ValueError, "an (r, g, b) colour has three channels"),
    (lambda p: p.pixel(1, 1, (1, 2, 256)), ValueError, "colour channel=256"),
    (lambda p: p.pixel(1, 1, True), TypeError, "colour takes an RGB565 int"),
    (lambda p: p.pixel(40000, 1, "red"), ValueError, "coordinate 40000: use -32768 to 32767"),
    (lambda p: p.text(0, 0, "x", font="9"), ValueError, "font='9': use 5x8, 8x16, 8, 12, 16"),
    (lambda p: p.text(0, 0, "x", background="grey"), ValueError, "background='grey'"),
])
def test_drawing_refuses_bad_values_naming_them(open_panel, call, error, message):
    panel = open_panel()
    before = sim.accepted_count()
    with pytest.raises(error) as refused:
        call(panel)
    assert message in str(refused.value)
    assert sim.accepted_count() == before


def test_brightness_sends_the_master_current(open_panel):
    panel = open_panel()
    before = sim.accepted_count()
    panel.brightness(3)
    assert sim.accepted_count() - before == 2  # the command and its level


def test_both_modules_in_one_process_each_its_own():
    assert oled128.Panel is not sim.Panel
    assert oled128.Error is not sim.Error and issubclass(oled128.Error, OSError)
    assert oled128.COLOURS == sim.COLOURS and oled128.FONTS == sim.FONTS
    assert (oled128.WIDTH, oled128.HEIGHT) == (128, 128)
    assert oled128.Panel.__module__ == "oled128" and sim.Panel.__module__ == "oled128.sim"
    # The board's module refuses as the emulated one does, before any call.
    with pytest.raises(ValueError, match="link='fast'"):
        oled128.Panel(link="fast")


def test_save_png_writes_the_glass_and_names_a_path_it_cannot_write(open_panel, pil, tmp_path):
    panel = open_panel()
    panel.fill_rect(0, 0, 64, 128, "yellow")
    panel.save_png(tmp_path / "panel.png", scale=2)
    with pil.open(tmp_path / "panel.png") as saved:
        assert saved.size == (256, 256)
        assert saved.convert("RGB").getpixel((127, 0)) == (255, 255, 0)
        assert saved.convert("RGB").getpixel((128, 255)) == (0, 0, 0)
    with pytest.raises(sim.Error, match="cannot write " + str(tmp_path / "no" / "panel.png")):
        panel.save_png(tmp_path / "no" / "panel.png")
