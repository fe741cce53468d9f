// The demonstration sequence end to end on the emulated board: what the
// panel shows after every step, the pauses of the whole run on the virtual
// clock, and Ctrl-C in the middle of a stage.
//
// The program's main is compiled into this test as oled_demo_main and run
// in-process; a board hook takes a picture of the panel whenever a pause
// begins. A pause is a run of usleep(1000) calls with no other call between
// them, so a stage's last inner pause and the pause after the stage make a
// single pause (20 + 1000 ms after the last line of testlines, for example).
#include "support.h"

#include "ASCII_Font.h"
#include "OLED_Driver.h"
#include "dev_hardware_SPI.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

int oled_demo_main(int argc, char** argv);

namespace {

constexpr int side = 128;
constexpr uint16_t RED = 0xF800;
constexpr uint16_t YELLOW = 0xFFE0;
constexpr uint16_t GREEN = 0x07E0;
constexpr uint16_t CYAN = 0x07FF;
constexpr uint16_t BLUE = 0x001F;
constexpr uint16_t MAGENTA = 0xF81F;
constexpr uint16_t BLACK = 0x0000;
constexpr uint16_t WHITE = 0xFFFF;

const std::string handler_line = "\r\nHandler:exit\r\n";

// A screen as the panel shows it, row by row, RGB565.
using Screen = std::vector<uint16_t>;

size_t at(int x, int y) {
    return static_cast<size_t>(y) * side + static_cast<size_t>(x);
}

Screen black() {
    return Screen(size_t{side} * side, BLACK);
}

Screen snapshot(const sim::Panel& panel) {
    Screen s = black();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            s[at(x, y)] = panel.shown(x, y);
        }
    }
    return s;
}

uint16_t value_of(const uint8_t (&reg)[2]) {
    return static_cast<uint16_t>(reg[0] << 8 | reg[1]);
}

uint16_t pixel_of(const uint8_t* bytes, int n) {
    const auto at = static_cast<size_t>(n) * 2;
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// "" when every pixel passes, else how many fail and the first few.
std::string violations(const Screen& s, const std::function<bool(int, int, uint16_t)>& ok) {
    int count = 0;
    std::string first;
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            if (ok(x, y, s[at(x, y)])) {
                continue;
            }
            if (count++ < 4) {
                char text[40];
                std::snprintf(text, sizeof text, " (%d,%d)=0x%04X", x, y, s[at(x, y)]);
                first += text;
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels wrong:" + first;
}

std::string difference(const Screen& shown, const Screen& expected) {
    return violations(shown, [&](int x, int y, uint16_t v) { return v == expected[at(x, y)]; });
}

// ---- Expected pictures, from the stage descriptions and the stored data.

// Rows 0-62 from the one-bit mask, coloured by the pixel number n; rows
// 63-126 from the picture with its low-byte rule; row 127 keeps the black
// of the start-up clear.
Screen start_screen() {
    Screen s = black();
    for (int n = 0; n < 63 * side; n++) {
        const bool lit = ((interface_1[n / 8] >> (n % 8)) & 1) != 0;
        const int colour = n < 1536   ? (n % 32) * 2048 + 0x07E0
                           : n < 5120 ? 0x07FF
                           : n < 7168 ? 0xF800 + (n - 5120)
                                      : n - 7168;
        s[static_cast<size_t>(n)] = lit ? static_cast<uint16_t>(colour) : BLACK;
    }
    for (int n = 63 * side; n < 127 * side; n++) {
        const int k = 2 * (n - 63 * side);
        const int high = interface_2[k];
        const int low = high != 0 ? 0xE0 : interface_2[k + 1];
        s[static_cast<size_t>(n)] = static_cast<uint16_t>(high << 8 | low);
    }
    return s;
}

// "Hello World !" in the 5 x 8 font from (0, 0), in red, six columns a
// cell; "Hello Tarvelune" in the 8 x 16 font from (0, 8), in blue.
Screen greetings() {
    Screen s = black();
    const std::string small = "Hello World !";
    for (int i = 0; i < static_cast<int>(small.size()); i++) {
        const int g = small[static_cast<size_t>(i)] - ' ';
        for (int j = 0; j < 5; j++) {
            for (int row = 0; row < 8; row++) {
                if (((ascii_table_5x8[5 * g + j] >> row) & 1) != 0) {
                    s[at(6 * i + j, row)] = RED;
                }
            }
        }
    }
    const std::string large = "Hello Tarvelune";
    for (int i = 0; i < static_cast<int>(large.size()); i++) {
        const int g = large[static_cast<size_t>(i)] - ' ';
        for (int k = 0; k < 8; k++) {
            for (int row = 0; row < 8; row++) {
                if (((ascii_table_8x16[16 * g + k] >> row) & 1) != 0) {
                    s[at(8 * i + k, 8 + row)] = BLUE;
                }
                if (((ascii_table_8x16[16 * g + 8 + k] >> row) & 1) != 0) {
                    s[at(8 * i + k, 16 + row)] = BLUE;
                }
            }
        }
    }
    return s;
}

Screen colour_bands() {
    constexpr uint16_t bands[8] = {RED, YELLOW, GREEN, CYAN, BLUE, MAGENTA, BLACK, WHITE};
    Screen s = black();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            s[at(x, y)] = bands[y / 16];
        }
    }
    return s;
}

