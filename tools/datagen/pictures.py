"""The procedurally drawn pictures: the start-screen mask and grey picture and
the three colour bitmaps.

All pixel values come from exactly rounded arithmetic (see detmath), so the
bytes are the same on every machine.
"""

import math

from . import detmath as dm
from .bdf import BdfFont
from .bitmap import Bitmap

W = 128


def _to_bytes_565(pixels):
    out = []
    for v in pixels:
        out += [v >> 8, v & 0xFF]
    return out


# --------------------------------------------------------------------------
# interface_1: 128 x 64 one-bit mask, the lettering of the start screen.

# The screen colours the mask by row band; lettering may only use these rows.
MASK_STRIPS = [(1, 8), (15, 36), (45, 53)]


def _text_ink(font, text):
    """Bitmap of `text` set in `font` (advance = cell width), cropped to its ink."""
    cells = [font.cell(ord(ch)) for ch in text]
    line = Bitmap(sum(c.width for c in cells), font.height)
    x0 = 0
    for c in cells:
        for y in range(c.height):
            for x in range(c.width):
                if c.px[y][x]:
                    line.set(x0 + x, y)
        x0 += c.width
    rows, cols = line.ink_rows(), line.ink_cols()
    return [r[cols[0]:cols[-1] + 1] for r in line.px[rows[0]:rows[-1] + 1]]


def _stamp(canvas, ink, top):
    """Centre an ink block horizontally with its top row at `top`."""
    height, width = len(ink), len(ink[0])
    left = (canvas.width - width) // 2
    for y in range(height):
        for x in range(width):
            if ink[y][x]:
                canvas.set(left + x, top + y)


def _title_rules(canvas, ink_width, y, gap):
    """Thin double rules left and right of the title, at mid height."""
    left = (canvas.width - ink_width) // 2
    for x in range(4, left - gap):
        canvas.set(x, y)
        canvas.set(x, y + 3)
    for x in range(left + ink_width + gap, canvas.width - 4):
        canvas.set(x, y)
        canvas.set(x, y + 3)


