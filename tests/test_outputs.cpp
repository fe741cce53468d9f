// The outputs for watching the emulated panel: frame files of the pauses
// with their listing, the settings that control them, and the live
// picture on a terminal.
#include "frames.h"
#include "live_view.h"
#include "output_file.h"
#include "png_file.h"
#include "support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test::count_of;
using test::fresh_dir;
using test::Image;
using test::names_in;
using test::put;
using test::read_png;
using test::run_demo;
using test::slurp;

const std::string handler_line = "\r\nHandler:exit\r\n";

// The frame files in a directory, in name order.
std::vector<std::string> frame_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".png") == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Pixels that are not black, as "x,y" words.
std::vector<std::string> lit_pixels(const Image& image) {
    std::vector<std::string> out;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            if (image.at(x, y) != std::array<int, 3>{0, 0, 0}) {
                out.push_back(std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
    return out;
}

// frames.json, one frame a line: file, start, shown, and the marks of
// the end frame and of a dark one.
struct Listed {
    std::string file;
    std::string start;
    std::string shown;
    bool end;
    bool dark;
};

std::vector<Listed> listed_frames(const std::string& json) {
    static const std::regex line(
        R"re(\{"file": "([^"]+)", "start": ([0-9.]+), "shown": ([0-9.]+)(, "end": true)?(, "dark": true)?\})re");
    std::vector<Listed> out;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), line);
         it != std::sregex_iterator(); ++it) {
        out.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4].matched, (*it)[5].matched});
    }
    return out;
}

// What the demonstration's frames show when every pause of 500 ms or more
// makes one, in order: the two halves of the reset pulse (the display
// still off), each stage's picture as its pause begins, and at the end the
// bitmap again. Each frame file must be that screen, each pixel a block of
// SCALE x SCALE, from the first frame on for as many as FILES names.
void expect_demo_frames(const std::string& dir, const std::vector<std::string>& files, int scale) {
    enum Rule { exact, lines, disc, circles, round_rects };
    struct Shown {
        const char* what;
        Rule rule;
        test::Screen screen;
        std::vector<test::Line> lines{};
    };
    const Shown frames[] = {
        {"reset pulse, low", exact, test::black_screen()},
        {"reset pulse, high", exact, test::black_screen()},
        {"start screen", exact, test::start_screen()},
        {"greetings", exact, test::greetings()},
        {"one pixel", exact, test::one_pixel()},
        {"colour bands", exact, test::colour_bands()},
        {"line fans", lines, {}, test::fan_lines(test::line_passes[3])},
        {"grid", exact, test::grid()},
        {"squares", exact, test::white_squares()},
        {"filled squares", exact, test::filled_squares()},
        {"disc", disc, {}},
        {"circles", circles, {}},
        {"rounded rectangles", round_rects, {}},
        {"triangles", lines, {}, test::triangle_lines()},
        {"bitmap", exact, test::stored_bitmap()},
        {"end", exact, test::stored_bitmap()},
    };
    ASSERT_LE(files.size(), std::size(frames));
    std::optional<test::Screen> disc_shown;
    for (size_t i = 0; i < files.size(); i++) {
        const Shown& f = frames[i];
        SCOPED_TRACE(std::string(f.what) + ": " + files[i]);
        const Image image = read_png(dir + "/" + files[i]);
        const std::optional<test::Screen> shown = test::screen_of(image, scale);
        ASSERT_TRUE(shown.has_value()) << image.width << " x " << image.height;
        EXPECT_EQ(test::image_difference(image, *shown, scale), ""); // whole blocks
        switch (f.rule) {
        case exact:
            EXPECT_EQ(test::difference(*shown, f.screen), "");
            break;
        case lines:
            EXPECT_EQ(test::lines_violations(*shown, f.lines), "");
            break;
        case disc:
            EXPECT_EQ(test::disc_violations(*shown), "");
            disc_shown = shown;
            break;
        case circles:
            ASSERT_TRUE(disc_shown.has_value());
            EXPECT_EQ(test::circles_violations(*shown, *disc_shown), "");
            break;
        case round_rects:
            EXPECT_EQ(test::round_rects_violations(*shown), "");
            break;
        }
    }
}

// The emulated demo in fast mode: a frame for every pause of 500 ms or
// more, and one at the end. The demo's pauses of that length: the reset
// pulse (500 ms low, 500 ms high), 3000 and 2000 ms, nine of about a second
// (some with a stage's last 10 or 20 ms in front), one of exactly 500 ms
// (after the filled circle), and the last second before main returns.
TEST(Frames, AFastRunLeavesAFrameOfEveryLongPauseAndOfTheEnd) {
    const std::string dir = test::scratch_dir() + "/made/by/the/run";
    std::filesystem::remove_all(test::scratch_dir() + "/made");
    const auto r = run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_FRAMES=" + dir, "OLED_SIM_SCALE=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    const auto files = frame_files(dir);
    ASSERT_EQ(files.size(), 16u);
    EXPECT_EQ(files[0], "frame-0001-t0000.000s.png");
    EXPECT_EQ(files[1], "frame-0002-t0000.500s.png");
    EXPECT_EQ(files[15].substr(0, 11), "frame-0016-");
    EXPECT_EQ(files[15].substr(files[15].size() - 8), "-end.png");

    const std::vector<Listed> listed = listed_frames(slurp(dir + "/frames.json"));
    ASSERT_EQ(listed.size(), files.size());
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(listed[i].file, files[i]) << i;
        EXPECT_EQ(listed[i].end, i == 15) << i;
        // Only the two halves of the reset pulse show a dark panel.
        EXPECT_EQ(listed[i].dark, i < 2) << i;
        if (i > 0) {
            EXPECT_LT(std::stod(listed[i - 1].start), std::stod(listed[i].start)) << i;
        }
    }
    EXPECT_EQ(listed[0].shown, "0.500000");
    EXPECT_EQ(listed[2].shown.substr(0, 2), "3."); // the 3000 ms pause, then drawing
    EXPECT_EQ(listed[14].shown, "1.000000");       // the last second: nothing after it
    EXPECT_EQ(listed[15].shown, "0.000000");

    // Reset pulse: the display is still off.
    const Image dark = read_png(dir + "/" + files[0]);
    ASSERT_EQ(dark.width, 256);
    ASSERT_EQ(dark.height, 256);
    EXPECT_TRUE(lit_pixels(dark).empty());
    // After Draw_Pixel(50, 50) on a cleared screen: one white pixel, 2 x 2.
    const Image pixel = read_png(dir + "/" + files[4]);
    EXPECT_EQ(lit_pixels(pixel),
              (std::vector<std::string>{"100,100", "101,100", "100,101", "101,101"}));
    EXPECT_EQ(pixel.at(100, 100), (std::array<int, 3>{255, 255, 255}));
    // The test pattern: bands of 16 rows (32 in the picture).
    const Image pattern = read_png(dir + "/" + files[5]);
    const std::array<int, 3> bands[] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255},
                                        {0, 0, 255}, {255, 0, 255}, {0, 0, 0},   {255, 255, 255}};
    for (int band = 0; band < 8; band++) {
        for (const int y : {band * 32, band * 32 + 31}) {
            EXPECT_EQ(pattern.at(0, y), bands[band]) << "row " << y;
            EXPECT_EQ(pattern.at(255, y), bands[band]) << "row " << y;
        }
    }
    // Nothing is drawn after the last pause.
    EXPECT_EQ(read_png(dir + "/" + files[14]).rgb, read_png(dir + "/" + files[15]).rgb);
    // Every frame, whole.
    expect_demo_frames(dir, files, 2);

    const std::string page = slurp(dir + "/index.html");
    EXPECT_NE(page.find(slurp(dir + "/frames.json")), std::string::npos);
    EXPECT_NE(page.find("image-rendering: pixelated"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos); // nothing fetched from elsewhere
}

struct Ending {
    const char* what;
    std::vector<std::string> env;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> names;  // each frame's name, or its start
    bool end_dark;                   // the end frame is black all over
    std::vector<test::Screen> shown; // what each frame shows
};

// Each frame file, one to one, shows its screen.
void expect_frames_show(const std::string& dir, const std::vector<std::string>& files,
                        const std::vector<test::Screen>& screens) {
    ASSERT_EQ(files.size(), screens.size());
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(test::image_difference(read_png(dir + "/" + files[i]), screens[i]), "")
            << files[i];
    }
}

TEST(Frames, TheEndFrameComesHoweverTheProcessEnds) {
    const std::vector<Ending> endings = {
        // The 3000 ms pause starts at about 1.28 s; the SIGINT arrives as
        // the first sleep that ends at or after 2 s returns.
        {"interrupt",
         {"OLED_SIM_SIGINT_AT=2000"},
         0,
         handler_line,
         "",
         {"frame-0001-t0000.000s.png", "frame-0002-t0000.500s.png", "frame-0003-t0001.",
          "frame-0004-t0002.00"},
         false, // the start screen
         {test::black_screen(), test::black_screen(), test::start_screen(), test::start_screen()}},
        // No link, so no reset pulse: only the end, with the display off.
        {"exit(1)",
         {"OLED_SIM_BOARD=free-cs,no-spidev"},
         1,
         "",
         "Failed to open SPI device.\n: No such file or directory\n",
         {"frame-0001-t0000.000s-end.png"},
         true,
         {test::black_screen()}},
    };
    for (const Ending& e : endings) {
        const std::string dir = test::scratch_dir() + "/" + e.what;
        std::filesystem::remove_all(dir);
        std::vector<std::string> env = e.env;
        env.push_back("OLED_SIM_SPEED=fast");
        env.push_back("OLED_SIM_FRAMES=" + dir);
        const auto r = run_demo(env);
        EXPECT_EQ(r.status, e.status) << e.what;
        EXPECT_EQ(r.out, e.out) << e.what;
        EXPECT_EQ(r.err, e.err) << e.what;
        const auto files = frame_files(dir);
        ASSERT_EQ(files.size(), e.names.size()) << e.what;
        for (size_t i = 0; i < files.size(); i++) {
            EXPECT_EQ(files[i].substr(0, e.names[i].size()), e.names[i]) << e.what;
        }
        EXPECT_EQ(files.back().substr(files.back().size() - 8), "-end.png") << e.what;
        const auto listed = listed_frames(slurp(dir + "/frames.json"));
        ASSERT_EQ(listed.size(), files.size()) << e.what;
        EXPECT_TRUE(listed.back().end) << e.what;
        EXPECT_EQ(listed.back().dark, e.end_dark) << e.what;
        EXPECT_EQ(lit_pixels(read_png(dir + "/" + files.back())).empty(), e.end_dark) << e.what;
        SCOPED_TRACE(e.what);
        expect_frames_show(dir, files, e.shown);
    }
}

