// The demonstration sequence end to end on the emulated board: what the
// panel shows after every step, the pauses of the whole run on the virtual
// clock, and Ctrl-C in the middle of a stage.
//
// The demonstration runs in this process (run_demonstration, with the
// defined options; a process of its own for each test), and a board hook
// takes a picture of the panel whenever a pause begins. A pause is a run
// of usleep(1000) calls with no other call between them, so a stage's last
// inner pause and the pause after the stage make a single pause (20 +
// 1000 ms after the last line of testlines, for example). How the program
// ends, and Ctrl-C, are the real oled_demo_sim's, run as a child.
#include "support.h"

#include "ASCII_Font.h"
#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "demonstration.h"
#include "dev_hardware_SPI.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t RED = 0xF800;
constexpr uint16_t YELLOW = 0xFFE0;
constexpr uint16_t GREEN = 0x07E0;
constexpr uint16_t BLUE = 0x001F;
constexpr uint16_t BLACK = 0x0000;
constexpr uint16_t WHITE = 0xFFFF;

const std::string handler_line = "\r\nHandler:exit\r\n";

// Screens and the demonstration's expected pictures (support/demo_screens.h).
using test::difference;
using test::Line;
using test::Screen;
using test::side;
using test::violations;

using test::circle_gaps;
using test::colour_bands;
using test::DemoPause;
using test::fan_lines;
using test::filled_squares;
using test::greetings;
using test::grid;
using test::line_passes;
using test::lines_violations;
using test::one_pixel;
using test::start_screen;
using test::stored_bitmap;
using test::white_squares;

size_t at(int x, int y) {
    return test::screen_index(x, y);
}

Screen black() {
    return test::black_screen();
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

// The first `count` lines of a pass of the fans.
std::vector<Line> first_lines(const test::Pass& pass, size_t count) {
    std::vector<Line> lines = fan_lines(pass);
    lines.resize(count);
    return lines;
}

// The pixels a stream of windows writes, each where the controller puts
// it (row by row from a window's top-left corner; the first pixel of a
// window whose ends pass 127 at its first address), on a black screen.
Screen painted(const std::vector<sim::PanelByte>& bytes) {
    Screen s = black();
    for (const test::Window& w : test::windows_of(bytes)) {
        for (size_t n = 0; n < w.pixels.size(); n++) {
            if (w.on_screen()) {
                const int i = static_cast<int>(n);
                s[at(w.first_column + i % w.width(), w.first_row + i / w.width() % w.height())] =
                    w.pixels[n];
            } else if (n == 0) {
                s[at(w.first_column & 0x7F, w.first_row & 0x7F)] = w.pixels[n];
            } else {
                ADD_FAILURE() << "pixels past the first of a window off the screen";
            }
        }
    }
    return s;
}

// ---- The run.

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

std::vector<size_t> pauses_of(const std::vector<DemoPause>& expected, int step) {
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
    Screen screen;                     // what the panel showed as it began
    std::vector<sim::PanelByte> bytes; // what the panel took since the pause before
    uint16_t colour = 0;               // the colour registers then
    uint16_t fill = 0;
};

struct DemoRun {
    std::string out;
    std::string err;
    std::vector<Pause> pauses;
    std::vector<uint64_t> other_sleeps; // usleep arguments other than 1000 µs
};

// The demonstration, once a process, with the defined options on the
// current board. A full run makes millions of calls: no call log.
DemoRun run_demo(sim::Board& board) {
    board.keep_log(false);
    board.panel().record(true);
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
            pause.bytes = board.panel().accepted();
            board.panel().clear_accepted();
            pause.colour = value_of(color_byte);
            pause.fill = value_of(color_fill_byte);
            run.pauses.push_back(std::move(pause));
            pausing = true;
        }
        run.pauses.back().ms++;
        run.pauses.back().end_ns = board.now_ns();
    };
    EXPECT_EQ(DEV_Set_Options(test::defined_options()), 0);
    const test::Printed printed = test::printed_by([] { run_demonstration(false, 0); });
    run.out = printed.out;
    run.err = printed.err;
    board.on_call = nullptr;
    return run;
}

using DemoSequence = test::BoardTest;

