// The emulated program's own settings and outputs.
//
// oled_demo_sim is the demo linked with the emulated board. Its settings
// come from the environment (OLED_SIM_*), never through the demo's code;
// they are read before main runs, and the outputs are written when the
// process ends, however it ends: return from main, the interrupt
// handler's exit, or the device layer's exit(1). A setting that cannot be
// honoured stops the program with a message and status 2.
#include "board.h"
#include "png_file.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sim {
namespace {

constexpr const char* program = "oled_demo_sim";

struct Outputs {
    std::string png_path;
    FILE* trace = nullptr;
    FILE* log = nullptr;
};

Outputs outputs;

[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::exit(2);
}

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Opens an output file now, so that a file that cannot be written is
// reported before the run rather than lost after it.
FILE* open_output(const char* name, const char* path) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        refuse(std::string(name) + ": cannot write " + path + ": " + std::strerror(errno));
    }
    return file;
}

BoardConfig board_setting(const char* value) {
    BoardConfig config;
    if (value == nullptr) {
        return config;
    }
    std::string rest = value;
    bool profile_seen = false;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string word = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const bool profile = word == "stock" || word == "free-cs" || word == "gpio-base" ||
                             word == "no-gpio";
        if (profile && profile_seen) {
            refuse("OLED_SIM_BOARD: more than one board in \"" + std::string(value) + "\"");
        }
        if (word == "stock") {
            // the default
        } else if (word == "free-cs") {
            config.cs_owned_by_spi = false;
        } else if (word == "gpio-base") {
            config.gpio_base = 512;
        } else if (word == "no-gpio") {
            config.gpio_tree = false;
        } else if (word == "lsb-first") {
            config.lsb_first_granted = true;
        } else if (word == "no-spidev") {
            config.spidev_present = false;
        } else if (word.rfind("max-speed=", 0) == 0) {
            char* end = nullptr;
            const unsigned long hz = std::strtoul(word.c_str() + 10, &end, 10);
            if (*end != '\0' || hz == 0 || hz > 0xFFFFFFFFul) {
                refuse("OLED_SIM_BOARD: bad speed in \"" + word + "\"");
            }
            config.max_speed_hz = static_cast<uint32_t>(hz);
        } else {
            refuse("OLED_SIM_BOARD: unknown word \"" + word +
                   "\" (use stock, free-cs, gpio-base or no-gpio, and lsb-first, no-spidev, "
                   "max-speed=HZ)");
        }
        profile_seen = profile_seen || profile;
    }
    return config;
}

void write_outputs() {
    const Panel& panel = board().panel();
    if (outputs.trace != nullptr) {
        for (const PanelByte& b : panel.accepted()) {
            std::fprintf(outputs.trace, "%c %02X\n", b.data ? 'D' : 'C', b.value);
        }
        if (std::fclose(outputs.trace) != 0) {
            std::fprintf(stderr, "%s: OLED_SIM_TRACE: %s\n", program, std::strerror(errno));
        }
        outputs.trace = nullptr;
    }
    if (outputs.log != nullptr) {
        std::fclose(outputs.log);
        outputs.log = nullptr;
    }
    if (!outputs.png_path.empty()) {
        const std::string error =
            write_png(outputs.png_path, Panel::width, Panel::height, panel.picture());
        if (!error.empty()) {
            std::fprintf(stderr, "%s: OLED_SIM_PNG: %s\n", program, error.c_str());
        }
    }
}

void start() {
    BoardConfig config = board_setting(setting("OLED_SIM_BOARD"));
    if (const char* speed = setting("OLED_SIM_SPEED")) {
        if (std::strcmp(speed, "fast") == 0) {
            config.real_time = false;
        } else if (std::strcmp(speed, "real") == 0) {
            config.real_time = true;
        } else {
            refuse(std::string("OLED_SIM_SPEED: unknown value \"") + speed +
                   "\" (use fast or real)");
        }
    } else {
        config.real_time = true;
    }
    Board& b = reset_board(config);

    if (const char* at = setting("OLED_SIM_SIGINT_AT")) {
        char* end = nullptr;
        const double ms = std::strtod(at, &end);
        if (*end != '\0' || !(ms >= 0) || ms > 1e9) {
            refuse(std::string("OLED_SIM_SIGINT_AT: not a time in milliseconds: \"") + at + "\"");
        }
        // Raised inside an emulated call, so it arrives as that call returns.
        b.at_time(static_cast<uint64_t>(std::llround(ms * 1e6)), [] { raise(SIGINT); });
    }
    if (const char* path = setting("OLED_SIM_TRACE")) {
        outputs.trace = open_output("OLED_SIM_TRACE", path);
        b.panel().record(true);
    }
    if (const char* path = setting("OLED_SIM_LOG")) {
        outputs.log = open_output("OLED_SIM_LOG", path);
        b.on_call = [](const Call& call) {
            std::fprintf(outputs.log, "%.6f %s\n", static_cast<double>(board().now_ns()) / 1e9,
                         call.text().c_str());
        };
    }
    if (const char* path = setting("OLED_SIM_PNG")) {
        std::fclose(open_output("OLED_SIM_PNG", path));
        outputs.png_path = path;
    }
    std::atexit(write_outputs);
}

// Runs before main, as the program's emulated power-on.
const bool started = (start(), true);

} // namespace
} // namespace sim
