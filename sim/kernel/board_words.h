// The words that name an emulated board (OLED_SIM_BOARD): one profile
// word, a preset of BoardConfig::of, and any of the modifier words that
// change one trait of it. The words, their profiles and what each one
// does live in one table each in board_words.cpp.
#pragma once

#include "board_config.h"

#include <optional>
#include <string>

namespace sim {

// The board that comma-separated `words` name, starting from the stock
// board: at most one profile word, each modifier at most once, no empty
// word. Nothing and a message in `error` when the words are refused.
std::optional<BoardConfig> board_from_words(const std::string& words, std::string& error);

// The words known, as a message lists them: "use stock, free-cs, ...".
std::string known_board_words();

} // namespace sim