TEST_F(DemoSequence, FullRunShowsEveryStepWithItsPauses) {
    const DemoRun run = run_demo(board());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The normal end does not end the links: the SPI descriptor is still open.
    EXPECT_TRUE(board().fd_open(hardware_SPI.fd));

    // Timing: every pause in order, and nothing but 1 ms sleeps.
    const std::vector<DemoPause> expected = test::demo_pauses();
    std::vector<int> lengths;
    std::vector<int> expected_lengths;
    lengths.reserve(run.pauses.size());
    expected_lengths.reserve(expected.size());
    for (const Pause& p : run.pauses) {
        lengths.push_back(p.ms);
    }
    for (const DemoPause& p : expected) {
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
        {1, start_screen()}, {6, greetings()},      {9, one_pixel()},       {10, colour_bands()},
        {12, grid()},        {13, white_squares()}, {14, filled_squares()}, {20, stored_bitmap()},
    };
    for (const auto& e : exact) {
        SCOPED_TRACE("step " + std::to_string(e.step));
        EXPECT_EQ(difference(after(e.step).screen, e.screen), "");
    }

    {
        SCOPED_TRACE("the stages with inner pauses, after each line, run and square");
        const std::vector<size_t> lines = pauses_of(expected, 11);
        for (size_t i = 0; i < lines.size(); i++) {
            // Each pass clears the screen and draws its 44 lines alone; each
            // line, on its own, is the line from end to end.
            const test::Pass& pass = line_passes[i / 44];
            const Pause& pause = run.pauses[lines[i]];
            EXPECT_EQ(lines_violations(pause.screen, first_lines(pass, i % 44 + 1)), "")
                << "after line " << i % 44 << " of pass " << i / 44 + 1;
            EXPECT_EQ(lines_violations(painted(pause.bytes), {fan_lines(pass)[i % 44]}), "")
                << "line " << i % 44 << " of pass " << i / 44 + 1 << " on its own";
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
        SCOPED_TRACE("pass 1 after its second line: (0, 0)-(0, 127) and (0, 0)-(6, 127)");
        // Column x of the second line from where 6y/127 passes x - 1/2 to
        // where it passes x + 1/2.
        Screen s = black();
        const struct {
            int x, first_row, last_row;
        } runs[] = {{0, 0, 127}, {1, 11, 31},  {2, 32, 52},  {3, 53, 74},
                    {4, 75, 95}, {5, 96, 116}, {6, 117, 127}};
        for (const auto& r : runs) {
            for (int y = r.first_row; y <= r.last_row; y++) {
                s[at(r.x, y)] = RED;
            }
        }
        EXPECT_EQ(difference(run.pauses[pauses_of(expected, 11)[1]].screen, s), "");
    }
    {
        SCOPED_TRACE("step 11: pass 4; only the ends of fan 1 on row 0, of fan 2 on column 0");
        const Screen& s = after(11).screen;
        EXPECT_EQ(lines_violations(s, fan_lines(line_passes[3])), "");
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
        // The last line, (127, 127)-(0, 126), crosses to row 126 half-way:
        // 64 pixels on each row, and no other line reaches row 127 left of
        // column 64.
        for (int x = 0; x < side; x++) {
            EXPECT_EQ(s[at(x, 127)], x >= 64 ? GREEN : BLACK) << x << ",127";
            if (x < 64) {
                EXPECT_EQ(s[at(x, 126)], GREEN) << x << ",126";
            }
        }
    }
    {
        SCOPED_TRACE("step 16: the blue disc of radius 63 about (64, 64)");
        const Screen& s = after(16).screen;
        EXPECT_EQ(test::disc_violations(s), "");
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
        EXPECT_EQ(test::circles_violations(s, disc), "");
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
        const auto colour = test::round_rect_colour;
        EXPECT_EQ(test::round_rects_violations(s), "");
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
    {
        SCOPED_TRACE("step 19: the triangles");
        const Screen& s = after(19).screen;
        EXPECT_EQ(lines_violations(s, test::triangle_lines()), "");
        // The last, apex (64, 60), corners (60, 67) and (68, 67), in
        // 0xF800 + 1500: each side steps one column every 7/4 rows.
        constexpr uint16_t last = 0xFDDC;
        const char* const picture = "....#....\n"
                                    "...#.#...\n"
                                    "...#.#...\n"
                                    "..#...#..\n"
                                    "..#...#..\n"
                                    ".#.....#.\n"
                                    ".#.....#.\n"
                                    "#########\n";
        std::string shown;
        for (int y = 60; y <= 67; y++) {
            for (int x = 60; x <= 68; x++) {
                shown += s[at(x, y)] == last ? '#' : '.';
            }
            shown += '\n';
        }
        EXPECT_EQ(shown, picture);
        EXPECT_EQ(violations(s,
                             [](int x, int y, uint16_t v) {
                                 return v != last || (x >= 60 && x <= 68 && y >= 60 && y <= 67);
                             }),
                  "")
            << "the last triangle's colour outside it";
    }

    // The colour registers as each step leaves them.
    const uint16_t last_bitmap_pixel = test::stored_pixel(gImage_bmp2, size_t{side} * side - 1);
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

// The program itself, run to its end: status 0, nothing printed, the
// bitmap on the panel.
TEST(DemoProgram, EndsWithStatusZeroAndTheBitmap) {
    const std::string png = test::scratch_dir() + "/end.png";
    const test::Run run = test::run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_PNG=" + png});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::optional<Screen> shown = test::screen_of(test::read_png(png));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(difference(*shown, stored_bitmap()), "");
}

// ---- Ctrl-C inside a stage, on the emulated program.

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
    out.run = test::run_demo(env);
    out.trace = test::read_trace(path + ".trace.txt");
    out.png = test::screen_of(test::read_png(path + ".png"));
    if (with_log) {
        const std::vector<std::string> log = test::lines_of(test::slurp(path + ".calls.txt"));
        out.last_call = log.empty() ? "" : log.back();
    }
    return out;
}

void expect_handler_exit(const test::Run& run) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, handler_line);
    EXPECT_EQ(run.err, "");
}

