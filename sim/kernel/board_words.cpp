// The board words and the profiles they name: BoardConfig::of and the
// parsing of OLED_SIM_BOARD, from one table of profiles and one of
// modifiers. A new profile is an enumerator in board.h and a row here.
// free-cs is a modifier, so that it combines with every profile; alone it
// is the stock board with GPIO 8 free, as Profile::free_cs.
#include "board_words.h"

#include "setting_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace sim {

namespace {

struct ProfileRow {
    const char* word;
    Profile profile;
    void (*apply)(BoardConfig&);
};

// The GPIO chips of today's boards, listed in the kernel's order.
void pi4_chips(BoardConfig& c) {
    c.gpio_chips = {{"pinctrl-bcm2711", 512, 58}, {"raspberrypi-exp-gpio", 570, 8}};
    c.header_chip = 0;
}

// The Pi 5 lists the SoC's own GPIO blocks before the RP1 chip that
// carries the header's lines.
void pi5_chips(BoardConfig& c) {
    c.gpio_chips = {{"gpio-brcmstb@107d508500", 512, 32},
                    {"gpio-brcmstb@107d508520", 544, 4},
                    {"gpio-brcmstb@107d517c00", 548, 17},
                    {"gpio-brcmstb@107d517c20", 565, 6},
                    {"pinctrl-rp1", 571, 54}};
    c.header_chip = 4;
}

// Several words may name one profile; the first is the one BoardConfig::of
// goes by.
constexpr ProfileRow profiles[] = {
    {"stock", Profile::stock, [](BoardConfig&) {}},
    {"pi3", Profile::stock, [](BoardConfig&) {}},
    {"pi4", Profile::pi4, pi4_chips},
    {"gpio-base", Profile::pi4, pi4_chips},
    {"pi5", Profile::pi5, pi5_chips},
    {"debian-pi2", Profile::debian_pi2,
     [](BoardConfig& c) {
         c.gpio_chips = {{"pinctrl-bcm2835", 1994, 54}};
         c.header_chip = 0;
     }},
    {"debian-pi3-64", Profile::debian_pi3_64,
     [](BoardConfig& c) {
         c.gpio_chips = {{"raspberrypi-exp-gpio", 450, 8}, {"pinctrl-bcm2835", 458, 54}};
         c.chardev_order = {1, 0}; // registered in the other order
         c.header_chip = 1;
     }},
    {"no-sysfs", Profile::no_sysfs,
     [](BoardConfig& c) {
         pi4_chips(c);
         c.gpio_tree = false;
     }},
    {"no-gpio", Profile::no_gpio,
     [](BoardConfig& c) {
         c.gpio_tree = false;
         c.gpio_chardev = false;
     }},
};

// A modifier is a bare word, or NAME=VALUE when `value` names its value.
struct ModifierRow {
    const char* word;
    const char* value; // nullptr: a bare word
    const char* value_rule;
    bool (*apply)(BoardConfig&, const std::string& value);
};

// A value from 1 to 4294967295 for a 32-bit trait of the board: the most
// the speed request carries, and spidev's buffer size, an unsigned int.
template <uint32_t BoardConfig::*trait> bool set_whole(BoardConfig& c, const std::string& value) {
    const std::optional<uint64_t> number = whole_number(value, 1, UINT32_MAX);
    if (number) {
        c.*trait = static_cast<uint32_t>(*number);
    }
    return number.has_value();
}

constexpr ModifierRow modifiers[] = {
    {"free-cs", nullptr, nullptr,
     [](BoardConfig& c, const std::string&) {
         c.cs_owned_by_spi = false;
         return true;
     }},
    {"lsb-first", nullptr, nullptr,
     [](BoardConfig& c, const std::string&) {
         c.lsb_first_granted = true;
         return true;
     }},
    {"no-spidev", nullptr, nullptr,
     [](BoardConfig& c, const std::string&) {
         c.spidev_present = false;
         return true;
     }},
    {"max-speed", "HZ", "HZ is a whole number from 1 to 4294967295",
     set_whole<&BoardConfig::max_speed_hz>},
    {"spi-bufsiz", "N", "N is a whole number from 1 to 4294967295",
     set_whole<&BoardConfig::spi_bufsiz>},
};

// What an unknown word most likely meant: a profile or modifier a slip or
// two away (a valued modifier with the value given, or its rule when none
// was), as "stock", "max-speed=5" or "pi3, pi4 or pi5"; empty when none.
std::string meant(const std::string& word) {
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    std::vector<std::string> names;
    std::vector<std::string> shown;
    for (const ProfileRow& row : profiles) {
        names.emplace_back(row.word);
        shown.emplace_back(row.word);
    }
    for (const ModifierRow& row : modifiers) {
        names.emplace_back(row.word);
        shown.push_back(row.value == nullptr          ? std::string(row.word)
                        : equals != std::string::npos ? std::string(row.word) + "=" + value
                                                      : std::string(row.word) + "=" + row.value);
    }
    const std::vector<std::string> nearest = nearest_words(name, names, name.size() <= 4 ? 1 : 2);
    std::string out;
    for (size_t i = 0; i < nearest.size(); i++) {
        const size_t at =
            static_cast<size_t>(std::find(names.begin(), names.end(), nearest[i]) - names.begin());
        out += i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ";
        out += shown[at];
    }
    return out;
}

const ProfileRow* profile_row(const std::string& word) {
    for (const ProfileRow& row : profiles) {
        if (word == row.word) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

BoardConfig BoardConfig::of(Profile profile) {
    BoardConfig config;
    if (profile == Profile::free_cs) {
        config.cs_owned_by_spi = false;
        return config;
    }
    for (const ProfileRow& row : profiles) {
        if (row.profile == profile) {
            row.apply(config);
            break;
        }
    }
    return config;
}

std::string known_board_words() {
    std::string out = "use ";
    const size_t count = std::size(profiles);
    for (size_t i = 0; i < count; i++) {
        out += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        out += profiles[i].word;
    }
    out += ", and";
    for (const ModifierRow& row : modifiers) {
        out += &row == modifiers ? " " : ", ";
        out += row.word;
        if (row.value != nullptr) {
            out += std::string("=") + row.value;
        }
    }
    return out;
}

std::optional<BoardConfig> board_from_words(const std::string& words, std::string& error) {
    const std::string quoted = "\"" + words + "\"";
    BoardConfig config;
    const ProfileRow* profile = nullptr;
    std::set<const ModifierRow*> seen;
    std::vector<std::pair<const ModifierRow*, std::string>> changes;
    size_t from = 0;
    for (;;) {
        const size_t comma = words.find(',', from);
        const std::string word = words.substr(from, comma - from);
        if (word.empty()) {
            error = "empty word in " + quoted;
            return std::nullopt;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (const ProfileRow* named = profile_row(word)) {
            if (profile != nullptr) {
                error = "more than one board in " + quoted;
                return std::nullopt;
            }
            profile = named;
        } else {
            const ModifierRow* modifier = nullptr;
            for (const ModifierRow& row : modifiers) {
                if (name == row.word && (row.value != nullptr) == (equals != std::string::npos)) {
                    modifier = &row;
                }
            }
            if (modifier == nullptr) {
                const std::string near = meant(word);
                error = "unknown word \"" + word + "\" (" +
                        (near.empty() ? known_board_words() : "did you mean " + near + "?") + ")";
                return std::nullopt;
            }
            if (!seen.insert(modifier).second) {
                error = "\"";
                error += name;
                error += "\" given twice in ";
                error += quoted;
                return std::nullopt;
            }
            changes.emplace_back(modifier,
                                 equals == std::string::npos ? "" : word.substr(equals + 1));
        }
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    // The profile first, then what the modifiers change, whatever the
    // order of the words.
    if (profile != nullptr) {
        profile->apply(config);
    }
    for (const auto& [modifier, value] : changes) {
        if (!modifier->apply(config, value)) {
            error = "bad value in \"" + std::string(modifier->word) + "=" + value + "\" (" +
                    modifier->value_rule + ")";
            return std::nullopt;
        }
    }
    return config;
}

} // namespace sim