// Interrupted at 7.8 s. Pauses up to then: 500 ms at 0 and 0.5 s, 20 ms
// at about 1.13 s, 3000 ms at 1.28 s, 2000 ms at 4.44 s, 1000 ms at
// 6.57 s, and from 7.70 s the next second's first 97 ms. The frames show
// the dark reset pulse, the black screen of the start-up's 20 ms pause,
// the start screen, the greetings, the pixel and, from 7.70 s, the colour
// bands; the end frame the bands as well.
TEST(Frames, TheMinimumPauseDecidesWhichPausesBecomeFrames) {
    struct Case {
        const char* min_ms;
        size_t frames; // with the end frame
        std::vector<test::Screen> shown;
    };
    const test::Screen black = test::black_screen();
    const test::Screen start = test::start_screen();
    const test::Screen greetings = test::greetings();
    const test::Screen pixel = test::one_pixel();
    const test::Screen bands = test::colour_bands();
    const Case cases[] = {
        {nullptr, 6, {black, black, start, greetings, pixel, bands}},
        {"1000", 4, {start, greetings, pixel, bands}},
        {"20", 8, {black, black, black, start, greetings, pixel, bands, bands}},
    };
    for (const Case& c : cases) {
        const std::string name = c.min_ms != nullptr ? c.min_ms : "default";
        const std::string dir = test::scratch_dir() + "/" + name;
        std::filesystem::remove_all(dir);
        std::vector<std::string> env = {"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=7800",
                                        "OLED_SIM_FRAMES=" + dir};
        if (c.min_ms != nullptr) {
            env.push_back(std::string("OLED_SIM_FRAME_MIN_MS=") + c.min_ms);
        }
        const auto r = run_demo(env);
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(frame_files(dir).size(), c.frames) << name;
        SCOPED_TRACE(name);
        expect_frames_show(dir, frame_files(dir), c.shown);
    }
}

// ---- Files written whole or not at all

mode_t mode_of(const std::string& path) {
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(OutputFile, ReplacesAnExistingFileOnlyWithAWholeNewOne) {
    const std::string dir = fresh_dir("whole");
    const std::string path = dir + "/out.txt";
    put(path, "old\n");
    chmod(path.c_str(), 0640);

    sim::OutputFile file;
    ASSERT_EQ(file.open(path), "");
    const std::string text(200000, 'x'); // more than one block: some of it is on the disk
    EXPECT_EQ(file.write(text), "");
    EXPECT_EQ(slurp(path), "old\n");
    const std::vector<std::string> during = names_in(dir);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0].rfind(".out.txt.", 0), 0u); // a hidden file beside it
    EXPECT_EQ(file.commit(), "");
    EXPECT_EQ(slurp(path), text);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(mode_of(path), 0640u); // the permissions it had

    // Dropped before the end: the file stays as it was, nothing is left.
    sim::OutputFile dropped;
    ASSERT_EQ(dropped.open(path), "");
    dropped.write("new\n");
    dropped.discard();
    EXPECT_EQ(slurp(path), text);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
    {
        sim::OutputFile abandoned; // dropped when it goes
        ASSERT_EQ(abandoned.open(path), "");
    }
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"out.txt"});
}

// Where each kind of path leads: replaced through a file beside the one
// it names, or written in place; or refused, with why.
TEST(OutputFile, WritesWhereThePathLeads) {
    const std::string dir = fresh_dir("where");
    put(dir + "/target.txt", "old\n");
    std::filesystem::create_symlink("target.txt", dir + "/link");
    std::filesystem::create_symlink("created.txt", dir + "/link-to-nothing");
    std::filesystem::create_directory(dir + "/folder");
    put(dir + "/plain", "");
    const mode_t mask = umask(022);
    struct Case {
        std::string path;
        bool in_place;
        std::string open_error;
        std::string commit_error;
        std::string written_to; // the file that then holds the text
    };
    const std::vector<Case> cases = {
        {dir + "/new.txt", false, "", "", dir + "/new.txt"},
        {dir + "/link", false, "", "", dir + "/target.txt"},
        {dir + "/link-to-nothing", false, "", "", dir + "/created.txt"},
        {dir + "/./folder/../new2.txt", false, "", "", dir + "/new2.txt"},
        {"/dev/null", true, "", "", ""},
        {"/dev/full", true, "", "cannot write /dev/full: No space left on device", ""},
        {dir + "/folder", false, "cannot write " + dir + "/folder: Is a directory", "", ""},
        {dir + "/none/x", false, "cannot write " + dir + "/none/x: No such file or directory", "",
         ""},
        {dir + "/plain/x", false, "cannot write " + dir + "/plain/x: Not a directory", "", ""},
    };
    for (const Case& c : cases) {
        sim::OutputPlan plan;
        EXPECT_EQ(sim::plan_output(c.path, plan), c.open_error) << c.path;
        if (!c.open_error.empty()) {
            continue;
        }
        EXPECT_EQ(plan.in_place, c.in_place) << c.path;
        sim::OutputFile file;
        ASSERT_EQ(file.open(plan), "") << c.path;
        EXPECT_EQ(file.write("new\n"), "") << c.path;
        EXPECT_EQ(file.commit(), c.commit_error) << c.path;
        if (!c.written_to.empty()) {
            EXPECT_EQ(slurp(c.written_to), "new\n") << c.path;
            EXPECT_EQ(mode_of(c.written_to), 0644u) << c.path;
        }
    }
    umask(mask);
    // The symlinks are still symlinks, and no file is left behind.
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link-to-nothing"));
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"created.txt", "folder", "link", "link-to-nothing",
                                        "new.txt", "new2.txt", "plain", "target.txt"}));
}

// A FIFO and the program's own standard error cannot be renamed over:
// what is written goes straight into them.
TEST(OutputFile, WritesInPlaceIntoAFifoAndIntoTheStandardError) {
    const std::string dir = fresh_dir("in-place");
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(sim::write_file(fifo, "through the pipe\n"), "");
    char buf[64] = {};
    EXPECT_EQ(read(reader, buf, sizeof buf), 17);
    EXPECT_STREQ(buf, "through the pipe\n");
    close(reader);

    // Standard error on a file of its own, named by its path.
    const std::string log = dir + "/stderr.txt";
    put(log, "before\n");
    const int saved = dup(STDERR_FILENO);
    const int file = open(log.c_str(), O_WRONLY | O_APPEND);
    dup2(file, STDERR_FILENO);
    close(file);
    sim::OutputPlan plan;
    const std::string error = sim::plan_output(log, plan);
    const std::string written = sim::write_file(log, "after\n");
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(plan.in_place);
    EXPECT_EQ(written, "");
    EXPECT_EQ(slurp(log), "before\nafter\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fifo", "stderr.txt"}));
}

