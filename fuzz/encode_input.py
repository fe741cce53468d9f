#!/usr/bin/env python3
"""Writes an input for fuzz_drawing from calls written out one a line.

    fuzz/encode_input.py OUT < calls.txt
    echo 'fill_rect 127 0 5 5 colour=0x1234' | fuzz/encode_input.py fuzz/regressions/NAME
    fuzz/encode_input.py --seeds fuzz/seeds.calls fuzz/regressions

The last form writes one file a section of the calls file, each section
headed by a line `== NAME`.

Each line names a call and its arguments as the call gets them, as
fuzz_drawing lists them on a failure (FUZZ_DRAWING_SHOW=1 lists them for any
input): `line` takes both ends, texts a quoted string with \\xHH escapes.
`colour=` sets the call's colour (fill_rect draws in its complement);
blank lines and lines starting with # are skipped. The encoding mirrors
Input in fuzz_drawing.cpp; fuzz/README.md describes it. A value the
fuzzer cannot draw for that argument is refused.
"""

import ast
import os
import shlex
import sys

NEAR_BELOW = 232
WIDE_BELOW = 250

# (near first, near count, wide first, wide count, any value allowed)
POSITION = (-16, 160, -512, 1152, True)
LENGTH = (-3, 16, -300, 700, True)
SPAN = (-12, 25, -400, 800, True)
FILL_RADIUS = (-2, 12, -40, 81, False)

# The calls in the order of their number, and their arguments: a scale, or
# "byte", "sbyte" (a signed byte), "text", or ("far", i) for a far end given
# as a value of its own and drawn from the input as a span from argument i.
CALLS = [
    ("pixel", [POSITION, POSITION]),
    ("hline", [POSITION, POSITION, LENGTH]),
    ("vline", [POSITION, POSITION, LENGTH]),
    ("line", [POSITION, POSITION, ("far", 0), ("far", 1)]),
    ("stepped_line", [POSITION, POSITION, ("far", 0), ("far", 1)]),
    ("rect", [POSITION, POSITION, LENGTH, LENGTH]),
    ("fill_rect", [POSITION, POSITION, LENGTH, LENGTH]),
    ("triangle", [POSITION, POSITION, ("far", 0), ("far", 1), ("far", 0), ("far", 1)]),
    ("circle", [POSITION, POSITION, LENGTH]),
    ("fill_circle", [POSITION, POSITION, FILL_RADIUS]),
    ("quarter_arcs", [POSITION, POSITION, LENGTH, "byte"]),
    ("half_discs", [POSITION, POSITION, FILL_RADIUS, "byte", LENGTH]),
    ("round_rect", [POSITION, POSITION, LENGTH, LENGTH, LENGTH]),
    ("invert", ["byte"]),
    ("text_5x8", ["byte", "byte", "text"]),
    ("text_8x16", ["byte", "byte", "text"]),
    ("text_of_size", ["byte", "byte", "sbyte", "text"]),
    ("window_from+stream", [POSITION, POSITION, "byte"]),
    ("glyph_column", ["byte", "byte", "byte"]),
]
MAX_CALLS = 4
MAX_TEXT = 4
SHORT_SIDE = 16
SMALL_FILL_RADIUS = 15


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def word(v):
    v &= 0xFFFF
    return bytes([v & 0xFF, v >> 8])


def number(value, scale, what):
    near_first, near_count, wide_first, wide_count, anything = scale
    if near_first <= value < near_first + near_count:
        return bytes([value - near_first])
    if wide_first <= value < wide_first + wide_count:
        return bytes([NEAR_BELOW]) + word(value - wide_first)
    if anything and -0x8000 <= value <= 0x7FFF:
        return bytes([WIDE_BELOW]) + word(value)
    raise ValueError(f"{what}: {value} cannot be drawn for this argument")


def encode_call(line):
    words = shlex.split(line, posix=False)
    name, rest = words[0], words[1:]
    colour = 0
    args = []
    for w in rest:
        if w.startswith("colour="):
            colour = int(w[len("colour="):], 0)
        elif w.startswith('"') or w.startswith("'"):
            args.append(ast.literal_eval(w).encode("latin-1"))
        else:
            args.append(int(w, 0))
    names = [n for n, _ in CALLS]
    if name not in names:
        raise ValueError(f"unknown call {name}")
    number_of_call = names.index(name)
    kinds = CALLS[number_of_call][1]
    if len(args) != len(kinds):
        raise ValueError(f"{name} takes {len(kinds)} arguments, got {len(args)}")
    if name == "fill_rect":
        w, h = args[2] & 0xFFFF, args[3] & 0xFFFF
        if w > SHORT_SIDE and h > SHORT_SIDE:
            raise ValueError("fill_rect: one side must be at most 16")
    if name == "half_discs" and abs(args[2]) > SMALL_FILL_RADIUS:
        if not LENGTH[0] <= args[4] < LENGTH[0] + LENGTH[1]:
            raise ValueError("half_discs: a radius above 15 takes an extra length of -3 to 12")
    out = bytes([number_of_call]) + word(colour)
    for i, (kind, value) in enumerate(zip(kinds, args)):
        what = f"{name} argument {i + 1}"
        if kind == "byte":
            out += bytes([value & 0xFF])
        elif kind == "sbyte":
            if not -128 <= value <= 127:
                raise ValueError(f"{what}: {value} is not a signed byte")
            out += bytes([value & 0xFF])
        elif kind == "text":
            if len(value) > MAX_TEXT or b"\0" in value:
                raise ValueError(f"{what}: at most {MAX_TEXT} bytes, none of them 0")
            out += bytes([len(value)]) + value
        elif isinstance(kind, tuple) and kind[0] == "far":
            out += number(s16(value - args[kind[1]]), SPAN, what)
        else:
            if name in ("fill_rect", "window_from+stream"):
                value = s16(value)  # given unsigned, drawn as 16-bit values
            out += number(value, kind, what)
    return out


def encode_lines(lines, where):
    data = b""
    calls = 0
    for number_of_line, line in lines:
        try:
            data += encode_call(line)
        except ValueError as error:
            sys.exit(f"{where}, line {number_of_line}: {error}")
        calls += 1
    if calls > MAX_CALLS:
        sys.exit(f"{where}: at most {MAX_CALLS} calls an input")
    return data


def calls_of(text):
    for number_of_line, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if line and not line.startswith("#"):
            yield number_of_line, line


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--seeds":
        sections = {}
        name = None
        with open(sys.argv[2], encoding="utf-8") as source:
            for number_of_line, line in calls_of(source.read()):
                if line.startswith("== "):
                    name = line[3:].strip()
                    sections[name] = []
                elif name is None:
                    sys.exit(f"{sys.argv[2]}, line {number_of_line}: a call before the first section")
                else:
                    sections[name].append((number_of_line, line))
        for name, lines in sections.items():
            with open(os.path.join(sys.argv[3], name), "wb") as out:
                out.write(encode_lines(lines, sys.argv[2]))
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = encode_lines(calls_of(sys.stdin.read()), "standard input")
    with open(sys.argv[1], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
