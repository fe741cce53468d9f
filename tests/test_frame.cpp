// The frame in memory: drawing goes into it, and showing it sends what
// changed in the windows that cost least on the link in use.
//
// - The demonstration in frame mode (--frame), with each link, at 2 and
//   20 MHz, through sysfs and the character device: the panel's picture at
//   the start of every pause, and at the end, is the picture of the
//   defined stream (oled_demo_sim's picture of every pause), pixel for
//   pixel; the demonstration runs in this process, once a process. Turned
//   (--rotate=90, 180, 270): the picture the viewer sees, the panel turned
//   as mounted, is the unturned one. A Ctrl-C in the middle of a showing
//   (oled_demo_sim): the panel ends with what the frame held.
// - The windows chosen, worked out by hand from the link's costs: one
//   pixel, a run, a hollow rectangle, the full screen, two far-apart
//   changes, a gap worth joining or not, nothing changed.
// - Bad use: showing with the frame off, switching off with changes
//   waiting, drawing far outside the panel.
#include "support.h"

#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "demonstration.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test::Screen;
using test::side;

Screen shown_by(const sim::Panel& panel) {
    Screen s = test::black_screen();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            s[test::screen_index(x, y)] = panel.shown(x, y);
        }
    }
    return s;
}

// What the viewer of a panel mounted turned `degrees` clockwise sees at
// (x, y): the panel's own (x, y) turned by as much.
Screen as_viewed(const Screen& panel, int degrees) {
    Screen s = test::black_screen();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            int px = x;
            int py = y;
            if (degrees == 90) {
                px = y;
                py = side - 1 - x;
            } else if (degrees == 180) {
                px = side - 1 - x;
                py = side - 1 - y;
            } else if (degrees == 270) {
                px = side - 1 - y;
                py = x;
            }
            s[test::screen_index(x, y)] = panel[test::screen_index(px, py)];
        }
    }
    return s;
}

// The panel started up without the call log and the byte record, which
// would hold its 33,000 bytes and 130,000 calls; both on again after it
// where the test reads them.
enum class Record { calls, pictures_only };
void start_panel(Record record = Record::calls) {
    sim::Board& board = sim::board();
    board.keep_log(false);
    board.panel().record(false);
    Device_Init();
    board.keep_log(record == Record::calls);
    board.panel().record(record == Record::calls);
}

// ------------------------------------------------------- the demonstration

struct DemoPictures {
    std::string out;
    std::vector<Screen> at_pauses; // the panel as each pause of the defined run began
    Screen at_end;
};

// The number of the sleep each pause of the defined run begins with: in
// frame mode a pause after which nothing changed runs on into the next
// one without a call between them, but the sleeps of every run are the
// same, one a millisecond of every pause.
std::vector<size_t> pause_sleeps() {
    std::vector<size_t> out;
    size_t sleeps = 0;
    for (const test::DemoPause& p : test::demo_pauses()) {
        out.push_back(sleeps);
        sleeps += static_cast<size_t>(p.ms);
    }
    return out;
}

// The defined stream's pictures: oled_demo_sim with no flag on the board
// with a free chip select, a picture at the start of every pause and at
// the end (OLED_SIM_FRAMES with every pause).
DemoPictures defined_run() {
    const std::string dir = test::scratch_dir() + "/defined";
    const test::Run run = test::run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_BOARD=free-cs",
                                          "OLED_SIM_FRAMES=" + dir, "OLED_SIM_FRAME_MIN_MS=0"});
    EXPECT_EQ(run.status, 0) << run.err;
    DemoPictures out;
    out.out = run.out + run.err;
    std::vector<std::string> files;
    for (const std::string& name : test::names_in(dir)) {
        if (name.rfind("frame-", 0) == 0) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    const std::string folder = dir + "/";
    for (const std::string& name : files) {
        const std::optional<Screen> shown = test::screen_of(test::read_png(folder + name));
        EXPECT_TRUE(shown.has_value()) << name;
        if (name.find("-end") != std::string::npos) {
            out.at_end = shown.value_or(test::black_screen());
        } else {
            out.at_pauses.push_back(shown.value_or(test::black_screen()));
        }
    }
    return out;
}