// A FIFO is opened once, after it was looked at: whatever stands at its
// name by then (a hard link to another file swapped in, another FIFO, a
// link) is not the FIFO planned, and is refused, not written.
TEST(OutputFile, AFifoSwappedAfterItWasLookedAtIsNotWritten) {
    const std::string dir = fresh_dir("swapped");
    const std::string fifo = dir + "/fifo";
    const std::string precious = dir + "/precious";
    struct Case {
        const char* what;
        std::function<void()> swap;
    };
    const std::vector<Case> cases = {
        {"a hard link exchanged for it",
         [&] {
             std::filesystem::create_hard_link(precious, dir + "/hard");
             ASSERT_EQ(renameat2(AT_FDCWD, (dir + "/hard").c_str(), AT_FDCWD, fifo.c_str(),
                                 RENAME_EXCHANGE),
                       0);
         }},
        {"another FIFO",
         [&] {
             ASSERT_EQ(mkfifo((dir + "/other").c_str(), 0600), 0);
             ASSERT_EQ(std::rename((dir + "/other").c_str(), fifo.c_str()), 0);
         }},
        {"a link to another file",
         [&] {
             std::filesystem::remove(fifo);
             std::filesystem::create_symlink(precious, fifo);
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        put(precious, "secret\n");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        sim::OutputPlan plan;
        ASSERT_EQ(sim::plan_output(fifo, plan), "");
        ASSERT_TRUE(plan.fifo);
        c.swap();
        // A reader on whatever is there now, so that no open waits.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        sim::OutputFile file;
        EXPECT_EQ(file.open(plan),
                  "cannot write " + fifo + ": not the file it was when it was looked at")
            << c.what;
        file.write("trace\n");
        file.commit();
        EXPECT_EQ(slurp(precious), "secret\n") << c.what;
        if (reader >= 0) {
            // Nothing went into the FIFO that stands there now either.
            struct stat there = {};
            char buf[16];
            if (fstat(reader, &there) == 0 && S_ISFIFO(there.st_mode)) {
                EXPECT_LE(read(reader, buf, sizeof buf), 0) << c.what;
            }
            close(reader);
        }
    }
}

TEST(OutputFile, TwoNamesOfOneFileAreTheSameFile) {
    const std::string dir = fresh_dir("same");
    put(dir + "/x", "x");
    std::filesystem::create_directory(dir + "/sub");
    std::filesystem::create_symlink("x", dir + "/link");
    std::filesystem::create_hard_link(dir + "/x", dir + "/hard");
    std::filesystem::create_symlink("missing", dir + "/link-to-missing");
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {dir + "/x", dir + "/./x", true},
        {dir + "/x", dir + "/sub/../x", true},
        {dir + "/x", dir + "/link", true},
        {dir + "/x", dir + "/hard", true},
        {dir + "/missing", dir + "/./sub/../missing", true},
        {dir + "/missing", dir + "/link-to-missing", true},
        {dir + "/x", dir + "/sub/x", false},
        {dir + "/x", dir + "/missing", false},
    };
    for (const Case& c : cases) {
        sim::OutputPlan a;
        sim::OutputPlan b;
        ASSERT_EQ(sim::plan_output(c.a, a), "") << c.a;
        ASSERT_EQ(sim::plan_output(c.b, b), "") << c.b;
        EXPECT_EQ(sim::same_file(a, b), c.same) << c.a << " and " << c.b;
    }
}

TEST(OutputFile, FoldersAreMadeOrTheReasonGiven) {
    const std::string dir = fresh_dir("folders");
    std::filesystem::create_symlink("loop", dir + "/loop");
    put(dir + "/plain", "");
    struct Case {
        std::string path;
        std::string says; // the same before making and when making
    };
    const std::vector<Case> cases = {
        {dir + "/a/b/c", ""},
        {dir + "/loop", "cannot create " + dir + "/loop: Too many levels of symbolic links"},
        {dir + "/loop/frames", "cannot create " + dir + "/loop: Too many levels of symbolic links"},
        {dir + "/plain/frames", dir + "/plain is not a directory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::check_directories(c.path), c.says) << c.path;
        EXPECT_FALSE(std::filesystem::exists(dir + "/a")); // looking makes nothing
    }
    for (const Case& c : cases) {
        EXPECT_EQ(sim::make_directories(c.path), c.says) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/a/b/c"));
}

// Every name the file system takes, up to its 255 bytes: the temporary
// file's name is cut short to fit (at a character's start), and a name
// longer than the file system takes is refused as the kernel refuses it.
TEST(OutputFile, TakesEveryNameTheFileSystemTakes) {
    const std::string dir = fresh_dir("long-names");
    std::string accented; // 127 two-byte characters: 254 bytes
    for (int i = 0; i < 127; i++) {
        accented += "\u00e9";
    }
    for (const std::string& name : {std::string(248, 'n'), std::string(255, 'n'), accented}) {
        const std::string path = std::string(dir).append("/").append(name);
        sim::OutputFile file;
        ASSERT_EQ(file.open(path), "") << name.size();
        const std::vector<std::string> during = names_in(dir);
        ASSERT_EQ(during.size(), 1u);
        const std::string& hidden = during[0];
        EXPECT_LE(hidden.size(), 255u);
        ASSERT_GT(hidden.size(), 8u);
        // ".", whole characters of the name, "." and six letters.
        const std::string kept = hidden.substr(1, hidden.size() - 8);
        EXPECT_EQ(name.rfind(kept, 0), 0u) << hidden;
        EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0u, 0x80u) << hidden;
        EXPECT_EQ(file.write("whole\n"), "");
        EXPECT_EQ(file.commit(), "");
        EXPECT_EQ(slurp(path), "whole\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
        std::filesystem::remove(path);
    }
    const std::string too_long = dir + "/" + std::string(256, 'n');
    EXPECT_EQ(sim::write_file(too_long, "x"), "cannot write " + too_long + ": File name too long");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

// Panel 1's output takes ".1" before the last extension of the last name
// of panel 0's, or after a name without one; a name's leading dots begin
// no extension. "." and ".." leave no name to form it from.
TEST(OutputFile, PanelOneNamesItsFileAfterPanelZeros) {
    struct Case {
        const char* path;
        const char* second;
    };
    const Case cases[] = {
        {"out.png", "out.1.png"},
        {"t", "t.1"},
        {"dir.d/t", "dir.d/t.1"},
        {"/tmp/run.d/frames", "/tmp/run.d/frames.1"},
        {"archive.tar.gz", "archive.tar.1.gz"},
        {".trace", ".trace.1"},
        {"dir/.trace", "dir/.trace.1"},
        {".trace.txt", ".trace.1.txt"},
        {"..x", "..x.1"},
        {"...", "....1"},
        {"a..b", "a..1.b"},
        {"out.", "out.1."},
        {"./t.txt", "./t.1.txt"},
        {"../t", "../t.1"},
        {"/dev/stdout", "/dev/stdout.1"},
        {"frames/", "frames.1/"},
        {"a.b/c.d//", "a.b/c.1.d//"},
        {".", ""},
        {"..", ""},
        {"dir/..", ""},
        {"dir/./", ""},
        {"/", ""},
        {"//", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::panel_output_name(c.path, 1), c.second) << '"' << c.path << '"';
        EXPECT_EQ(sim::panel_output_name(c.path, 0), c.path) << '"' << c.path << '"';
    }
}

TEST(Pictures, APngFileShowsThePictureScaledUp) {
    const std::string dir = fresh_dir("png");
    // Three columns: red, green and a blue that fades down the rows.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 2; y++) {
        for (const std::array<uint8_t, 3> pixel : {std::array<uint8_t, 3>{255, 0, 0},
                                                   {0, 255, 0},
                                                   {0, 0, static_cast<uint8_t>(200 - y * 100)}}) {
            rgb.insert(rgb.end(), pixel.begin(), pixel.end());
        }
    }
    ASSERT_EQ(sim::write_png(dir + "/p.png", 3, 2, rgb, 3), "");
    const Image image = read_png(dir + "/p.png");
    ASSERT_EQ(image.width, 9);
    ASSERT_EQ(image.height, 6);
    for (int y = 0; y < 6; y++) {
        for (int x = 0; x < 9; x++) {
            const std::array<int, 3> expected = x < 3 ? std::array<int, 3>{255, 0, 0}
                                                : x < 6
                                                    ? std::array<int, 3>{0, 255, 0}
                                                    : std::array<int, 3>{0, 0, y < 3 ? 200 : 100};
            EXPECT_EQ(image.at(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(sim::write_png("/dev/full", 3, 2, rgb, 1),
              "cannot write /dev/full: No space left on device");
    EXPECT_EQ(sim::write_png(dir + "/q.png", 4, 2, rgb, 1),
              "cannot write " + dir + "/q.png: not a picture of 4 x 2");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"p.png"});
}

// ---- The program's outputs under Ctrl-C and write failures

// The trace goes to a FIFO that the test reads: the program writes it
// only at exit, so once its first bytes arrive the program is writing its
// outputs, and a full pipe stalls it there. A SIGINT then must not cut
// anything short: the trace, the PNG and the frames come out whole. The
// program has made its last kernel call and is ending with status 0: its
// handler notes the signal, and no safe point is left to act on it.
TEST(ExitOutputs, CtrlCWhileTheOutputsAreWrittenLeavesThemWhole) {
    const std::string dir = fresh_dir("ctrl-c");
    const std::string fifo = dir + "/trace.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    put(dir + "/end.png", "old\n");

    // A reader is there before the program opens the FIFO, which then need
    // not wait for one (and say so).
    const int early = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(early, 0);
    test::Child demo({test::demo_sim(),
                      {"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=" + fifo,
                       "OLED_SIM_PNG=" + dir + "/end.png", "OLED_SIM_FRAMES=" + dir + "/frames"}});
    ASSERT_GT(demo.pid(), 0);
    const int reader = open(fifo.c_str(), O_RDONLY); // as the program opens it
    close(early);
    ASSERT_GE(reader, 0);
    std::string trace;
    char buf[65536];
    ssize_t n = read(reader, buf, sizeof buf);
    ASSERT_GT(n, 0);
    trace.append(buf, static_cast<size_t>(n));
    // Let the pipe fill: the program waits inside its exit-time writing.
    usleep(200000);
    EXPECT_EQ(slurp(dir + "/end.png"), "old\n"); // not yet replaced, not emptied
    kill(demo.pid(), SIGINT);
    while ((n = read(reader, buf, sizeof buf)) > 0) {
        trace.append(buf, static_cast<size_t>(n));
    }
    close(reader);
    const test::Run ended = demo.wait();
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "");

    // The whole run: the start-up's first bytes, and last the stored
    // bitmap, a full-screen window and its 32768 data bytes, each line a
    // whole one.
    const std::vector<std::string> lines = test::lines_of(trace);
    ASSERT_GT(lines.size(), 32775u);
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_EQ(lines[0], "C FD");
    EXPECT_EQ(lines[1], "D 12");
    const size_t bitmap = lines.size() - 32768;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(bitmap) - 7,
                                       lines.begin() + static_cast<long>(bitmap)),
              (std::vector<std::string>{"C 15", "D 00", "D 7F", "C 75", "D 00", "D 7F", "C 5C"}));
    for (size_t i = bitmap; i < lines.size(); i++) {
        ASSERT_TRUE(lines[i].size() == 4 && lines[i][0] == 'D') << i << ": " << lines[i];
    }
    // The end picture is the bitmap's, not the black of a cleared panel.
    const Image end = read_png(dir + "/end.png");
    EXPECT_EQ(end.width, 128);
    EXPECT_GT(lit_pixels(end).size(), 8000u);
    EXPECT_EQ(test::image_difference(end, test::stored_bitmap()), "");
    const auto listed = listed_frames(slurp(dir + "/frames/frames.json"));
    ASSERT_EQ(listed.size(), 16u);
    EXPECT_TRUE(listed.back().end);
    EXPECT_EQ(frame_files(dir + "/frames").size(), 16u);
    expect_demo_frames(dir + "/frames", frame_files(dir + "/frames"), 1);
}

// A write that fails, during the run or at exit, is reported and ends
// the process with status 2 whatever it was ending with; the other
// outputs are still written whole.
TEST(ExitOutputs, AnOutputThatCannotBeWrittenEndsWithStatusTwo) {
    const std::string full = "oled_demo_sim: cannot write /dev/full: No space left on device\n";
    const std::string no_spi = "Failed to open SPI device.\n: No such file or directory\n";
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        std::string out;
        std::string err;
        bool lit;           // the end picture shows something (else the display is off)
        test::Screen shown; // the end picture
    };
    const test::Screen black = test::black_screen();
    const std::vector<Case> cases = {
        // The log fills its first block within the first millisecond.
        {"log-during-the-run", {"OLED_SIM_LOG=/dev/full"}, "", full, false, black},
        // A short log, found full only when it is closed at exit.
        {"log-at-the-interrupt",
         {"OLED_SIM_LOG=/dev/full", "OLED_SIM_SIGINT_AT=0"},
         handler_line,
         full,
         false,
         black},
        {"trace-at-the-interrupt",
         {"OLED_SIM_TRACE=/dev/full", "OLED_SIM_SIGINT_AT=2000"},
         handler_line,
         full,
         true,
         test::start_screen()},
        {"trace-at-the-end", {"OLED_SIM_TRACE=/dev/full"}, "", full, true, test::stored_bitmap()},
        // The pin set-up's lines, found full at the device layer's exit(1).
        {"log-at-exit-1",
         {"OLED_SIM_LOG=/dev/full", "OLED_SIM_BOARD=free-cs,no-spidev"},
         "",
         no_spi + full,
         false,
         black},
    };
    for (const Case& c : cases) {
        const std::string dir = fresh_dir(c.what);
        std::vector<std::string> settings = c.settings;
        settings.push_back("OLED_SIM_SPEED=fast");
        settings.push_back("OLED_SIM_PNG=" + dir + "/end.png");
        const auto r = run_demo(settings);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        const Image end = read_png(dir + "/end.png");
        EXPECT_EQ(end.width, 128) << c.what;
        EXPECT_EQ(lit_pixels(end).size() > 1000, c.lit) << c.what;
        EXPECT_EQ(test::image_difference(end, c.shown), "") << c.what;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"end.png"}) << c.what;
    }
    // A PNG that cannot be written, the others whole.
    const std::string dir = fresh_dir("png");
    const auto r = run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=2000",
                             "OLED_SIM_PNG=/dev/full", "OLED_SIM_TRACE=" + dir + "/trace.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, handler_line);
    EXPECT_EQ(r.err, full);
    EXPECT_EQ(slurp(dir + "/trace.txt").rfind("C FD\nD 12\n", 0), 0u);
}

