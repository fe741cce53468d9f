/*
 * Works out the expected panel pictures as RGB565 screens, each begun all black. The still
 * pictures write pixels straight into the screen; the line stages go through a Painter, which
 * records dots in sending order, and paint(), which lays a chosen number of them down. The disc,
 * the circles and the rounded rectangles get rules instead of a picture, and their checks report
 * the pixels that break them. Where shapes overlap, the later pixel replaces the earlier one, so
 * the order of drawing is part of the result.
 */
#include "demo_screens.h"

#include "ASCII_Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace test {

namespace {

constexpr uint16_t red = 0xF800;
constexpr uint16_t yellow = 0xFFE0;
constexpr uint16_t green = 0x07E0;
constexpr uint16_t cyan = 0x07FF;
constexpr uint16_t blue = 0x001F;
constexpr uint16_t magenta = 0xF81F;
constexpr uint16_t black = 0x0000;
constexpr uint16_t white = 0xFFFF;

size_t at(int x, int y) {
    return screen_index(x, y);
}

// Only the border is written, so what lies inside stays as it was. Nothing is clipped here: the
// rectangle must lie on the screen.
void outline(Screen& s, int x0, int y0, int w, int h, uint16_t colour) {
    for (int y = y0; y < y0 + h; y++) {
        for (int x = x0; x < x0 + w; x++) {
            if (x == x0 || x == x0 + w - 1 || y == y0 || y == y0 + h - 1) {
                s[at(x, y)] = colour;
            }
        }
    }
}

} // namespace

// ---- The stored images

uint16_t stored_pixel(const uint8_t* image, size_t n) {
    return static_cast<uint16_t>(image[2 * n] << 8 | image[2 * n + 1]);
}

bool mask_lit(int n) {
    // The lowest bit of a byte is its leftmost pixel: pixel 10 is bit 2 of byte 1.
    return ((interface_1[n / 8] >> (n % 8)) & 1) != 0;
}

uint16_t band_colour(int n) {
    // The limits fall on whole rows: 1536 starts row 12, 5120 row 40 and 7168 row 56. Pixel 33
    // gives 1 << 11 | 0x07E0 = 0x0FE0.
    if (n < 1536) {
        return static_cast<uint16_t>((n % 32) << 11 | 0x07E0);
    }
    if (n < 5120) {
        return 0x07FF;
    }
    if (n < 7168) {
        // The last pixel here, 7167, gives 0xF800 + 2047 = 0xFFFF, so the sum still fits 16 bits.
        return static_cast<uint16_t>(0xF800 + (n - 5120));
    }
    return static_cast<uint16_t>(n - 7168);
}

uint16_t picture_colour(uint16_t stored) {
    // 0x1234 becomes 0x12E0, while 0x0034 stays as it is.
    return (stored >> 8) != 0 ? static_cast<uint16_t>((stored & 0xFF00) | 0x00E0) : stored;
}

Screen start_screen() {
    Screen s = black_screen();
    for (int n = 0; n < 63 * side; n++) {
        s[static_cast<size_t>(n)] = mask_lit(n) ? band_colour(n) : black;
    }
    // The picture is counted from its own pixel 0, which lands on screen pixel 8064, the start of
    // row 63.
    for (int n = 63 * side; n < 127 * side; n++) {
        s[static_cast<size_t>(n)] =
            picture_colour(stored_pixel(interface_2, static_cast<size_t>(n - 63 * side)));
    }
    return s;
}

Screen stored_bitmap() {
    Screen s = black_screen();
    for (size_t n = 0; n < s.size(); n++) {
        s[n] = stored_pixel(gImage_bmp2, n);
    }
    return s;
}

// ---- The demonstration's stages

Screen greetings() {
    Screen s = black_screen();
    const std::string small = "Hello World !";
    for (int i = 0; i < static_cast<int>(small.size()); i++) {
        // Glyphs are counted from the space: 'H' is 72 - 32 = 40, so its columns start at byte 200
        // of the small table.
        const int g = small[static_cast<size_t>(i)] - ' ';
        for (int j = 0; j < 5; j++) {
            for (int row = 0; row < 8; row++) {
                // A byte holds one column of the glyph, its top row in bit 0.
                if (((ascii_table_5x8[5 * g + j] >> row) & 1) != 0) {
                    s[at(6 * i + j, row)] = red;
                }
            }
        }
    }
    const std::string large = "Hello Tarvelune";
    for (int i = 0; i < static_cast<int>(large.size()); i++) {
        const int g = large[static_cast<size_t>(i)] - ' ';
        // A glyph takes 16 bytes: eight columns of its upper half, then eight of its lower half.
        // Fifteen characters end on column 119, so the text needs no wrapping.
        for (int k = 0; k < 8; k++) {
            for (int row = 0; row < 8; row++) {
                if (((ascii_table_8x16[16 * g + k] >> row) & 1) != 0) {
                    s[at(8 * i + k, 8 + row)] = blue;
                }
                if (((ascii_table_8x16[16 * g + 8 + k] >> row) & 1) != 0) {
                    s[at(8 * i + k, 16 + row)] = blue;
                }
            }
        }
    }
    return s;
}

