// The emulated board of oled_check_sim, the board check linked with the
// emulator: OLED_SIM_BOARD names the board, as for oled_demo_sim, and is
// read before main runs. The check has no other setting: oled_demo_sim's
// other OLED_SIM_* settings change nothing here and are let be, but a
// name a slip away from OLED_SIM_BOARD is refused, since it would check
// the stock board without a word.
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
    if (words != nullptr && *words != '\0') {
        std::string error;
        const std::optional<BoardConfig> named = board_from_words(words, error);
        if (!named) {
            refuse(std::string(board_setting) + ": " + error);
        }
        config = *named;
    }
    reset_board(config);
}

// Runs before main, as the emulated board's power-on.
const bool started = (start(), true);

} // namespace
} // namespace sim
