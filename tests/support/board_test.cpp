/*
 * Gives a test its emulated board and turns what the board and its panels recorded into strings
 * and lists the test can compare. `use` comes before the test drives the panel, because it resets
 * the board and starts the recordings that are read back afterwards. `region` looks at the pixels
 * shown instead of the bytes received.
 */
#include "board_test.h"

#include "board_words.h"

#include <cstdio>

namespace test {

oled::Options defined_options() {
    return oled::Options{};
}

oled::Result<oled::Panel> open_panel(const oled::Options& options) {
    return oled::Panel::open(options);
}

sim::Board& BoardTest::use(const sim::BoardConfig& config) {
    sim::Board& b = sim::reset_board(config);
    b.keep_log(true);
    for (size_t panel = 0; panel < b.panels(); panel++) {
        b.panel(panel).record(true);
    }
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
        // A record such as "D 0F" takes four characters and a terminator, so it fits in `text`.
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
            // `lit` is compared first, so passing 0 marks black pixels '#' and leaves '.' unused.
            out += v == lit ? '#' : v == 0 ? '.' : '?';
        }
        out += '\n';
    }
    return out;
}

sim::BoardConfig board_of(const std::string& words) {
    std::string error;
    const auto config = sim::board_from_words(words, error);
    // A non-fatal check, since gtest's ASSERT macros need a function returning void; after a
    // refused word the test runs on with the stock board.
    EXPECT_TRUE(config.has_value()) << error;
    return config.value_or(sim::BoardConfig{});
}

std::vector<std::string> log_lines() {
    return texts(sim::board().log());
}

} // namespace test