// A small file system of its own (a tmpfs of 64 KiB in a private mount
// namespace) that fills up during the run: the output that hits the
// limit is reported, the file it was to replace is kept as it was, and
// nothing is left behind. Needs root and unshare.
struct SmallDisk {
    int status = -1;
    std::string err;
    std::string listing; // what is on the disk afterwards; a copy of it in DIR/after
    std::string skipped; // why the disk could not be made
};

// The steps inside the private mount namespace, where alone the small
// disk exists: a tmpfs on DISK with OPTIONS, the file SEED on it holding
// "old" (when SEED is not empty), the program given after them with its
// standard output and error in files of DIR; then what is on the disk,
// listed in DIR/listing and copied to DIR/after, and the program's status.
constexpr const char* small_disk_steps = R"(disk=$1 options=$2 seed=$3 dir=$4
shift 4
mount -n -t tmpfs -o "$options" tmpfs "$disk" || exit 99
if [ -n "$seed" ]; then echo old >"$disk/$seed"; fi
"$@" </dev/null >"$dir/stdout" 2>"$dir/stderr"
status=$?
(cd "$disk" && find . | sort) >"$dir/listing"
cp -a "$disk" "$dir/after"
exit $status
)";

// /dev/full bound over the path given first, in a private mount
// namespace, then the program given after it; status 99 when the bind
// cannot be made.
constexpr const char* bound_over_page = R"(mount -n --bind /dev/full "$1" || exit 99
shift
exec "$@"
)";

SmallDisk run_on_small_disk(const std::string& dir, const std::string& mount_options,
                            const std::vector<std::string>& settings, const std::string& seed) {
    const std::string disk = dir + "/disk";
    std::filesystem::create_directories(disk);
    test::Launch launch;
    launch.command = {"unshare", "-m", "--propagation", "private", "sh", "-c", small_disk_steps,
                      "sh",      disk, mount_options,   seed,      dir};
    for (const std::string& word : test::demo_sim()) {
        launch.command.push_back(word);
    }
    launch.env = settings;
    const test::Run run = test::run(launch);
    SmallDisk result;
    if (run.status == 99 || (run.status != 0 && run.status != 2 && !run.err.empty())) {
        result.skipped = "cannot mount a small tmpfs (needs root and unshare): " + run.err;
        return result;
    }
    result.status = run.status;
    result.err = slurp(dir + "/stderr");
    result.listing = slurp(dir + "/listing");
    return result;
}

TEST(ExitOutputs, AFullDiskEndsTheRunAndKeepsTheFileItWasToReplace) {
    const std::string dir = fresh_dir("full-log");
    const std::string disk = dir + "/disk";
    const SmallDisk r =
        run_on_small_disk(dir, "size=64k",
                          {"OLED_SIM_SPEED=fast", "OLED_SIM_LOG=" + disk + "/calls.txt",
                           "OLED_SIM_PNG=" + dir + "/end.png"},
                          "calls.txt");
    if (!r.skipped.empty()) {
        GTEST_SKIP() << r.skipped;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "oled_demo_sim: cannot write " + disk + "/calls.txt: No space left on device\n");
    EXPECT_EQ(r.listing, ".\n./calls.txt\n"); // no temporary file left
    EXPECT_EQ(slurp(dir + "/after/calls.txt"), "old\n");
    // Ended within the first millisecond, in the start-up: the display is
    // still off.
    const Image end = read_png(dir + "/end.png");
    EXPECT_EQ(end.width, 128);
    EXPECT_TRUE(lit_pixels(end).empty());
    EXPECT_EQ(test::image_difference(end, test::black_screen()), "");
}

