/*
 * Works out what the screen should hold at each stage of the demonstration, as 16-bit colours with
 * five bits of red, six of green and five of blue. Stages with one right answer are painted pixel
 * by pixel onto a black screen and returned whole, for comparison. Stages with some freedom get a
 * checker that hands a rule for each pixel to `violations` and returns its text, empty when
 * nothing is wrong. For lines, `fan_lines` and `triangle_lines` give the lines in drawing order,
 * `line_steps` turns each into candidate pixels, and `lines_violations` weighs the screen against
 * them.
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

// Paints a border one pixel thick inside the w by h box and leaves its interior alone. Nothing is
// clipped, so the caller keeps the box on the screen.
void outline(Screen& s, int x0, int y0, int w, int h, uint16_t colour) {
    for (int y = y0; y < y0 + h; y++) {
        for (int x = x0; x < x0 + w; x++) {
            if (x == x0 || x == x0 + w - 1 || y == y0 || y == y0 + h - 1) {
                s[at(x, y)] = colour;
            }
        }
    }
}

// Rounded down, whatever the signs.
int floor_div(int num, int den) {
    // C++ division truncates toward zero, so -7 / 2 gives -3; with a remainder and differing
    // signs, one is taken off to reach -4.
    const int q = num / den;
    return (num % den != 0 && (num < 0) != (den < 0)) ? q - 1 : q;
}

bool on_screen(Point p) {
    return p.x >= 0 && p.x < side && p.y >= 0 && p.y < side;
}

} // namespace

// ---- The stored images

uint16_t stored_pixel(const uint8_t* image, size_t n) {
    return static_cast<uint16_t>(image[2 * n] << 8 | image[2 * n + 1]);
}

// The mask holds eight pixels a byte, lowest bit first: pixel 10 is bit 2 of byte 1.
bool mask_lit(int n) {
    return ((interface_1[n / 8] >> (n % 8)) & 1) != 0;
}

uint16_t band_colour(int n) {
    if (n < 1536) {
        return static_cast<uint16_t>((n % 32) << 11 | 0x07E0);
    }
    if (n < 5120) {
        return 0x07FF;
    }
    if (n < 7168) {
        // The last pixel here, 7167, gives 0xF800 + 2047 = 0xFFFF, the largest 16-bit value, so
        // the count goes on from 0 in the next band.
        return static_cast<uint16_t>(0xF800 + (n - 5120));
    }
    return static_cast<uint16_t>(n - 7168);
}

uint16_t picture_colour(uint16_t stored) {
    // For example 0x1234 becomes 0x12E0, while 0x0034 stays as it is.
    return (stored >> 8) != 0 ? static_cast<uint16_t>((stored & 0xFF00) | 0x00E0) : stored;
}

Screen start_screen() {
    Screen s = black_screen();
    for (int n = 0; n < 63 * side; n++) {
        s[static_cast<size_t>(n)] = mask_lit(n) ? band_colour(n) : black;
    }
    // The stored picture counts its pixels from its own start, so the 63 mask rows are taken off
    // n. Stopping at row 127 leaves that row black.
    for (int n = 63 * side; n < 127 * side; n++) {
        s[static_cast<size_t>(n)] =
            picture_colour(stored_pixel(interface_2, static_cast<size_t>(n - 63 * side)));
    }
    return s;
}

Screen stored_bitmap() {
    Screen s = black_screen();
    // Reads two bytes for each screen pixel, so the stored image must cover the whole screen.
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
        // The font tables start at the space character: 'H' is 72 - 32 = glyph 40, whose five
        // bytes begin at 200.
        const int g = small[static_cast<size_t>(i)] - ' ';
        for (int j = 0; j < 5; j++) {
            for (int row = 0; row < 8; row++) {
                // Each font byte is one column of the glyph with its top row in bit 0. Cells are
                // six columns apart and glyphs five wide, which leaves a black column between
                // letters.
                if (((ascii_table_5x8[5 * g + j] >> row) & 1) != 0) {
                    s[at(6 * i + j, row)] = red;
                }
            }
        }
    }
    const std::string large = "Hello Tarvelune";
    for (int i = 0; i < static_cast<int>(large.size()); i++) {
        const int g = large[static_cast<size_t>(i)] - ' ';
        for (int k = 0; k < 8; k++) {
            for (int row = 0; row < 8; row++) {
                // A tall glyph has 16 bytes: the first eight are the columns of its upper half,
                // the next eight those of its lower half. With the text starting at row 8, the
                // halves land on rows 8-15 and 16-23.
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
            // Counts below 26 give the picture part way through the stage: grid(1, 0) has just row
            // 0 lit, from column 0 to 126.
            const bool lit = (y % 5 == 0 && y / 5 < rows && x <= 126) ||
                             (x % 5 == 0 && x / 5 < columns && y <= 126);
            s[at(x, y)] = lit ? white : black;
        }
    }
    return s;
}

Screen white_squares(int count) {
    Screen s = black_screen();
    // The side-0 square counts as the first although it draws nothing, so the loop starts at 6 and
    // a count of 22 gives 21 outlines. Side 6 covers 60 to 65 on both axes, side 126 covers 0 to
    // 125.
    for (int side_length = 6; side_length < 6 * count; side_length += 6) {
        const int corner = 63 - side_length / 2;
        outline(s, corner, corner, side_length, side_length, white);
    }
    return s;
}

Screen filled_squares() {
    Screen s = black_screen();
    // Goes from the largest square to the smallest, because each fill covers the middle of the one
    // before. In the reverse order the largest fill would hide the rest. Corners move in by 3 a
    // step, so two yellow pixels stay visible between neighbouring blue outlines.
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

// ---- Lines

std::vector<std::vector<Point>> line_steps(const Line& line) {
    const int dx = line.x1 - line.x0;
    const int dy = line.y1 - line.y0;
    // An exact diagonal counts as running along x. The longer extent sets the number of steps, so
    // each step moves one pixel along the main axis.
    const bool along_x = std::abs(dx) >= std::abs(dy);
    const int steps = along_x ? std::abs(dx) : std::abs(dy);
    const int forward = (along_x ? dx : dy) < 0 ? -1 : 1;
    const int main0 = along_x ? line.x0 : line.y0;
    const int across0 = along_x ? line.y0 : line.x0;
    const int across = along_x ? dy : dx;
    std::vector<std::vector<Point>> out;
    for (int i = 0; i <= steps; i++) {
        // The true line crosses this step at across0 + across * i / steps:
        // q + r / steps, the nearest whole place q or q + 1, both at a tie.
        std::vector<int> nearest = {across0};
        // A line whose ends coincide has no steps to divide by and keeps its single starting
        // pixel.
        if (steps > 0) {
            // Whole numbers keep ties exact, where floating point could miss them. From (0, 0) to
            // (4, 2), step 1 has num = 2, q = 0 and r = 2; 2 * r equals the 4 steps, so rows 0 and
            // 1 both qualify. Step 2 has num = 4, q = 1 and r = 0, so just row 1.
            const int num = across0 * steps + across * i;
            const int q = floor_div(num, steps);
            const int r = num - q * steps;
            nearest = 2 * r < steps   ? std::vector<int>{q}
                      : 2 * r > steps ? std::vector<int>{q + 1}
                                      : std::vector<int>{q, q + 1};
        }
        std::vector<Point> step;
        for (const int a : nearest) {
            const int m = main0 + forward * i;
            const Point p = along_x ? Point{m, a} : Point{a, m};
            // Ends may lie outside the screen: the first triangle has a corner at x = 128.
            // Dropping such points here keeps `at` from being given them later.
            if (on_screen(p)) {
                step.push_back(p);
            }
        }
        if (!step.empty()) {
            out.push_back(std::move(step));
        }
    }
    return out;
}

std::string lines_violations(const Screen& screen, const std::vector<Line>& lines,
                             const Screen& under) {
    // What each pixel may show: the colour of the last line that drew it
    // surely, then any a tie may have given it since; and the lines that
    // may have drawn it, in order.
    std::vector<std::vector<uint16_t>> may(screen.size());
    // Lines are added in drawing order, so the last entry is the latest line that may have touched
    // the pixel.
    std::vector<std::vector<size_t>> drawn_by(screen.size());
    for (size_t n = 0; n < screen.size(); n++) {
        may[n] = {under[n]};
    }
    // The two pixels of a tie are kept as a pair, since a check of single pixels cannot tell that
    // one of them had to be lit.
    struct Tie {
        size_t line;
        Point a, b;
    };
    std::vector<Tie> ties;
    for (size_t k = 0; k < lines.size(); k++) {
        for (const std::vector<Point>& step : line_steps(lines[k])) {
            for (const Point& p : step) {
                const size_t n = at(p.x, p.y);
                if (step.size() == 1) {
                    // A sole candidate must have been drawn, so it replaces whatever was allowed
                    // before; a tie merely adds its colour, because the line may have passed
                    // through the other pixel.
                    may[n] = {lines[k].colour};
                } else {
                    may[n].push_back(lines[k].colour);
                }
                drawn_by[n].push_back(k);
            }
            if (step.size() == 2) {
                ties.push_back({k, step[0], step[1]});
            }
        }
    }
    std::string out = violations(screen, [&](int x, int y, uint16_t v) {
        const std::vector<uint16_t>& colours = may[at(x, y)];
        return std::find(colours.begin(), colours.end(), v) != colours.end();
    });
    for (const Tie& t : ties) {
        const size_t a = at(t.a.x, t.a.y);
        const size_t b = at(t.b.x, t.b.y);
        // If a later line may have drawn either pixel, the screen no longer shows which one this
        // line chose.
        if (drawn_by[a].back() != t.line || drawn_by[b].back() != t.line) {
            continue; // drawn over later
        }
        const uint16_t colour = lines[t.line].colour;
        const bool lit_a = screen[a] == colour;
        const bool lit_b = screen[b] == colour;
        const bool only_this = drawn_by[a].size() == 1 && drawn_by[b].size() == 1;
        // Neither pixel lit means the line skipped a step. Both lit counts against it just when no
        // other line may have touched them, since an earlier line of the same colour could have
        // lit one.
        if (lit_a == lit_b && (!lit_a || only_this)) {
            out += " line " + std::to_string(t.line) + (lit_a ? " has both" : " has neither") +
                   " of (" + std::to_string(t.a.x) + "," + std::to_string(t.a.y) + ") and (" +
                   std::to_string(t.b.x) + "," + std::to_string(t.b.y) + ")";
        }
    }
    return out;
}

// Each pass starts from a different corner, and its two fans end on the two edges that do not meet
// there: red leaves (0, 0) for row 127 and column 127.
const Pass line_passes[4] = {
    {red, 0, 0, 127, 127},
    {yellow, 127, 0, 127, 0},
    {blue, 0, 127, 0, 127},
    {green, 127, 127, 0, 0},
};

std::vector<Line> fan_lines(const Pass& pass) {
    std::vector<Line> out;
    for (int fan = 1; fan <= 2; fan++) {
        for (int v = 0; v <= 126; v += 6) {
            if (fan == 1) {
                out.push_back({pass.corner_x, pass.corner_y, v, pass.fan1_row, pass.colour});
            } else {
                out.push_back({pass.corner_x, pass.corner_y, pass.fan2_column, v, pass.colour});
            }
        }
    }
    return out;
}

std::vector<Line> triangle_lines() {
    std::vector<Line> out;
    for (int k = 0; k <= 15; k++) {
        // 0x5AA0 is 23200, or 100 + 1100 * 21, one step past the last colour of
        // `round_rect_colour` in use. The later colours reach 0xF800 + 1500 at k = 15, which still
        // fits 16 bits.
        const auto colour = static_cast<uint16_t>(k == 0 ? 0x5AA0 : 0xF800 + 100 * k);
        const int s = 4 * k;
        out.push_back({64, s, s, 127 - s, colour});
        out.push_back({s, 127 - s, 128 - s, 127 - s, colour});
        out.push_back({128 - s, 127 - s, 64, s, colour});
    }
    return out;
}

// Left squared so that comparisons with a squared radius stay exact in integers.
int distance_squared(int x, int y) {
    return (x - 64) * (x - 64) + (y - 64) * (y - 64);
}

int circle_gaps(const Screen& screen, int r) {
    int gaps = 0;
    // Stops at the diagonal, where a equals b; mirroring covers the rest of the circle. For r = 4,
    // a runs from 0 to 2, and at a = 2 the true height is about 3.46, so 3 or 4 will do.
    for (int a = 0; 2 * a * a <= r * r; a++) {
        const double b = std::sqrt(static_cast<double>(r * r - a * a));
        const int nearest[2] = {static_cast<int>(std::floor(b)), static_cast<int>(std::ceil(b))};
        for (const int sx : {-1, 1}) {
            for (const int sy : {-1, 1}) {
                // Two signs and an exchange of axes give eight images. Some coincide, as at a = 0,
                // so one missing pixel can count more than once; zero still means no gap. A radius
                // up to 63 keeps 64 + r on the screen.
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
        // Between the two limits either colour passes, as at distance 63, where 3969 lies between
        // 3844 and 4096.
        return d2 <= 62 * 62 ? v == blue : d2 >= 64 * 64 ? v == black : v == blue || v == black;
    });
}

std::string circles_violations(const Screen& screen, const Screen& disc) {
    return violations(screen, [&](int x, int y, uint16_t v) {
        // A missing circle goes unnoticed here, because a pixel still showing the disc passes;
        // `circle_gaps` is what finds it.
        if (v != white) {
            return v == disc[at(x, y)];
        }
        const double d = std::sqrt(distance_squared(x, y));
        for (int r = 0; r <= 60; r += 4) {
            // The limit is strict: (67, 68) is at distance 5, exactly 1 from the circle of radius
            // 4, so white is refused there.
            if (std::abs(d - r) < 1.0) {
                return true;
            }
        }
        return false;
    });
}

uint16_t round_rect_colour(int k) {
    return static_cast<uint16_t>(k == 0 ? white : 100 + 1100 * k);
}

std::string round_rects_violations(const Screen& screen) {
    return violations(screen, [](int x, int y, uint16_t v) {
        // The edge rule comes first, so that a rectangle's colour is refused in column and row 127
        // before the list of colours can accept it.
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

// ---- The run

std::vector<DemoPause> demo_pauses() {
    // The reset pulse's two halves and the 20 ms after it, the start
    // screen, the greetings, the pixel, the bands.
    std::vector<DemoPause> p = {{500, 0},  {500, 0},  {20, 0},   {3000, 1},
                                {2000, 6}, {1000, 9}, {1000, 10}};
    // `count` inner pauses of `ms`, the last one running on into the 1000 ms after.
    const auto stage = [&p](int count, int ms, int step) {
        // Starting at 1 leaves the last pause for the merged entry: 22 squares give 21 pauses of
        // 10 ms and one of 1010 ms.
        for (int i = 1; i < count; i++) {
            p.push_back({ms, step});
        }
        p.push_back({ms + 1000, step});
    };
    // The counts follow the pictures: four passes of 44 lines make 176, 26 rows and 26 columns
    // make 52, and radii 0 to 60 by 4 make 16 circles. A change to one of those stages needs its
    // count changed here too.
    stage(176, 20, 11); // testlines: one after each line
    stage(52, 10, 12);  // testfastlines: one after each run
    stage(22, 10, 13);  // testdrawrects: one after each square
    p.push_back({1000, 14});
    p.push_back({500, 16});
    stage(16, 10, 17); // testdrawcircles: one after each circle
    p.push_back({1000, 18});
    p.push_back({1000, 19});
    p.push_back({1000, 20});
    return p;
}

} // namespace test
