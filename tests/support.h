// Shared test support: a fresh emulated board for every test, the device
// and panel globals back at their program-start values, and helpers to
// read the call log and to run the emulated program as a subprocess.
//
// ctest runs every test in a process of its own, so state that the layers
// keep private (whether a link was ever begun) starts fresh as well.
#pragma once

#include "board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override { use(sim::BoardConfig{}); }
    // Replaces the board (call from a test body to pick a profile).
    sim::Board& use(const sim::BoardConfig& config);
    sim::Board& board() { return sim::board(); }
};

// The log's calls of one kind, or on one path.
std::vector<sim::Call> calls(const sim::Board& board, sim::Op op);
std::vector<sim::Call> calls_on(const sim::Board& board, const std::string& path);
// Each call as one line of text, for whole-sequence comparisons.
std::vector<std::string> texts(const std::vector<sim::Call>& calls);

// The panel bytes accepted, as "C xx" / "D xx" strings.
std::vector<std::string> panel_bytes(const sim::Panel& panel);

// A small picture of a screen region: '#' where the panel shows `lit`,
// '.' where it shows black, '?' otherwise. Rows separated by '\n'.
std::string region(const sim::Panel& panel, int x0, int y0, int x1, int y1, uint16_t lit = 0xFFFF);

struct Run {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program with extra environment settings ("NAME=value" words),
// its standard input from /dev/null, and collects what it printed.
Run run(const std::string& program, const std::vector<std::string>& env = {},
        const std::string& work_dir = "");

// A whole file as bytes (empty when it cannot be read), its lines, and how
// often a text occurs in another.
std::string slurp(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);
size_t count_of(const std::string& text, const std::string& part);

// The emulated demo program and a scratch folder for one test.
std::string demo_sim();
std::string scratch_dir();

} // namespace test
