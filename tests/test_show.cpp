// oled_show as oled_show_sim, run as a person runs it: what the panel shows
// at the end (its PNG), the bytes it received (the trace) and the kernel
// calls (the call log), its status and what it says. The pictures are made
// here, by libpng or byte by byte (picture_files.h).
#include "oled/oled.h"
#include "picture_files.h"
#include "support.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using test::Screen;

// The programme and the clear of a start-up: 47 + 7 + 32768 + 1 bytes.
constexpr size_t start_up_bytes = 32823;

struct Shown {
    test::Run run;
    Screen screen; // what the panel shows at the end
    std::vector<sim::PanelByte> trace;
    std::string log; // the call log
};

struct More {
    std::string input = "/dev/null";
    std::vector<std::string> env = {};
};

// oled_show_sim with these words, fast, its panel's picture, trace and
// call log kept.
Shown show(const std::vector<std::string>& args, const More& more = {}) {
    const std::string dir = test::scratch_dir();
    std::vector<std::string> env = {
        "OLED_SIM_SPEED=fast", "OLED_SIM_LIVE=off", "OLED_SIM_PNG=" + dir + "/show.png",
        "OLED_SIM_TRACE=" + dir + "/show.trace", "OLED_SIM_LOG=" + dir + "/show.log"};
    env.insert(env.end(), more.env.begin(), more.env.end());
    test::Launch launch(test::built(OLED_SHOW_SIM, args), env);
    launch.input_from = more.input;
    Shown out;
    out.run = test::run(launch);
    const std::optional<Screen> screen = test::screen_of(test::read_png(dir + "/show.png"));
    out.screen = screen ? *screen : Screen{};
    out.trace = test::read_trace(dir + "/show.trace");
    out.log = test::slurp(dir + "/show.log");
    return out;
}

// A file of the scratch folder with these bytes.
std::string file(const std::string& name, const std::string& bytes) {
    std::string path = test::scratch_dir() + "/" + name;
    test::put(path, bytes);
    return path;
}

uint16_t at(const Screen& screen, int x, int y) {
    return screen[test::screen_index(x, y)];
}

// "" when every pixel is what `want` says.
std::string differences(const Shown& shown, const std::function<uint16_t(int, int)>& want) {
    if (shown.screen.empty()) {
        return "no picture of the panel";
    }
    return test::violations(shown.screen,
                            [&](int x, int y, uint16_t v) { return v == want(x, y); });
}

constexpr uint16_t red = 0xF800;
constexpr uint16_t white = 0xFFFF;
constexpr uint16_t blue = 0x001F;
constexpr uint16_t yellow = 0xFFE0;
constexpr uint16_t magenta = 0xF81F;

// ---- pictures

// A picture of the screen's size, contained, not dithered: each pixel its
// own colour rounded, round(r * 31 / 255) and so on; and the same as a BMP
// made byte by byte, and read from standard input.
TEST(ShowPicture, OfTheScreensSizeEachPixelIsItsColourRoundedToRgb565) {
    test::Rgba rgba = test::noise(128, 128, 99);
    rgba.set(0, 0, 100, 200, 50); // 12.2, 49.4, 6.1: 0x6626
    const auto want = [&rgba](int x, int y) {
        const uint8_t* p = &rgba.pixels[test::pixel_index(x, y, 128) * 4];
        const auto r = static_cast<unsigned>((p[0] * 31 + 127) / 255);
        const auto g = static_cast<unsigned>((p[1] * 63 + 127) / 255);
        const auto b = static_cast<unsigned>((p[2] * 31 + 127) / 255);
        return static_cast<uint16_t>(r << 11 | g << 5 | b);
    };
    const std::string png = file("square.png", test::png_file(rgba));
    const std::string bmp = file("square.bmp", test::bmp_file(rgba));
    for (const auto& [words, input] :
         {std::pair<std::vector<std::string>, std::string>{{png, "--link=burst"}, "/dev/null"},
          {{bmp, "--link=burst", "--frame"}, "/dev/null"},
          {{"-", "--link=burst"}, png}}) {
        SCOPED_TRACE(words[0]);
        const Shown shown = show(words, {input});
        EXPECT_EQ(shown.run.status, 0) << shown.run.err;
        EXPECT_EQ(shown.run.err, "");
        ASSERT_FALSE(shown.screen.empty());
        EXPECT_EQ(at(shown.screen, 0, 0), 0x6626);
        EXPECT_EQ(differences(shown, want), "");
    }
}

