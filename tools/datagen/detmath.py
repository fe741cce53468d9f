"""Reproducible maths for the pictures.

The pictures must come out byte-identical on every machine. IEEE-754 double
addition, subtraction, multiplication, division and square root are exactly
rounded everywhere, but the C library's sin, exp, log and pow may differ in
the last bit between systems, and one such bit can flip a rounded pixel. So
the two transcendental functions needed, exp and ln, are built here from the
exact operations only (plus floor, frexp and ldexp, which are exact), and
noise comes from an integer hash rather than a random generator.
"""

import math

LN2 = 0.6931471805599453


def exp(x):
    if x < -700.0:
        return 0.0
    k = math.floor(x / LN2 + 0.5)
    r = x - k * LN2
    term = 1.0
    total = 1.0
    for n in range(1, 16):
        term = term * r / n
        total += term
    return math.ldexp(total, int(k))


def ln(x):
    if x <= 0.0:
        raise ValueError("ln of a non-positive number")
    m, e = math.frexp(x)  # x = m * 2**e, m in [0.5, 1)
    y = (m - 1.0) / (m + 1.0)
    y2 = y * y
    term = y
    total = 0.0
    for n in range(1, 40, 2):
        total += term / n
        term *= y2
    return e * LN2 + 2.0 * total


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def smoothstep(a, b, v):
    t = clamp01((v - a) / (b - a))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return a + (b - a) * t


def mix3(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


# 4x4 ordered-dither thresholds in (0, 1): spreads the rounding of smooth
# gradients to 5 and 6 bits over neighbouring pixels, so no banding.
_BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def bayer(x, y):
    return (_BAYER4[y & 3][x & 3] + 0.5) / 16.0


def rgb565(r, g, b, x, y, dither=True):
    """Colour in [0, 1]^3 to an RGB565 value, ordered-dithered at (x, y)."""
    t = bayer(x, y) if dither else 0.5
    r5 = min(31, int(clamp01(r) * 31.0 + t))
    g6 = min(63, int(clamp01(g) * 63.0 + t))
    b5 = min(31, int(clamp01(b) * 31.0 + t))
    return r5 << 11 | g6 << 5 | b5


def hash2(ix, iy, seed=0):
    """Integer hash of a lattice point to [0, 1)."""
    h = (ix * 374761393 + iy * 668265263 + seed * 1442695041) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(1 << 24)


def value_noise(x, y, seed=0):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash2(ix, iy, seed)
    b = hash2(ix + 1, iy, seed)
    c = hash2(ix, iy + 1, seed)
    d = hash2(ix + 1, iy + 1, seed)
    return mix(mix(a, b, sx), mix(c, d, sx), sy)


def fbm(x, y, octaves, seed=0):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += amp * value_noise(x, y, seed + 17 * o)
        norm += amp
        amp *= 0.5
        x *= 2.0
        y *= 2.0
    return total / norm
