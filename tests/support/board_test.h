// A fresh emulated board for every test, the layers as a fresh process has
// them, and helpers to read the call log and what the panel received and
// shows.
//
// Every test starts with the layers' state put back (the test programs'
// main does it, fresh_layers) and with the options its program runs every
// test with: the defined ones (the byte link at 2 MHz, sysfs, the base
// looked up) unless the program names others with every_test_runs_with.
#pragma once

#include "DEV_Config.h"
#include "board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The defined options: what a program given no flag runs with in a plain
// build.
DEV_Options defined_options();
// Names the options every test of this test program starts with; called
// at static initialisation, before any test runs. Returns `options`.
DEV_Options every_test_runs_with(const DEV_Options& options);
// Puts every layer's state back as a fresh process has it and sets this
// program's options.
void fresh_layers();

class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override { use(sim::BoardConfig{}); }
    // Replaces the board (call from a test body to pick a profile). The
    // layers' public records (the SPI and I2C link records, the transfer
    // record, the colour registers) go back to their start values too;
    // what the layers keep private stays, as in a process that goes on.
    sim::Board& use(const sim::BoardConfig& config);
    sim::Board& board() { return sim::board(); }
};

// The board the words name, as OLED_SIM_BOARD reads them; a word it
// refuses fails the test and gives the stock board.
sim::BoardConfig board_of(const std::string& words);

// The current board's whole call log, one line a call.
std::vector<std::string> log_lines();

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

} // namespace test
