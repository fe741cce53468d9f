// The emulated board of oled_check_sim, the board check linked with the
// emulator: OLED_SIM_BOARD names the board, as for oled_demo_sim, and is
// read before main runs. The check has no other setting: oled_demo_sim's
// other OLED_SIM_* settings change nothing here and are let be, but a
// name a slip away from OLED_SIM_BOARD is refused, since it would check
// the stock board without a word. Which board it looks at is said on
// standard error, one line, so that standard output stays exactly what
// oled_check prints on such a board.
#include "board.h"
#include "board_words.h"
#include "setting_text.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace sim {
namespace {

constexpr const char* program = "oled_check_sim";
constexpr const char* board_setting = "OLED_SIM_BOARD";

[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(2);
}

void start() {
    for (char** entry = environ; *entry != nullptr; entry++) {
        const std::string word = *entry;
        const std::string name = word.substr(0, word.find('='));
        if (name.rfind("OLED_SIM_", 0) == 0 && name != board_setting &&
            !closest_word(name, {board_setting}, 2).empty()) {
            refuse("unknown setting " + name + " (did you mean " + board_setting + "?)");
        }
    }
    BoardConfig config;
    const char* words = std::getenv(board_setting);
    const bool named = words != nullptr && *words != '\0';
    if (named) {
        std::string error;
        const std::optional<BoardConfig> board = board_from_words(words, error);
        if (!board) {
            refuse(std::string(board_setting) + ": " + error);
        }
        config = *board;
    }
    reset_board(config);
    std::fprintf(stderr, "%s: checking the emulated board %s\n", program,
                 named ? (std::string(board_setting) + "=" + words).c_str()
                       : (std::string("stock (") + board_setting + " not set)").c_str());
}

// Runs before main, as the emulated board's power-on.
const bool started = (start(), true);

} // namespace
} // namespace sim
