"""What the tests of the Python module share: a fresh emulated board for
each test, its panels closed at the end, and PIL where it is installed."""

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


@pytest.fixture
def pil():
    """PIL's Image module; the test is skipped without it."""
    return pytest.importorskip("PIL.Image",
                               reason="PIL is missing (Debian: apt-get install python3-pil)")
