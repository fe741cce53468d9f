"""examples/status.py on the emulated board: its screen with a fixed clock
and host name, its redrawing, and its end on SIGTERM."""

import datetime
import importlib.util
import json
import os
import re
import signal
import subprocess
import sys

import pytest

np = pytest.importorskip("numpy", reason="numpy is missing (Debian: apt-get install python3-numpy)")

import oled128.sim as sim  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The example is a program, not a module on the path: loaded from its file.
example = importlib.util.spec_from_file_location(
    "status", os.path.join(HERE, "..", "..", "examples", "status.py"))
status = importlib.util.module_from_spec(example)
example.loader.exec_module(status)

SHOWN = {"host": "pi", "ip": "192.168.1.20", "temperature": "CPU 48.3 C",
         "load": "load 0.42 0.30 0.25", "clock": "12:34:56"}
WHITE, CYAN, YELLOW, GREEN = (255, 255, 255), (0, 255, 255), (255, 255, 0), (0, 255, 0)
# Each line's rows (its font's cell height from its top row), colour, and
# the columns its characters take from column 2.
LINES = {"host": (range(2, 18), WHITE, 2 * 8), "ip": (range(24, 32), CYAN, 12 * 6),
         "temperature": (range(40, 56), YELLOW, 10 * 8), "load": (range(62, 70), GREEN, 19 * 6),
         "clock": (range(86, 106), WHITE, 8 * 14)}


def colours(pixels):
    return {tuple(p) for p in pixels.reshape(-1, 3) if any(p)}


def test_the_screen_has_each_line_in_its_rows_and_colour(open_panel):
    panel = open_panel(link="burst", frame=True)
    status.draw(panel, SHOWN)
    pixels = panel.pixels()
    covered = set()
    for key, (rows, colour, width) in LINES.items():
        line = pixels[rows.start:rows.stop]
        assert colours(line) == {colour}, key
        assert colours(line[:, 2 + width:]) == set(), key  # the padding is dark
        assert colours(line[:, :2]) == set(), key
        covered.update(rows)
    dark = [y for y in range(128) if y not in covered]
    assert colours(pixels[dark]) == set()


def test_each_redrawing_sends_only_what_changed(open_panel):
    panel = open_panel(link="burst", frame=True)
    status.draw(panel, SHOWN)
    before, sent = panel.pixels(), sim.accepted_count()
    assert status.draw(panel, SHOWN) == 0  # the same screen: nothing sent
    assert sim.accepted_count() == sent
    assert status.draw(panel, dict(SHOWN, clock="12:34:57")) >= 1
    assert sim.accepted_count() > sent
    changed = np.argwhere((panel.pixels() != before).any(axis=2))
    # Only in the last digit's cell: the eighth of 14 columns from column 2.
    assert changed.size and all(86 <= y < 106 and 100 <= x < 114 for y, x in changed)


def test_what_the_lines_say(tmp_path):
    now = datetime.datetime(2024, 5, 6, 12, 34, 56)
    lines = status.status(now)
    assert lines["clock"] == "12:34:56"
    assert re.fullmatch(r"load( [0-9.]{1,4}){3}", lines["load"])
    # Each average in four characters: the line fits the screen's 21 cells.
    assert status.load_text((0.4239, 19.96, 103.2)) == "load 0.42 20.0 103"
    assert status.load_text((9.994, 9.996, 99.96)) == "load 9.99 10.0 100"
    assert lines["ip"] == "-" or re.fullmatch(r"\d+\.\d+\.\d+\.\d+", lines["ip"])
    thermal = tmp_path / "temp"
    thermal.write_text("48312\n")
    assert status.temperature(thermal) == "CPU 48.3 C"
    thermal.write_text("hot\n")
    assert status.temperature(thermal) == "CPU -"
    assert status.temperature(tmp_path / "missing") == "CPU -"


def test_sigterm_clears_the_panel_puts_it_to_sleep_and_ends_with_status_0():
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "status_on_sim.py"), "--link=burst",
         "--spi-hz=20000000"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
    try:
        started = child.stderr.readline()
        assert started == "oled-status: on /dev/spidev0.0, redrawn every second\n"
        child.send_signal(signal.SIGTERM)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 0, err
    assert err == "oled-status: SIGTERM: panel cleared and off\n"
    assert json.loads(out) == {"display_on": False, "lit": 0}