// The first `rows` of the runs on rows 0, 5, ..., 125 and the first
// `columns` of those on columns 0, 5, ..., 125, all 127 pixels long: the
// whole grid leaves column and row 127 unlit.
Screen grid(int rows = 26, int columns = 26) {
    Screen s = black();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            const bool lit = (y % 5 == 0 && y / 5 < rows && x <= 126) ||
                             (x % 5 == 0 && x / 5 < columns && y <= 126);
            s[at(x, y)] = lit ? WHITE : BLACK;
        }
    }
    return s;
}

void outline(Screen& s, int x0, int y0, int w, int h, uint16_t colour) {
    for (int y = y0; y < y0 + h; y++) {
        for (int x = x0; x < x0 + w; x++) {
            if (x == x0 || x == x0 + w - 1 || y == y0 || y == y0 + h - 1) {
                s[at(x, y)] = colour;
            }
        }
    }
}

// The first `count` of the squares of sides 0, 6, ..., 126 about the
// centre; the side-0 square draws nothing.
Screen white_squares(int count = 22) {
    Screen s = black();
    for (int side_length = 6; side_length < 6 * count; side_length += 6) {
        const int corner = 63 - side_length / 2;
        outline(s, corner, corner, side_length, side_length, WHITE);
    }
    return s;
}

// n = 127, 121, ..., 7 at (p, p), p = 0, 3, ..., 60: filled, then outlined.
Screen filled_squares() {
    Screen s = black();
    for (int n = 127; n > 6; n -= 6) {
        const int p = 63 - n / 2;
        for (int y = p; y < p + n; y++) {
            for (int x = p; x < p + n; x++) {
                s[at(x, y)] = YELLOW;
            }
        }
        outline(s, p, p, n, n, BLUE);
    }
    return s;
}

// One pixel sent, where and in what colour, in the order sent.
struct Dot {
    int x, y;
    uint16_t colour;
};

// The lines of the stages as the drawing operations build them: vertical
// and horizontal ones as runs, the others stepped pixel by pixel. A run
// that crosses the right or bottom edge ends on column or row 127, and a
// pixel off the screen is dropped, so a line shows exactly its pixels
// that lie on the screen.
class Painter {
  public:
    uint16_t colour = BLACK;
    std::vector<Dot> dots;

    void pixel(int x, int y) {
        if (x >= 0 && x < side && y >= 0 && y < side) {
            dots.push_back({x, y, colour});
        }
    }