// Four stripes of flat colour, each a quarter of the picture: red, white,
// blue, yellow, side by side in a 256 x 128 picture and one above another
// in a 64 x 128 one. Each lands on whole pixels in each fit.
TEST(ShowPicture, ContainCoverAndStretchPlaceThePictureAsWorkedOut) {
    const uint8_t colours[4][3] = {{255, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 255, 0}};
    const uint16_t shown_as[4] = {red, white, blue, yellow};
    test::Rgba wide(256, 128);
    test::Rgba tall(64, 128);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 256; x++) {
            const uint8_t* c = colours[x / 64];
            wide.set(x, y, c[0], c[1], c[2]);
        }
        for (int x = 0; x < 64; x++) {
            const uint8_t* c = colours[y / 32];
            tall.set(x, y, c[0], c[1], c[2]);
        }
    }
    const std::string wide_png = file("wide.png", test::png_file(wide));
    const std::string tall_png = file("tall.png", test::png_file(tall));
    struct Case {
        std::string path;
        const char* fit;
        std::function<uint16_t(int, int)> want;
    };
    const std::vector<Case> cases = {
        // Halved: 128 x 64 from row 32, stripes of 32 columns; magenta bars.
        {wide_png, "--fit=contain",
         [&](int x, int y) { return y < 32 || y >= 96 ? magenta : shown_as[x / 32]; }},
        // Its middle square, columns 64-191, at scale 1: white, then blue.
        {wide_png, "--fit=cover", [&](int x, int) { return shown_as[1 + x / 64]; }},
        {wide_png, "--fit=stretch", [&](int x, int) { return shown_as[x / 32]; }},
        // At scale 1 from column 32.
        {tall_png, "--fit=contain",
         [&](int x, int y) { return x < 32 || x >= 96 ? magenta : shown_as[y / 32]; }},
        // Rows 32-95, white and blue, doubled.
        {tall_png, "--fit=cover", [&](int, int y) { return shown_as[1 + y / 64]; }},
        {tall_png, "--fit=stretch", [&](int, int y) { return shown_as[y / 32]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.fit);
        const Shown shown = show({c.path, c.fit, "--background=magenta", "--link=burst"});
        EXPECT_EQ(shown.run.status, 0) << shown.run.err;
        EXPECT_EQ(differences(shown, c.want), "");
    }
}

// Half-transparent red over a white background: green and blue give off
// 127/255 of white's light, sRGB 187: 0xF800 | 46 << 5 | 23. A GIF shows
// its first frame. Dithered, a mid grey (128, 0x8410 rounded) becomes a
// pattern of its two nearest levels.
TEST(ShowPicture, AlphaOverTheBackgroundAGifsFirstFrameAndDithering) {
    test::Rgba translucent(1, 1);
    translucent.set(0, 0, 255, 0, 0, 128);
    Shown shown = show({file("translucent.png", test::png_file(translucent)),
                        "--background=#FFFFFF", "--link=burst"});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    EXPECT_EQ(differences(shown, [](int, int) { return uint16_t{0xFDD7}; }), "");

    // Teal first (0, 32 << 5, 16), then orange.
    const uint8_t teal[3] = {0, 128, 128};
    const uint8_t orange[3] = {255, 128, 0};
    shown = show({file("two.gif", test::gif_file(teal, orange, {0, 1})), "--link=burst"});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    EXPECT_EQ(differences(shown, [](int, int) { return uint16_t{0x0410}; }), "");

    test::Rgba grey(128, 128);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            grey.set(x, y, 128, 128, 128);
        }
    }
    const std::string grey_png = file("grey.png", test::png_file(grey));
    shown = show({grey_png, "--link=burst"});
    EXPECT_EQ(differences(shown, [](int, int) { return uint16_t{0x8410}; }), "");
    shown = show({grey_png, "--dither", "--link=burst"});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    int lower = 0;
    EXPECT_EQ(test::violations(shown.screen,
                               [&lower](int, int, uint16_t v) {
                                   lower += (v >> 11) == 15;
                                   return (v >> 11) == 15 || (v >> 11) == 16;
                               }),
              "");
    EXPECT_GT(lower, 16384 / 4);
    EXPECT_LT(lower, 16384 * 3 / 4);
}

