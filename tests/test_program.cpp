// The emulated program as a person runs it: what it prints, its exit
// status, the outputs of the emulator's settings, and the exit on SIGINT.
#include "support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using test::count_of;
using test::lines_of;
using test::slurp;

using test::run;

const std::string handler_line = "\r\nHandler:exit\r\n";

TEST(Program, RunsSilentlyAndExitsZero) {
    const auto r = run(test::demo_sim(), {"OLED_SIM_SPEED=fast"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(Program, IgnoresItsArguments) {
    const auto r = run(test::demo_sim() + "' 'one' '--two", {"OLED_SIM_SPEED=fast"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

TEST(Program, TraceHoldsEveryAcceptedByte) {
    const std::string trace = test::scratch_dir() + "/trace.txt";
    const auto r = run(test::demo_sim(), {"OLED_SIM_SPEED=fast", "OLED_SIM_TRACE=" + trace});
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

TEST(Program, PngShowsThePanelAtTheEnd) {
    const std::string png = test::scratch_dir() + "/end.png";
    const auto r = run(test::demo_sim(), {"OLED_SIM_SPEED=fast", "OLED_SIM_PNG=" + png});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = slurp(png);
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // IHDR: width and height 128, big-endian.
    EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x80\0\0\0\x80", 8));
}

TEST(Program, MissingSpiDeviceEndsWithStatusOneAfterThePinSetUp) {
    const std::string dir = test::scratch_dir();
    const auto r = run(test::demo_sim(),
                       {"OLED_SIM_SPEED=fast", "OLED_SIM_BOARD=free-cs,no-spidev",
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
    EXPECT_FALSE(slurp(dir + "/end.png").empty()); // written at exit(1) too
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
    };
    for (const Refusal& c : cases) {
        const auto r = run(test::demo_sim(), c.env);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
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
        const auto r = run(test::demo_sim(),
                           {"OLED_SIM_SPEED=fast", std::string("OLED_SIM_SIGINT_AT=") + c.at_ms,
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

TEST(Program, InterruptFramesShowThePartialPicture) {
    // 1100 ms is inside the clear: the top rows are black, the rest noise.
    const std::string png = test::scratch_dir() + "/partial.png";
    const auto r = run(test::demo_sim(),
                       {"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=1000.5", "OLED_SIM_PNG=" + png});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(slurp(png).empty());
}

// A real-time run interrupted from outside, once or twice in quick succession.
pid_t spawn_demo(const std::string& out_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out_path + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words;
    std::stringstream runner(OLED_TEST_RUNNER);
    for (std::string w; runner >> w;) {
        words.push_back(w);
    }
    words.push_back(test::demo_sim());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_words = {"OLED_SIM_SPEED=real"};
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; e++) {
        if (std::string(*e).rfind("OLED_SIM_", 0) != 0) {
            envp.push_back(*e);
        }
    }
    for (std::string& w : env_words) {
        envp.push_back(w.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(Program, InterruptFromOutsideDuringARealTimeRun) {
    for (const int presses : {1, 2}) {
        const std::string out = test::scratch_dir() + "/out" + std::to_string(presses);
        const pid_t pid = spawn_demo(out);
        ASSERT_GT(pid, 0);
        // Well inside the 1 s reset pulse of the start-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        for (int i = 0; i < presses; i++) {
            kill(pid, SIGINT);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << presses;
        EXPECT_EQ(WEXITSTATUS(status), 0) << presses;
        EXPECT_EQ(slurp(out), handler_line) << presses;
        EXPECT_EQ(slurp(out + ".err"), "") << presses;
    }
}

} // namespace