// The demonstration in this process with `flags` on a fresh board, the
// panel's picture taken as the sleeps that begin the defined run's pauses
// begin.
DemoPictures run_demo(const sim::BoardConfig& config, const std::vector<std::string>& flags) {
    oled::Options options = test::defined_options();
    for (const std::string& flag : flags) {
        const oled::Result<bool> taken = oled::parse_flag(flag, options);
        EXPECT_TRUE(taken && *taken) << flag;
    }
    sim::Board& board = sim::reset_board(config);
    board.keep_log(false);
    board.panel().record(false);
    DemoPictures run;
    const std::vector<size_t> at_sleeps = pause_sleeps();
    size_t sleeps = 0;
    board.on_call = [&](const sim::Call& call) {
        if (call.op != sim::Op::usleep) {
            return;
        }
        if (run.at_pauses.size() < at_sleeps.size() && at_sleeps[run.at_pauses.size()] == sleeps) {
            run.at_pauses.push_back(shown_by(board.panel()));
        }
        sleeps++;
    };
    EXPECT_EQ(DEV_Set_Options(options), 0);
    const test::Printed printed =
        test::printed_by([&] { run_demonstration(options.frame, options.rotate); });
    board.on_call = nullptr;
    run.out = printed.out + printed.err;
    run.at_end = shown_by(board.panel());
    return run;
}