// ---- text

// From the 8 x 16 font's table: 'T' has rows 0-1 clear, row 2 lit in
// columns 0-6, rows 3-11 in columns 3-4, rows 12-15 clear.
TEST(ShowText, InTheFontColourBackgroundAndPlaceGiven) {
    const Shown shown = show({"--text", "T", "--font=8x16", "--colour=red", "--background=blue",
                              "--at=10,20", "--link=burst"});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    EXPECT_EQ(differences(shown,
                          [](int x, int y) {
                              if (x < 10 || x > 17 || y < 20 || y > 35) {
                                  return uint16_t{0};
                              }
                              const int gx = x - 10;
                              const int gy = y - 20;
                              const bool lit = (gy == 2 && gx <= 6) ||
                                               (gy >= 3 && gy <= 11 && (gx == 3 || gx == 4));
                              return lit ? red : blue;
                          }),
              "");
}

// Read from standard input, broken at its line feeds and wrapped at the
// right edge: the panel shows what the canvas draws of the same text.
TEST(ShowText, FromStandardInputBrokenAtLineFeedsAndWrappedAsTheCanvasWritesIt) {
    const std::string text = "12:30\nA line longer than the screen is wide\n";
    const std::string input = file("text.txt", text);
    const Shown shown = show({"--text", "-", "--font=12", "--colour=#FFFF00", "--at=3,4",
                              "--background=#000080", "--link=burst"},
                             {input});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;

    sim::reset_board();
    auto panel = test::open_panel();
    ASSERT_TRUE(panel) << panel.error().message();
    // #000080: 0, 0, round(128 * 31 / 255) = 16.
    // Four lines: "12:30", then 37 characters of 7 columns from column 3,
    // 17 a line (the 18th would end on column 128), 17 and 3.
    EXPECT_EQ(panel->canvas().write(3, 4, text, oled::Font::f12, yellow, uint16_t{0x0010}),
              4 + 12 * 4);
    panel->flush();
    const sim::Panel& glass = sim::board().panel();
    EXPECT_EQ(differences(shown, [&glass](int x, int y) { return glass.shown(x, y); }), "");
    for (int y = 40; y < 52; y++) {
        for (int x = 0; x < 128; x++) {
            const uint16_t v = at(shown.screen, x, y);
            EXPECT_EQ(v, x >= 3 && x < 24 ? (v == yellow ? yellow : 0x0010) : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(at(shown.screen, 3, 52), 0x0000) << "no fifth line";
}

// ---- raw streams

std::string frame_of(const std::function<uint16_t(int, int)>& colour) {
    std::string out;
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            const uint16_t v = colour(x, y);
            out += static_cast<char>(v >> 8);
            out += static_cast<char>(v & 0xFF);
        }
    }
    return out;
}

std::string solid(uint16_t colour) {
    return frame_of([colour](int, int) { return colour; });
}

// A red frame with a blue square of 10 x 10 at (left, top).
std::string square_at(int left, int top) {
    return frame_of([=](int x, int y) {
        return x >= left && x < left + 10 && y >= top && y < top + 10 ? blue : red;
    });
}

std::string window_text(const test::Window& w) {
    return std::to_string(w.first_column) + "-" + std::to_string(w.last_column) + " " +
           std::to_string(w.first_row) + "-" + std::to_string(w.last_row) + " x" +
           std::to_string(w.pixels.size());
}

// After the start-up, each frame sends only what changed from the one
// before: the first all of it, the second its square, the third the
// square it left and the one it drew.
TEST(ShowRaw, FramesOneAfterAnotherEachSendingWhatChanged) {
    const std::string stream =
        file("three.raw", solid(red) + square_at(20, 30) + square_at(60, 70));
    const Shown shown = show({"--raw", stream, "--link=burst"});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    EXPECT_EQ(shown.run.err, "");
    EXPECT_EQ(differences(
                  shown,
                  [](int x, int y) { return x >= 60 && x < 70 && y >= 70 && y < 80 ? blue : red; }),
              "");
    ASSERT_GT(shown.trace.size(), start_up_bytes);
    std::vector<std::string> windows;
    for (const test::Window& w : test::windows_of(shown.trace, start_up_bytes)) {
        windows.push_back(window_text(w));
    }
    EXPECT_EQ(windows, (std::vector<std::string>{"0-127 0-127 x16384", "20-29 30-39 x100",
                                                 "20-29 30-39 x100", "60-69 70-79 x100"}));
}

// What lies after the last whole frame is named and left out, with
// status 1; a stream without a whole frame is refused before the panel is
// touched.
TEST(ShowRaw, BytesAfterTheLastWholeFrameAreNamedAndLeftOut) {
    const std::string stream =
        file("short.raw", solid(red) + solid(blue) + std::string(1000, '\x55'));
    Shown shown = show({"--raw", "-", "--link=burst"}, {stream});
    EXPECT_EQ(shown.run.status, 1);
    EXPECT_EQ(shown.run.err, "oled_show_sim: -: 1000 bytes after the last whole frame, left out\n");
    EXPECT_EQ(differences(shown, [](int, int) { return blue; }), "");

    struct Case {
        std::string bytes;
        std::string says;
    };
    for (const Case& c :
         {Case{std::string(1000, '\0'), "oled_show_sim: -: 1000 bytes, less than a frame of 32768: "
                                        "nothing shown\n"},
          Case{"", "oled_show_sim: -: empty: no frame in it\n"}}) {
        shown = show({"--raw", "-"}, {file("few.raw", c.bytes)});
        EXPECT_EQ(shown.run.status, 1);
        EXPECT_EQ(shown.run.err, c.says);
        EXPECT_EQ(shown.log, "") << "no kernel call";
    }
}

// "N frames in T s: F frames a second" on the virtual clock. Five
// frames at ten a second start 0.1 s apart: T is at least 0.4 s.
TEST(ShowRaw, StatsCountTheFramesAndFpsPacesThem) {
    std::string frames;
    for (int n = 0; n < 5; n++) {
        frames += square_at(10 * n, 0);
    }
    const std::string stream = file("five.raw", frames);
    const auto seconds = [](const std::string& err) {
        int count = 0;
        double t = 0;
        double rate = 0;
        char end = 0;
        if (std::sscanf(err.c_str(), "%d frames in %lf s: %lf frames a second%c", &count, &t, &rate,
                        &end) != 4 ||
            end != '\n' || count != 5) {
            ADD_FAILURE() << "not the stats line: " << err;
        }
        return t;
    };
    const Shown fast = show({"--raw", stream, "--stats", "--link=burst", "--spi-hz=20000000"},
                            {"/dev/null", {"OLED_SIM_COST=pi3"}});
    EXPECT_EQ(fast.run.status, 0) << fast.run.err;
    EXPECT_LT(seconds(fast.run.err), 0.4);
    const Shown paced =
        show({"--raw", stream, "--stats", "--fps=10", "--link=burst", "--spi-hz=20000000"},
             {"/dev/null", {"OLED_SIM_COST=pi3"}});
    EXPECT_EQ(paced.run.status, 0) << paced.run.err;
    EXPECT_GE(seconds(paced.run.err), 0.4);
    EXPECT_LT(seconds(paced.run.err), 0.5);
    // T with three decimals, F with one.
    EXPECT_NE(paced.run.err.find(" s: "), std::string::npos);
    const size_t dot = paced.run.err.find('.');
    EXPECT_EQ(paced.run.err.substr(dot + 4, 4), " s: ");
    EXPECT_EQ(paced.run.err.substr(paced.run.err.size() - 17), " frames a second\n");
    EXPECT_EQ(paced.run.err[paced.run.err.size() - 19], '.');
}

// Frames of one colour each, k * 0x0841, a full screen of 0.13 s each at
// 2 MHz: a Ctrl-C at 1.5 s of virtual time (the start-up takes 1.14 s,
// its reset pulse 1 s of it), inside some frame's sending, ends the
// stream once that frame is shown, status 0; and one in a pause of --fps
// ends the pause and the run at once.
TEST(ShowRaw, SigintEndsTheStreamWithAWholeFrameOnThePanelAndCutsAPauseShort) {
    std::string frames;
    for (uint16_t k = 1; k <= 30; k++) {
        frames += solid(static_cast<uint16_t>(k * 0x0841));
    }
    const std::string stream = file("thirty.raw", frames);
    Shown shown = show({"--raw", stream, "--stats", "--link=burst"},
                       {"/dev/null", {"OLED_SIM_SIGINT_AT=1500"}});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    int count = 0;
    ASSERT_EQ(std::sscanf(shown.run.err.c_str(), "%d frames", &count), 1) << shown.run.err;
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 30);
    EXPECT_EQ(
        differences(shown, [count](int, int) { return static_cast<uint16_t>(count * 0x0841); }),
        "");

    // One frame a second: the second frame is due 1 s after the first
    // began, at about 2.14 s; a Ctrl-C at 1.7 s ends the pause there.
    shown = show({"--raw", stream, "--stats", "--fps=1", "--link=burst"},
                 {"/dev/null", {"OLED_SIM_SIGINT_AT=1700"}});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    double t = 0;
    ASSERT_EQ(std::sscanf(shown.run.err.c_str(), "1 frames in %lf s", &t), 1) << shown.run.err;
    EXPECT_LT(t, 0.9);
    EXPECT_EQ(differences(shown, [](int, int) { return uint16_t{0x0841}; }), "");
}

