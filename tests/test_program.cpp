// The emulated program as a person runs it: what it prints, its exit
// status, the outputs of the emulator's settings, and the exit on SIGINT.
#include "board_words.h"
#include "setting_text.h"
#include "support.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

namespace {

std::set<std::string> names_in_dir(const std::string& dir) {
    const std::vector<std::string> names = test::names_in(dir);
    return {names.begin(), names.end()};
}

using test::count_of;
using test::lines_of;
using test::run_demo;
using test::slurp;

const std::string handler_line = "\r\nHandler:exit\r\n";

using Picture = test::Image;
using test::read_png;

TEST(Program, RunsSilentlyAndExitsZero) {
    const auto r = run_demo({"OLED_SIM_SPEED=fast"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// Words that are not flags change nothing, as arguments never did.
TEST(Program, IgnoresWordsThatAreNotFlags) {
    const auto r = test::run({test::demo_sim({"one", "two"}), {"OLED_SIM_SPEED=fast"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

// A flag it does not know or a value it refuses: what it takes, the usage
// and status 2, before the panel is touched. --help: the usage, status 0.
TEST(Program, RefusesFlagsItDoesNotTake) {
    struct Case {
        std::string flag;
        std::string says; // the first line on standard error
    };
    const std::vector<Case> cases = {
        {"--two", "oled_demo_sim: --two: unknown flag"},
        {"-x", "oled_demo_sim: -x: unknown flag"},
        {"--link=fast", "oled_demo_sim: --link=fast: use --link=byte or --link=burst"},
        {"--link", "oled_demo_sim: --link: use --link=byte or --link=burst"},
        {"--spi-hz=20000001",
         "oled_demo_sim: --spi-hz=20000001: use a whole number of Hz from 1 to 20000000, the "
         "panel's limit (--spi-hz=16000000)"},
        {"--spi-hz=0", "oled_demo_sim: --spi-hz=0: use a whole number of Hz from 1 to 20000000, "
                       "the panel's limit (--spi-hz=16000000)"},
        {"--spi-hz= 5", "oled_demo_sim: --spi-hz= 5: use a whole number of Hz from 1 to "
                        "20000000, the panel's limit (--spi-hz=16000000)"},
        {"--gpio=both", "oled_demo_sim: --gpio=both: use --gpio=sysfs, --gpio=chardev or "
                        "--gpio=auto"},
        {"--gpio-base=-1", "oled_demo_sim: --gpio-base=-1: use --gpio-base=auto or a whole "
                           "number from 0 to 2147483647"},
        {"--gpio-base=2147483648", "oled_demo_sim: --gpio-base=2147483648: use "
                                   "--gpio-base=auto or a whole number from 0 to 2147483647"},
        {"--rotate=45", "oled_demo_sim: --rotate=45: use --rotate=0, 90, 180 or 270"},
        {"--dc=58", "oled_demo_sim: --dc=58: use a BCM number from 0 to 57"},
        {"--reset=-1", "oled_demo_sim: --reset=-1: use a BCM number from 0 to 57"},
        {"--reset", "oled_demo_sim: --reset: use a BCM number from 0 to 57"},
        {"--spi-device=", "oled_demo_sim: --spi-device=: name the SPI device "
                          "(--spi-device=/dev/spidev0.1)"},
        // The default reset line is 25.
        {"--dc=25", "oled_demo_sim: BCM 25: the data/command and reset lines must be different "
                    "lines"},
        // /dev/spidev0.0's chip select is BCM 8.
        {"--reset=8", "oled_demo_sim: BCM 8: the reset and chip select lines must be different "
                      "lines"},
    };
    const std::string trace = test::scratch_dir() + "/trace.txt";
    for (const Case& c : cases) {
        const auto r = test::run(
            {test::demo_sim({c.flag}), {"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=" + trace}});
        EXPECT_EQ(r.status, 2) << c.flag;
        EXPECT_EQ(r.out, "") << c.flag;
        EXPECT_EQ(lines_of(r.err).at(0), c.says);
        EXPECT_EQ(lines_of(r.err).at(1).rfind("usage: oled_demo_sim [--link=byte|burst]", 0), 0u)
            << r.err;
        EXPECT_EQ(slurp(trace), "") << c.flag << ": nothing reached the panel";
    }
    const auto help = test::run({test::demo_sim({"--help"}), {"OLED_SIM_SPEED=fast"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(lines_of(help.out).at(0), "usage: oled_demo_sim [--link=byte|burst] [--spi-hz=HZ] "
                                        "[--gpio=sysfs|chardev|auto]");
    EXPECT_NE(help.out.find("(default: byte)"), std::string::npos) << help.out;
}

// A flag written with another dash (an em dash, a full-width hyphen-minus)
// is named on standard error as a likely mistake, by every program; the
// demo, which ignores words that are not flags, runs on as it always did,
// with its defaults. The programs that take a number, and oled_check,
// which takes no other word, then refuse the word as before, naming it.
TEST(Program, EveryProgramNamesAFlagWrittenWithAnotherDash) {
    const std::string meant = ": —link=burst: not a flag; did you mean --link=burst?\n";
    const auto demo = test::run({test::demo_sim({"—link=burst"}), {"OLED_SIM_SPEED=fast"}});
    EXPECT_EQ(demo.status, 0);
    EXPECT_EQ(demo.out, "");
    EXPECT_EQ(demo.err, "oled_demo_sim" + meant);

    const auto hello = test::run({test::built(OLED_HELLO_PANEL_SIM, {"－－link=burst"}),
                                  {"OLED_SIM_PNG=" + test::scratch_dir() + "/hello.png"}});
    EXPECT_EQ(hello.status, 0);
    EXPECT_EQ(hello.err,
              "hello_panel_sim: －－link=burst: not a flag; did you mean --link=burst?\n");

    struct Case {
        std::string program;
        std::string name;
        std::vector<std::string> words;
        std::string refused; // the line after the warning
    };
    const std::vector<Case> refusing = {
        {OLED_FRAME_RATE_SIM,
         "frame_rate_sim",
         {"3", "—link=burst"},
         "frame_rate_sim: —link=burst: a second number of frames"},
        {OLED_TWO_PANELS_SIM,
         "two_panels_sim",
         {"3", "—link=burst"},
         "two_panels_sim: —link=burst: a second number of frames"},
        {OLED_CHECK_SIM,
         "oled_check_sim",
         {"—link=burst"},
         "oled_check_sim: —link=burst: unknown flag"},
    };
    for (const Case& c : refusing) {
        const auto r = test::run({test::built(c.program, c.words), {}});
        EXPECT_EQ(r.status, 2) << c.name;
        const auto lines = lines_of(r.err);
        const auto warned =
            std::find(lines.begin(), lines.end(), c.name + meant.substr(0, meant.size() - 1));
        ASSERT_NE(warned, lines.end()) << r.err;
        ASSERT_NE(warned + 1, lines.end()) << r.err;
        EXPECT_EQ(*(warned + 1), c.refused);
    }
}

// A number of frames it cannot take is named, before the usage.
TEST(Program, TheExamplesNameTheWordTheyCannotTake) {
    struct Case {
        std::vector<std::string> words;
        std::string says; // after the program's name
    };
    const std::vector<Case> cases = {
        {{"banana"}, "banana: not a number of frames from 1 to 100000"},
        {{"0"}, "0: not a number of frames from 1 to 100000"},
        {{"100001"}, "100001: not a number of frames from 1 to 100000"},
        {{"-5"}, "-5: unknown flag"},
        {{"5", "6"}, "6: a second number of frames"},
    };
    for (const auto& [program, name] :
         {std::pair<std::string, std::string>{OLED_FRAME_RATE_SIM, "frame_rate_sim"},
          {OLED_TWO_PANELS_SIM, "two_panels_sim"}}) {
        for (const Case& c : cases) {
            const auto r = test::run({test::built(program, c.words), {}});
            EXPECT_EQ(r.status, 2) << name << " " << c.words.back();
            EXPECT_EQ(r.out, "");
            const auto lines = lines_of(r.err);
            ASSERT_GE(lines.size(), 2u) << r.err;
            EXPECT_EQ(lines[0], name + ": " + c.says);
            EXPECT_EQ(lines[1].rfind("usage: " + name + " [FRAMES]", 0), 0u) << r.err;
        }
    }
}

// Every program answers --help with its usage on standard output and
// status 0, and does nothing else: panel_pictures takes it for no folder.
// oled_demo_sim's usage ends with where the emulated board's settings are.
TEST(Program, EveryProgramAnswersHelpWithStatusZero) {
    const std::string dir = test::fresh_dir("help");
    struct Case {
        std::string program;
        std::string first; // how the usage begins
    };
    const std::vector<Case> cases = {
        {test::demo_sim_path(), "usage: oled_demo_sim [--link=byte|burst]"},
        {OLED_CHECK_SIM, "usage: oled_check_sim [--link=byte|burst]"},
        {OLED_FRAME_RATE_SIM, "usage: frame_rate_sim [FRAMES] [--change=rows|all] [FLAG]..."},
        {OLED_TWO_PANELS_SIM, "usage: two_panels_sim [FRAMES] [FLAG]..."},
        {OLED_HELLO_PANEL_SIM, "usage: hello_panel_sim [FLAG]..."},
        {OLED_PANEL_PICTURES, "usage: panel_pictures DIR"},
    };
    for (const Case& c : cases) {
        for (const char* help : {"--help", "-h"}) {
            test::Launch launch(test::built(c.program, {help}),
                                {"OLED_SIM_PNG=" + dir + "/at-exit.png"});
            launch.work_dir = dir;
            const auto r = test::run(launch);
            EXPECT_EQ(r.status, 0) << c.program << " " << help << ": " << r.err;
            EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out;
            EXPECT_EQ(names_in_dir(dir).count(help), 0u) << "made a folder " << help;
        }
    }
    const auto demo = test::run({test::demo_sim({"--help"}), {}});
    const std::string note =
        "\n\nOn the emulated board the settings are environment variables, OLED_SIM_SPEED,\n"
        "OLED_SIM_TRACE, OLED_SIM_PNG, OLED_SIM_LOG, OLED_SIM_BOARD,\n"
        "OLED_SIM_SIGINT_AT, OLED_SIM_FRAMES, OLED_SIM_FRAME_MIN_MS, OLED_SIM_SCALE,\n"
        "OLED_SIM_LIVE, OLED_SIM_COST, OLED_SIM_ROTATE, OLED_SIM_PANELS\n"
        "(docs/emulated-board.md says each).\n";
    ASSERT_GT(demo.out.size(), note.size());
    EXPECT_EQ(demo.out.substr(demo.out.size() - note.size()), note);
    EXPECT_EQ(demo.out.substr(0, demo.out.size() - note.size() + 1).rfind("  --help "),
              demo.out.find("  --help ")); // right after the usage
    EXPECT_EQ(demo.err, "");
    // Not when the flags are refused first: the usage then goes to
    // standard error alone.
    const auto refused = test::run({test::demo_sim({"--bogus", "--help"}), {}});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.find("OLED_SIM_"), std::string::npos);
}

// Every program that takes the device flags refuses bad wiring alike.
TEST(Program, EveryProgramRefusesBadWiringWithItsUsage) {
    struct Case {
        std::string program;
        std::string name;
    };
    const std::vector<Case> programs = {{OLED_CHECK_SIM, "oled_check_sim"},
                                        {OLED_FRAME_RATE_SIM, "frame_rate_sim"},
                                        {OLED_TWO_PANELS_SIM, "two_panels_sim"}};
    for (const Case& c : programs) {
        const auto r = test::run({test::built(c.program, {"--dc=99"}), {}});
        EXPECT_EQ(r.status, 2) << c.name;
        // (oled_check_sim names the emulated board it checks first.)
        const auto lines = lines_of(r.err);
        const auto said = std::find(lines.begin(), lines.end(),
                                    c.name + ": --dc=99: use a BCM number from 0 to 57");
        ASSERT_NE(said, lines.end()) << r.err;
        ASSERT_NE(said + 1, lines.end()) << r.err;
        EXPECT_EQ((said + 1)->rfind("usage: ", 0), 0u) << r.err;
    }
}

// The module on SPI bus 0's second chip select, on a board that carries a
// panel there: the demonstration reaches that panel whole, and the first
// panel is never touched.
TEST(Program, DrivesAPanelOnTheSecondChipSelect) {
    const std::string dir = test::scratch_dir();
    const auto r = test::run(
        {test::demo_sim({"--spi-device=/dev/spidev0.1", "--dc=23", "--reset=22", "--link=burst"}),
         {"OLED_SIM_SPEED=fast", "OLED_SIM_PANELS=2", "OLED_SIM_PNG=" + dir + "/end.png",
          "OLED_SIM_TRACE=" + dir + "/trace"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(test::image_difference(read_png(dir + "/end.1.png"), test::stored_bitmap()), "");
    EXPECT_EQ(slurp(dir + "/trace"), "") << "panel 0 received nothing";
    EXPECT_EQ(lines_of(slurp(dir + "/trace.1")).at(0), "C FD");
}

// Two panels at once: each shows its own picture; a missing second device
// is named, the status is 1, and the first panel still shows its picture.
TEST(TwoPanels, EachPanelShowsItsOwnPicture) {
    const std::string dir = test::scratch_dir();
    const auto r = test::run({test::built(OLED_TWO_PANELS_SIM, {"1", "--link=burst"}),
                              {"OLED_SIM_PNG=" + dir + "/p.png"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture dial = read_png(dir + "/p.png");
    const Picture bars = read_png(dir + "/p.1.png");
    ASSERT_EQ(dial.width, 512);
    ASSERT_EQ(bars.width, 512);
    const auto at = [](const Picture& p, int x, int y) { return p.at(4 * x, 4 * y); };
    // Frame 0: the dial's circle of radius 60 about (64, 64) passes (64, 4);
    // the first bar, columns 4-15, is 8 rows tall, rows 116-123, in red.
    EXPECT_EQ(at(dial, 64, 4), test::rgb_of(0xFFFF));
    EXPECT_EQ(at(dial, 8, 120), test::rgb_of(0x0000));
    EXPECT_EQ(at(bars, 8, 120), test::rgb_of(0xF800));
    EXPECT_EQ(at(bars, 64, 4), test::rgb_of(0x0000));
}

TEST(TwoPanels, AMissingSecondDeviceIsNamedAndTheFirstStillShows) {
    const std::string dir = test::scratch_dir();
    const auto r = test::run({test::built(OLED_TWO_PANELS_SIM, {"5"}),
                              {"OLED_SIM_PANELS=1", "OLED_SIM_PNG=" + dir + "/p.png"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "two_panels_sim: /dev/spidev0.1: No such file or directory\n");
    EXPECT_EQ(read_png(dir + "/p.png").at(4 * 64, 4 * 4), test::rgb_of(0xFFFF));
}

TEST(Program, TraceHoldsEveryAcceptedByte) {
    const std::string trace = test::scratch_dir() + "/trace.txt";
    const auto r = run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=" + trace});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(slurp(trace));
    ASSERT_GT(lines.size(), 32823u + 32775u);
    // The start-up: programme, clear, display on.
    EXPECT_EQ(lines[0], "C FD");
    EXPECT_EQ(lines[1], "D 12");
    EXPECT_EQ(lines[46], "C A6");
    EXPECT_EQ(lines[53], "C 5C");
    EXPECT_EQ(lines[54], "D 00");
    EXPECT_EQ(lines[32822], "C AF");
    // The run ends with the bitmap: a full-screen window and 32768 data bytes.
    const size_t bitmap = lines.size() - 32768;
    const std::vector<std::string> window(lines.begin() + static_cast<long>(bitmap) - 7,
                                          lines.begin() + static_cast<long>(bitmap));
    EXPECT_EQ(window,
              (std::vector<std::string>{"C 15", "D 00", "D 7F", "C 75", "D 00", "D 7F", "C 5C"}));
    for (size_t i = bitmap; i < lines.size(); i++) {
        ASSERT_EQ(lines[i].size(), 4u);
        ASSERT_EQ(lines[i][0], 'D') << i;
    }
}

// The run ends with the stored bitmap sent to a full-screen window: the
// PNG shows the colours of the trace's last 32768 data bytes, two a
// pixel, high byte first, each RGB565 field widened to 8 bits by
// repeating its top bits.
TEST(Program, PngShowsThePanelAtTheEnd) {
    const std::string dir = test::scratch_dir();
    const std::string png = dir + "/end.png";
    const auto r = run_demo(
        {"OLED_SIM_SPEED=fast", "OLED_SIM_PNG=" + png, "OLED_SIM_TRACE=" + dir + "/trace.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = slurp(png);
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // IHDR: width and height 128, big-endian.
    EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x80\0\0\0\x80", 8));

    const Picture picture = read_png(png);
    ASSERT_EQ(picture.width, 128);
    const std::vector<sim::PanelByte> trace = test::read_trace(dir + "/trace.txt");
    ASSERT_GT(trace.size(), 32768u);
    const size_t first = trace.size() - 32768;
    std::set<std::array<int, 3>> colours;
    for (size_t pixel = 0; pixel < size_t{128} * 128; pixel++) {
        const sim::PanelByte high = trace[first + 2 * pixel];
        const sim::PanelByte low = trace[first + 2 * pixel + 1];
        ASSERT_TRUE(high.data && low.data) << pixel;
        const std::array<int, 3> expected =
            test::rgb_of(static_cast<uint16_t>(high.value << 8 | low.value));
        ASSERT_EQ(picture.at(static_cast<int>(pixel % 128), static_cast<int>(pixel / 128)),
                  expected)
            << pixel;
        colours.insert(expected);
    }
    EXPECT_GT(colours.size(), 100u); // a picture, not a fill
}

TEST(Program, MissingSpiDeviceEndsWithStatusOneAfterThePinSetUp) {
    const std::string dir = test::scratch_dir();
    const auto r =
        run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_BOARD=free-cs,no-spidev",
                  "OLED_SIM_LOG=" + dir + "/calls.txt", "OLED_SIM_PNG=" + dir + "/end.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Failed to open SPI device.\n: No such file or directory\n");
    const std::string log = slurp(dir + "/calls.txt");
    for (const char* pin : {"26", "25", "24", "8"}) {
        EXPECT_NE(log.find(std::string("gpio") + pin + "/direction>, \"out\") = 3"),
                  std::string::npos)
            << pin;
    }
    for (const char* pin : {"25", "24", "8"}) {
        EXPECT_NE(log.find(std::string("gpio") + pin + "/value>, \"1\")"), std::string::npos)
            << pin;
    }
    // No reset pulse, no pause and no byte before the end.
    EXPECT_EQ(log.find("gpio25/value>, \"0\")"), std::string::npos);
    EXPECT_EQ(log.find("usleep"), std::string::npos);
    EXPECT_EQ(log.find("ioctl"), std::string::npos);
    // Written at exit(1) too: the panel never switched on, black all over.
    const Picture end = read_png(dir + "/end.png");
    ASSERT_EQ(end.width, 128);
    EXPECT_EQ(std::count(end.rgb.begin(), end.rgb.end(), 0), 128 * 128 * 3);
}

struct Refusal {
    std::vector<std::string> env;
    const char* says;
};

TEST(Program, RefusesSettingsItCannotHonour) {
    const std::vector<Refusal> cases = {
        {{"OLED_SIM_SPEED=slow"}, "OLED_SIM_SPEED: unknown value \"slow\""},
        {{"OLED_SIM_TRACE=/nonexistent/dir/trace.txt"}, "OLED_SIM_TRACE: cannot write"},
        {{"OLED_SIM_PNG=/nonexistent/dir/end.png"}, "OLED_SIM_PNG: cannot write"},
        {{"OLED_SIM_BOARD=banana"}, "OLED_SIM_BOARD: unknown word \"banana\""},
        {{"OLED_SIM_SIGINT_AT=soon"}, "OLED_SIM_SIGINT_AT: not a time"},
        {{"OLED_SIM_SIGINT_AT=1e-300"}, "OLED_SIM_SIGINT_AT: not a time"},
        {{"OLED_SIM_SIGINT_AT=-5"}, "OLED_SIM_SIGINT_AT: not a time"},
        {{"OLED_SIM_SCALE=+2"}, "OLED_SIM_SCALE: not a whole number from 1 to 16: \"+2\""},
        {{"OLED_SIM_SCALE= 2"}, "OLED_SIM_SCALE: not a whole number from 1 to 16: \" 2\""},
        {{"OLED_SIM_FRAME_MIN_MS=0x10"},
         "OLED_SIM_FRAME_MIN_MS: not a whole number from 0 to 86400000: \"0x10\""},
        {{"OLED_SIM_BOARD=max-speed=-18446744073709551615"},
         "OLED_SIM_BOARD: bad value in \"max-speed=-18446744073709551615\""},
        {{"OLED_SIM_BOARD=,stock"}, "OLED_SIM_BOARD: empty word in \",stock\""},
        {{"OLED_SIM_TRACE=/"}, "OLED_SIM_TRACE: cannot write /: Is a directory"},
    };
    for (const Refusal& c : cases) {
        const auto r = run_demo(c.env);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// Every setting is read in full before any file is created or touched:
// a refused one, whichever it is, leaves the files the other settings
// name exactly as they were, and makes none.
TEST(Program, ARefusedSettingLeavesEveryFileAsItWas) {
    const std::string dir = test::scratch_dir() + "/kept";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/folder");
    std::filesystem::create_symlink("loop", dir + "/loop");
    const std::vector<std::string> outputs = {"OLED_SIM_TRACE=" + dir + "/old.trace",
                                              "OLED_SIM_LOG=" + dir + "/old.log",
                                              "OLED_SIM_PNG=" + dir + "/old.png"};
    struct Case {
        std::string setting;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"OLED_SIM_FRAMES=/dev/full", "OLED_SIM_FRAMES: /dev/full is not a directory"},
        {"OLED_SIM_FRAMES=" + dir + "/loop",
         "OLED_SIM_FRAMES: cannot create " + dir + "/loop: Too many levels of symbolic links"},
        {"OLED_SIM_FRAMES=" + dir + "/old.trace/frames",
         "OLED_SIM_FRAMES: " + dir + "/old.trace is not a directory"},
        {"OLED_SIM_SCALE=0", "OLED_SIM_SCALE: not a whole number from 1 to 16: \"0\""},
        {"OLED_SIM_SPEED=slow", "OLED_SIM_SPEED: unknown value \"slow\" (use fast or real)"},
        {"OLED_SIM_BOARD=stock,", "OLED_SIM_BOARD: empty word in \"stock,\""},
        {"OLED_SIM_SIGINT_AT=1e-300", "OLED_SIM_SIGINT_AT: not a time in milliseconds"},
        {"OLED_SIM_SPEEED=fast", "unknown setting OLED_SIM_SPEEED (did you mean OLED_SIM_SPEED?)"},
        {"OLED_SIM_LIVE=on", "OLED_SIM_LIVE: on needs OLED_SIM_SPEED=real"},
        {"OLED_SIM_COST=pi4", "OLED_SIM_COST: unknown value \"pi4\" (use none or pi3)"},
        {"OLED_SIM_FRAMES=" + dir + "/folder/x/y", ""}, // is made: the next one is refused
    };
    for (const Case& c : cases) {
        for (const char* name : {"old.trace", "old.log", "old.png"}) {
            test::put(dir + "/" + name, std::string("old ") + name + "\n");
        }
        std::vector<std::string> env = outputs;
        env.push_back("OLED_SIM_SPEED=fast");
        env.push_back(c.setting);
        if (c.says.empty()) {
            // The frames folder may be made; the same file twice is not.
            env.push_back("OLED_SIM_LOG=" + dir + "/./old.trace");
        }
        const auto r = run_demo(env);
        EXPECT_EQ(r.status, 2) << c.setting;
        EXPECT_EQ(r.out, "") << c.setting;
        const std::string says =
            c.says.empty()
                ? "OLED_SIM_TRACE and OLED_SIM_LOG name the same file: " + dir + "/./old.trace"
                : c.says;
        EXPECT_EQ(r.err.rfind("oled_demo_sim: " + says, 0), 0u) << r.err;
        EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
        for (const char* name : {"old.trace", "old.log", "old.png"}) {
            EXPECT_EQ(slurp(dir + "/" + name), std::string("old ") + name + "\n")
                << c.setting << ": " << name;
        }
        EXPECT_EQ(test::names_in(dir),
                  (std::vector<std::string>{"folder", "loop", "old.log", "old.png", "old.trace"}))
            << c.setting;
        EXPECT_FALSE(std::filesystem::exists(dir + "/folder/x")) << c.setting;
    }
}

// Two outputs that would write one file, by whatever names.
TEST(Program, RefusesTwoOutputsOfOneFile) {
    const std::string dir = test::scratch_dir() + "/same";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/frames");
    test::put(dir + "/trace.txt", "old\n");
    std::filesystem::create_symlink("trace.txt", dir + "/link");
    struct Case {
        std::vector<std::string> env;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"OLED_SIM_TRACE=" + dir + "/trace.txt", "OLED_SIM_LOG=" + dir + "/trace.txt"},
         "OLED_SIM_TRACE and OLED_SIM_LOG name the same file: " + dir + "/trace.txt"},
        {{"OLED_SIM_TRACE=" + dir + "/trace.txt", "OLED_SIM_PNG=" + dir + "/link"},
         "OLED_SIM_TRACE and OLED_SIM_PNG name the same file: " + dir + "/link"},
        {{"OLED_SIM_LOG=" + dir + "/new.txt", "OLED_SIM_PNG=" + dir + "/frames/../new.txt"},
         "OLED_SIM_LOG and OLED_SIM_PNG name the same file: " + dir + "/frames/../new.txt"},
        {{"OLED_SIM_PNG=" + dir + "/frames/index.html", "OLED_SIM_FRAMES=" + dir + "/frames"},
         "OLED_SIM_PNG and OLED_SIM_FRAMES name the same file: " + dir + "/frames/index.html"},
        {{"OLED_SIM_LOG=" + dir + "/frames/frame-0001-t0000.000s.png",
          "OLED_SIM_FRAMES=" + dir + "/./frames"},
         "OLED_SIM_LOG and OLED_SIM_FRAMES name the same file: " + dir +
             "/frames/frame-0001-t0000.000s.png"},
        {{"OLED_SIM_TRACE=" + dir + "/sub", "OLED_SIM_FRAMES=" + dir + "/sub/frames"},
         "OLED_SIM_TRACE and OLED_SIM_FRAMES name the same file: " + dir + "/sub"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("OLED_SIM_SPEED=fast");
        const auto r = run_demo(env);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.err, "oled_demo_sim: " + c.says + "\n");
        EXPECT_EQ(slurp(dir + "/trace.txt"), "old\n");
    }
}

// A name that begins like a setting but is none is refused, with the
// setting it most likely meant.
TEST(Program, RefusesAnUnknownSetting) {
    struct Case {
        std::string word;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"OLED_SIM_SPEEED=fast", "unknown setting OLED_SIM_SPEEED (did you mean OLED_SIM_SPEED?)"},
        {"OLED_SIM_FRAME_MIN=5", "unknown setting OLED_SIM_FRAME_MIN (did you mean "
                                 "OLED_SIM_FRAME_MIN_MS?)"},
        {"OLED_SIM_SIGINT=5", "unknown setting OLED_SIM_SIGINT (did you mean OLED_SIM_SIGINT_AT?)"},
        {"OLED_SIM_trace=x", "unknown setting OLED_SIM_trace (the settings are OLED_SIM_SPEED, "
                             "OLED_SIM_TRACE, OLED_SIM_PNG, OLED_SIM_LOG, OLED_SIM_BOARD, "
                             "OLED_SIM_SIGINT_AT, OLED_SIM_FRAMES, OLED_SIM_FRAME_MIN_MS, "
                             "OLED_SIM_SCALE, OLED_SIM_LIVE, OLED_SIM_COST, OLED_SIM_ROTATE, "
                             "OLED_SIM_PANELS)"},
        {"OLED_SIM_PANNELS=2", "unknown setting OLED_SIM_PANNELS (did you mean OLED_SIM_PANELS?)"},
        {"OLED_SIM_=", "unknown setting OLED_SIM_ (the settings are"},
        {"OLED_SIM_COLOUR=", "unknown setting OLED_SIM_COLOUR (the settings are"},
    };
    for (const Case& c : cases) {
        const auto r = run_demo({"OLED_SIM_SPEED=fast", c.word});
        EXPECT_EQ(r.status, 2) << c.word;
        EXPECT_EQ(r.err.rfind("oled_demo_sim: " + c.says, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "") << c.word;
    }
}

// An empty value is the setting left unset: this run is the default fast
// run, silent, writing nothing.
TEST(Program, AnEmptyValueMeansUnset) {
    const std::string dir = test::scratch_dir() + "/empty";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<std::string> env = {"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=100"};
    for (const char* name :
         {"OLED_SIM_TRACE", "OLED_SIM_PNG", "OLED_SIM_LOG", "OLED_SIM_BOARD", "OLED_SIM_FRAMES",
          "OLED_SIM_FRAME_MIN_MS", "OLED_SIM_SCALE", "OLED_SIM_LIVE", "OLED_SIM_COST"}) {
        env.push_back(std::string(name) + "=");
    }
    const auto r = run_demo(env, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, handler_line);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // Unset speed: real time. SIGINT at 100 ms of virtual time comes after
    // at least 100 ms of real time.
    const auto start = std::chrono::steady_clock::now();
    const auto real = run_demo({"OLED_SIM_SPEED=", "OLED_SIM_SIGINT_AT=100"});
    EXPECT_EQ(real.status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

// Numbers are plain decimal digits within their range, read the same on
// every architecture (this test also runs on 32-bit ARM).
TEST(Settings, WholeNumbersAreDecimalDigitsInTheirRange) {
    struct Case {
        const char* text;
        uint64_t low, high;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0, 16, 0},
        {"16", 1, 16, 16},
        {"007", 1, 16, 7},
        {"17", 1, 16, std::nullopt},
        {"0", 1, 16, std::nullopt},
        {"", 0, 16, std::nullopt},
        {"+2", 0, 16, std::nullopt},
        {"-0", 0, 16, std::nullopt},
        {" 2", 0, 16, std::nullopt},
        {"2 ", 0, 16, std::nullopt},
        {"0x2", 0, 16, std::nullopt},
        {"2e0", 0, 16, std::nullopt},
        {"2.0", 0, 16, std::nullopt},
        {"4294967295", 1, 4294967295u, 4294967295u},
        {"4294967296", 1, 4294967295u, std::nullopt},
        {"18446744073709551615", 1, 4294967295u, std::nullopt},
        {"18446744073709551616", 1, 4294967295u, std::nullopt}, // 2^64: wraps to 0
        {"18446744073709551617", 1, 4294967295u, std::nullopt}, // wraps to 1
        {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", 0, UINT64_MAX, std::nullopt},
        // A bound of one digit (the panels: 1 or 2).
        {"2", 1, 2, 2},
        {"1", 1, 2, 1},
        {"3", 1, 2, std::nullopt},
        {"9", 1, 2, std::nullopt},
        {"02", 1, 2, 2},
        {"12", 1, 2, std::nullopt},
        {"8", 0, 7, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::whole_number(c.text, c.low, c.high), c.value) << "\"" << c.text << "\"";
    }
}

TEST(Settings, TimesAreMillisecondsWithUpToSixDecimals) {
    struct Case {
        const char* text;
        std::optional<uint64_t> ns;
    };
    const Case cases[] = {
        {"0", 0},
        {"1000.5", 1000500000u},
        {"7613.928", 7613928000u},
        {"1.000001", 1000001u},
        {"0.123456", 123456u},
        {"1000000000", 1000000000000000u},
        {"1000000000.000001", std::nullopt},
        {"1000000001", std::nullopt},
        {"1.1234567", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1e-300", std::nullopt},
        {"1e3", std::nullopt},
        {"-0", std::nullopt},
        {"+5", std::nullopt},
        {"0x10", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::milliseconds_ns(c.text, 1000000000), c.ns) << "\"" << c.text << "\"";
    }
}

// Board words: one profile at most, each modifier once, no empty word;
// max-speed= from 1 to 4294967295 Hz exactly, on every architecture.
// free-cs is a modifier: alone it is the stock board with GPIO 8 free.
TEST(Settings, BoardWordsNameOneBoard) {
    struct Case {
        const char* words;
        std::string error; // empty: accepted
        bool cs_owned_by_spi = true;
        int gpio_base = 0;
        bool gpio_tree = true;
        bool lsb_first = false;
        bool spidev = true;
        uint32_t max_hz = 125000000;
        bool gpio_chardev = true;
    };
    const std::string known = "(use stock, pi3, pi4, gpio-base, pi5, debian-pi2, debian-pi3-64, "
                              "no-sysfs or no-gpio, and free-cs, lsb-first, no-spidev, "
                              "max-speed=HZ, spi-bufsiz=N)";
    const std::string hz = " (HZ is a whole number from 1 to 4294967295)";
    const std::vector<Case> cases = {
        {"stock", ""},
        {"pi3", ""},
        {"free-cs", "", false},
        {"gpio-base", "", true, 512},
        {"pi4", "", true, 512},
        {"pi5", "", true, 571},
        {"pi5,free-cs", "", false, 571},
        {"debian-pi2", "", true, 1994},
        {"debian-pi3-64", "", true, 458},
        {"free-cs,pi4", "", false, 512},
        {"no-sysfs", "", true, 512, false},
        {"no-gpio", "", true, 0, false, false, true, 125000000, false},
        {"stock,free-cs", "", false},
        {"lsb-first,free-cs", "", false, 0, true, true},
        {"no-spidev", "", true, 0, true, false, false},
        {"max-speed=1", "", true, 0, true, false, true, 1},
        {"max-speed=4294967295,gpio-base", "", true, 512, true, false, true, 4294967295u},
        {"max-speed=0", "bad value in \"max-speed=0\"" + hz},
        {"max-speed=4294967296", "bad value in \"max-speed=4294967296\"" + hz},
        {"max-speed=-18446744073709551615",
         "bad value in \"max-speed=-18446744073709551615\"" + hz},
        {"max-speed=18446744073709551617", "bad value in \"max-speed=18446744073709551617\"" + hz},
        {"max-speed=+5", "bad value in \"max-speed=+5\"" + hz},
        {"max-speed=0x10", "bad value in \"max-speed=0x10\"" + hz},
        {"max-speed=", "bad value in \"max-speed=\"" + hz},
        {"max-speed", "unknown word \"max-speed\" (did you mean max-speed=HZ?)"},
        {"lsb-first=1", "unknown word \"lsb-first=1\" (did you mean lsb-first?)"},
        {"stock,", "empty word in \"stock,\""},
        {",stock", "empty word in \",stock\""},
        {"stock,,lsb-first", "empty word in \"stock,,lsb-first\""},
        {"", "empty word in \"\""},
        {"stock,pi3", "more than one board in \"stock,pi3\""},
        {"pi4,no-sysfs", "more than one board in \"pi4,no-sysfs\""},
        {"free-cs,free-cs", "\"free-cs\" given twice in \"free-cs,free-cs\""},
        {"lsb-first,lsb-first", "\"lsb-first\" given twice in \"lsb-first,lsb-first\""},
        {"max-speed=1,max-speed=2", "\"max-speed\" given twice in \"max-speed=1,max-speed=2\""},
        // A word a slip or two away: what it most likely meant.
        {"Stock", "unknown word \"Stock\" (did you mean stock?)"},
        {" stock", "unknown word \" stock\" (did you mean stock?)"},
        {"pi6", "unknown word \"pi6\" (did you mean pi5?)"},
        {"pi", "unknown word \"pi\" (did you mean pi3, pi4 or pi5?)"},
        {"free_cs", "unknown word \"free_cs\" (did you mean free-cs?)"},
        {"lsb-frist", "unknown word \"lsb-frist\" (did you mean lsb-first?)"},
        {"max-sped=5", "unknown word \"max-sped=5\" (did you mean max-speed=5?)"},
        {"pi5=1", "unknown word \"pi5=1\" (did you mean pi5?)"},
        // None near: every word.
        {"banana", "unknown word \"banana\" " + known},
        {"sysfs", "unknown word \"sysfs\" " + known},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<sim::BoardConfig> config = sim::board_from_words(c.words, error);
        EXPECT_EQ(error, c.error) << c.words;
        EXPECT_EQ(config.has_value(), c.error.empty()) << c.words;
        if (config) {
            EXPECT_EQ(config->cs_owned_by_spi, c.cs_owned_by_spi) << c.words;
            EXPECT_EQ(config->gpio_base(), c.gpio_base) << c.words;
            EXPECT_EQ(config->gpio_tree, c.gpio_tree) << c.words;
            EXPECT_EQ(config->gpio_chardev, c.gpio_chardev) << c.words;
            EXPECT_EQ(config->lsb_first_granted, c.lsb_first) << c.words;
            EXPECT_EQ(config->spidev_present, c.spidev) << c.words;
            EXPECT_EQ(config->max_speed_hz, c.max_hz) << c.words;
        }
    }
    // The profiles as tests pick them.
    EXPECT_FALSE(sim::BoardConfig::of(sim::Profile::free_cs).cs_owned_by_spi);
    EXPECT_EQ(sim::BoardConfig::of(sim::Profile::gpio_base).gpio_base(), 512);
    EXPECT_FALSE(sim::BoardConfig::of(sim::Profile::no_gpio).gpio_tree);
    EXPECT_TRUE(sim::BoardConfig::of(sim::Profile::stock).cs_owned_by_spi);
}

// The speed the emulated controller grants, as the device layer reads it
// back after asking for 2 MHz (0x1e8480).
TEST(Program, MaxSpeedIsGrantedUpToItsEdges) {
    struct Case {
        const char* board;
        const char* granted;
    };
    for (const Case c : {Case{"max-speed=1", "0x1)"}, Case{"max-speed=1999999", "0x1e847f)"},
                         Case{"max-speed=4294967295", "0x1e8480)"}}) {
        const std::string log = test::scratch_dir() + "/calls.txt";
        const auto r = run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=700",
                                 std::string("OLED_SIM_BOARD=") + c.board, "OLED_SIM_LOG=" + log});
        EXPECT_EQ(r.status, 0) << c.board;
        EXPECT_NE(slurp(log).find(std::string("SPI_IOC_RD_MAX_SPEED_HZ, ") + c.granted),
                  std::string::npos)
            << c.board;
    }
}

// SIGINT at chosen virtual times: before the link is open (the first call),
// inside the reset pause, inside the clear, and in the 20 ms pause after it.
TEST(Program, InterruptAtAVirtualTimePrintsOneLineAndEndsTheLink) {
    struct Case {
        const char* at_ms;
        bool link_open;
    };
    for (const Case c :
         {Case{"0", false}, Case{"700", true}, Case{"1100", true}, Case{"1140", true}}) {
        const std::string dir = test::scratch_dir();
        const auto r =
            run_demo({"OLED_SIM_SPEED=fast", std::string("OLED_SIM_SIGINT_AT=") + c.at_ms,
                      "OLED_SIM_LOG=" + dir + "/calls.txt"});
        EXPECT_EQ(r.status, 0) << c.at_ms;
        EXPECT_EQ(r.out, handler_line) << c.at_ms;
        EXPECT_EQ(r.err, "") << c.at_ms;
        const std::string log = slurp(dir + "/calls.txt");
        EXPECT_EQ(count_of(log, "close(3 </dev/spidev0.0>) = 0"), c.link_open ? 1u : 0u) << c.at_ms;
        // Nothing happens after the link is closed.
        const size_t closed = log.find("close(3 </dev/spidev0.0>)");
        if (closed != std::string::npos) {
            EXPECT_EQ(log.find('\n', closed) + 1, log.size()) << c.at_ms;
        }
    }
}

// The colour bands are one full-screen window filled row by row: it
// opens at 7.572860 s (after the pixel's 1000 ms pause), its 7 window
// bytes take 28 us at 2 MHz and each pixel 8 us, so a row takes 1.024 ms.
// Interrupted as the 10th pixel of row 40 is sent (7613.928 ms), the
// panel shows rows 0-15 red, 16-31 yellow, 32-39 green and the first 10
// pixels of row 40 green; below, the screen before it: black, with the
// single white pixel at (50, 50).
TEST(Program, InterruptFramesShowThePartialPicture) {
    const std::string dir = test::scratch_dir();
    const std::string png = dir + "/partial.png";
    const auto r = run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=7613.928",
                             "OLED_SIM_PNG=" + png, "OLED_SIM_FRAMES=" + dir + "/frames"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, handler_line);
    const Picture picture = read_png(png);
    ASSERT_EQ(picture.width, 128);
    const std::array<int, 3> red = {255, 0, 0};
    const std::array<int, 3> yellow = {255, 255, 0};
    const std::array<int, 3> green = {0, 255, 0};
    const std::array<int, 3> black = {0, 0, 0};
    const std::array<int, 3> white = {255, 255, 255};
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            const std::array<int, 3> expected = y < 16               ? red
                                                : y < 32             ? yellow
                                                : y < 40             ? green
                                                : y == 40 && x < 10  ? green
                                                : x == 50 && y == 50 ? white
                                                                     : black;
            ASSERT_EQ(picture.at(x, y), expected) << x << "," << y;
        }
    }
    // The end frame is the same partial picture.
    const Picture end = read_png(dir + "/frames/frame-0006-t0007.613s-end.png");
    EXPECT_TRUE(end.rgb == picture.rgb);
    // The frames before it: the two halves of the reset pulse with the
    // display still off, the start screen (from 1.281 s), the greetings
    // (4.441 s) and the pixel (6.572 s).
    const std::vector<std::string> files = test::names_in(dir + "/frames");
    ASSERT_EQ(files.size(), 8u); // six frames, frames.json and index.html
    const test::Screen before[] = {test::black_screen(), test::black_screen(), test::start_screen(),
                                   test::greetings(), test::one_pixel()};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(files[i].rfind("frame-000" + std::to_string(i + 1) + "-t", 0), 0u) << files[i];
        EXPECT_EQ(test::image_difference(read_png(dir + "/frames/" + files[i]), before[i]), "")
            << files[i];
    }
    EXPECT_EQ(files[5], "frame-0006-t0007.613s-end.png");
}

// A real-time run interrupted from outside, once or twice in quick succession.
TEST(Program, InterruptFromOutsideDuringARealTimeRun) {
    for (const int presses : {1, 2}) {
        test::Child demo({test::demo_sim(), {"OLED_SIM_SPEED=real"}});
        ASSERT_GT(demo.pid(), 0);
        // Well inside the 1 s reset pulse of the start-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (int i = 0; i < presses; i++) {
            kill(demo.pid(), SIGINT);
        }
        const test::Run r = demo.wait();
        ASSERT_EQ(r.status, 0) << presses; // an exit, with status 0
        EXPECT_EQ(r.out, handler_line) << presses;
        EXPECT_EQ(r.err, "") << presses;
    }
}

} // namespace

namespace {

// frame_rate on the emulated board: FRAMES is plain digits from 1 to
// 100000, --change rows or all; anything else is named, then the usage and
// status 2, before the panel is touched. A result it cannot write is status
// 1, with the reason.
TEST(FrameRate, TakesPlainDigitsAndSaysWhenItCannotWrite) {
    for (const char* count :
         {" 5", "+5", "\t5", "5 ", "0", "100001", "5x", "", "99999999999999999999"}) {
        const test::Run r = test::run({test::built(OLED_FRAME_RATE_SIM, {count}), {}});
        EXPECT_EQ(r.status, 2) << "\"" << count << "\"";
        EXPECT_EQ(r.out, "");
        const std::string named =
            std::string("frame_rate_sim: ") + count + ": not a number of frames from 1 to 100000\n";
        EXPECT_EQ(r.err.substr(0, named.size()), named);
        EXPECT_EQ(r.err.find("usage: "), named.size()) << r.err;
    }
    const test::Run two = test::run({test::built(OLED_FRAME_RATE_SIM, {"2", "3"}), {}});
    EXPECT_EQ(two.status, 2) << "one count only";
    // What changes a frame: 16 rows (the default) or every pixel.
    const test::Run change = test::run({test::built(OLED_FRAME_RATE_SIM, {"--change=some"}), {}});
    EXPECT_EQ(change.status, 2);
    EXPECT_EQ(change.err.rfind("frame_rate_sim: --change=some: use --change=rows or --change=all\n"
                               "usage: ",
                               0),
              0u)
        << change.err;
    for (const char* what : {"--change=rows", "--change=all"}) {
        const test::Run ran = test::run({test::built(OLED_FRAME_RATE_SIM, {"5", what}), {}});
        EXPECT_EQ(ran.status, 0) << what << ": " << ran.err;
        EXPECT_EQ(ran.out.rfind("5 frames in ", 0), 0u) << what << ": " << ran.out;
    }
    const test::Run ok = test::run({test::built(OLED_FRAME_RATE_SIM, {"5"}), {}});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out.rfind("5 frames in ", 0), 0u) << ok.out;
    test::Launch full(test::built(OLED_FRAME_RATE_SIM, {"5"}), {});
    full.output_to = "/dev/full";
    const test::Run failed = test::run(full);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "frame_rate: cannot write the result: No space left on device\n");
}

} // namespace