    void line(int x0, int y0, int x1, int y1) {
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
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const int dx = x1 - x0;
        const int dy = std::abs(y1 - y0);
        const int ystep = y0 < y1 ? 1 : -1;
        int error = dx / 2;
        for (int x = x0, y = y0; x <= x1; x++) {
            if (steep) {
                pixel(y, x);
            } else {
                pixel(x, y);
            }
            error -= dy;
            if (error < 0) {
                y += ystep;
                error += dx;
            }
        }
    }
};

Screen paint(Screen s, const std::vector<Dot>& dots, size_t count) {
    for (size_t i = 0; i < count; i++) {
        s[at(dots[i].x, dots[i].y)] = dots[i].colour;
    }
    return s;
}

struct Pass {
    uint16_t colour;
    int corner_x, corner_y;
    int fan1_row;    // fan 1 ends at (v, fan1_row)
    int fan2_column; // fan 2 ends at (fan2_column, v)
};

constexpr Pass line_passes[4] = {
    {RED, 0, 0, 127, 127},
    {YELLOW, 127, 0, 127, 0},
    {BLUE, 0, 127, 0, 127},
    {GREEN, 127, 127, 0, 0},
};

// The 44 lines of one pass on its cleared screen, and where in the dots
// each line begins (a 45th entry marks the end).
struct Fans {
    std::vector<Dot> dots;
    std::vector<size_t> line_start;
};

Fans fans(const Pass& pass) {
    Painter painter;
    painter.colour = pass.colour;
    Fans out;
    for (int fan = 1; fan <= 2; fan++) {
        for (int v = 0; v <= 126; v += 6) {
            out.line_start.push_back(painter.dots.size());
            if (fan == 1) {
                painter.line(pass.corner_x, pass.corner_y, v, pass.fan1_row);
            } else {
                painter.line(pass.corner_x, pass.corner_y, pass.fan2_column, v);
            }
        }
    }
    out.line_start.push_back(painter.dots.size());
    out.dots = std::move(painter.dots);
    return out;
}

Screen fans_screen(const Pass& pass) {
    const Fans f = fans(pass);
    return paint(black(), f.dots, f.dots.size());
}

// Triangle k: apex (64, 4k), corners (4k, 127 - 4k) and (128 - 4k, 127 - 4k).
// The first takes the colour carried over from the rounded rectangles.
Screen triangles() {
    Painter painter;
    for (int k = 0; k <= 15; k++) {
        painter.colour = static_cast<uint16_t>(k == 0 ? 0x5AA0 : 0xF800 + 100 * k);
        const int s = 4 * k;
        painter.line(64, s, s, 127 - s);
        painter.line(s, 127 - s, 128 - s, 127 - s);
        painter.line(128 - s, 127 - s, 64, s);
    }
    return paint(black(), painter.dots, painter.dots.size());
}

Screen stored_bitmap() {
    Screen s = black();
    for (int n = 0; n < side * side; n++) {
        s[static_cast<size_t>(n)] = pixel_of(gImage_bmp2, n);
    }
    return s;
}

int distance_squared(int x, int y) {
    return (x - 64) * (x - 64) + (y - 64) * (y - 64);
}

// Mirror images of the first octant of the circle of radius r about
// (64, 64) where neither of the two rows nearest the true circle is white.
int circle_gaps(const Screen& s, int r) {
    int gaps = 0;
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
                        found = found || s[at(64 + dx, 64 + dy)] == WHITE;
                    }
                    gaps += found ? 0 : 1;
                }
            }
        }
    }
    return gaps;
}

// ---- The run.

// The pauses of the sequence in order, each with the step whose picture
// it shows (0: the panel start-up).
struct ExpectedPause {
    int ms;
    int step;
};

