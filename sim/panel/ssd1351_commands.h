// The SSD1351 command set as the emulator knows it, in one table that the
// panel model and the trace decoder both read: every command code, its name
// in listings, the number of parameter bytes after it and whether the lock's
// restricted set holds it back; the codes of Set Command Lock; and the bits of
// the re-map byte with their names.
//
// The driver keeps its own command constants in panel/, and the tests spell
// every byte out themselves: neither reads this table, so both check it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sim::ssd1351 {

// Command codes.
inline constexpr uint8_t set_column = 0x15;
inline constexpr uint8_t write_ram = 0x5C;
inline constexpr uint8_t read_ram = 0x5D;
inline constexpr uint8_t set_row = 0x75;
inline constexpr uint8_t horizontal_scroll = 0x96;
inline constexpr uint8_t stop_moving = 0x9E;
inline constexpr uint8_t start_moving = 0x9F;
inline constexpr uint8_t set_remap = 0xA0;
inline constexpr uint8_t set_start_line = 0xA1;
inline constexpr uint8_t set_display_offset = 0xA2;
inline constexpr uint8_t display_all_off = 0xA4;
inline constexpr uint8_t display_all_on = 0xA5;
inline constexpr uint8_t normal_display = 0xA6;
inline constexpr uint8_t inverse_display = 0xA7;
inline constexpr uint8_t function_selection = 0xAB;
inline constexpr uint8_t sleep_on = 0xAE;
inline constexpr uint8_t sleep_off = 0xAF;
inline constexpr uint8_t set_phase_length = 0xB1;
inline constexpr uint8_t display_enhancement = 0xB2;
inline constexpr uint8_t clock_divider = 0xB3;
inline constexpr uint8_t set_segment_low_voltage = 0xB4;
inline constexpr uint8_t set_gpio = 0xB5;
inline constexpr uint8_t set_second_precharge = 0xB6;
inline constexpr uint8_t gray_scale_table = 0xB8;
inline constexpr uint8_t linear_lut = 0xB9;
inline constexpr uint8_t set_precharge_voltage = 0xBB;
inline constexpr uint8_t set_vcomh = 0xBE;
inline constexpr uint8_t set_contrast_abc = 0xC1;
inline constexpr uint8_t master_contrast = 0xC7;
inline constexpr uint8_t set_mux_ratio = 0xCA;
inline constexpr uint8_t set_command_lock = 0xFD;

// Two codes outside this controller's list that the model still takes, each
// with one parameter byte and no anomaly; they have no name, so the listing
// shows them as unknown commands and what follows them as stray data.
inline constexpr uint8_t unlisted_ad = 0xAD;
inline constexpr uint8_t unlisted_b0 = 0xB0;

struct Command {
    uint8_t code;
    uint8_t params;        // parameter bytes that follow the command byte
    bool restricted;       // refused until Set Command Lock 0xB1 opens it
    std::string_view name; // empty for a code without a name (see above)
};

// Every command, in order of its code.
inline constexpr Command commands[] = {
    {set_column, 2, false, "Set Column Address"},
    {write_ram, 0, false, "Write RAM"},
    {read_ram, 0, false, "Read RAM"},
    {set_row, 2, false, "Set Row Address"},
    {horizontal_scroll, 5, false, "Horizontal Scroll"},
    {stop_moving, 0, false, "Stop Moving"},
    {start_moving, 0, false, "Start Moving"},
    {set_remap, 1, false, "Set Re-map / Colour Depth"},
    {set_start_line, 1, false, "Set Display Start Line"},
    {set_display_offset, 1, true, "Set Display Offset"},
    {display_all_off, 0, false, "Display All Off"},
    {display_all_on, 0, false, "Display All On"},
    {normal_display, 0, false, "Normal Display"},
    {inverse_display, 0, false, "Inverse Display"},
    {function_selection, 1, false, "Function Selection"},
    {unlisted_ad, 1, false, ""},
    {sleep_on, 0, false, "Sleep Mode On (display off)"},
    {sleep_off, 0, false, "Sleep Mode Off (display on)"},
    {unlisted_b0, 1, false, ""},
    {set_phase_length, 1, true, "Set Phase Length"},
    {display_enhancement, 3, false, "Display Enhancement"},
    {clock_divider, 1, true, "Clock Divider / Oscillator Frequency"},
    {set_segment_low_voltage, 3, false, "Set Segment Low Voltage"},
    {set_gpio, 1, false, "Set GPIO"},
    {set_second_precharge, 1, false, "Set Second Pre-charge Period"},
    {gray_scale_table, 63, false, "Gray Scale Lookup Table"},
    {linear_lut, 0, false, "Use Built-in Linear LUT"},
    {set_precharge_voltage, 1, true, "Set Pre-charge Voltage"},
    {set_vcomh, 1, true, "Set VCOMH Voltage"},
    {set_contrast_abc, 3, true, "Set Contrast Current for A, B, C"},
    {master_contrast, 1, false, "Master Contrast Current Control"},
    {set_mux_ratio, 1, false, "Set MUX Ratio"},
    {set_command_lock, 1, false, "Set Command Lock"},
};

