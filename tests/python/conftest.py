"""What the tests of the Python module share: a fresh emulated board for
each test, and its panels closed at the end."""

import pytest

import oled128.sim as sim


@pytest.fixture
def open_panel():
    """Opens panels on a fresh board (oled128.sim.Panel's keywords); the
    test's panels are closed after it."""
    sim.reset_board()
    opened = []

    def open_(**options):
        panel = sim.Panel(**options)
        opened.append(panel)
        return panel

    yield open_
    for panel in opened:
        panel.close()
