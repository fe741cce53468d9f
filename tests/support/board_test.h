// A fresh emulated board for every test, the device and panel globals back
// at their program-start values, and helpers to read the call log and what
// the panel received and shows.
//
// ctest runs every test in a process of its own, so state that the layers
// keep private (whether a link was ever begun) starts fresh as well.
#pragma once

#include "board.h"

#include <gtest/gtest.h>

#include <cstdint>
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
