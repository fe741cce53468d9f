#!/usr/bin/env python3
"""The README's picture of the demonstration, docs/demo-frames.png: the
emulated demo run fast with its frames kept (OLED_SIM_FRAMES, each pixel
2 x 2), and every frame that shows a stage (none that is dark, not the end
frame, which repeats the last stage) laid out in order in a grid of five
columns on a dark ground. Python's standard library only: the PNGs are
read and written with zlib.

Usage: tools/demo_frames_grid.py [--same-as PNG] [BUILD_DIR] [OUT]
  BUILD_DIR  the build with oled_demo_sim (default: build)
  OUT        the picture to write (default: docs/demo-frames.png)
  --same-as  then compare its pixels with PNG's: status 1 when they differ
             (is docs/demo-frames.png what the demo shows now?)
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

COLUMNS = 5
SCALE = 2  # OLED_SIM_SCALE: a frame is 256 x 256
GAP = 8  # between frames
MARGIN = 4  # around the grid
GROUND = (34, 34, 34)


def read_png(path):
    """Width, height and rows of RGB bytes of an 8-bit RGB PNG without
    interlacing, as the emulator writes them."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError(f"{path}: not 8-bit RGB without interlacing")
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, above = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = above[i]
            corner = above[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + nearest) & 0xFF
        rows.append(bytes(line))
        above = line
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if any(a in ("-h", "--help") for a in argv):
        print(__doc__.strip())
        return 0
    same_as = None
    if argv[:1] == ["--same-as"] and len(argv) > 1:
        same_as, argv = argv[1], argv[2:]
    if len(argv) > 2 or any(a.startswith("-") for a in argv):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = argv[0] if argv else "build"
    out = argv[1] if len(argv) > 1 else "docs/demo-frames.png"
    demo = os.path.join(build, "oled_demo_sim")
    with tempfile.TemporaryDirectory() as tmp:
        frames = os.path.join(tmp, "frames")
        env = {k: v for k, v in os.environ.items() if not k.startswith("OLED_SIM_")}
        env.update(OLED_SIM_SPEED="fast", OLED_SIM_FRAMES=frames, OLED_SIM_SCALE=str(SCALE))
        subprocess.run([demo], env=env, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(frames, "frames.json")) as f:
            listed = json.load(f)["frames"]
        shown = [read_png(os.path.join(frames, frame["file"])) for frame in listed
                 if not frame.get("dark") and not frame.get("end")]
    side = shown[0][0]
    lines = (len(shown) + COLUMNS - 1) // COLUMNS
    width = 2 * MARGIN + COLUMNS * side + (COLUMNS - 1) * GAP
    height = 2 * MARGIN + lines * side + (lines - 1) * GAP
    ground = bytes(GROUND) * width
    rows = [bytearray(ground) for _ in range(height)]
    for n, (_, _, picture) in enumerate(shown):
        left = MARGIN + (n % COLUMNS) * (side + GAP)
        top = MARGIN + (n // COLUMNS) * (side + GAP)
        for y, row in enumerate(picture):
            rows[top + y][left * 3:(left + side) * 3] = row
    write_png(out, width, height, [bytes(row) for row in rows])
    print(f"{out}: {len(shown)} frames, {width} x {height}")
    if same_as is not None and read_png(same_as) != read_png(out):
        print(f"{out}: not the picture {same_as} holds", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
