/*
 * Puts a recording board under each test, turns what it recorded into plain text, and runs
 * programs as subprocesses. BoardTest::use must come first, because it switches on the log that
 * calls and calls_on filter and the panel record that panel_bytes formats. The subprocess path is
 * separate: run sends output to files in the test's scratch folder and reads them back with slurp.
 */
#include "support.h"

#include "OLED_Driver.h"
#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

// The link records and colour registers are globals outside the board, so replacing the board
// alone would carry their values from one use to the next.
sim::Board& BoardTest::use(const sim::BoardConfig& config) {
    sim::Board& b = sim::reset_board(config);
    b.keep_log(true);
    b.panel().record(true);
    hardware_SPI = {};
    tr = {};
    hardware_i2c = {};
    color_byte[0] = color_byte[1] = 0;
    color_fill_byte[0] = color_fill_byte[1] = 0;
    return b;
}

std::vector<sim::Call> calls(const sim::Board& board, sim::Op op) {
    std::vector<sim::Call> out;
    for (const sim::Call& c : board.log()) {
        if (c.op == op) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<sim::Call> calls_on(const sim::Board& board, const std::string& path) {
    std::vector<sim::Call> out;
    for (const sim::Call& c : board.log()) {
        if (c.path == path) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> texts(const std::vector<sim::Call>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const sim::Call& c : list) {
        out.push_back(c.text());
    }
    return out;
}

// "D AF" takes five bytes with its terminator, so eight are enough.
std::vector<std::string> panel_bytes(const sim::Panel& panel) {
    std::vector<std::string> out;
    for (const sim::PanelByte& b : panel.accepted()) {
        char text[8];
        std::snprintf(text, sizeof text, "%c %02X", b.data ? 'D' : 'C', b.value);
        out.emplace_back(text);
    }
    return out;
}

// Both corners are included: x0 = 0 and x1 = 3 give four characters and a newline. The lit colour
// is compared first, so with lit = 0 black pixels show as '#'.
std::string region(const sim::Panel& panel, int x0, int y0, int x1, int y1, uint16_t lit) {
    std::string out;
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            const uint16_t v = panel.shown(x, y);
            out += v == lit ? '#' : v == 0 ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final newline adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) {
        out.push_back(line);
    }
    return out;
}

// The search resumes one character after each hit, so overlaps count: "aa" occurs twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

Run run(const std::string& program, const std::vector<std::string>& env,
        const std::string& work_dir) {
    const std::string dir = scratch_dir();
    const std::string out_path = dir + "/stdout";
    const std::string err_path = dir + "/stderr";
    std::string command = "env";
    for (const std::string& setting : env) {
        command += " '" + setting + "'";
    }
    // The quotes keep a program path with spaces one word; the runner stands unquoted, so the
    // shell may split it into several.
    command += " " + std::string(OLED_TEST_RUNNER) + " '" + program + "' </dev/null >'" + out_path +
               "' 2>'" + err_path + "'";
    if (!work_dir.empty()) {
        command = "cd '" + work_dir + "' && " + command;
    }
    const int raw = std::system(command.c_str());
    Run result;
    // A shell that outlives a killed child exits with 128 + signal itself; the second branch gives
    // the same number when the signal ended the shell's own process. SIGABRT (6) is 134 either
    // way. If neither holds, status stays -1.
    if (WIFEXITED(raw)) {
        result.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        result.status = 128 + WTERMSIG(raw);
    }
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

std::string demo_sim() {
    return OLED_DEMO_SIM;
}

std::string scratch_dir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("none");
    // Parameterised tests have a slash in their names, which would nest folders: "Suite.Case/0"
    // becomes "Suite.Case_0".
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    std::string dir = std::string(OLED_TEST_SCRATCH) + "/" + name;
    // An existing folder is accepted and not emptied, so files from an earlier run of the same
    // test are still there.
    std::system(("mkdir -p '" + dir + "'").c_str());
    return dir;
}

} // namespace test
