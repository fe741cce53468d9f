#include "board_test.h"

#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "board_words.h"
#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"

#include <cstdio>

namespace test {

namespace {
// This program's options; the defined ones unless it names others.
DEV_Options& program_options() {
    static DEV_Options options = defined_options();
    return options;
}
} // namespace

DEV_Options defined_options() {
    return DEV_Options{DEV_Link::byte, 2000000, DEV_Gpio::sysfs, DEV_GPIO_BASE_AUTO};
}

DEV_Options every_test_runs_with(const DEV_Options& options) {
    program_options() = options;
    return options;
}

void fresh_layers() {
    DEV_Reset_State();
    Reset_Panel_State();
    Reset_GFX_State();
    EXPECT_EQ(DEV_Set_Options(program_options()), 0) << "this program's options";
}

sim::Board& BoardTest::use(const sim::BoardConfig& config) {
    sim::Board& b = sim::reset_board(config);
    b.keep_log(true);
    for (size_t panel = 0; panel < b.panels(); panel++) {
        b.panel(panel).record(true);
    }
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

std::vector<std::string> panel_bytes(const sim::Panel& panel) {
    std::vector<std::string> out;
    for (const sim::PanelByte& b : panel.accepted()) {
        char text[8];
        std::snprintf(text, sizeof text, "%c %02X", b.data ? 'D' : 'C', b.value);
        out.emplace_back(text);
    }
    return out;
}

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

sim::BoardConfig board_of(const std::string& words) {
    std::string error;
    const auto config = sim::board_from_words(words, error);
    EXPECT_TRUE(config.has_value()) << error;
    return config.value_or(sim::BoardConfig{});
}

std::vector<std::string> log_lines() {
    return texts(sim::board().log());
}

} // namespace test