std::vector<ExpectedPause> expected_pauses() {
    std::vector<ExpectedPause> p = {{500, 0},  {500, 0},  {20, 0},   {3000, 1},
                                    {2000, 6}, {1000, 9}, {1000, 10}};
    // `count` inner pauses of `ms`, the last one running on into the 1000 ms after.
    const auto stage = [&p](int count, int ms, int step) {
        for (int i = 1; i < count; i++) {
            p.push_back({ms, step});
        }
        p.push_back({ms + 1000, step});
    };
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

// Pause lengths with repeats folded: "2 x 500, 20, 3000, ...".
std::string folded(const std::vector<int>& lengths) {
    std::string out;
    for (size_t i = 0, j = 0; i < lengths.size(); i = j) {
        while (j < lengths.size() && lengths[j] == lengths[i]) {
            j++;
        }
        out += out.empty() ? "" : ", ";
        out += j - i > 1 ? std::to_string(j - i) + " x " : "";
        out += std::to_string(lengths[i]);
    }
    return out;
}

std::vector<size_t> pauses_of(const std::vector<ExpectedPause>& expected, int step) {
    std::vector<size_t> out;
    for (size_t i = 0; i < expected.size(); i++) {
        if (expected[i].step == step) {
            out.push_back(i);
        }
    }
    return out;
}

struct Pause {
    int ms = 0;            // its usleep(1000) calls
    uint64_t start_ns = 0; // virtual time at its start and end
    uint64_t end_ns = 0;
    Screen screen;       // what the panel showed as it began
    uint16_t colour = 0; // the colour registers then
    uint16_t fill = 0;
};

struct DemoRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<Pause> pauses;
    std::vector<uint64_t> other_sleeps; // usleep arguments other than 1000 µs
};

DemoRun run_demo(sim::Board& board) {
    DemoRun run;
    bool pausing = false;
    board.on_call = [&](const sim::Call& call) {
        if (call.op != sim::Op::usleep || call.value != 1000) {
            if (call.op == sim::Op::usleep) {
                run.other_sleeps.push_back(call.value);
            }
            pausing = false;
            return;
        }
        if (!pausing) {
            Pause pause;
            pause.start_ns = board.now_ns() - 1000000;
            pause.screen = snapshot(board.panel());
            pause.colour = value_of(color_byte);
            pause.fill = value_of(color_fill_byte);
            run.pauses.push_back(std::move(pause));
            pausing = true;
        }
        run.pauses.back().ms++;
        run.pauses.back().end_ns = board.now_ns();
    };
    char name[] = "oled_demo";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.status = oled_demo_main(1, argv);
    run.err = testing::internal::GetCapturedStderr();
    run.out = testing::internal::GetCapturedStdout();
    board.on_call = nullptr;
    return run;
}

class DemoSequence : public test::BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        // A full run makes millions of calls: no log, no byte record.
        board().keep_log(false);
        board().panel().record(false);
    }
};