// SIGTERM while the stream waits for the rest of its second frame: the
// first stays on the panel, status 128 + 15.
TEST(ShowRaw, SigtermWhileWaitingForAFrameLeavesTheLastWholeOneStatus143) {
    const std::string fifo = test::scratch_dir() + "/stream";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = test::scratch_dir();
    test::Launch launch(
        test::built(OLED_SHOW_SIM, {"--raw", "-", "--link=burst"}),
        {"OLED_SIM_SPEED=fast", "OLED_SIM_LIVE=off", "OLED_SIM_PNG=" + dir + "/show.png"});
    launch.input_from = fifo;
    // Open for reading and writing, so that the program's open of it for
    // reading does not wait.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    test::Child child(launch);
    const std::string bytes = square_at(5, 5) + std::string(1000, '\0');
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Once the 1000 bytes are read, the first frame is on the panel.
    int waiting = 1;
    for (int tries = 0; tries < 6000 && waiting > 0; tries++) {
        ASSERT_EQ(ioctl(writer, FIONREAD, &waiting), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(waiting, 0) << "the stream was not read";
    kill(child.pid(), SIGTERM);
    const test::Run run = child.wait();
    close(writer);
    EXPECT_EQ(run.status, 128 + 15) << run.err;
    EXPECT_EQ(run.err, "");
    const std::optional<Screen> screen = test::screen_of(test::read_png(dir + "/show.png"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(test::violations(*screen,
                               [](int x, int y, uint16_t v) {
                                   return v == (x >= 5 && x < 15 && y >= 5 && y < 15 ? blue : red);
                               }),
              "");
}

// ---- the panel

std::vector<std::string> trace_text(const std::vector<sim::PanelByte>& bytes, size_t from = 0) {
    std::vector<std::string> out;
    for (size_t i = from; i < bytes.size(); i++) {
        char text[8];
        std::snprintf(text, sizeof text, "%c %02X", bytes[i].data ? 'D' : 'C', bytes[i].value);
        out.emplace_back(text);
    }
    return out;
}

// With --keep: no start-up; only what is asked for goes to the panel, in
// the order brightness, display on, clear, the picture, display off.
TEST(ShowPanel, KeepSendsOnlyWhatIsAskedFor) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> bytes;
    };
    const std::vector<Case> cases = {
        {{"--keep", "--off"}, {"C AE"}},
        {{"--keep", "--on"}, {"C AF"}},
        {{"--keep", "--on", "--brightness=3"}, {"C C7", "D 03", "C AF"}},
        {{"--keep", "--brightness=0", "--off"}, {"C C7", "D 00", "C AE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const Shown shown = show(c.words);
        EXPECT_EQ(shown.run.status, 0) << shown.run.err;
        EXPECT_EQ(trace_text(shown.trace), c.bytes);
    }
    // Without it, the start-up, then the brightness.
    const Shown shown = show({"--brightness=7", "--link=burst"});
    ASSERT_EQ(shown.trace.size(), start_up_bytes + 2);
    EXPECT_EQ(trace_text(shown.trace, start_up_bytes), (std::vector<std::string>{"C C7", "D 07"}));
    // A clear over what is kept: the whole screen black.
    const Shown cleared = show({"--keep", "--clear", "--link=burst"});
    const std::vector<test::Window> windows = test::windows_of(cleared.trace);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(window_text(windows[0]), "0-127 0-127 x16384");
    EXPECT_EQ(windows[0].pixels, std::vector<uint16_t>(16384, 0));
}

// The time over what an earlier run left: transparent text is only its
// lit pixels, runs of its colour; the lines made outputs high from the
// start ("high" to each direction file), the reset line never written
// low, no pause (no reset pulse), no programme, no clear.
TEST(ShowPanel, KeepTakesThePanelUpWithoutAResetAndDrawsOnlyTheTextsPixels) {
    const Shown shown = show({"--keep", "--text", "12:30", "--background=none", "--link=burst"},
                             {"/dev/null", {"OLED_SIM_BOARD=free-cs"}});
    EXPECT_EQ(shown.run.status, 0) << shown.run.err;
    const std::vector<test::Window> runs = test::windows_of(shown.trace);
    ASSERT_FALSE(runs.empty());
    for (const test::Window& w : runs) {
        EXPECT_EQ(w.first_row, w.last_row) << window_text(w);
        EXPECT_EQ(w.pixels, std::vector<uint16_t>(w.pixels.size(), white)) << window_text(w);
    }
    for (const std::string& line : test::lines_of(shown.log)) {
        EXPECT_EQ(line.find("usleep"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"out\""), std::string::npos) << line;
        EXPECT_EQ(line.find("gpio25/value>, \"0\")"), std::string::npos) << line;
    }
    for (const int bcm : {25, 24, 8}) {
        const std::string direction =
            "write(3 </sys/class/gpio/gpio" + std::to_string(bcm) + "/direction>, \"high\") = 4";
        EXPECT_EQ(test::count_of(shown.log, direction), 1u) << bcm;
    }
    // Through the character device: each line requested as an output with
    // its level given (attrs=1), never set low on the way.
    const Shown chardev =
        show({"--keep", "--off", "--gpio=chardev"}, {"/dev/null", {"OLED_SIM_BOARD=no-sysfs"}});
    EXPECT_EQ(chardev.run.status, 0) << chardev.run.err;
    for (const int bcm : {25, 24}) {
        EXPECT_EQ(test::count_of(chardev.log, "{offsets=[" + std::to_string(bcm) +
                                                  "] consumer=\"oled128\" flags=OUTPUT attrs=1"),
                  1u)
            << bcm;
    }
    EXPECT_EQ(trace_text(chardev.trace), (std::vector<std::string>{"C AE"}));
}

// ---- what it refuses

// Input it cannot show: status 1, a sentence naming the file, and not one
// kernel call (the call log empty).
TEST(ShowRefuses, InputItCannotShowBeforeTouchingThePanel) {
    const std::string dir = test::scratch_dir();
    const std::string png = test::png_file(test::Rgba(4, 4));
    const std::string cut = file("cut.png", png.substr(0, png.size() - 20));
    const std::string text = file("notes.txt", "not a picture\n");
    const std::string unreadable = file("secret.png", png);
    chmod(unreadable.c_str(), 0);
    const bool as_root = geteuid() == 0; // root reads it all the same
    struct Case {
        std::vector<std::string> words;
        std::string says;
    };
    std::vector<Case> cases = {
        {{dir + "/missing.png"}, dir + "/missing.png: cannot be opened: No such file or directory"},
        {{cut}, cut + ": a PNG picture cut short: it ends before its IEND chunk"},
        {{text}, text + ": not a PNG, JPEG, BMP or GIF picture"},
        {{dir}, dir + ": cannot be read: Is a directory"},
        {{"--raw", dir + "/missing.raw"},
         dir + "/missing.raw: cannot be opened: No such file or directory"},
    };
    if (!as_root) {
        cases.push_back({{unreadable}, unreadable + ": cannot be opened: Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const Shown shown = show(c.words);
        EXPECT_EQ(shown.run.status, 1);
        EXPECT_EQ(shown.run.err, "oled_show_sim: " + c.says + "\n");
        EXPECT_EQ(shown.log, "") << "no kernel call";
    }
}

// A flag it refuses, or flags that do not go together: status 2, the
// reason and the usage, and the panel untouched. --help: the usage on
// standard output, status 0.
TEST(ShowRefuses, BadFlagsWithTheUsage) {
    struct Case {
        std::vector<std::string> words;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--text", "x", "--font=9"}, "--font=9: use --font=5x8, 8x16, 8, 12, 16, 20 or 24"},
        {{"--text", "x", "--colour=orange"},
         "--colour=orange: use #RRGGBB or black, white, red, green, blue, yellow, cyan or "
         "magenta"},
        {{"--text", "x", "--background=#12345"},
         "--background=#12345: use #RRGGBB, black, white, red, green, blue, yellow, cyan or "
         "magenta, or none"},
        {{"--text", "x", "--at=5"}, "--at=5: use --at=X,Y, each a whole number from -128 to 127"},
        {{"--text", "x", "--at=0,128"},
         "--at=0,128: use --at=X,Y, each a whole number from -128 to 127"},
        {{"p.png", "--fit=fill"}, "--fit=fill: use --fit=contain, cover or stretch"},
        {{"--raw", "-", "--fps=0"}, "--fps=0: use --fps=N, a whole number from 1 to 1000"},
        {{"--brightness=16"}, "--brightness=16: use --brightness=N, a whole number from 0 to 15"},
        {{"--text"},
         "--text: give the text (--text 'hello', or --text - to read it from standard input)"},
        {{"--link=fast", "--clear"}, "--link=fast: use --link=byte or --link=burst"},
        {{"--frobnicate"}, "--frobnicate: unknown flag"},
        {{"a.png", "b.png"}, "b.png: one picture at a time (and a.png)"},
        {{"a.png", "--text", "x"}, "give one of FILE, --text TEXT and --raw FILE"},
        {{"--on", "--off"}, "--on and --off: give one of them"},
        {{"a.png", "--font=12"}, "--font: only with --text"},
        {{"--text", "x", "--dither"}, "--dither: only with a picture (FILE)"},
        {{"a.png", "--stats"}, "--stats: only with --raw"},
        {{"--raw", "-", "--background=red"}, "--background: only with --text or a picture (FILE)"},
        {{"a.png", "--background=none"},
         "--background=none: only with --text (a picture is composed over a colour)"},
        {{"--keep"},
         "nothing to do: give FILE, --text TEXT, --raw FILE, --clear, --on, --off or "
         "--brightness=N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const Shown shown = show(c.words);
        EXPECT_EQ(shown.run.status, 2);
        const std::vector<std::string> lines = test::lines_of(shown.run.err);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "oled_show_sim: " + c.says);
        EXPECT_EQ(lines[1], "usage: oled_show_sim [FLAG]... FILE");
        EXPECT_EQ(shown.log, "") << "no kernel call";
    }
    const Shown help = show({"--text", "x", "--help"});
    EXPECT_EQ(help.run.status, 0);
    EXPECT_EQ(help.run.out.rfind("usage: oled_show_sim [FLAG]... FILE\n", 0), 0u);
    EXPECT_NE(help.run.out.find("  --keep "), std::string::npos);
    EXPECT_NE(help.run.out.find("  --link=byte|burst "), std::string::npos);
    EXPECT_EQ(help.run.err, "");
}

// The emulator's own messages name the program it runs in.
TEST(ShowRefuses, TheEmulatorsSettingsAsOledDemoSimsInItsOwnName) {
    const Shown shown = show({"--clear"}, {"/dev/null", {"OLED_SIM_SPEEED=fast"}});
    EXPECT_EQ(shown.run.status, 2);
    EXPECT_EQ(shown.run.err,
              "oled_show_sim: unknown setting OLED_SIM_SPEEED (did you mean OLED_SIM_SPEED?)\n");
    const Shown two = show({"--clear", "--spi-device=/dev/spidev0.1", "--dc=23", "--reset=22"},
                           {"/dev/null", {"OLED_SIM_PANELS=2"}});
    EXPECT_EQ(two.run.status, 0) << two.run.err;
    EXPECT_TRUE(test::slurp(test::scratch_dir() + "/show.1.png").rfind("\x89PNG", 0) == 0)
        << "panel 1's picture";
}

} // namespace