struct FrameCase {
    const char* name;
    const char* board;
    std::vector<std::string> flags;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class DemoInFrameMode : public testing::TestWithParam<FrameCase> {};

TEST_P(DemoInFrameMode, ShowsTheDefinedPictureAtEveryPause) {
    const FrameCase& c = GetParam();
    const DemoPictures defined = defined_run();
    ASSERT_EQ(defined.out, "");
    // The reset pulse's two, 20 ms, the start screen, the greetings, the
    // pixel, the bands, 176 after the lines, 52 runs, 22 squares, the filled
    // squares, the disc, 16 circles, the rounded rectangles, the triangles
    // and the bitmap.
    ASSERT_EQ(defined.at_pauses.size(), 278u);
    const DemoPictures framed = run_demo(test::board_of(c.board), c.flags);
    EXPECT_EQ(framed.out, "");
    ASSERT_EQ(framed.at_pauses.size(), defined.at_pauses.size());
    for (size_t i = 0; i < defined.at_pauses.size(); i++) {
        const std::string diff = test::difference(framed.at_pauses[i], defined.at_pauses[i]);
        ASSERT_EQ(diff, "") << "pause " << i;
    }
    EXPECT_EQ(test::difference(framed.at_end, defined.at_end), "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, DemoInFrameMode,
    testing::Values(
        FrameCase{"Burst20MHz", "free-cs", {"--frame", "--link=burst", "--spi-hz=20000000"}},
        FrameCase{"Burst2MHz", "pi3", {"--frame", "--link=burst"}},
        FrameCase{"Byte2MHz", "free-cs", {"--frame"}},
        FrameCase{"Byte20MHz", "pi3", {"--frame", "--spi-hz=20000000"}},
        FrameCase{"ChardevBurst20MHz",
                  "pi4",
                  {"--frame", "--gpio=chardev", "--link=burst", "--spi-hz=20000000"}},
        FrameCase{"ChardevBurst2MHz", "pi5,free-cs", {"--frame", "--gpio=chardev", "--link=burst"}},
        FrameCase{"ChardevByte2MHz", "no-sysfs", {"--frame", "--gpio=chardev"}},
        FrameCase{"ChardevByte20MHz", "pi3", {"--frame", "--gpio=chardev", "--spi-hz=20000000"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class DemoTurned : public testing::TestWithParam<int> {};

// The viewer of the panel mounted turned sees the unturned pictures.
TEST_P(DemoTurned, TheViewerSeesTheUnturnedPictures) {
    const int degrees = GetParam();
    const DemoPictures defined = defined_run();
    const DemoPictures turned = run_demo(test::board_of("free-cs"),
                                         {"--link=burst", "--rotate=" + std::to_string(degrees)});
    EXPECT_EQ(turned.out, "");
    ASSERT_EQ(defined.at_pauses.size(), 278u);
    ASSERT_EQ(turned.at_pauses.size(), defined.at_pauses.size());
    // From the start screen on: the start-up's own pictures are black.
    for (size_t i = 3; i < defined.at_pauses.size(); i++) {
        const std::string diff =
            test::difference(as_viewed(turned.at_pauses[i], degrees), defined.at_pauses[i]);
        ASSERT_EQ(diff, "") << "pause " << i;
    }
    EXPECT_EQ(test::difference(as_viewed(turned.at_end, degrees), defined.at_end), "");
    // The panel itself shows the picture turned: the bitmap's top left is
    // elsewhere on the glass.
    EXPECT_NE(test::difference(turned.at_end, defined.at_end), "");
}

INSTANTIATE_TEST_SUITE_P(Angles, DemoTurned, testing::Values(90, 180, 270),
                         [](const auto& param_info) {
                             return "Degrees" + std::to_string(param_info.param);
                         });

// OLED_SIM_ROTATE: the emulated program's pictures as the viewer of the
// panel mounted turned sees them, so that a run with --rotate gives the
// pictures of the unturned run; other angles are refused.
TEST(DemoTurned, TheEmulatedProgramShowsWhatTheViewerSees) {
    const test::DemoOutput upright = test::demo_outputs({"--link=burst"}, "", "upright");
    ASSERT_EQ(upright.run.status, 0);
    for (const char* degrees : {"90", "180", "270"}) {
        SCOPED_TRACE(degrees);
        const std::string rotate = std::string("--rotate=") + degrees;
        const test::DemoOutput seen = test::demo_outputs(
            {"--link=burst", rotate}, "", "seen", {std::string("OLED_SIM_ROTATE=") + degrees});
        EXPECT_EQ(seen.run.status, 0);
        EXPECT_TRUE(seen.png == upright.png) << "the viewer's picture differs";
        const test::DemoOutput glass = test::demo_outputs({"--link=burst", rotate}, "", "glass");
        EXPECT_TRUE(glass.png != upright.png) << "the glass itself shows it turned";
    }
    const test::DemoOutput refused = test::demo_outputs({}, "", "refused", {"OLED_SIM_ROTATE=45"});
    EXPECT_EQ(refused.run.status, 2);
    EXPECT_EQ(refused.run.err, "oled_demo_sim: OLED_SIM_ROTATE: use 0, 90, 180 or 270 (degrees "
                               "clockwise the panel is mounted turned): \"45\"\n");
}

// A Ctrl-C while a showing is on its way: the handler shows the frame, so
// the panel ends with all the bitmap, not the part of it that had gone out.
TEST(DemoInterruptedInFrameMode, ThePanelEndsWithWhatTheFrameHeld) {
    const std::string frames = test::scratch_dir() + "/frames";
    const std::vector<std::string> flags = {"--frame", "--link=burst"};
    const test::DemoOutput whole =
        test::demo_outputs(flags, "free-cs", "whole", {"OLED_SIM_FRAMES=" + frames});
    ASSERT_EQ(whole.run.status, 0);
    // The last long pause is the bitmap's, and its showing comes right
    // before it: a full screen, 131 ms at 2 MHz. The Ctrl-C comes 60 ms
    // before the pause, half-way through the showing.
    const std::vector<std::string> listing = test::lines_of(test::slurp(frames + "/frames.json"));
    ASSERT_GE(listing.size(), 4u);
    const std::string& bitmap = listing[listing.size() - 3];
    const size_t start = bitmap.find("\"start\": ");
    ASSERT_NE(start, std::string::npos) << bitmap;
    const double pause_s = std::stod(bitmap.substr(start + 9));
    char sigint_at[32];
    std::snprintf(sigint_at, sizeof sigint_at, "%.3f", pause_s * 1e3 - 60);
    const test::DemoOutput cut = test::demo_outputs(
        flags, "free-cs", "cut", {std::string("OLED_SIM_SIGINT_AT=") + sigint_at});
    EXPECT_EQ(cut.run.status, 0);
    EXPECT_EQ(cut.run.out, "\r\nHandler:exit\r\n");
    EXPECT_TRUE(cut.png == whole.png) << "the panel does not end with the whole bitmap";
    // It was cut in the showing: part of the bitmap's window had gone out,
    // and the handler sent it whole once more.
    EXPECT_GT(cut.trace.size(), whole.trace.size());
}

// ----------------------------------------------------- the windows chosen

struct Window {
    int first_column, last_column, first_row, last_row;
    size_t pixels;
    bool operator==(const Window& o) const {
        return first_column == o.first_column && last_column == o.last_column &&
               first_row == o.first_row && last_row == o.last_row && pixels == o.pixels;
    }
    friend std::ostream& operator<<(std::ostream& os, const Window& w) {
        return os << "columns " << w.first_column << "-" << w.last_column << " rows " << w.first_row
                  << "-" << w.last_row << ", " << w.pixels << " pixels";
    }
};

// The windows the panel took since its byte record was cleared.
std::vector<Window> windows_sent(const sim::Panel& panel) {
    std::vector<Window> out;
    for (const test::Window& w : test::windows_of(panel.accepted())) {
        out.push_back({w.first_column, w.last_column, w.first_row, w.last_row, w.pixels.size()});
    }
    return out;
}

// A panel started up, with the frame on and shown once (nothing to send),
// its byte record and call log then cleared.
class FrameWindows : public test::BoardTest {
  protected:
    void start(const DEV_Options& options) {
        ASSERT_EQ(DEV_Set_Options(options), 0);
        use(test::board_of("free-cs"));
        start_panel(Record::pictures_only);
        Set_Frame(1);
        ASSERT_EQ(Show_Frame(), 0); // nothing: the panel is black since the start-up's clear
        DEV_SPI_Flush();            // the start-up's display on, still waiting on the burst
        board().keep_log(true);
        board().panel().record(true);
    }
    void start() { start(burst_20mhz()); }
    static DEV_Options burst_20mhz() {
        DEV_Options options = test::defined_options();
        options.link = DEV_Link::burst;
        options.spi_hz = 20000000;
        return options;
    }
    // Shows the frame: the windows the panel took.
    std::vector<Window> shown() {
        const int count = Show_Frame();
        std::vector<Window> out = windows_sent(board().panel());
        EXPECT_EQ(count, static_cast<int>(out.size()));
        board().panel().clear_accepted();
        return out;
    }
};

TEST_F(FrameWindows, NothingChangedSendsNothing) {
    start();
    EXPECT_EQ(Show_Frame(), 0);
    EXPECT_TRUE(board().log().empty());
    // A pixel drawn again in the colour it has is no change.
    Set_Color(0x0000);
    Draw_Pixel(3, 4);
    Fill_Rect(0, 0, 128, 128);
    EXPECT_EQ(Show_Frame(), 0);
    EXPECT_TRUE(board().log().empty());
}

TEST_F(FrameWindows, OnePixelIsAWindowOfItsOwn) {
    start();
    Set_Color(0xF81F);
    Draw_Pixel(10, 20);
    EXPECT_TRUE(board().log().empty()) << "nothing goes out before the showing";
    EXPECT_EQ(Show_Frame(), 1);
    EXPECT_EQ(test::panel_bytes(board().panel()),
              (std::vector<std::string>{"C 15", "D 0A", "D 0A", "C 75", "D 14", "D 14", "C 5C",
                                        "D F8", "D 1F"}));
    EXPECT_EQ(board().panel().shown(10, 20), 0xF81F);
}

// With the burst at 20 MHz a window costs about what a hundred pixels do:
// a window is six transfers and six data/command changes; a pixel is two
// bytes of 400 ns.
struct ShapeCase {
    const char* name;
    std::function<void()> draw;
    std::vector<Window> windows;
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

class FrameShapes : public FrameWindows, public testing::WithParamInterface<ShapeCase> {};

TEST_P(FrameShapes, AreSentInTheWindowsWorkedOutByHand) {
    start();
    Set_Color(0xFFFF);
    GetParam().draw();
    EXPECT_EQ(shown(), GetParam().windows);
}

INSTANTIATE_TEST_SUITE_P(
    Burst20MHz, FrameShapes,
    testing::Values(
        // a run: the run's own window
        ShapeCase{"Run", [] { Draw_FastHLine(10, 5, 100); }, {{10, 109, 5, 5, 100}}},
        // a hollow rectangle: its top, its two sides in a band, its bottom
        ShapeCase{"HollowRectangle",
                  [] { Draw_Rect(10, 10, 50, 40); },
                  {{10, 59, 10, 10, 50},
                   {10, 10, 11, 48, 38},
                   {59, 59, 11, 48, 38},
                   {10, 59, 49, 49, 50}}},
        // the full screen: one window
        ShapeCase{"FullScreen", [] { Fill_Color(0x07E0); }, {{0, 127, 0, 127, 16384}}},
        // two far-apart pixels: a window each
        ShapeCase{"TwoFarApartPixels",
                  [] {
                      Draw_Pixel(0, 0);
                      Draw_Pixel(127, 127);
                  },
                  {{0, 0, 0, 0, 1}, {127, 127, 127, 127, 1}}},
        // two pixels three apart: one window over both
        ShapeCase{"TwoPixelsThreeApart",
                  [] {
                      Draw_Pixel(10, 5);
                      Draw_Pixel(14, 5);
                  },
                  {{10, 14, 5, 5, 5}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// On the byte link a pixel costs about as much as a window's fixed part
// holds: the window's seven bytes cost what three and a half pixels do, so
// a gap of three pixels is sent and one of four is not.
TEST_F(FrameWindows, OnTheByteLinkAGapOfThreeIsJoinedAndOfFourIsNot) {
    start(test::defined_options());
    Set_Color(0xFFFF);
    Draw_Pixel(10, 5);
    Draw_Pixel(14, 5);
    EXPECT_EQ(shown(), (std::vector<Window>{{10, 14, 5, 5, 5}}));
    Draw_Pixel(20, 5);
    Draw_Pixel(25, 5);
    EXPECT_EQ(shown(), (std::vector<Window>{{20, 20, 5, 5, 1}, {25, 25, 5, 5, 1}}));
}

// A change on every row, far from the one above: on the byte link every
// row is a band of its own, 128 windows of a pixel each.
TEST_F(FrameWindows, EveryRowABandOfItsOwn) {
    start(test::defined_options());
    Set_Color(0xFFFF);
    std::vector<Window> expected;
    for (int row = 0; row < 128; row++) {
        const int column = row * 37 % 128;
        Draw_Pixel(static_cast<int16_t>(column), static_cast<int16_t>(row));
        expected.push_back({column, column, row, row, 1});
    }
    EXPECT_EQ(shown(), expected);
}

// ------------------------------------------ the first show after the clear

// The start-up leaves the panel black; the frame switched on after it
// knows so, and its first show sends only what is drawn other than black.
// Anything that may have reached the panel in between makes its first
// show the whole screen: a window of 0-127 by 0-127 and 16,384 pixels,
// 32,775 bytes in all.
class FrameFirstShow : public test::BoardTest {
  protected:
    void start() {
        DEV_Options options = test::defined_options();
        options.link = DEV_Link::burst;
        options.spi_hz = 20000000;
        ASSERT_EQ(DEV_Set_Options(options), 0);
        use(test::board_of("free-cs"));
        start_panel(Record::pictures_only);
    }
    // The frame on, a magenta pixel at (10, 20) drawn into it and shown:
    // the bytes the panel took in the show.
    std::vector<std::string> first_show() {
        Set_Frame(1);
        Set_Color(0xF81F);
        Draw_Pixel(10, 20);
        DEV_SPI_Flush();
        board().panel().record(true);
        board().panel().clear_accepted();
        EXPECT_GE(Show_Frame(), 1);
        return test::panel_bytes(board().panel());
    }
    // The panel black but for that pixel.
    static Screen one_pixel() {
        Screen s = test::black_screen();
        s[test::screen_index(10, 20)] = 0xF81F;
        return s;
    }
};

const std::vector<std::string> one_pixel_window = {"C 15", "D 0A", "D 0A", "C 75", "D 14",
                                                   "D 14", "C 5C", "D F8", "D 1F"};

TEST_F(FrameFirstShow, SendsOnlyWhatIsNotBlackRightAfterTheStartUp) {
    start();
    EXPECT_EQ(first_show(), one_pixel_window);
    EXPECT_EQ(test::difference(shown_by(board().panel()), one_pixel()), "");
}

// A pause, and the frame on and off with nothing drawn, send nothing: the
// panel is still black.
TEST_F(FrameFirstShow, StillKnowsThePanelBlackAfterAPauseAndTheFrameOnAndOff) {
    start();
    DEV_Delay_ms(20);
    Set_Frame(1);
    Set_Frame(0);
    EXPECT_EQ(first_show(), one_pixel_window);
    EXPECT_EQ(test::difference(shown_by(board().panel()), one_pixel()), "");
}

struct InBetween {
    const char* name;
    std::function<void()> act;
    friend void PrintTo(const InBetween& c, std::ostream* os) { *os << c.name; }
};

class FrameFirstShowAfter : public FrameFirstShow, public testing::WithParamInterface<InBetween> {};

TEST_P(FrameFirstShowAfter, SendsTheWholeScreen) {
    start();
    GetParam().act();
    const std::vector<std::string> bytes = first_show();
    ASSERT_EQ(bytes.size(), 32775u);
    EXPECT_EQ(std::vector<std::string>(bytes.begin(), bytes.begin() + 7),
              (std::vector<std::string>{"C 15", "D 00", "D 7F", "C 75", "D 00", "D 7F", "C 5C"}));
    EXPECT_EQ(test::difference(shown_by(board().panel()), one_pixel()), "");
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameFirstShowAfter,
                         testing::Values(InBetween{"APixelDrawnStraight",
                                                   [] {
                                                       Set_Color(0xFFFF);
                                                       Draw_Pixel(0, 0);
                                                   }},
                                         InBetween{"ACommand", [] { Write_Command(0xA6); }},
                                         InBetween{"APlainSpiWrite",
                                                   [] { DEV_SPI_WriteByte(0xA6); }},
                                         InBetween{"APinWrite", [] { DEV_Digital_Write(24, 1); }}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --------------------------------------------------------------- bad use

using FrameUse = test::BoardTest;

TEST_F(FrameUse, ShowingWithTheFrameOffSendsNothing) {
    start_panel();
    board().clear_log();
    EXPECT_EQ(Show_Frame(), -1);
    EXPECT_TRUE(board().log().empty());
    Set_Frame(0); // off already: nothing
    EXPECT_TRUE(board().log().empty());
}

TEST_F(FrameUse, SwitchingOffShowsWhatWaitsThenDrawsStraight) {
    start_panel(Record::pictures_only);
    Set_Frame(1);
    Set_Color(0xFFFF);
    Draw_FastHLine(0, 40, 128);
    EXPECT_EQ(board().panel().shown(5, 40), 0x0000) << "still in the frame";
    Set_Frame(0);
    EXPECT_EQ(board().panel().shown(5, 40), 0xFFFF) << "shown as the frame went off";
    Draw_Pixel(7, 7);
    EXPECT_EQ(board().panel().shown(7, 7), 0xFFFF) << "straight to the panel";
}

// Far outside the panel the frame clips as the panel does: the pictures
// of each drawing, straight and then, the panel cleared, in the frame,
// are the same.
struct Drawing {
    const char* name;
    std::function<void()> draw;
    friend void PrintTo(const Drawing& d, std::ostream* os) { *os << d.name; }
};

class FrameClipping : public test::BoardTest, public testing::WithParamInterface<Drawing> {};

TEST_P(FrameClipping, DrawingFarOutsideIsClippedAsOnThePanel) {
    use(test::board_of("free-cs"));
    start_panel(Record::pictures_only);
    Set_Color(0xFFE0);
    Set_FillColor(0x07E0); // Fill_Rect's
    GetParam().draw();
    const Screen straight = shown_by(board().panel());
    EXPECT_NE(test::difference(straight, test::black_screen()), "") << "nothing drawn";
    Clear_Screen();
    ASSERT_EQ(test::difference(shown_by(board().panel()), test::black_screen()), "");
    Set_Frame(1);
    Set_Color(0xFFE0);
    Set_FillColor(0x07E0); // Fill_Rect's
    GetParam().draw();
    Show_Frame();
    EXPECT_EQ(test::difference(shown_by(board().panel()), straight), "");
    Set_Frame(0);
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, FrameClipping,
    testing::Values(Drawing{"RunAcross", [] { Draw_FastHLine(-5, 10, 200); }},
                    Drawing{"RunFarPastBothEnds", [] { Draw_FastVLine(40, -300, 1000); }},
                    Drawing{"Diagonal", [] { Draw_Line(-1000, -1000, 1000, 1000); }},
                    Drawing{"FilledRectangle", [] { Fill_Rect(120, 120, 50, 50); }},
                    Drawing{"Circle", [] { Draw_Circle(-10, 64, 40); }},
                    Drawing{"FilledCircle", [] { Fill_Circle(120, 120, 30); }},
                    Drawing{"Triangle", [] { Draw_Triangle(-20, 140, 64, -30, 200, 100); }},
                    Drawing{"Pixel", [] { Draw_Pixel(121, 125); }},
                    Drawing{"Text", [] { print_String(118, 120, "Far out", 1); }},
                    Drawing{"TextWrapping", [] { Display_String_5x8(125, 2, "wraps round"); }},
                    Drawing{"RoundedRectangle", [] { Draw_RoundRect(100, 100, 60, 60, 20); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A new rotation while the frame is on keeps the viewer's picture.
TEST_F(FrameUse, TurningWhileOnKeepsTheViewersPicture) {
    start_panel(Record::pictures_only);
    Set_Frame(1);
    Set_Color(0xF800);
    print_String(4, 10, "Up", 1);
    Fill_Rect(90, 100, 20, 8);
    Show_Frame();
    const Screen upright = shown_by(board().panel());
    for (const int degrees : {90, 270, 180, 0, 180, 90}) {
        SCOPED_TRACE(degrees);
        EXPECT_EQ(Set_Rotation(static_cast<uint16_t>(degrees)), 0);
        Show_Frame();
        EXPECT_EQ(test::difference(as_viewed(shown_by(board().panel()), degrees), upright), "");
    }
    EXPECT_EQ(Set_Rotation(45), -1);
}

} // namespace