TEST_F(DemoSequence, FullRunShowsEveryStepWithItsPauses) {
    const DemoRun run = run_demo(board());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The normal end does not end the links: the SPI descriptor is still open.
    EXPECT_TRUE(board().fd_open(hardware_SPI.fd));

    // Timing: every pause in order, and nothing but 1 ms sleeps.
    const std::vector<ExpectedPause> expected = expected_pauses();
    std::vector<int> lengths;
    std::vector<int> expected_lengths;
    lengths.reserve(run.pauses.size());
    expected_lengths.reserve(expected.size());
    for (const Pause& p : run.pauses) {
        lengths.push_back(p.ms);
    }
    for (const ExpectedPause& p : expected) {
        expected_lengths.push_back(p.ms);
    }
    EXPECT_EQ(folded(lengths), folded(expected_lengths));
    EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), 0),
              1000 + 20 + 15500 + 3520 + 520 + 220 + 160);
    EXPECT_EQ(run.other_sleeps, std::vector<uint64_t>{});
    ASSERT_EQ(run.pauses.size(), expected.size()) << "the steps are found by pause order";

    const auto after = [&](int step) -> const Pause& {
        return run.pauses[pauses_of(expected, step).back()];
    };
    const struct {
        int step;
        Screen screen;
    } exact[] = {
        {1, start_screen()},
        {6, greetings()},
        {9,
         [] {
             Screen s = black();
             s[at(50, 50)] = WHITE;
             return s;
         }()},
        {10, colour_bands()},
        {11, fans_screen(line_passes[3])},
        {12, grid()},
        {13, white_squares()},
        {14, filled_squares()},
        {19, triangles()},
        {20, stored_bitmap()},
    };
    for (const auto& e : exact) {
        SCOPED_TRACE("step " + std::to_string(e.step));
        EXPECT_EQ(difference(after(e.step).screen, e.screen), "");
    }

    {
        SCOPED_TRACE("the stages with inner pauses, after each line, run and square");
        const std::vector<size_t> lines = pauses_of(expected, 11);
        for (size_t i = 0; i < lines.size(); i++) {
            // Each pass clears the screen and draws its 44 lines alone.
            const Fans f = fans(line_passes[i / 44]);
            EXPECT_EQ(difference(run.pauses[lines[i]].screen,
                                 paint(black(), f.dots, f.line_start[i % 44 + 1])),
                      "")
                << "after line " << i % 44 << " of pass " << i / 44 + 1;
        }
        const std::vector<size_t> runs = pauses_of(expected, 12);
        for (int i = 0; i < static_cast<int>(runs.size()); i++) {
            EXPECT_EQ(difference(run.pauses[runs[static_cast<size_t>(i)]].screen,
                                 grid(std::min(i + 1, 26), std::max(i - 25, 0))),
                      "")
                << "after run " << i;
        }
        const std::vector<size_t> squares = pauses_of(expected, 13);
        for (int i = 0; i < static_cast<int>(squares.size()); i++) {
            EXPECT_EQ(difference(run.pauses[squares[static_cast<size_t>(i)]].screen,
                                 white_squares(i + 1)),
                      "")
                << "after square " << i;
        }
    }
    {
        SCOPED_TRACE("step 11: only the ends of fan 1 on row 0, of fan 2 on column 0");
        const Screen& s = after(11).screen;
        EXPECT_EQ(violations(s,
                             [](int x, int y, uint16_t v) {
                                 if (y == 0) {
                                     return v == (x % 6 == 0 && x <= 126 ? GREEN : BLACK);
                                 }
                                 if (x == 0) {
                                     return v == (y % 6 == 0 && y <= 126 ? GREEN : BLACK);
                                 }
                                 return v == GREEN || v == BLACK;
                             }),
                  "");
        EXPECT_EQ(s[at(127, 127)], GREEN);
        EXPECT_EQ(s[at(126, 0)], GREEN);
        EXPECT_EQ(s[at(127, 0)], BLACK);
        EXPECT_EQ(s[at(0, 127)], BLACK);
    }
    {
        SCOPED_TRACE("step 16: the blue disc of radius 63 about (64, 64)");
        const Screen& s = after(16).screen;
        EXPECT_EQ(violations(s,
                             [](int x, int y, uint16_t v) {
                                 const int d2 = distance_squared(x, y);
                                 return d2 <= 62 * 62   ? v == BLUE
                                        : d2 >= 64 * 64 ? v == BLACK
                                                        : v == BLUE || v == BLACK;
                             }),
                  "");
        for (const auto& [x, y] : {std::pair{64, 64}, {1, 64}, {127, 64}, {64, 1}, {64, 127}}) {
            EXPECT_EQ(s[at(x, y)], BLUE) << x << "," << y;
        }
        for (const auto& [x, y] :
             {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}, {0, 64}, {64, 0}}) {
            EXPECT_EQ(s[at(x, y)], BLACK) << x << "," << y;
        }
    }
    {
        SCOPED_TRACE("step 17: white circles r = 0, 4, ..., 60 over the disc");
        const Screen& s = after(17).screen;
        const Screen& disc = after(16).screen;
        EXPECT_EQ(violations(s,
                             [&](int x, int y, uint16_t v) {
                                 if (v != WHITE) {
                                     return v == disc[at(x, y)];
                                 }
                                 const double d = std::sqrt(distance_squared(x, y));
                                 for (int r = 0; r <= 60; r += 4) {
                                     if (std::abs(d - r) < 1.0) {
                                         return true;
                                     }
                                 }
                                 return false;
                             }),
                  "");
        for (int r = 0; r <= 60; r += 4) {
            for (const auto& [x, y] :
                 {std::pair{64 + r, 64}, {64 - r, 64}, {64, 64 + r}, {64, 64 - r}}) {
                EXPECT_EQ(s[at(x, y)], WHITE) << "r " << r << " at " << x << "," << y;
            }
            EXPECT_EQ(circle_gaps(s, r), 0) << "r " << r;
        }
    }
    {
        SCOPED_TRACE("step 18: rounded rectangles, the first in the carried 0xFFFF");
        const Screen& s = after(18).screen;
        const auto colour = [](int k) {
            return static_cast<uint16_t>(k == 0 ? WHITE : 100 + 1100 * k);
        };
        EXPECT_EQ(violations(s,
                             [&](int x, int y, uint16_t v) {
                                 if (x == 127 || y == 127) {
                                     return v == BLACK;
                                 }
                                 for (int k = 0; k <= 20; k++) {
                                     if (v == colour(k)) {
                                         return true;
                                     }
                                 }
                                 return v == BLACK;
                             }),
                  "");
        // Rows 3k and 126 - 3k and columns 2k and 126 - 2k lie outside every
        // later shape, so shape k's edges there keep its colour.
        for (int k = 0; k <= 20; k++) {
            EXPECT_EQ(s[at(63, 3 * k)], colour(k)) << "top edge of " << k;
            EXPECT_EQ(s[at(63, 126 - 3 * k)], colour(k)) << "bottom edge of " << k;
            if (k <= 19) { // shape 20, 7 rows tall, has no side edges
                EXPECT_EQ(s[at(2 * k, 63)], colour(k)) << "left edge of " << k;
                EXPECT_EQ(s[at(126 - 2 * k, 63)], colour(k)) << "right edge of " << k;
            }
        }
        // The top-left corner of shape k with radius 5: arc pixels one step
        // in from the edges, and the corner pixel diagonally inside unlit.
        for (int k = 0; k <= 20; k++) {
            EXPECT_EQ(s[at(2 * k + 1, 3 * k + 2)], colour(k)) << "corner of " << k;
            EXPECT_EQ(s[at(2 * k + 2, 3 * k + 1)], colour(k)) << "corner of " << k;
            EXPECT_EQ(s[at(2 * k + 1, 3 * k + 1)], BLACK) << "corner of " << k;
        }
        EXPECT_EQ(s[at(0, 0)], BLACK);
        EXPECT_EQ(s[at(63, 63)], BLACK); // inside the smallest one
    }

    // The colour registers as each step leaves them.
    const uint16_t last_bitmap_pixel = pixel_of(gImage_bmp2, side * side - 1);
    const struct {
        int step;
        uint16_t colour;
        uint16_t fill;
    } registers[] = {
        {1, start_screen()[at(127, 126)], 0}, // the last picture pixel
        {6, BLUE, 0},
        {10, WHITE, 0},
        {11, GREEN, 0},
        {12, WHITE, 0},
        {13, WHITE, 0},
        {14, BLUE, YELLOW},
        {16, BLUE, YELLOW},
        {17, WHITE, YELLOW},
        {18, 0x5AA0, YELLOW},
        {19, 0xFE40, YELLOW},
        {20, last_bitmap_pixel, YELLOW},
    };
    for (const auto& r : registers) {
        EXPECT_EQ(after(r.step).colour, r.colour) << "step " << r.step;
        EXPECT_EQ(after(r.step).fill, r.fill) << "step " << r.step;
    }
    EXPECT_EQ(value_of(color_byte), last_bitmap_pixel);
    EXPECT_EQ(value_of(color_fill_byte), YELLOW);
    EXPECT_EQ(difference(snapshot(board().panel()), stored_bitmap()), "") << "at the end";
}

