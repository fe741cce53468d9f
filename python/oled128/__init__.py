"""The 128 x 128 RGB OLED panel on spidev and GPIO (docs/python.md).

    import oled128
    with oled128.Panel(link="burst", spi_hz=20_000_000, frame=True) as panel:
        panel.text(10, 10, "hello", font="16", colour="yellow")
        panel.show()

oled128.sim is the same module over the emulated board.
"""

from ._board import *  # noqa: F401,F403 - Panel, Error, rgb565, cell, COLOURS, FONTS, ...