def interface_1(asset_dir):
    canvas = Bitmap(W, 64)
    small = BdfFont(f"{asset_dir}/fonts/misc-fixed/6x10.bdf")
    big = BdfFont(f"{asset_dir}/fonts/terminus/ter-u32b.bdf")
    sub = BdfFont(f"{asset_dir}/fonts/misc-fixed/7x13B.bdf")

    top = _text_ink(small, "SSD1351  128 x 128")
    _stamp(canvas, top, 1 + (8 - len(top)) // 2)
    title = _text_ink(big, "OLED")
    title_top = 15 + (22 - len(title)) // 2
    _stamp(canvas, title, title_top)
    _title_rules(canvas, len(title[0]), title_top + len(title) // 2 - 2, 6)
    subtitle = _text_ink(sub, "driver demo")
    _stamp(canvas, subtitle, 45 + (9 - len(subtitle)) // 2)

    for y in range(canvas.height):
        if any(canvas.px[y]) and not any(a <= y <= b for a, b in MASK_STRIPS):
            raise ValueError(f"interface_1: lit pixel in row {y}, outside the lettering strips")

    out = []
    for n in range(0, W * 64, 8):
        out.append(sum(canvas.px[(n + b) // W][(n + b) % W] << b for b in range(8)))
    return out


# --------------------------------------------------------------------------
# interface_2: 128 x 64 grey picture under the mask. The screen keeps only the
# high byte of a grey pixel (red and the top of green), so greys turn into
# yellows of the same brightness; black and the near-black pixels with a zero
# high byte stay as they are.

NEAR_BLACK = (0x0021, 0x0041, 0x00A5)


def grey565(v):
    """Grey with r5 = b5 = v and g6 = 2v; never has 0xE0 as its low byte."""
    return v << 11 | (2 * v) << 5 | v


def _grey_level(level, x, y):
    return grey565(min(31, max(0, int(level + dm.bayer(x, y)))))


def _ridge(x, scale, seed, octaves=4):
    return dm.fbm(x / scale, seed * 7.31, octaves, seed)


def interface_2():
    h = 64
    horizon = 40
    sun_x, sun_y, sun_r = 64.0, 31.0, 19.0
    px = []
    for y in range(h):
        for x in range(W):
            fx, fy = x + 0.5, y + 0.5
            if y < horizon:
                # Sky: dark at the top, lighter towards the horizon, with a glow round the sun.
                t = fy / horizon
                level = 1.5 + 11.0 * t * t
                d = math.sqrt((fx - sun_x) * (fx - sun_x) + (fy - sun_y) * (fy - sun_y))
                if d > sun_r:
                    level += 9.0 * dm.exp(-(d - sun_r) / 7.0)
                in_sun = d <= sun_r
                if in_sun and fy > sun_y - 9.0:
                    # Slits across the lower sun, widening downwards.
                    k = (fy - (sun_y - 9.0)) / 4.0
                    band = k - math.floor(k)
                    if band < 0.22 * (1.0 + math.floor(k)):
                        in_sun = False
                if in_sun:
                    level = 31.0 - 7.0 * (fy - (sun_y - sun_r)) / (2.0 * sun_r)
                # Far range in dark grey, low in the middle to leave the sun free;
                # black hills in front of it towards the sides.
                side = abs(fx - 64.0) / 64.0
                far = horizon - 2.0 - 14.0 * _ridge(fx, 22.0, 3) * (0.25 + 0.75 * side)
                near = horizon - 17.0 * _ridge(fx, 12.0, 5, 5) * side * math.sqrt(side)
                if fy >= near:
                    px.append(_hill(x, y, fy - near))
                    continue
                if fy >= far:
                    level = 6.0 + 3.0 * (horizon - fy) / 16.0
                    if fy < far + 1.0:
                        level = 12.0  # lit rim along the ridge
                px.append(_grey_level(level, x, y))
            else:
                px.append(_ground(fx, fy, x, y, horizon, h))
    return _to_bytes_565(px)


def _ground(fx, fy, x, y, horizon, h):
    depth = (fy - horizon) / (h - horizon)  # 0 at the horizon, 1 at the bottom
    level = 0.0
    # Rows of the perspective grid: equal steps in 1/distance.
    for k in range(1, 12):
        ly = horizon + (h - horizon) * (k / 11.0) * (k / 11.0)
        level = max(level, (1.0 - abs(fy - ly)) * (6.0 + 12.0 * depth))
    # Columns fanning out from the vanishing point.
    spread = (fy - horizon) / (h - horizon)
    for k in range(-12, 13):
        lx = 64.0 + k * 28.0 * spread
        level = max(level, (1.0 - abs(fx - lx) / (0.6 + 0.8 * spread)) * (6.0 + 12.0 * depth))
    # Sun glints on the ground near the horizon.
    if fy < horizon + 6.0 and abs(fx - 64.0) < 22.0 - 2.0 * (fy - horizon):
        level = max(level, 9.0 - 1.5 * (fy - horizon))
    v = int(level + dm.bayer(x, y))
    return grey565(min(31, v)) if v > 0 else 0


def _hill(x, y, below_ridge):
    """Black hills: a grey rim on the ridge, then a sparse near-black texture fading out."""
    if below_ridge < 1.0:
        return grey565(2)
    if dm.bayer(x, y) < 0.45 - 0.05 * below_ridge:
        return NEAR_BLACK[(x // 4 + y) % len(NEAR_BLACK)]
    return 0


# --------------------------------------------------------------------------
# gImage_bmp1: tumbling blocks, an isometric tiling of cubes in rainbow hues.

def _hsv(h, s, v):
    h = (h - math.floor(h)) * 6.0
    i = int(h)
    f = h - i
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i % 6]


def bmp1():
    s = 13.0  # cube edge in pixels
    r3 = math.sqrt(3.0)
    col_step, row_step = s * r3, 1.5 * s
    samples = 4
    px = []
    for y in range(W):
        for x in range(W):
            acc = [0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    fx = x + (sx + 0.5) / samples
                    fy = y + (sy + 0.5) / samples
                    c = _block_colour(fx, fy, s, r3, col_step, row_step)
                    for i in range(3):
                        acc[i] += c[i]
            n = samples * samples
            px.append(dm.rgb565(acc[0] / n, acc[1] / n, acc[2] / n, x, y))
    return _to_bytes_565(px)


def _block_colour(fx, fy, s, r3, col_step, row_step):
    # Nearest hexagon centre on the lattice; the cube's near corner sits there.
    row = math.floor(fy / row_step)
    best = None
    for rr in (row - 1, row, row + 1):
        off = 0.5 * col_step if rr & 1 else 0.0
        col = math.floor((fx - off) / col_step)
        for cc in (col - 1, col, col + 1):
            cx = cc * col_step + off
            cy = rr * row_step
            d = (fx - cx) * (fx - cx) + (fy - cy) * (fy - cy)
            if best is None or d < best[0]:
                best = (d, cx, cy)
    _, cx, cy = best
    dx, dy = fx - cx, fy - cy
    # The face is the one whose centre direction is closest: up, lower right, lower left.
    top = -dy
    right = 0.5 * r3 * dx + 0.5 * dy
    left = -0.5 * r3 * dx + 0.5 * dy
    hue = 0.62 + (cx * 0.6 + cy) / 210.0
    base = _hsv(hue, 0.78, 1.0)
    if top >= right and top >= left:
        shade, face = 1.0, top
    elif right >= left:
        shade, face = 0.42, right
    else:
        shade, face = 0.7, left
    # A dark seam between faces, darker outer edges and a soft highlight at the near corner.
    dist = math.sqrt(dx * dx + dy * dy)
    second = sorted((top, right, left))[1]
    seam = dm.smoothstep(0.0, 1.3, face - second)
    rim = dm.smoothstep(s - 1.6, s - 0.2, dist)
    glow = 0.25 * (1.0 - dm.smoothstep(0.0, s, dist))
    k = shade * (0.35 + 0.65 * seam) * (1.0 - 0.5 * rim)
    return tuple(min(1.0, ch * k + glow * shade) for ch in base)


# --------------------------------------------------------------------------
# gImage_bmp2: a small ray-traced still life, glossy balls on a chequered floor
# under an evening sky.

def _unit(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return tuple(c / length for c in v)


LIGHT = _unit((-0.70, 0.62, 0.22))  # towards the light: left, above, a little behind

# (centre x, y, z, radius, colour, reflectivity, specular)
SPHERES = [
    (0.15, 1.05, 1.1, 1.05, (0.92, 0.92, 0.95), 0.82, 1.0),
    (-1.75, 0.62, 0.15, 0.62, (0.90, 0.12, 0.10), 0.18, 0.9),
    (1.65, 0.52, -0.15, 0.52, (0.10, 0.32, 0.95), 0.18, 0.9),
    (0.55, 0.32, -1.35, 0.32, (1.00, 0.72, 0.10), 0.30, 1.0),
    (-0.75, 0.26, -1.65, 0.26, (0.15, 0.80, 0.25), 0.18, 0.9),
]


def _sky(dx, dy, dz):
    t = dm.clamp01(dy * 1.6)
    horizon = (1.00, 0.62, 0.30)
    mid = (0.78, 0.38, 0.52)
    zenith = (0.16, 0.16, 0.46)
    c = dm.mix3(horizon, mid, dm.smoothstep(0.0, 0.35, t))
    c = dm.mix3(c, zenith, dm.smoothstep(0.25, 1.0, t))
    # Glow of the low sun, off to the left behind the scene.
    sdx, sdy, sdz = -0.55, 0.08, 0.83
    sl = math.sqrt(sdx * sdx + sdy * sdy + sdz * sdz)
    cosang = (dx * sdx + dy * sdy + dz * sdz) / sl
    if cosang > 0.0:
        g = cosang * cosang
        g *= g
        g *= g
        g *= g  # cos^16
        c = tuple(ch + g * w for ch, w in zip(c, (0.55, 0.35, 0.12)))
    return c


def _hit(ox, oy, oz, dx, dy, dz):
    best_t, best = 1e30, None
    for i, (cx, cy, cz, r, _, _, _) in enumerate(SPHERES):
        lx, ly, lz = ox - cx, oy - cy, oz - cz
        b = lx * dx + ly * dy + lz * dz
        c = lx * lx + ly * ly + lz * lz - r * r
        disc = b * b - c
        if disc > 0.0:
            t = -b - math.sqrt(disc)
            if 1e-4 < t < best_t:
                best_t, best = t, i
    if dy < -1e-9:
        t = -oy / dy
        if 1e-4 < t < best_t:
            best_t, best = t, -1
    return best_t, best


def _shadowed(px, py, pz):
    lx, ly, lz = LIGHT
    for cx, cy, cz, r, _, _, _ in SPHERES:
        ox, oy, oz = px - cx, py - cy, pz - cz
        b = ox * lx + oy * ly + oz * lz
        c = ox * ox + oy * oy + oz * oz - r * r
        if b * b - c > 0.0 and -b - math.sqrt(b * b - c) > 1e-4:
            return True
    return False


def _pow_int(v, n):
    out = 1.0
    while n:
        if n & 1:
            out *= v
        v *= v
        n >>= 1
    return out


def _trace(ox, oy, oz, dx, dy, dz, depth):
    t, obj = _hit(ox, oy, oz, dx, dy, dz)
    if obj is None:
        return _sky(dx, dy, dz)
    px, py, pz = ox + t * dx, oy + t * dy, oz + t * dz
    if obj < 0:
        nx, ny, nz = 0.0, 1.0, 0.0
        check = (math.floor(px * 1.25) + math.floor(pz * 1.25)) & 1
        albedo = (0.95, 0.88, 0.74) if check else (0.10, 0.14, 0.26)
        reflect, specular = 0.08 + 0.40 * _pow_int(1.0 + dy, 5), 0.30
    else:
        cx, cy, cz, r, albedo, reflect, specular = SPHERES[obj]
        nx, ny, nz = (px - cx) / r, (py - cy) / r, (pz - cz) / r
    lx, ly, lz = LIGHT
    diffuse = max(0.0, nx * lx + ny * ly + nz * lz)
    lit = 0.0 if diffuse > 0.0 and _shadowed(px, py, pz) else 1.0
    # Soft darkening where balls meet the floor.
    occl = 1.0
    if obj < 0:
        for cx, cy, cz, r, _, _, _ in SPHERES:
            d = math.sqrt((px - cx) * (px - cx) + (pz - cz) * (pz - cz))
            occl *= dm.clamp01(0.45 + 0.55 * (d / (r * 1.6)))
    ambient = 0.22 * occl
    ndotd = nx * dx + ny * dy + nz * dz
    rx, ry, rz = dx - 2 * ndotd * nx, dy - 2 * ndotd * ny, dz - 2 * ndotd * nz
    highlight = specular * lit * _pow_int(max(0.0, rx * lx + ry * ly + rz * lz), 48)
    base = tuple(a * (ambient + 1.05 * diffuse * lit) for a in albedo)
    if depth > 0 and reflect > 0.0:
        rc = _trace(px, py, pz, rx, ry, rz, depth - 1)
    else:
        rc = _sky(rx, ry, rz)
    if obj >= 0 and reflect > 0.5:
        # Chrome: tinted mirror.
        colour = tuple(reflect * c * a + (1 - reflect) * b for c, a, b in zip(rc, albedo, base))
    else:
        colour = tuple((1 - reflect) * b + reflect * c for b, c in zip(base, rc))
    colour = tuple(c + highlight for c in colour)
    if obj < 0:
        fog = dm.smoothstep(7.0, 22.0, t)
        colour = dm.mix3(colour, _sky(dx, abs(dy), dz), fog)
    return colour


def _tone(c):
    """Soft shoulder, so highlights saturate gently instead of clipping."""
    return c / (1.0 + 0.2 * c) * 1.2


def bmp2():
    cam = (0.0, 1.35, -5.6)
    look = (0.0, 0.62, 0.0)
    fx, fy, fz = (look[0] - cam[0], look[1] - cam[1], look[2] - cam[2])
    fl = math.sqrt(fx * fx + fy * fy + fz * fz)
    fx, fy, fz = fx / fl, fy / fl, fz / fl
    # right is level and square to the view; up = forward x right
    rx, ry, rz = fz, 0.0, -fx
    rl = math.sqrt(rx * rx + rz * rz)
    rx, rz = rx / rl, rz / rl
    ux, uy, uz = fy * rz - fz * ry, fz * rx - fx * rz, fx * ry - fy * rx
    half = 0.40  # tan of half the field of view
    offsets = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]
    px = []
    for y in range(W):
        for x in range(W):
            acc = [0.0, 0.0, 0.0]
            for ox, oy in offsets:
                sx = (2.0 * (x + ox) / W - 1.0) * half
                sy = (1.0 - 2.0 * (y + oy) / W) * half
                dx, dy, dz = fx + sx * rx + sy * ux, fy + sx * ry + sy * uy, fz + sx * rz + sy * uz
                dl = math.sqrt(dx * dx + dy * dy + dz * dz)
                c = _trace(cam[0], cam[1], cam[2], dx / dl, dy / dl, dz / dl, 2)
                for i in range(3):
                    acc[i] += c[i]
            px.append(dm.rgb565(_tone(acc[0] / 4), _tone(acc[1] / 4), _tone(acc[2] / 4), x, y))
    return _to_bytes_565(px)


# --------------------------------------------------------------------------
# gImage_bmp3: the Mandelbrot set, smoothly coloured.

_PALETTE = [
    (0.00, (0.00, 0.03, 0.20)),
    (0.16, (0.10, 0.30, 0.75)),
    (0.42, (0.90, 0.97, 1.00)),
    (0.64, (1.00, 0.68, 0.05)),
    (0.86, (0.45, 0.05, 0.10)),
    (1.00, (0.00, 0.03, 0.20)),
]


def _palette(t):
    t -= math.floor(t)
    for (t0, c0), (t1, c1) in zip(_PALETTE, _PALETTE[1:]):
        if t <= t1:
            return dm.mix3(c0, c1, dm.smoothstep(0.0, 1.0, (t - t0) / (t1 - t0)))
    return _PALETTE[-1][1]


def _mandel(cr, ci, max_iter):
    # Skip the main cardioid and the period-2 bulb, which never escape.
    q = (cr - 0.25) * (cr - 0.25) + ci * ci
    if q * (q + (cr - 0.25)) <= 0.25 * ci * ci or (cr + 1.0) * (cr + 1.0) + ci * ci <= 0.0625:
        return None
    zr = zi = 0.0
    for n in range(max_iter):
        zr2, zi2 = zr * zr, zi * zi
        if zr2 + zi2 > 256.0:
            # Smooth iteration count: n + 1 - log2(log2 |z|).
            log_zn = dm.ln(zr2 + zi2) * 0.5
            nu = dm.ln(log_zn / dm.LN2) / dm.LN2
            return n + 1.0 - nu
        zi = 2.0 * zr * zi + ci
        zr = zr2 - zi2 + cr
    return None


def bmp3():
    centre_r, centre_i, span = -0.7432, 0.1314, 0.006
    max_iter = 700
    offsets = [((i + 0.5) / 3.0, (j + 0.5) / 3.0) for j in range(3) for i in range(3)]
    px = []
    for y in range(W):
        for x in range(W):
            acc = [0.0, 0.0, 0.0]
            for ox, oy in offsets:
                cr = centre_r + ((x + ox) / W - 0.5) * span
                ci = centre_i - ((y + oy) / W - 0.5) * span
                mu = _mandel(cr, ci, max_iter)
                if mu is not None:
                    c = _palette(dm.ln(mu) * 1.8)
                    for i in range(3):
                        acc[i] += c[i]
            n = len(offsets)
            px.append(dm.rgb565(acc[0] / n, acc[1] / n, acc[2] / n, x, y))
    return _to_bytes_565(px)