// ---- Ctrl-C inside a stage, on the emulated program.

std::vector<sim::PanelByte> read_trace(const std::string& path) {
    std::vector<sim::PanelByte> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        out.push_back(
            {static_cast<uint8_t>(std::stoul(line.substr(2), nullptr, 16)), line[0] == 'D'});
    }
    return out;
}

// Windows over the whole screen with a RAM write started: the clears, the
// start screen, the colour bands and the bitmap.
size_t full_screen_writes(const std::vector<sim::PanelByte>& trace) {
    const std::vector<sim::PanelByte> window = {{0x15, false}, {0x00, true}, {0x7F, true},
                                                {0x75, false}, {0x00, true}, {0x7F, true},
                                                {0x5C, false}};
    size_t count = 0;
    for (auto it = trace.begin();
         (it = std::search(it, trace.end(), window.begin(), window.end())) != trace.end(); ++it) {
        count++;
    }
    return count;
}

// The data bytes after the last command, when that is Write RAM into a
// full-screen window.
std::optional<std::vector<uint8_t>>
last_full_screen_write(const std::vector<sim::PanelByte>& trace) {
    const auto last_command =
        std::find_if(trace.rbegin(), trace.rend(), [](const sim::PanelByte& b) { return !b.data; });
    if (last_command == trace.rend() || last_command->value != 0x5C ||
        trace.rend() - last_command < 7) {
        return std::nullopt;
    }
    const auto start = last_command.base() - 7;
    if (full_screen_writes({start, last_command.base()}) != 1) {
        return std::nullopt;
    }
    std::vector<uint8_t> data;
    for (auto it = last_command.base(); it != trace.end(); ++it) {
        data.push_back(it->value);
    }
    return data;
}