Screen one_pixel() {
    Screen s = black_screen();
    s[at(50, 50)] = white;
    return s;
}

Screen colour_bands() {
    constexpr uint16_t bands[8] = {red, yellow, green, cyan, blue, magenta, black, white};
    Screen s = black_screen();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            s[at(x, y)] = bands[y / 16];
        }
    }
    return s;
}

Screen grid(int rows, int columns) {
    Screen s = black_screen();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            const bool lit = (y % 5 == 0 && y / 5 < rows && x <= 126) ||
                             (x % 5 == 0 && x / 5 < columns && y <= 126);
            s[at(x, y)] = lit ? white : black;
        }
    }
    return s;
}

Screen white_squares(int count) {
    Screen s = black_screen();
    // With count = 22 the last side is 126, whose corner is 63 - 63 = 0, covering 0 to 125. With
    // count = 1 the screen stays black.
    for (int side_length = 6; side_length < 6 * count; side_length += 6) {
        const int corner = 63 - side_length / 2;
        outline(s, corner, corner, side_length, side_length, white);
    }
    return s;
}

Screen filled_squares() {
    Screen s = black_screen();
    // Largest first, because each fill overwrites the middle of the square before it; in the other
    // order only the largest would remain. n = 121 gives p = 63 - 60 = 3 and covers 3 to 123.
    for (int n = 127; n > 6; n -= 6) {
        const int p = 63 - n / 2;
        for (int y = p; y < p + n; y++) {
            for (int x = p; x < p + n; x++) {
                s[at(x, y)] = yellow;
            }
        }
        outline(s, p, p, n, n, blue);
    }
    return s;
}

void Painter::pixel(int x, int y) {
    // Clipping here lets line() take ends off the screen and keeps the recorded dots valid as
    // indices for paint().
    if (x >= 0 && x < side && y >= 0 && y < side) {
        dots.push_back({x, y, colour});
    }
}

void Painter::line(int x0, int y0, int x1, int y1) {
    if (x0 == x1) {
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++) {
            pixel(x0, y);
        }
        return;
    }
    if (y0 == y1) {
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++) {
            pixel(x, y0);
        }
        return;
    }
    // Steep only when strictly steeper than 45 degrees; the walk runs
    // up the main axis and steps across when the error falls below 0.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    // Walking towards larger x gives the same dots in the same order whichever end comes first.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = x1 - x0;
    const int dy = std::abs(y1 - y0);
    const int ystep = y0 < y1 ? 1 : -1;
    // From (0, 0) to (4, 2) the error starts at 2 and falls below 0 after x = 1 and x = 3, giving
    // (0, 0), (1, 0), (2, 1), (3, 1), (4, 2).
    int error = dx / 2;
    for (int x = x0, y = y0; x <= x1; x++) {
        if (steep) {
            pixel(y, x);
        } else {
            pixel(x, y);
        }
        error -= dy;
        // One step is enough: dy is at most dx, so adding dx brings the error back to 0 or more.
        if (error < 0) {
            y += ystep;
            error += dx;
        }
    }
}

// Works on its own copy of the screen. COUNT must not exceed the number of dots; passing
// line_start[k] of a Fans shows the first k lines finished.
Screen paint(Screen screen, const std::vector<Dot>& dots, size_t count) {
    for (size_t i = 0; i < count; i++) {
        screen[at(dots[i].x, dots[i].y)] = dots[i].colour;
    }
    return screen;
}

const Pass line_passes[4] = {
    {red, 0, 0, 127, 127},
    {yellow, 127, 0, 127, 0},
    {blue, 0, 127, 0, 127},
    {green, 127, 127, 0, 0},
};

