// The controller's commands that the system sends, its size, and the
// byte sequences every drawing shares: the address window, the full-screen
// window and the clear. No other layer spells a command byte, save the
// filled rectangle and the stored images, which open their own windows.
#pragma once

#include "oled/target.h"

#include <cstdint>

namespace oled::ssd1351 {

constexpr int16_t width = 128;
constexpr int16_t height = 128;

constexpr uint8_t SET_COLUMN = 0x15;
constexpr uint8_t SET_ROW = 0x75;
constexpr uint8_t WRITE_RAM = 0x5C;
constexpr uint8_t SET_REMAP = 0xA0;
constexpr uint8_t START_LINE = 0xA1;
constexpr uint8_t DISPLAY_OFFSET = 0xA2;
constexpr uint8_t DISPLAY_ALL_OFF = 0xA4;
constexpr uint8_t DISPLAY_ALL_ON = 0xA5;
constexpr uint8_t DISPLAY_NORMAL = 0xA6;
constexpr uint8_t DISPLAY_INVERSE = 0xA7;
constexpr uint8_t FUNCTION_SELECT = 0xAB;
constexpr uint8_t SLEEP_ON = 0xAE;
constexpr uint8_t SLEEP_OFF = 0xAF;
constexpr uint8_t PHASE_LENGTH = 0xB1;
constexpr uint8_t DISPLAY_ENHANCEMENT = 0xB2;
constexpr uint8_t CLOCK_DIVIDER = 0xB3;
constexpr uint8_t SEGMENT_LOW_VOLTAGE = 0xB4;
constexpr uint8_t SECOND_PRECHARGE = 0xB6;
constexpr uint8_t PRECHARGE_VOLTAGE = 0xBB;
constexpr uint8_t VCOMH = 0xBE;
constexpr uint8_t CONTRAST_ABC = 0xC1;
constexpr uint8_t MASTER_CONTRAST = 0xC7;
constexpr uint8_t MUX_RATIO = 0xCA;
constexpr uint8_t COMMAND_LOCK = 0xFD;

// The re-map byte of the start-up (65k colours, COM split, colour order
// C-B-A, row by row), and the same with columns and rows both mirrored:
// the picture a half turn round.
constexpr uint8_t REMAP_UPRIGHT = 0x74;
constexpr uint8_t REMAP_HALF_TURN = 0x66;

// The seven bytes that open an address window and start the write into it.
inline void window(Target& target, uint8_t first_column, uint8_t last_column, uint8_t first_row,
                   uint8_t last_row) {
    target.command(SET_COLUMN);
    target.data(first_column);
    target.data(last_column);
    target.command(SET_ROW);
    target.data(first_row);
    target.data(last_row);
    target.command(WRITE_RAM);
}

// The whole screen as the address window (no Write RAM).
inline void ram_address(Target& target) {
    target.command(SET_COLUMN);
    target.data(0x00);
    target.data(0x7F);
    target.command(SET_ROW);
    target.data(0x00);
    target.data(0x7F);
}

// The whole screen black.
inline void clear_screen(Target& target) {
    ram_address(target);
    target.command(WRITE_RAM);
    for (int i = 0; i < width * height; i++) {
        target.data(0x00);
        target.data(0x00);
    }
}

} // namespace oled::ssd1351
