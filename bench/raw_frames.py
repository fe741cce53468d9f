#!/usr/bin/env python3
"""Writes a moving picture as oled_show --raw reads it: FRAMES frames of
128 x 128 RGB565 pixels, high byte first, to standard output.

    bench/raw_frames.py [--ball] [FRAMES] | oled_show --raw - --stats

By default the picture scrolls: a colour wheel in diagonal bands, each
band a step of the wheel further every frame, so that every pixel changes
from one frame to the next, as in most video. With --ball only a disc of 24 pixels
moves over a still background, the frame sending what changed.
"""

import colorsys
import sys

SIDE = 128


def rgb565(r, g, b):
    value = (round(r * 31) << 11) | (round(g * 63) << 5) | round(b * 31)
    return bytes((value >> 8, value & 0xFF))


def main():
    args = sys.argv[1:]
    ball = "--ball" in args
    args = [a for a in args if a != "--ball"]
    frames = int(args[0]) if args else 60
    wheel = [rgb565(*colorsys.hsv_to_rgb(k / 64, 1, 1)) for k in range(64)]
    still = b"".join(wheel[(x // 8 + y // 8) % 64] for y in range(SIDE) for x in range(SIDE))
    out = sys.stdout.buffer
    for n in range(frames):
        if ball:
            cx, cy = 20 + (n * 3) % 88, 20 + (n * 2) % 88
            frame = bytearray(still)
            for y in range(cy - 12, cy + 12):
                for x in range(cx - 12, cx + 12):
                    if (x - cx) ** 2 + (y - cy) ** 2 < 144:
                        frame[2 * (y * SIDE + x) : 2 * (y * SIDE + x) + 2] = b"\xff\xff"
            out.write(frame)
        else:
            out.write(b"".join(wheel[((x + y) // 4 - n) % 64] for y in range(SIDE) for x in range(SIDE)))


if __name__ == "__main__":
    main()