TEST(ExitOutputs, AFullDiskStopsTheFramesAndLeavesAWholeListing) {
    const std::string dir = fresh_dir("full-frames");
    const std::string disk = dir + "/disk";
    const SmallDisk r = run_on_small_disk(
        dir, "size=64k", {"OLED_SIM_SPEED=fast", "OLED_SIM_FRAMES=" + disk + "/frames"}, "");
    if (!r.skipped.empty()) {
        GTEST_SKIP() << r.skipped;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("oled_demo_sim: cannot write " + disk + "/frames/", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    // Only frames, their listing and the page; no hidden temporary file.
    for (const std::string& line : test::lines_of(r.listing)) {
        EXPECT_TRUE(line == "." || line == "./frames" || line == "./frames/frames.json" ||
                    line == "./frames/index.html" || line.rfind("./frames/frame-", 0) == 0)
            << line;
    }
    // The listing and the page are each whole, and name only frames that
    // are there, each a whole picture (the page may be a frame behind, when
    // it was the file that no longer fitted).
    const std::string after = dir + "/after/frames";
    const std::string json = slurp(after + "/frames.json");
    ASSERT_GE(json.size(), 4u);
    EXPECT_EQ(json.substr(json.size() - 4), "\n]}\n");
    const auto listed = listed_frames(json);
    const auto paged = listed_frames(slurp(after + "/index.html"));
    ASSERT_GE(listed.size(), 2u);
    EXPECT_GE(paged.size() + 1, listed.size());
    std::vector<std::string> files;
    for (const Listed& f : listed) {
        EXPECT_EQ(read_png(after + "/" + f.file).width, 128) << f.file;
        files.push_back(f.file);
    }
    // The first frames of the run, each showing what it must.
    expect_demo_frames(after, files, 1);
    for (size_t i = 0; i < paged.size() && i < listed.size(); i++) {
        EXPECT_EQ(paged[i].file, listed[i].file);
    }
}

// The frames folder is made last, once every other setting is taken; its
// listing that does not fit on the disk refuses it, and the folders made
// for it go again.
TEST(ExitOutputs, AFramesFolderRefusedOnceMadeIsRemovedAgain) {
    const std::string dir = fresh_dir("made-and-refused");
    const std::string disk = dir + "/disk";
    // One page, which the seed fills; folders take none.
    const SmallDisk r = run_on_small_disk(
        dir, "size=4k", {"OLED_SIM_SPEED=fast", "OLED_SIM_FRAMES=" + disk + "/new/frames"}, "seed");
    if (!r.skipped.empty()) {
        GTEST_SKIP() << r.skipped;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "oled_demo_sim: OLED_SIM_FRAMES: cannot write " + disk +
                         "/new/frames/frames.json: No space left on device\n");
    EXPECT_EQ(r.listing, ".\n./seed\n");
}

// Every file of the folders of `dir`, by "FOLDER/NAME": its bytes.
std::map<std::string, std::string> files_in(const std::string& dir,
                                            const std::vector<std::string>& folders) {
    std::map<std::string, std::string> files;
    for (const std::string& folder : folders) {
        const std::string path = std::string(dir).append("/").append(folder);
        for (const std::string& name : names_in(path)) {
            files[std::string(folder).append("/").append(name)] =
                slurp(std::string(path).append("/").append(name));
        }
    }
    return files;
}

// A frames folder whose page cannot be replaced (a device bound over its
// name, so that the rename fails with EBUSY once the listing is staged)
// refuses the run and leaves every file of an earlier run as it was: the
// other listing is not replaced, nor, with two panels, panel 0's folder
// when panel 1's is the one refused. Needs root and unshare.
TEST(ExitOutputs, AFramesPageThatCannotBeReplacedLeavesTheEarlierRunsFiles) {
    struct Case {
        size_t panels;
        std::string bound; // the folder whose index.html /dev/full is bound over
        std::string says;  // the setting named
    };
    for (const Case& c :
         {Case{1, "frames", "OLED_SIM_FRAMES"}, Case{2, "frames.1", "OLED_SIM_FRAMES (panel 1)"}}) {
        const std::string dir = fresh_dir("bound-page-" + std::to_string(c.panels));
        const std::vector<std::string> settings = {"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=1200",
                                                   "OLED_SIM_PANELS=" + std::to_string(c.panels),
                                                   "OLED_SIM_FRAMES=" + dir + "/frames"};
        ASSERT_EQ(run_demo(settings).status, 0);
        std::vector<std::string> folders = {"frames"};
        if (c.panels == 2) {
            folders.emplace_back("frames.1");
        }
        std::map<std::string, std::string> before = files_in(dir, folders);
        for (const std::string& folder : folders) {
            ASSERT_EQ(listed_frames(before[folder + "/frames.json"]).size(), 3u) << folder;
        }
        test::Launch launch;
        launch.command = {"unshare",       "-m", "--propagation",
                          "private",       "sh", "-c",
                          bound_over_page, "sh", dir + "/" + c.bound + "/index.html"};
        for (const std::string& word : test::demo_sim()) {
            launch.command.push_back(word);
        }
        launch.env = settings;
        const test::Run r = test::run(launch);
        if (r.status == 99) {
            GTEST_SKIP() << "cannot bind /dev/full (needs root and unshare): " << r.err;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "oled_demo_sim: " + c.says + ": cannot write " + dir + "/" + c.bound +
                             "/index.html: Device or resource busy\n");
        const std::map<std::string, std::string> after = files_in(dir, folders);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : after) {
            names.push_back(name);
            EXPECT_TRUE(bytes == before[name]) << name << " changed";
        }
        EXPECT_EQ(names.size(), before.size()) << "no file made or removed";
    }
}

TEST(ExitOutputs, AReadOnlyFileSystemIsRefusedBeforeTheRun) {
    const std::string dir = fresh_dir("read-only");
    const std::string disk = dir + "/disk";
    const SmallDisk r = run_on_small_disk(
        dir, "ro,size=64k", {"OLED_SIM_SPEED=fast", "OLED_SIM_LOG=" + disk + "/calls.txt"}, "");
    if (!r.skipped.empty()) {
        GTEST_SKIP() << r.skipped;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "oled_demo_sim: OLED_SIM_LOG: cannot write " + disk +
                         "/calls.txt: Read-only file system\n");
    EXPECT_EQ(r.listing, ".\n");
}

// The recorder on a board driven directly: only sleeps with no other call
// between them make one pause.
TEST(FrameRecorder, WritesAPauseOnceItReachesTheMinimum) {
    const std::string dir = test::scratch_dir() + "/frames";
    std::filesystem::remove_all(dir);
    ASSERT_EQ(sim::make_directories(dir), "");
    sim::Board& b = sim::reset_board({});
    sim::FrameRecorder recorder(dir, 1, 500000000);
    ASSERT_EQ(recorder.start(), "");
    EXPECT_EQ(slurp(dir + "/frames.json"),
              "{\"width\": 128, \"height\": 128, \"scale\": 1, \"frames\": [\n]}\n");
    b.on_sleep = [&](uint64_t usec) { recorder.on_sleep(b, usec); };

    b.usleep(300000);
    EXPECT_TRUE(recorder.frames().empty()); // 300 ms: not yet a frame
    b.usleep(300000);                       // 600 ms: the pause from 0
    b.close(99);                            // any other call ends a pause
    b.usleep(400000);
    b.usleep(100000); // 500 ms: the pause from 0.6 s
    b.usleep(1000);   // still the same pause
    b.close(99);
    b.usleep(499000); // 1 ms short
    EXPECT_EQ(recorder.finish(b), "");

    const std::vector<std::string> expected = {
        "frame-0001-t0000.000s.png", "frame-0002-t0000.600s.png", "frame-0003-t0001.600s-end.png"};
    EXPECT_EQ(frame_files(dir), expected);
    EXPECT_EQ(slurp(dir + "/frames.json"),
              "{\"width\": 128, \"height\": 128, \"scale\": 1, \"frames\": [\n"
              "  {\"file\": \"frame-0001-t0000.000s.png\", \"start\": 0.000000, \"shown\": "
              "0.600000, \"dark\": true},\n"
              "  {\"file\": \"frame-0002-t0000.600s.png\", \"start\": 0.600000, \"shown\": "
              "1.000000, \"dark\": true},\n"
              "  {\"file\": \"frame-0003-t0001.600s-end.png\", \"start\": 1.600000, \"shown\": "
              "0.000000, \"end\": true, \"dark\": true}\n"
              "]}\n");
    // Nothing was drawn: the panel at power-on, display off, black.
    for (const std::string& name : expected) {
        const Image frame = read_png(std::string(dir).append("/").append(name));
        EXPECT_EQ(frame.width, 128) << name;
        EXPECT_TRUE(lit_pixels(frame).empty()) << name;
    }
}

// A listing that cannot be put in place once staged (its name made a
// folder meanwhile, by another user or a run beside this one) refuses the
// recorder with every file as it was: the other listing, put in place
// first, goes back too.
TEST(FrameRecorder, AListingThatCannotBePutInPlaceLeavesBothAsTheyWere) {
    const std::string dir = fresh_dir("frames");
    put(dir + "/frames.json", "an earlier run's listing\n");
    put(dir + "/index.html", "an earlier run's page\n");
    sim::reset_board({});
    sim::FrameRecorder recorder(dir, 1, 500000000);
    ASSERT_EQ(recorder.stage(), "");
    ASSERT_EQ(std::remove((dir + "/index.html").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/index.html").c_str(), 0755), 0);
    EXPECT_EQ(recorder.start(), "cannot write " + dir + "/index.html: Is a directory");
    EXPECT_EQ(slurp(dir + "/frames.json"), "an earlier run's listing\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/index.html"));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"frames.json", "index.html"}));
}

TEST(FrameRecorder, NamesCarryAFixedWidthCounterAndTheVirtualTime) {
    EXPECT_EQ(sim::frame_name(1, 1020000000, false), "frame-0001-t0001.020s.png");
    EXPECT_EQ(sim::frame_name(42, 20940999999, true), "frame-0042-t0020.940s-end.png");
    EXPECT_EQ(sim::frame_name(9999, 0, false), "frame-9999-t0000.000s.png");
}

struct Refusal {
    std::vector<std::string> env;
    std::string says;
};

TEST(Outputs, RefusesSettingsItCannotHonour) {
    const std::string file = test::scratch_dir() + "/plain-file";
    put(file, "not a directory\n");
    const std::vector<Refusal> cases = {
        {{"OLED_SIM_FRAMES=/proc"}, "OLED_SIM_FRAMES: cannot write /proc/frames.json: "},
        {{"OLED_SIM_FRAMES=/proc/oled/frames"}, "OLED_SIM_FRAMES: cannot create /proc/oled: "},
        {{"OLED_SIM_FRAMES=" + file + "/frames"},
         "OLED_SIM_FRAMES: " + file + " is not a directory"},
        {{"OLED_SIM_SCALE=0"}, "OLED_SIM_SCALE: not a whole number from 1 to 16: \"0\""},
        {{"OLED_SIM_SCALE=17"}, "OLED_SIM_SCALE: not a whole number from 1 to 16: \"17\""},
        {{"OLED_SIM_SCALE=2x"}, "OLED_SIM_SCALE: not a whole number from 1 to 16: \"2x\""},
        {{"OLED_SIM_FRAME_MIN_MS=-1"}, "OLED_SIM_FRAME_MIN_MS: not a whole number from 0 to"},
        {{"OLED_SIM_FRAME_MIN_MS=0.5"}, "OLED_SIM_FRAME_MIN_MS: not a whole number from 0 to"},
        {{"OLED_SIM_LIVE=yes"}, "OLED_SIM_LIVE: unknown value \"yes\" (use auto, on or off)"},
        {{"OLED_SIM_SPEED=fast", "OLED_SIM_LIVE=on"},
         "OLED_SIM_LIVE: on needs OLED_SIM_SPEED=real"},
        // The test's standard error is a file.
        {{"OLED_SIM_SPEED=real", "OLED_SIM_LIVE=on"},
         "OLED_SIM_LIVE: standard error is not a terminal"},
    };
    for (const Refusal& c : cases) {
        const auto r = run_demo(c.env);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.err.rfind("oled_demo_sim: " + c.says, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "") << c.says;
    }
}

// At 2 s the start screen is shown: the same picture at scale 1 and 4,
// each pixel a block of 4 x 4.
TEST(Outputs, ScaleEnlargesThePictureAtTheEnd) {
    const std::string dir = test::scratch_dir();
    for (const char* scale : {"1", "4"}) {
        const auto r = run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=2000",
                                 std::string("OLED_SIM_SCALE=") + scale,
                                 "OLED_SIM_PNG=" + dir + "/end" + scale + ".png"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const Image small = read_png(dir + "/end1.png");
    const Image image = read_png(dir + "/end4.png");
    ASSERT_EQ(small.width, 128);
    ASSERT_EQ(image.width, 512);
    ASSERT_EQ(image.height, 512);
    EXPECT_GT(lit_pixels(small).size(), 1000u);
    EXPECT_EQ(test::image_difference(small, test::start_screen()), "");
    EXPECT_EQ(test::image_difference(image, test::start_screen(), 4), "");
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            ASSERT_EQ(image.at(x, y), small.at(x / 4, y / 4)) << x << "," << y;
        }
    }
}