std::optional<Screen> read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    if (image.width != side || image.height != side) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<png_byte> rgb(size_t{side} * side * 3);
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    // The emulator widens RGB565 by repeating top bits: the top bits give it back.
    Screen s = black();
    for (size_t i = 0; i < s.size(); i++) {
        s[i] = static_cast<uint16_t>((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 |
                                     rgb[3 * i + 2] >> 3);
    }
    return s;
}

struct Interrupted {
    test::Run run;
    std::vector<sim::PanelByte> trace;
    std::optional<Screen> png;
    std::string last_call; // the last line of the call log, when one was asked for
};

Interrupted interrupt_at(uint64_t at_ns, const std::string& name, bool with_log = false) {
    const std::string path = test::scratch_dir() + "/" + name;
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.6f", static_cast<double>(at_ns) / 1e6);
    std::vector<std::string> env = {"OLED_SIM_SPEED=fast", std::string("OLED_SIM_SIGINT_AT=") + ms,
                                    "OLED_SIM_TRACE=" + path + ".trace.txt",
                                    "OLED_SIM_PNG=" + path + ".png"};
    if (with_log) {
        env.push_back("OLED_SIM_LOG=" + path + ".calls.txt");
    }
    Interrupted out;
    out.run = test::run(test::demo_sim(), env);
    out.trace = read_trace(path + ".trace.txt");
    out.png = read_png(path + ".png");
    if (with_log) {
        std::ifstream log(path + ".calls.txt");
        for (std::string line; std::getline(log, line);) {
            out.last_call = line;
        }
    }
    return out;
}

void expect_handler_exit(const test::Run& run) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, handler_line);
    EXPECT_EQ(run.err, "");
}

