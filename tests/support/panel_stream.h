// The panel's byte stream as the tests read it: split into address
// windows with the pixels streamed into each (by the emulator's window
// decoder), and read from a trace file.
#pragma once

#include "panel_byte.h"
#include "window_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

// One address window as the panel received it: its column and row ends as
// sent, then the pixels streamed into it after Write RAM, high byte first.
struct Window : sim::PanelWindow {
    std::vector<uint16_t> pixels;
};

// Splits the bytes from `from` on into windows of the shape
// C 15 a b, C 75 c d, C 5C, pixel bytes. Any other shape fails the test
// and ends the list there.
std::vector<Window> windows_of(const std::vector<sim::PanelByte>& bytes, size_t from = 0);

// The bytes of a trace file (OLED_SIM_TRACE: "C xx" or "D xx" a line).
std::vector<sim::PanelByte> read_trace(const std::string& path);

} // namespace test