TEST(LiveView, PictureSizeFitsTheTerminal) {
    struct Case {
        int columns, rows, size;
        int panels = 1;
    };
    const Case cases[] = {
        {140, 80, 128},
        {128, 65, 128},
        {128, 64, 126},
        {80, 24, 46},
        {127, 100, 126},
        {100, 40, 78},
        {200, 9, 16},
        {200, 8, 0},
        {15, 50, 0},
        // Two side by side, two columns apart.
        {140, 80, 68, 2},
        {258, 200, 128, 2},
        {257, 200, 126, 2},
        {300, 80, 128, 2},
        {80, 24, 38, 2},
        {34, 9, 16, 2},
        {33, 9, 0, 2},
        {100, 8, 0, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::live_picture_size(c.columns, c.rows, c.panels), c.size)
            << c.columns << " x " << c.rows << ", " << c.panels << " panel(s)";
    }
    EXPECT_EQ(sim::live_min_columns(1), 16);
    EXPECT_EQ(sim::live_min_columns(2), 34);
}

// The live picture's pixels are the area averages of the panel pixels
// under them, at every size the terminal can ask for (16 to 128, even)
// and beyond. Pictures whose averages are known:
std::vector<uint8_t> panel_picture(const std::function<std::array<uint8_t, 3>(int, int)>& at) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            const std::array<uint8_t, 3> pixel = at(x, y);
            rgb.insert(rgb.end(), pixel.begin(), pixel.end());
        }
    }
    return rgb;
}

