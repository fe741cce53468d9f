// The emulated board of oled_check_sim, the board check linked with the
// emulator: OLED_SIM_BOARD names the board and OLED_SIM_PANELS how many
// panels it carries, as for oled_demo_sim, read before main runs. The
// check has no other setting: oled_demo_sim's other OLED_SIM_* settings
// change nothing here and are let be, but a name a slip away from one of
// these two is refused, since it would check another board without a
// word. Which board it looks at is said on standard error, one line, so
// that standard output stays exactly what oled_check prints on such a
// board.
#include "board.h"
#include "board_words.h"
#include "setting_text.h"

#include <cstdint>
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
constexpr const char* panels_setting = "OLED_SIM_PANELS";

[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(2);
}

void start() {
    for (char** entry = environ; *entry != nullptr; entry++) {
        const std::string word = *entry;
        const std::string name = word.substr(0, word.find('='));
        if (name.rfind("OLED_SIM_", 0) != 0 || name == board_setting || name == panels_setting) {
            continue;
        }
        const std::string near = closest_word(name, {board_setting, panels_setting}, 2);
        if (!near.empty()) {
            refuse(std::string("unknown setting ")
                       .append(name)
                       .append(" (did you mean ")
                       .append(near)
                       .append("?)"));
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
    const char* panels = std::getenv(panels_setting);
    if (panels != nullptr && *panels != '\0') {
        const std::optional<uint64_t> count = whole_number(panels, 1, max_panels);
        if (!count) {
            refuse(std::string(panels_setting) + ": not a whole number from 1 to " +
                   std::to_string(max_panels) + ": \"" + panels + "\"");
        }
        config.panels = static_cast<size_t>(*count); // at most max_panels
    }
    reset_board(config);
    std::string board = named ? std::string(board_setting) + "=" + words
                              : std::string("stock (") + board_setting + " not set)";
    if (config.panels == 2) {
        board += std::string(" with two panels (") + panels_setting + "=" + panels + ")";
    }
    std::fprintf(stderr, "%s: checking the emulated board %s\n", program, board.c_str());
}

// Runs before main, as the emulated board's power-on.
const bool started = (start(), true);

} // namespace
} // namespace sim