namespace detail {

inline constexpr uint8_t no_command = 0xFF;
static_assert(std::size(commands) < no_command);

// Row of `commands` for every byte value, no_command for a byte that is no
// command.
constexpr std::array<uint8_t, 256> make_index() {
    std::array<uint8_t, 256> index{};
    for (uint8_t& i : index) {
        i = no_command;
    }
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        index[commands[i].code] = static_cast<uint8_t>(i);
    }
    return index;
}

inline constexpr std::array<uint8_t, 256> code_index = make_index();

constexpr bool in_code_order() {
    for (std::size_t i = 1; i < std::size(commands); ++i) {
        if (commands[i - 1].code >= commands[i].code) {
            return false;
        }
    }
    return true;
}

constexpr std::size_t most_params() {
    std::size_t most = 0;
    for (const Command& c : commands) {
        most = c.params > most ? c.params : most;
    }
    return most;
}

} // namespace detail

static_assert(detail::in_code_order(), "one row a code, in order of the code");

// The command with this code, or nullptr for a byte that is no command.
constexpr const Command* find(uint8_t code) {
    const uint8_t i = detail::code_index[code];
    return i == detail::no_command ? nullptr : &commands[i];
}

// The longest parameter list (the grey-scale table).
inline constexpr std::size_t max_params = detail::most_params();

// Parameters of Set Command Lock.
inline constexpr uint8_t unlock = 0x12;           // the interface takes every command
inline constexpr uint8_t lock = 0x16;             // the interface takes only 0xFD
inline constexpr uint8_t close_restricted = 0xB0; // the restricted commands refused
inline constexpr uint8_t open_restricted = 0xB1;  // the restricted commands taken

// Bits of the re-map byte (Set Re-map / Colour Depth).
inline constexpr uint8_t remap_vertical_increment = 0x01; // the address counter steps rows first
inline constexpr uint8_t remap_column_reversed = 0x02;    // column 0 on the other edge
inline constexpr uint8_t remap_colours_cba = 0x04;        // colour order C-B-A
inline constexpr uint8_t remap_reserved = 0x08;
inline constexpr uint8_t remap_com_reversed = 0x10; // COM lines scanned the other way
inline constexpr uint8_t remap_com_split = 0x20;    // odd and even COM lines apart
inline constexpr uint8_t remap_depth_shift = 6;     // bits 7-6: the colour depth

// The one-bit fields of the re-map byte in order, each with its name in a
// listing when set and when clear; the reserved bit is named only when set.
struct RemapBit {
    uint8_t mask;
    std::string_view set;
    std::string_view clear;
};

inline constexpr RemapBit remap_bits[] = {
    {remap_vertical_increment, "vertical increment", "horizontal increment"},
    {remap_column_reversed, "column remap", "no column remap"},
    {remap_colours_cba, "colours C-B-A", "colours A-B-C"},
    {remap_reserved, "bit 3 set", ""},
    {remap_com_reversed, "COM scan reversed", "COM scan normal"},
    {remap_com_split, "COM odd/even split", "no COM split"},
};

// The colour depth named by bits 7-6.
inline constexpr std::string_view colour_depths[4] = {"65k colours", "65k colours", "262k colours",
                                                      "262k colours format 2"};

} // namespace sim::ssd1351