uint32_t packed(int r, int g, int b) {
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

TEST(LiveView, AnEvenColourStaysThatColourAtEverySize) {
    const auto rgb = panel_picture([](int, int) { return std::array<uint8_t, 3>{10, 200, 77}; });
    for (int size = 16; size <= 160; size += 2) {
        const std::vector<uint32_t> shrunk = sim::shrink_picture(rgb, size);
        ASSERT_EQ(shrunk.size(), static_cast<size_t>(size * size)) << size;
        EXPECT_EQ(std::count(shrunk.begin(), shrunk.end(), packed(10, 200, 77)), size * size)
            << size;
    }
    // Larger than the panel, the sizes that divided by zero before.
    for (const int size : {129, 200, 256}) {
        const std::vector<uint32_t> shrunk = sim::shrink_picture(rgb, size);
        EXPECT_EQ(std::count(shrunk.begin(), shrunk.end(), packed(10, 200, 77)), size * size)
            << size;
    }
}

// One white pixel in the corner covers (size/128)^2 of the first cell,
// at any size up to 128: its average is 255 times that, all else black.
TEST(LiveView, OnePixelCountsForThePartOfTheCellItCovers) {
    const auto rgb = panel_picture([](int x, int y) {
        const uint8_t v = x == 0 && y == 0 ? 255 : 0;
        return std::array<uint8_t, 3>{v, v, v};
    });
    for (int size = 16; size <= 128; size += 2) {
        const std::vector<uint32_t> shrunk = sim::shrink_picture(rgb, size);
        const auto v = static_cast<int>(std::lround(255.0 * size * size / (128.0 * 128.0)));
        EXPECT_EQ(shrunk[0], packed(v, v, v)) << size;
        EXPECT_EQ(std::count(shrunk.begin(), shrunk.end(), 0u), size * size - 1) << size;
    }
}

// Columns white and black in turn (the worst case of the line fans):
// where a cell is 2 columns wide it is grey everywhere; at 96 a cell is
// 4/3 of a column, so three cells cover two white and two black columns
// as 1 + 1/3, 2/3 + 2/3 and 1/3 + 1 of white: 191.25, 127.5 and 63.75.
// Picking whole columns for each cell made whole white and black cells.
TEST(LiveView, StripesAverageToTheShareOfWhiteEachCellCovers) {
    const auto rgb = panel_picture([](int x, int) {
        const uint8_t v = x % 2 == 0 ? 255 : 0;
        return std::array<uint8_t, 3>{v, v, v};
    });
    for (const int size : {16, 32, 64}) {
        const std::vector<uint32_t> shrunk = sim::shrink_picture(rgb, size);
        EXPECT_EQ(std::count(shrunk.begin(), shrunk.end(), packed(128, 128, 128)), size * size)
            << size;
    }
    const std::vector<uint32_t> shrunk = sim::shrink_picture(rgb, 96);
    const uint32_t cycle[] = {packed(191, 191, 191), packed(128, 128, 128), packed(64, 64, 64)};
    for (int y = 0; y < 96; y += 19) {
        for (int x = 0; x < 96; x++) {
            EXPECT_EQ(shrunk[static_cast<size_t>(y * 96 + x)], cycle[x % 3]) << x << "," << y;
        }
    }
    // At every size, each cell holds between the least and the most white
    // a cell of its width can cover: never a whole white or black cell
    // below 128, and the picture's brightness is kept within rounding.
    for (int size = 16; size < 128; size += 2) {
        const std::vector<uint32_t> cells = sim::shrink_picture(rgb, size);
        const double width = 128.0 / size;
        double total = 0;
        for (int x = 0; x < size; x++) {
            const double white = (cells[static_cast<size_t>(x)] & 0xFF) / 255.0;
            EXPECT_GE(white * width, (width - 1) / 2 - 0.5 / 255 * width) << size << " " << x;
            EXPECT_LE(white * width, (width + 1) / 2 + 0.5 / 255 * width) << size << " " << x;
            total += (cells[static_cast<size_t>(x)] & 0xFF) * width;
        }
        EXPECT_NEAR(total, 64 * 255, size * width * 0.5) << size;
    }
}

// A picture of 4 x 4 blocks of 32 x 32 panel pixels, shown 4 pixels wide:
// one terminal column and half a row per block.
class LiveViewPicture : public ::testing::Test {
  protected:
    void fill(int block_x, int block_y, std::array<uint8_t, 3> rgb, int width = 32) {
        for (int y = block_y * 32; y < block_y * 32 + 32; y++) {
            for (int x = block_x * 32; x < block_x * 32 + width; x++) {
                std::copy(rgb.begin(), rgb.end(), &picture[static_cast<size_t>(y * 128 + x) * 3]);
            }
        }
    }
    std::vector<uint8_t> picture = std::vector<uint8_t>(size_t{128} * 128 * 3, 0);
    sim::TerminalPicture terminal{4};
};

const std::string fg_black = "\x1b[38;2;0;0;0m";
const std::string bg_black = "\x1b[48;2;0;0;0m";
const std::string block = "\u2580";

TEST_F(LiveViewPicture, FirstDrawPrintsEveryCellWithTheCursorHidden) {
    fill(0, 0, {255, 255, 255});
    // Three quarters of a block: 191.25, 0.75 and 1.5 average to 191, 1, 2.
    fill(1, 1, {255, 1, 2}, 24);
    EXPECT_EQ(terminal.columns(), 4);
    EXPECT_EQ(terminal.rows(), 2);
    EXPECT_EQ(terminal.restore(), ""); // nothing drawn, nothing to undo
    EXPECT_EQ(terminal.update(picture),
              "\x1b[?25l"
              "\x1b[38;2;255;255;255m" +
                  bg_black + block +                         // white over black
                  fg_black + "\x1b[48;2;191;1;2m" + block +  // black over the average
                  bg_black + block + block + "\x1b[0m\r\n" + // black over black
                  fg_black + bg_black + block + block + block + block + "\x1b[0m\r\n");
    EXPECT_EQ(terminal.restore(), "\x1b[0m\x1b[?25h");
}

TEST_F(LiveViewPicture, LaterDrawsRewriteOnlyTheChangedCells) {
    fill(0, 0, {255, 255, 255});
    fill(1, 1, {255, 1, 2}, 24);
    terminal.update(picture);
    EXPECT_EQ(terminal.update(picture), "");

    // The lower half of the last cell of the last row turns red.
    fill(3, 3, {255, 0, 0});
    EXPECT_EQ(terminal.update(picture),
              "\x1b[1A\x1b[4G" + fg_black + "\x1b[48;2;255;0;0m" + block + "\x1b[0m\x1b[1B\r");

    // Cells 1 and 3 of the first row change: the span between is rewritten.
    fill(0, 0, {0, 0, 0});
    fill(2, 0, {0, 255, 0});
    EXPECT_EQ(terminal.update(picture), "\x1b[2A\x1b[1G" + fg_black + bg_black + block +
                                            "\x1b[48;2;191;1;2m" + block + "\x1b[38;2;0;255;0m" +
                                            bg_black + block + "\x1b[0m\x1b[2B\r");
}

// Two panels side by side, each 4 columns, two blank columns between:
// panel 1's cells begin at column 7.
TEST(LiveView, TwoPanelsAreDrawnSideBySide) {
    const auto with_blocks = [](std::vector<std::array<int, 3>> blocks) {
        return panel_picture([&](int x, int y) {
            for (const auto& [bx, by, colour] : blocks) {
                if (x / 32 == bx && y / 32 == by) {
                    return std::array<uint8_t, 3>{static_cast<uint8_t>(colour >> 16),
                                                  static_cast<uint8_t>(colour >> 8),
                                                  static_cast<uint8_t>(colour)};
                }
            }
            return std::array<uint8_t, 3>{0, 0, 0};
        });
    };
    sim::TerminalPicture terminal(4, 2);
    EXPECT_EQ(terminal.columns(), 10);
    EXPECT_EQ(terminal.rows(), 2);
    const std::string black_cells = fg_black + bg_black + block + block + block + block;
    EXPECT_EQ(terminal.update({with_blocks({{0, 0, 0xFFFFFF}}), with_blocks({{3, 3, 0xFF0000}})}),
              "\x1b[?25l"
              "\x1b[38;2;255;255;255m" +
                  bg_black + block + fg_black + block + block + block + "\x1b[0m" + "  " +
                  black_cells + "\x1b[0m\r\n" + black_cells + "\x1b[0m" + "  " + fg_black +
                  bg_black + block + block + block + "\x1b[48;2;255;0;0m" + block + "\x1b[0m\r\n");
    // Panel 1's first cell, then one cell of each panel in the last row.
    EXPECT_EQ(terminal.update({with_blocks({{0, 0, 0xFFFFFF}}),
                               with_blocks({{3, 3, 0xFF0000}, {0, 0, 0x00FF00}})}),
              "\x1b[2A\x1b[7G\x1b[38;2;0;255;0m" + bg_black + block + "\x1b[0m\x1b[2B\r");
    EXPECT_EQ(
        terminal.update({with_blocks({{0, 0, 0xFFFFFF}, {3, 3, 0x0000FF}}),
                         with_blocks({{3, 3, 0xFF0000}, {0, 0, 0x00FF00}, {0, 3, 0x0000FF}})}),
        "\x1b[1A\x1b[4G" + fg_black + "\x1b[48;2;0;0;255m" + block + "\x1b[0m" + "\x1b[7G" +
            fg_black + "\x1b[48;2;0;0;255m" + block + "\x1b[0m\x1b[1B\r");
}

TEST(LiveView, StaysOffWhenStandardErrorIsNotATerminal) {
    const auto r = run_demo({"OLED_SIM_SPEED=real", "OLED_SIM_SIGINT_AT=200"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, handler_line);
    EXPECT_EQ(r.err, "");
}

struct TerminalRun {
    int status = -1;
    std::string text; // everything written to the terminal, byte for byte
};

// Runs the emulated demo on a pseudo-terminal of 140 x 80 cells (or as
// many columns as asked) that passes output through unchanged (no
// line-feed translation), and types Ctrl-C in the middle of a redraw when
// asked.
TerminalRun run_on_terminal(const std::vector<std::string>& settings, bool type_ctrl_c = false,
                            int columns = 140) {
    test::Launch launch;
    launch.command = test::demo_sim();
    launch.env = settings;
    launch.env.push_back("TERM=xterm-256color");
    launch.terminal_columns = columns;
    launch.terminal_rows = 80;
    test::Child demo(launch);
    TerminalRun result;
    const int terminal = demo.terminal();
    if (terminal < 0) {
        ADD_FAILURE() << demo.wait().err;
        return result;
    }
    char buf[65536];
    for (;;) {
        pollfd ready = {terminal, POLLIN, 0};
        if (poll(&ready, 1, 60000) <= 0) {
            ADD_FAILURE() << "no end of output within a minute";
            kill(demo.pid(), SIGKILL);
            break;
        }
        const ssize_t n = read(terminal, buf, sizeof buf);
        if (n <= 0) {
            break; // EIO: the program closed its side
        }
        result.text.append(buf, static_cast<size_t>(n));
        if (type_ctrl_c && result.text.find("A\x1b[") != std::string::npos) {
            // A redraw has begun (it moves up): let its output pile up
            // unread, then type Ctrl-C on the terminal.
            type_ctrl_c = false;
            usleep(300000);
            const char ctrl_c = '\x03';
            EXPECT_EQ(write(terminal, &ctrl_c, 1), 1);
        }
    }
    result.status = demo.wait().status;
    return result;
}

// The picture is drawn at the cursor: 64 lines of 128 half blocks, the
// cursor hidden; the program's last words come below it, and the last
// bytes reset the colours and show the cursor again.
TEST(LiveView, DrawsOnTheTerminalAndLeavesItClean) {
    struct Case {
        std::vector<std::string> settings;
        int status;
        std::string last_words;
    };
    const Case cases[] = {
        {{"OLED_SIM_SPEED=real", "OLED_SIM_SIGINT_AT=1500"}, 0, handler_line},
        {{"OLED_SIM_SPEED=real", "OLED_SIM_LIVE=on", "OLED_SIM_BOARD=free-cs,no-spidev"},
         1,
         "Failed to open SPI device.\n: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const TerminalRun r = run_on_terminal(c.settings);
        EXPECT_EQ(r.status, c.status) << c.last_words;
        const std::string hide = "\x1b[?25l";
        ASSERT_EQ(r.text.rfind(hide, 0), 0u) << c.last_words;
        EXPECT_EQ(count_of(r.text, hide), 1u);
        const std::string first_row = r.text.substr(hide.size(), r.text.find("\r\n") - hide.size());
        EXPECT_EQ(count_of(first_row, block), 128u);
        const std::string tail = c.last_words + "\x1b[0m\x1b[?25h";
        ASSERT_GE(r.text.size(), tail.size());
        EXPECT_EQ(r.text.substr(r.text.size() - tail.size()), tail) << c.last_words;
        // The first draw ends 64 lines down; later ones only move about.
        const size_t last_words_at = r.text.size() - tail.size();
        EXPECT_EQ(count_of(r.text.substr(0, last_words_at), "\r\n"), 64u) << c.last_words;
    }
}

// Two panels side by side on 140 columns: 68 pixels each, two columns
// apart, 34 rows; panel 1 never switched on, black.
TEST(LiveView, TwoPanelsAreDrawnSideBySideOnTheTerminal) {
    const TerminalRun r =
        run_on_terminal({"OLED_SIM_SPEED=real", "OLED_SIM_SIGINT_AT=1500", "OLED_SIM_PANELS=2"});
    EXPECT_EQ(r.status, 0);
    const std::string hide = "\x1b[?25l";
    ASSERT_EQ(r.text.rfind(hide, 0), 0u);
    const std::string first_row = r.text.substr(hide.size(), r.text.find("\r\n") - hide.size());
    EXPECT_EQ(count_of(first_row, block), 136u);
    const size_t gap = first_row.find("\x1b[0m  ");
    ASSERT_NE(gap, std::string::npos);
    EXPECT_EQ(count_of(first_row.substr(0, gap), block), 68u);
    std::string black_cells = fg_black + bg_black;
    for (int i = 0; i < 68; i++) {
        black_cells += block;
    }
    EXPECT_EQ(first_row.substr(gap + 6), black_cells + "\x1b[0m");
    const std::string tail = handler_line + "\x1b[0m\x1b[?25h";
    ASSERT_GE(r.text.size(), tail.size());
    EXPECT_EQ(r.text.substr(r.text.size() - tail.size()), tail);
    EXPECT_EQ(count_of(r.text.substr(0, r.text.size() - tail.size()), "\r\n"), 34u);

    // Too narrow for two pictures of 16 with their gap.
    const TerminalRun narrow = run_on_terminal(
        {"OLED_SIM_SPEED=real", "OLED_SIM_LIVE=on", "OLED_SIM_PANELS=2"}, false, 33);
    EXPECT_EQ(narrow.status, 2);
    EXPECT_NE(narrow.text.find("oled_demo_sim: OLED_SIM_LIVE: the terminal is too small (33 x 80; "
                               "it needs 34 x 9)"),
              std::string::npos)
        << narrow.text;
}

// The cursor's row, counted from the top of the picture, where `part`
// begins: line feeds and cursor moves up and down before it.
int row_at(const std::string& text, const std::string& part) {
    const size_t end = text.find(part);
    int row = 0;
    for (size_t at = 0; at < end && at < text.size(); at++) {
        if (text[at] == '\n') {
            row++;
        } else if (text.compare(at, 2, "\x1b[") == 0) {
            size_t digits = at + 2;
            int count = 0;
            while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
                count = count * 10 + (text[digits++] - '0');
            }
            if (digits < text.size() && text[digits] == 'A') {
                row -= count;
            } else if (digits < text.size() && text[digits] == 'B') {
                row += count;
            }
        }
    }
    return row;
}

// Ctrl-C makes a terminal drop the output it has not shown yet: were a
// redraw cut off there, the cursor would be left inside the picture and
// "Handler:exit" would be printed over it. It must come on the line after
// the one below the picture (64 rows, then the handler's own line feed).
TEST(LiveView, CtrlCTypedDuringARedrawLeavesThePictureWhole) {
    const TerminalRun r = run_on_terminal({"OLED_SIM_SPEED=real"}, true);
    EXPECT_EQ(r.status, 0);
    ASSERT_NE(r.text.find("Handler:exit"), std::string::npos);
    EXPECT_EQ(row_at(r.text, "Handler:exit"), 65);
    const std::string tail = handler_line + "\x1b[0m\x1b[?25h";
    ASSERT_GE(r.text.size(), tail.size());
    EXPECT_EQ(r.text.substr(r.text.size() - tail.size()), tail);
}

// ---- Two panels

// The demo draws on panel 0 alone: on a board with two its outputs are
// those of the board with one, and panel 1's, beside them, show a panel
// that was never selected nor brought out of reset: no byte, the display
// off, black in every frame.
TEST(TwoPanels, PanelOnesOutputsStandBesidePanelZeros) {
    const std::string one = fresh_dir("one");
    const std::string two = fresh_dir("two");
    for (const std::string& dir : {one, two}) {
        std::vector<std::string> env = {"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=" + dir + "/t",
                                        "OLED_SIM_PNG=" + dir + "/out.png",
                                        "OLED_SIM_LOG=" + dir + "/calls.txt",
                                        "OLED_SIM_FRAMES=" + dir + "/frames"};
        if (dir == two) {
            env.emplace_back("OLED_SIM_PANELS=2");
        }
        const auto r = run_demo(env);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(names_in(one), (std::vector<std::string>{"calls.txt", "frames", "out.png", "t"}));
    EXPECT_EQ(names_in(two), (std::vector<std::string>{"calls.txt", "frames", "frames.1",
                                                       "out.1.png", "out.png", "t", "t.1"}));
    for (const char* same : {"t", "out.png", "calls.txt", "frames/frames.json"}) {
        EXPECT_TRUE(test::same_bytes(two + "/" + same, one + "/" + same)) << same;
    }
    EXPECT_EQ(slurp(two + "/t.1"), "");
    const Image second = read_png(two + "/out.1.png");
    EXPECT_EQ(second.width, 128);
    EXPECT_EQ(second.height, 128);
    EXPECT_TRUE(lit_pixels(second).empty());

    // The same pauses make panel 1's frames, every one of them dark.
    const auto files = frame_files(two + "/frames.1");
    EXPECT_EQ(files, frame_files(one + "/frames"));
    const std::vector<Listed> listed = listed_frames(slurp(two + "/frames.1/frames.json"));
    ASSERT_EQ(listed.size(), 16u);
    for (size_t i = 0; i < listed.size(); i++) {
        EXPECT_EQ(listed[i].file, files[i]);
        EXPECT_TRUE(listed[i].dark) << files[i];
        EXPECT_TRUE(lit_pixels(read_png(two + "/frames.1/" + files[i])).empty()) << files[i];
    }
    EXPECT_TRUE(listed.back().end);
    EXPECT_NE(slurp(two + "/frames.1/index.html").find(slurp(two + "/frames.1/frames.json")),
              std::string::npos);
}

// However the run ends, both panels' outputs are written.
TEST(TwoPanels, EveryEndingWritesBothPanelsOutputs) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        int status;
    };
    const Case cases[] = {
        {"interrupt", {"OLED_SIM_SIGINT_AT=2000"}, 0},
        {"exit(1)", {"OLED_SIM_BOARD=no-spidev"}, 1},
    };
    for (const Case& c : cases) {
        const std::string dir = fresh_dir(c.what);
        std::vector<std::string> env = {"OLED_SIM_SPEED=fast", "OLED_SIM_PANELS=2",
                                        "OLED_SIM_TRACE=" + dir + "/trace.txt",
                                        "OLED_SIM_PNG=" + dir + "/end.png"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const auto r = run_demo(env);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(names_in(dir),
                  (std::vector<std::string>{"end.1.png", "end.png", "trace.1.txt", "trace.txt"}))
            << c.what;
        EXPECT_EQ(read_png(dir + "/end.1.png").width, 128) << c.what;
        EXPECT_EQ(slurp(dir + "/trace.1.txt"), "") << c.what;
    }
}

// Panel 0's output written in place (a FIFO, here) has panel 1's written
// in place too; each FIFO gets its own panel's picture.
TEST(TwoPanels, BothPanelsOutputsMayBeWrittenInPlace) {
    const std::string dir = fresh_dir("fifos");
    int readers[2] = {-1, -1};
    const char* names[2] = {"/end.fifo", "/end.1.fifo"};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(mkfifo((dir + names[i]).c_str(), 0600), 0);
        readers[i] =
            open((dir + names[i]).c_str(), O_RDONLY | O_NONBLOCK); // no wait for the writer
        ASSERT_GE(readers[i], 0);
        fcntl(readers[i], F_SETPIPE_SZ, 1 << 20); // room for a whole picture
    }
    const auto r = run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_PANELS=2", "OLED_SIM_SIGINT_AT=2000",
                             "OLED_SIM_PNG=" + dir + "/end.fifo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int i = 0; i < 2; i++) {
        std::string bytes;
        char buf[65536];
        for (ssize_t n; (n = read(readers[i], buf, sizeof buf)) > 0;) {
            bytes.append(buf, static_cast<size_t>(n));
        }
        close(readers[i]);
        put(dir + "/picture.png", bytes);
        const Image picture = read_png(dir + "/picture.png");
        ASSERT_EQ(picture.width, 128) << names[i];
        EXPECT_EQ(lit_pixels(picture).empty(), i == 1) << names[i];
        if (i == 0) {
            EXPECT_EQ(test::image_difference(picture, test::start_screen()), "");
        }
    }
}

