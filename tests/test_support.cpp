// The test support itself, where the other tests rest on it: each test's
// scratch folder, what the test's own process prints, and programs started
// without a shell.
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using test::Launch;
using test::lines_of;
using test::run;

// A test finds its folder empty, even after an earlier run of it left a
// file there, and GoogleTest's temporary folder (testing::TempDir) and
// that of the programs it starts (TMPDIR) are the same folder, not /tmp.
TEST(ScratchFolder, IsEmptyAsTheTestStartsAndTakesEveryTemporaryFile) {
    const std::string dir = test::scratch_dir();
    EXPECT_EQ(dir, std::string(OLED_TEST_SCRATCH) +
                       "/ScratchFolder.IsEmptyAsTheTestStartsAndTakesEveryTemporaryFile");
    EXPECT_EQ(test::names_in(dir), std::vector<std::string>{});
    test::put(dir + "/left-by-this-run", "stale\n"); // for the next run of this test
    EXPECT_EQ(test::fresh_dir("sub"), dir + "/sub");
    EXPECT_EQ(test::names_in(dir), (std::vector<std::string>{"left-by-this-run", "sub"}));
    EXPECT_EQ(test::scratch_dir(), dir); // asked again: kept as it is

    EXPECT_EQ(testing::TempDir(), dir + "/");
    const char* tmpdir = std::getenv("TMPDIR");
    ASSERT_NE(tmpdir, nullptr);
    EXPECT_EQ(tmpdir, dir);
    const test::Run env = run(Launch({"env"}));
    EXPECT_NE(env.out.find("\nTMPDIR=" + dir + "\n"), std::string::npos) << env.out;

    // As the next test starts (here, the same one again).
    test::start_scratch_dir();
    EXPECT_EQ(test::names_in(dir), std::vector<std::string>{});
}

// What the test's own process prints, C and C++ streams alike, is caught
// in files of the scratch folder, which are gone once read.
TEST(PrintedBy, CatchesWhatTheTestPrintsInItsScratchFolder) {
    const std::string dir = test::scratch_dir();
    std::vector<std::string> during;
    const test::Printed printed = test::printed_by([&] {
        std::printf("C out\n");
        std::fprintf(stderr, "C err\n");
        std::cout << "C++ out\n";
        std::cerr << "C++ err\n";
        during = test::names_in(dir);
    });
    EXPECT_EQ(printed.out, "C out\nC++ out\n");
    EXPECT_EQ(printed.err, "C err\nC++ err\n");
    EXPECT_EQ(during, (std::vector<std::string>{".printed-err", ".printed-out"}));
    EXPECT_EQ(test::names_in(dir), std::vector<std::string>{});
}

TEST(Launcher, PassesEveryWordAsItIs) {
    const test::Run r = run(Launch({"printf", "[%s]", "a b", "'q'", "\"d\"", "$HOME", "*", ""}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[a b]['q'][\"d\"][$HOME][*][]");
    EXPECT_EQ(r.err, "");
}

// The test's own OLED_SIM_* settings never reach a program; a setting
// replaces an inherited variable of its name; of two, the later one holds.
TEST(Launcher, GivesTheProgramOnlyTheSettingsTheTestNames) {
    setenv("OLED_SIM_SPEED", "real", 1);
    setenv("OLED_TEST_INHERITED", "kept", 1);
    setenv("OLED_TEST_REPLACED", "old", 1);
    const test::Run r = run(Launch(
        {"env"}, {"OLED_TEST_REPLACED=new", "OLED_SIM_TRACE=t", "TWICE=1", "TWICE=2", "EMPTY="}));
    unsetenv("OLED_SIM_SPEED");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    const auto has = [&lines](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(has("OLED_TEST_INHERITED=kept"), 1);
    EXPECT_EQ(has("OLED_TEST_REPLACED=new"), 1);
    EXPECT_EQ(has("OLED_TEST_REPLACED=old"), 0);
    EXPECT_EQ(has("OLED_SIM_TRACE=t"), 1);
    EXPECT_EQ(has("OLED_SIM_SPEED=real"), 0);
    EXPECT_EQ(has("TWICE=2"), 1);
    EXPECT_EQ(has("TWICE=1"), 0);
    EXPECT_EQ(has("EMPTY="), 1);
}

TEST(Launcher, ReadsAFileWritesAFileStartsInAFolderAndTellsTheStatus) {
    const std::string dir = test::scratch_dir();
    test::put(dir + "/in.txt", "line one\nline two\n");
    Launch cat({"cat"});
    cat.input_from = dir + "/in.txt";
    EXPECT_EQ(run(cat).out, "line one\nline two\n");
    EXPECT_EQ(run(Launch({"cat"})).out, ""); // /dev/null by default

    cat.output_to = dir + "/out.txt";
    const test::Run to_file = run(cat);
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(test::slurp(dir + "/out.txt"), "line one\nline two\n");

    Launch pwd({"pwd"});
    pwd.work_dir = test::fresh_dir("here");
    EXPECT_EQ(run(pwd).out, dir + "/here\n");

    const test::Run both = run(Launch({"sh", "-c", "echo out; echo err >&2; exit 3"}));
    EXPECT_EQ(both.status, 3);
    EXPECT_EQ(both.out, "out\n");
    EXPECT_EQ(both.err, "err\n");
    EXPECT_EQ(run(Launch({"sh", "-c", "kill -9 $$"})).status, 128 + 9);

    const test::Run missing = run(Launch({dir + "/no-such-program"}));
    EXPECT_EQ(missing.status, 127);
    EXPECT_EQ(missing.err, "cannot start " + dir + "/no-such-program: No such file or directory\n");
    Launch elsewhere({"pwd"});
    elsewhere.work_dir = dir + "/no-such-folder";
    EXPECT_EQ(run(elsewhere).status, 127);
}

// A pseudo-terminal of the size asked for, the program's controlling
// terminal, passing its bytes through as they are.
TEST(Launcher, RunsAProgramOnATerminalOfItsOwn) {
    Launch launch({"sh", "-c",
                   "stty size; test -t 0 && test -t 2 && echo terminal; "
                   "printf 'a\\nb'"});
    launch.terminal_columns = 100;
    launch.terminal_rows = 30;
    test::Child child(launch);
    ASSERT_GE(child.terminal(), 0);
    std::string text;
    char buf[256];
    for (;;) {
        pollfd ready = {child.terminal(), POLLIN, 0};
        ASSERT_GT(poll(&ready, 1, 10000), 0) << text;
        const ssize_t n = read(child.terminal(), buf, sizeof buf);
        if (n <= 0) {
            break; // EIO: its side is closed
        }
        text.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(text, "30 100\nterminal\na\nb");
    EXPECT_EQ(child.wait().status, 0);
}

} // namespace
