// The test programs' main: GoogleTest's, with every test given its own
// empty scratch folder as it starts (scratch.h) and run in a process of
// its own. The layers keep state for the life of a process, as a program
// on the board does (the GPIO base they looked up, held lines and value
// files, the burst's queue and spidev's buffer size), so a test that comes
// after another in one process would start from what that one left. ctest
// starts every test on its own, naming it exactly; a run by hand that
// selects more than one test starts a process for each here.
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class ScratchFolders : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& /*info*/) override { test::start_scratch_dir(); }
};

// What a forked copy of this program printed, and how it ended.
struct Outcome {
    std::string printed;
    bool passed = false;
};

// Runs GoogleTest in a child process with these flags set, its standard
// output and error caught.
template <typename SetFlags> Outcome in_child(SetFlags set_flags) {
    std::fflush(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        set_flags();
        const int result = RUN_ALL_TESTS();
        std::fflush(nullptr);
        _exit(result);
    }
    close(pipe_fds[1]);
    Outcome outcome;
    char chunk[4096];
    ssize_t count = 0;
    while ((count = read(pipe_fds[0], chunk, sizeof chunk)) != 0) {
        if (count > 0) {
            outcome.printed.append(chunk, static_cast<size_t>(count));
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    outcome.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

// The full names of the tests the filter selects, from the listing
// GoogleTest prints: a suite line "Suite." and its tests indented below
// it, either perhaps followed by "  # GetParam() = ...".
std::vector<std::string> selected_tests() {
    const Outcome listing = in_child([] { GTEST_FLAG_SET(list_tests, true); });
    if (!listing.passed) {
        std::fputs(listing.printed.c_str(), stderr);
        std::exit(1);
    }
    std::vector<std::string> names;
    std::string suite;
    size_t start = 0;
    while (start < listing.printed.size()) {
        size_t end = listing.printed.find('\n', start);
        if (end == std::string::npos) {
            end = listing.printed.size();
        }
        std::string line = listing.printed.substr(start, end - start);
        start = end + 1;
        const size_t comment = line.find("  #");
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        if (line.rfind("  ", 0) == 0) {
            names.push_back(suite + line.substr(2));
        } else if (!line.empty()) {
            suite = line;
        }
    }
    return names;
}

// Whether the filter names one test and nothing else, as ctest's does.
bool names_one_test(const std::string& filter) {
    return filter.find_first_of("*?:-") == std::string::npos;
}

int each_in_its_own_process() {
    const std::vector<std::string> names = selected_tests();
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        std::printf("[ RUN      ] %s\n", name.c_str());
        std::fflush(stdout);
        const Outcome outcome = in_child([&name] { GTEST_FLAG_SET(filter, name); });
        if (outcome.passed) {
            std::printf("[       OK ] %s\n", name.c_str());
        } else {
            std::fputs(outcome.printed.c_str(), stdout);
            std::printf("[  FAILED  ] %s\n", name.c_str());
            failed.push_back(name);
        }
    }
    std::printf("[==========] %zu tests ran, each in a process of its own.\n", names.size());
    std::printf("[  PASSED  ] %zu tests.\n", names.size() - failed.size());
    if (failed.empty()) {
        return 0;
    }
    std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
    for (const std::string& name : failed) {
        std::printf("[  FAILED  ] %s\n", name.c_str());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns and deletes its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchFolders);
    if (GTEST_FLAG_GET(list_tests) || names_one_test(GTEST_FLAG_GET(filter))) {
        return RUN_ALL_TESTS();
    }
    return each_in_its_own_process();
}