Fans fans(const Pass& pass) {
    Painter painter;
    painter.colour = pass.colour;
    Fans out;
    for (int fan = 1; fan <= 2; fan++) {
        for (int v = 0; v <= 126; v += 6) {
            // Taken before the line is drawn, so line k owns the dots from line_start[k] up to
            // line_start[k + 1]. The red pass begins with a run from (0, 0) to (0, 127), 128 dots,
            // so line_start[1] is 128.
            out.line_start.push_back(painter.dots.size());
            if (fan == 1) {
                painter.line(pass.corner_x, pass.corner_y, v, pass.fan1_row);
            } else {
                painter.line(pass.corner_x, pass.corner_y, pass.fan2_column, v);
            }
        }
    }
    // Must come before the move below, after which the size of painter.dots can no longer be
    // relied on.
    out.line_start.push_back(painter.dots.size());
    out.dots = std::move(painter.dots);
    return out;
}

Screen fans_screen(const Pass& pass) {
    const Fans f = fans(pass);
    return paint(black_screen(), f.dots, f.dots.size());
}

Screen triangles() {
    Painter painter;
    for (int k = 0; k <= 15; k++) {
        painter.colour = static_cast<uint16_t>(k == 0 ? 0x5AA0 : 0xF800 + 100 * k);
        const int s = 4 * k;
        painter.line(64, s, s, 127 - s);
        // For k = 0 this side runs to x = 128, one past the screen, and the Painter drops that
        // last pixel.
        painter.line(s, 127 - s, 128 - s, 127 - s);
        painter.line(128 - s, 127 - s, 64, s);
    }
    return paint(black_screen(), painter.dots, painter.dots.size());
}

int distance_squared(int x, int y) {
    return (x - 64) * (x - 64) + (y - 64) * (y - 64);
}

int circle_gaps(const Screen& screen, int r) {
    int gaps = 0;
    // The octant ends where a reaches b. For r = 4 it takes a = 0, 1 and 2; at a = 1, b is 3.87,
    // so rows 3 and 4 both count as near. A missing point on an axis is met twice and adds two
    // gaps. r may be at most 63, or 64 + r leaves the screen.
    for (int a = 0; 2 * a * a <= r * r; a++) {
        const double b = std::sqrt(static_cast<double>(r * r - a * a));
        const int nearest[2] = {static_cast<int>(std::floor(b)), static_cast<int>(std::ceil(b))};
        for (const int sx : {-1, 1}) {
            for (const int sy : {-1, 1}) {
                for (const bool swapped : {false, true}) {
                    bool found = false;
                    for (const int row : nearest) {
                        const int dx = swapped ? sy * row : sx * a;
                        const int dy = swapped ? sx * a : sy * row;
                        found = found || screen[at(64 + dx, 64 + dy)] == white;
                    }
                    gaps += found ? 0 : 1;
                }
            }
        }
    }
    return gaps;
}

std::string disc_violations(const Screen& screen) {
    return violations(screen, [](int x, int y, uint16_t v) {
        const int d2 = distance_squared(x, y);
        // The ring between the two limits may be either colour: straight up from the centre, (64,
        // 2) has 3844 and must be blue, (64, 1) has 3969 and may be either, (64, 0) has 4096 and
        // must be black.
        return d2 <= 62 * 62 ? v == blue : d2 >= 64 * 64 ? v == black : v == blue || v == black;
    });
}

std::string circles_violations(const Screen& screen, const Screen& disc) {
    return violations(screen, [&](int x, int y, uint16_t v) {
        if (v != white) {
            return v == disc[at(x, y)];
        }
        const double d = std::sqrt(distance_squared(x, y));
        for (int r = 0; r <= 60; r += 4) {
            // A white pixel at (66, 64) has d = 2, too far from both r = 0 and r = 4, and fails.
            // This finds only misplaced white; circle_gaps() finds what is absent.
            if (std::abs(d - r) < 1.0) {
                return true;
            }
        }
        return false;
    });
}

uint16_t round_rect_colour(int k) {
    // k = 1 gives 1200 and k = 20 gives 22100, well within 16 bits.
    return static_cast<uint16_t>(k == 0 ? white : 100 + 1100 * k);
}

std::string round_rects_violations(const Screen& screen) {
    return violations(screen, [](int x, int y, uint16_t v) {
        if (x == 127 || y == 127) {
            return v == black;
        }
        for (int k = 0; k <= 20; k++) {
            if (v == round_rect_colour(k)) {
                return true;
            }
        }
        return v == black;
    });
}

} // namespace test