// Each interrupt falls in the middle of one drawing between two pauses,
// timed by an in-process run on the same board: from the end of the pause
// before it to the start of the pause after it.
TEST_F(DemoSequence, InterruptInsideAStageEndsTheRunThere) {
    const DemoRun timing = run_demo(board());
    const std::vector<ExpectedPause> expected = expected_pauses();
    ASSERT_EQ(timing.pauses.size(), expected.size());
    const size_t start_screen_pause = pauses_of(expected, 1)[0];
    const size_t line = 2 * 44 + 22 + 10; // line 11 of fan 2 of the third pass
    const size_t line_pause = pauses_of(expected, 11)[line];
    const size_t bitmap_pause = pauses_of(expected, 20)[0];
    const auto drawing_ns = [&](size_t pause) {
        return timing.pauses[pause].start_ns - timing.pauses[pause - 1].end_ns;
    };
    const auto middle_of_drawing_before = [&](size_t pause) {
        return timing.pauses[pause - 1].end_ns + drawing_ns(pause) / 2;
    };
    // Only the link moves the clock between pauses: every byte is a transfer
    // of its own at 2 MHz, 4 us. A full-screen picture is its window, Write
    // RAM and two bytes a pixel; a sloped line one 9-byte pixel window a pixel.
    EXPECT_EQ(drawing_ns(start_screen_pause), (7 + 2 * 16256) * 4000u);
    EXPECT_EQ(drawing_ns(line_pause), 128 * 9 * 4000u);
    EXPECT_EQ(drawing_ns(bitmap_pause), (7 + 2 * 16384) * 4000u);

    {
        SCOPED_TRACE("inside the start screen");
        const Interrupted r =
            interrupt_at(middle_of_drawing_before(start_screen_pause), "start_screen", true);
        expect_handler_exit(r.run);
        // The handler's end of the SPI link is the last call: the program stops there.
        EXPECT_NE(r.last_call.find("close(3 </dev/spidev0.0>) = 0"), std::string::npos)
            << r.last_call;
        // The start-up clear and the start screen's window; no later stage.
        EXPECT_EQ(full_screen_writes(r.trace), 2u);
        const auto data = last_full_screen_write(r.trace);
        ASSERT_TRUE(data.has_value());
        EXPECT_GT(data->size(), 0u);
        EXPECT_LT(data->size(), 2u * 16256u);
        ASSERT_TRUE(r.png.has_value());
        const int sent = static_cast<int>(data->size() / 2);
        const Screen expected_start = start_screen();
        EXPECT_EQ(violations(*r.png,
                             [&](int x, int y, uint16_t v) {
                                 return v ==
                                        (y * side + x < sent ? expected_start[at(x, y)] : BLACK);
                             }),
                  "");
    }
    {
        SCOPED_TRACE("inside line 11 of fan 2 of the third pass of testlines");
        const Interrupted r = interrupt_at(middle_of_drawing_before(line_pause), "line_fan");
        expect_handler_exit(r.run);
        // Five before testlines, then the clears of passes 1 to 3: pass 4 never began.
        EXPECT_EQ(full_screen_writes(r.trace), 8u);
        ASSERT_TRUE(r.png.has_value());
        // The lines before it whole, a first part of it, nothing after it.
        const Fans f = fans(line_passes[2]);
        const size_t first = f.line_start[line % 44];
        const size_t end = f.line_start[line % 44 + 1];
        std::optional<size_t> drawn;
        for (size_t k = first; k < end && !drawn; k++) {
            if (paint(black(), f.dots, k) == *r.png) {
                drawn = k;
            }
        }
        ASSERT_TRUE(drawn.has_value()) << difference(*r.png, paint(black(), f.dots, first));
        EXPECT_NE(difference(*r.png, paint(black(), f.dots, first)), "") << "none of the line";
    }
    {
        SCOPED_TRACE("inside the bitmap");
        const Interrupted r = interrupt_at(middle_of_drawing_before(bitmap_pause), "bitmap");
        expect_handler_exit(r.run);
        EXPECT_EQ(full_screen_writes(r.trace), 16u);
        const auto data = last_full_screen_write(r.trace);
        ASSERT_TRUE(data.has_value());
        EXPECT_GT(data->size(), 0u);
        EXPECT_LT(data->size(), 32768u);
        EXPECT_TRUE(std::equal(data->begin(), data->end(), gImage_bmp2));
        ASSERT_TRUE(r.png.has_value());
        // The bitmap's first rows over the triangles it had begun to cover.
        const int sent = static_cast<int>(data->size() / 2);
        const Screen bitmap = stored_bitmap();
        const Screen under = triangles();
        EXPECT_EQ(violations(*r.png,
                             [&](int x, int y, uint16_t v) {
                                 return v == (y * side + x < sent ? bitmap : under)[at(x, y)];
                             }),
                  "");
    }
}

} // namespace