// Each interrupt falls in the middle of one drawing between two pauses,
// timed by a run in this process on the same board: from the end of the
// pause before it to the start of the pause after it.
TEST_F(DemoSequence, InterruptInsideAStageEndsTheRunThere) {
    const DemoRun timing = run_demo(board());
    const std::vector<DemoPause> expected = test::demo_pauses();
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
        // The end of the SPI link on the exit path is the last call: the program stops there.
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
        // The lines before it whole (as the run here showed them before
        // this line), a first part of it from one end, nothing after it.
        const std::vector<Line> lines = fan_lines(line_passes[2]);
        const Screen& before = timing.pauses[line_pause - 1].screen;
        ASSERT_EQ(lines_violations(before, first_lines(line_passes[2], line % 44)), "");
        const Line& cut = lines[line % 44];
        // Its pixels as before or in its colour, every other pixel as
        // before; of its pixels that the lines before it left dark, in its
        // order, the first lit and the rest dark, or the other way round.
        std::vector<bool> on_line(size_t{side} * side, false);
        std::string lit;
        for (const std::vector<test::Point>& step : test::line_steps(cut)) {
            ASSERT_EQ(step.size(), 1u) << "no tie on this line";
            const size_t n = at(step[0].x, step[0].y);
            on_line[n] = true;
            EXPECT_TRUE((*r.png)[n] == cut.colour || (*r.png)[n] == before[n]);
            if (before[n] != cut.colour) {
                lit += (*r.png)[n] == cut.colour ? '#' : '.';
            }
        }
        EXPECT_EQ(violations(*r.png,
                             [&](int x, int y, uint16_t v) {
                                 return on_line[at(x, y)] || v == before[at(x, y)];
                             }),
                  "");
        size_t changes = 0;
        for (size_t i = 1; i < lit.size(); i++) {
            changes += lit[i] != lit[i - 1] ? 1u : 0u;
        }
        EXPECT_EQ(changes, 1u) << "a part of the line from one end: " << lit;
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
        // The bitmap's first rows over the triangles it had begun to cover
        // (as the run here showed them).
        const int sent = static_cast<int>(data->size() / 2);
        const Screen bitmap = stored_bitmap();
        const Screen& under = timing.pauses[bitmap_pause - 1].screen;
        ASSERT_EQ(lines_violations(under, test::triangle_lines()), "");
        EXPECT_EQ(violations(*r.png,
                             [&](int x, int y, uint16_t v) {
                                 return v == (y * side + x < sent ? bitmap : under)[at(x, y)];
                             }),
                  "");
    }
}

} // namespace
