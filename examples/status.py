#!/usr/bin/env python3
"""A status display for the 128 x 128 panel: host name, IP address, CPU
temperature, load and clock, redrawn every second in the frame (only what
changed goes out). SIGTERM (systemctl stop) or Ctrl-C clears the panel,
puts it to sleep and ends with status 0. oled-status.service runs it at
boot (docs/python.md).

    status.py --link=burst --spi-hz=16000000
"""

import argparse
import datetime
import fcntl
import os
import signal
import socket
import struct
import sys
import time

import oled128

THERMAL = "/sys/class/thermal/thermal_zone0/temp"

# Each line: what it shows, its top row, its font and its colour.
LINES = (
    ("host", 2, "8x16", "white"),
    ("ip", 24, "5x8", "cyan"),
    ("temperature", 40, "8x16", "yellow"),
    ("load", 62, "5x8", "green"),
    ("clock", 86, "20", "white"),
)
LEFT = 2


def ip_address():
    """The first IPv4 address of an interface other than loopback, or "-"
    (asked of the kernel, nothing sent)."""
    try:
        names = [name for _, name in socket.if_nameindex() if name != "lo"]
    except OSError:
        return "-"
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        for name in names:
            try:
                request = struct.pack("256s", name.encode()[:15])
                answer = fcntl.ioctl(probe.fileno(), 0x8915, request)  # SIOCGIFADDR
            except OSError:
                continue  # no IPv4 address
            return socket.inet_ntoa(answer[20:24])
    return "-"


def temperature(path=THERMAL):
    """The CPU's temperature, as "CPU 48.3 C", or "CPU -" where it cannot be read."""
    try:
        with open(path) as thermal:
            return "CPU %.1f C" % (int(thermal.read().strip()) / 1000)
    except (OSError, ValueError):
        return "CPU -"


def load_text(averages):
    """The load averages in four characters each, as "load 0.42 12.5 103"."""
    def short(value):
        if value < 9.995:
            return "%.2f" % value
        return "%.1f" % value if value < 99.95 else "%.0f" % value
    return "load " + " ".join(short(value) for value in averages)


def status(now=None):
    """What the screen shows, line by line."""
    now = now or datetime.datetime.now()
    return {
        "host": socket.gethostname(),
        "ip": ip_address(),
        "temperature": temperature(),
        "load": load_text(os.getloadavg()),
        "clock": now.strftime("%H:%M:%S"),
    }


def draw(panel, lines):
    """Draws the lines, each cut or padded to the width of the screen so
    that its cells cover what the last drawing left; then shows the frame."""
    for key, row, font, colour in LINES:
        width, _ = oled128.cell(font)
        fit = (oled128.WIDTH - LEFT) // width
        panel.text(LEFT, row, lines[key][:fit].ljust(fit), font=font, colour=colour)
    return panel.show()


class Stop(Exception):
    """SIGTERM or SIGINT: the end of the display."""


class Stopper:
    """The handler of SIGTERM and SIGINT. The first signal is noted and,
    once the panel is open (armed), raised as Stop; any later one is
    ignored, so that the clearing is not cut short."""

    def __init__(self):
        self.signal = None
        self.armed = False

    def __call__(self, signum, frame):
        if self.signal is None:
            self.signal = signal.Signals(signum).name
            if self.armed:
                raise Stop(self.signal)

    def arm(self):
        self.armed = True
        if self.signal is not None:  # it came while the panel was opening
            raise Stop(self.signal)


def options(argv):
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="Options left out take the defaults oled128 was built with.")
    parser.add_argument("--link", choices=("byte", "burst"))
    parser.add_argument("--spi-hz", type=int, metavar="HZ")
    parser.add_argument("--gpio", choices=("sysfs", "chardev", "auto"))
    parser.add_argument("--spi-device", metavar="PATH")
    parser.add_argument("--dc", type=int, metavar="BCM")
    parser.add_argument("--reset", type=int, metavar="BCM")
    parser.add_argument("--rotate", type=int, choices=(0, 90, 180, 270))
    given = vars(parser.parse_args(argv))
    return {key: value for key, value in given.items() if value is not None}


def main(argv=None):
    chosen = options(argv)
    stopper = Stopper()
    signal.signal(signal.SIGTERM, stopper)
    signal.signal(signal.SIGINT, stopper)
    try:
        panel = oled128.Panel(frame=True, **chosen)
    except (oled128.Error, ValueError) as error:
        print("oled-status: %s" % error, file=sys.stderr)
        return 1
    with panel:
        try:
            stopper.arm()
            draw(panel, status())
            print("oled-status: on %s, redrawn every second" % panel.options["spi_device"],
                  file=sys.stderr, flush=True)
            while True:
                time.sleep(1 - time.time() % 1)  # on the second
                draw(panel, status())
        except Stop as stopped:
            panel.clear()
            panel.show()
            panel.off()
            print("oled-status: %s: panel cleared and off" % stopped, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