// Panel 1's outputs are refused as panel 0's are, before anything is
// made or touched: a name that cannot be written, one that another output
// writes too, one that is not the kind of file panel 0's is, a frames
// folder that is panel 0's or whose listing cannot be written.
TEST(TwoPanels, PanelOnesOutputsAreRefusedBeforeTheRun) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> settings; // beside the base ones, or in their place
        std::function<void(const std::string& dir)> plant;
        std::string says; // DIR: the folder
        std::vector<std::string> planted = {};
    };
    const auto nothing = [](const std::string&) {};
    const std::vector<Case> cases = {
        {"three panels",
         {{"OLED_SIM_PANELS", "3"}},
         nothing,
         "OLED_SIM_PANELS: not a whole number from 1 to 2: \"3\""},
        {"no panel",
         {{"OLED_SIM_PANELS", "0"}},
         nothing,
         "OLED_SIM_PANELS: not a whole number from 1 to 2: \"0\""},
        {"a word",
         {{"OLED_SIM_PANELS", "two"}},
         nothing,
         "OLED_SIM_PANELS: not a whole number from 1 to 2: \"two\""},
        {"a slip of the name",
         {{"OLED_SIM_PANEL", "2"}},
         nothing,
         "unknown setting OLED_SIM_PANEL (did you mean OLED_SIM_PANELS?)"},
        {"a folder at the second PNG's name",
         {},
         [](const std::string& dir) { std::filesystem::create_directory(dir + "/old.1.png"); },
         "OLED_SIM_PNG (panel 1): cannot write DIR/old.1.png: Is a directory",
         {"old.1.png"}},
        {"the second trace is the PNG",
         {{"OLED_SIM_PNG", "DIR/old.1.trace"}},
         nothing,
         "OLED_SIM_TRACE (panel 1) and OLED_SIM_PNG name the same file: DIR/old.1.trace"},
        {"the standard output",
         {{"OLED_SIM_TRACE", "/dev/stdout"}},
         nothing,
         "OLED_SIM_TRACE (panel 1): /dev/stdout is written in place and /dev/stdout.1 would not "
         "be (with two panels both are regular files, or both are written in place)"},
        {"a FIFO at the second trace's name",
         {},
         [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/old.1.trace").c_str(), 0600), 0); },
         "OLED_SIM_TRACE (panel 1): DIR/old.1.trace is written in place and DIR/old.trace would "
         "not be (with two panels both are regular files, or both are written in place)",
         {"old.1.trace"}},
        {"a file at the second frames folder's name",
         {{"OLED_SIM_FRAMES", "DIR/frames"}},
         [](const std::string& dir) { put(dir + "/frames.1", "a file\n"); },
         "OLED_SIM_FRAMES (panel 1): DIR/frames.1 is not a directory",
         {"frames.1"}},
        {"the second frames folder is the first",
         {{"OLED_SIM_FRAMES", "DIR/folder"}},
         [](const std::string& dir) {
             std::filesystem::create_symlink("folder", dir + "/folder.1");
         },
         "OLED_SIM_FRAMES and OLED_SIM_FRAMES (panel 1) name the same folder: DIR/folder.1",
         {"folder.1"}},
        {"the PNG in the second frames folder",
         {{"OLED_SIM_FRAMES", "DIR/folder"}, {"OLED_SIM_PNG", "DIR/folder.1/index.html"}},
         [](const std::string& dir) { std::filesystem::create_directory(dir + "/folder.1"); },
         "OLED_SIM_PNG and OLED_SIM_FRAMES (panel 1) name the same file: "
         "DIR/folder.1/index.html",
         {"folder.1"}},
        {"frames in the working folder",
         {{"OLED_SIM_FRAMES", "."}},
         nothing,
         "OLED_SIM_FRAMES (panel 1): . leaves no name for it: name the folder itself"},
        // Panel 0's folder is made, and its listing staged, before panel 1's
        // is found wanting: the one goes again, the other stays as it was.
        {"the second listing cannot be written, the first folder is new",
         {{"OLED_SIM_FRAMES", "DIR/folder/new"}},
         [](const std::string& dir) {
             std::filesystem::create_directories(dir + "/folder/new.1/index.html");
         },
         "OLED_SIM_FRAMES (panel 1): cannot write DIR/folder/new.1/index.html: Is a directory"},
        {"the second listing cannot be written, the first folder has one",
         {{"OLED_SIM_FRAMES", "DIR/folder"}},
         [](const std::string& dir) {
             put(dir + "/folder/frames.json", "old listing\n");
             put(dir + "/folder/index.html", "old page\n");
             std::filesystem::create_directories(dir + "/folder.1/index.html");
         },
         "OLED_SIM_FRAMES (panel 1): cannot write DIR/folder.1/index.html: Is a directory",
         {"folder.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = fresh_dir("refused");
        std::filesystem::create_directory(dir + "/folder");
        for (const char* name : {"old.trace", "old.log", "old.png"}) {
            put(dir + "/" + name, std::string("old ") + name + "\n");
        }
        c.plant(dir);
        const auto here = [&dir](std::string text) {
            for (size_t at; (at = text.find("DIR")) != std::string::npos;) {
                text.replace(at, 3, dir);
            }
            return text;
        };
        std::map<std::string, std::string> settings = {{"OLED_SIM_SPEED", "fast"},
                                                       {"OLED_SIM_PANELS", "2"},
                                                       {"OLED_SIM_TRACE", "DIR/old.trace"},
                                                       {"OLED_SIM_LOG", "DIR/old.log"},
                                                       {"OLED_SIM_PNG", "DIR/old.png"}};
        for (const auto& [name, value] : c.settings) {
            settings[name] = value;
        }
        std::vector<std::string> env;
        env.reserve(settings.size());
        for (const auto& [name, value] : settings) {
            env.push_back(name + "=" + here(value));
        }
        const std::vector<std::string> folder_before = names_in(dir + "/folder");
        const auto r = run_demo(env, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "oled_demo_sim: " + here(c.says) + "\n");
        for (const char* name : {"old.trace", "old.log", "old.png"}) {
            EXPECT_EQ(slurp(dir + "/" + name), std::string("old ") + name + "\n") << name;
        }
        std::vector<std::string> names = {"folder", "old.log", "old.png", "old.trace"};
        names.insert(names.end(), c.planted.begin(), c.planted.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names_in(dir), names);
        EXPECT_EQ(names_in(dir + "/folder"), folder_before);
        if (std::filesystem::exists(dir + "/folder/frames.json")) {
            EXPECT_EQ(slurp(dir + "/folder/frames.json"), "old listing\n");
            EXPECT_EQ(slurp(dir + "/folder/index.html"), "old page\n");
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/stdout.1"));
}

} // namespace
