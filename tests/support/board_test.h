// A fresh emulated board for every test, and helpers to read the call log
// and what the panel received and shows.
//
// The product keeps no state of its own outside the flat interface: a test
// of the object interface makes its own objects (a panel, a device, a
// canvas) on the board it was given. A test of the flat interface runs in a
// process of its own (oled_flat_test in CMakeLists.txt), which starts with
// the flat layer as any process does.
#pragma once

#include "board.h"
#include "oled/options.h"
#include "oled/panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The defined options: what a program given no flag runs with in a plain
// build (the byte link at 2 MHz, sysfs, the base looked up, the panel on
// /dev/spidev0.0 with D/C on BCM 24 and reset on BCM 25).
oled::Options defined_options();

// The panel opened on the current board; a panel that cannot be opened
// fails the test where it is called (ASSERT_TRUE on the result).
oled::Result<oled::Panel> open_panel(const oled::Options& options = defined_options());

class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override { use(sim::BoardConfig{}); }
    // Replaces the board (call from a test body to pick a profile), with
    // the call log and the panel's byte record kept.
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
