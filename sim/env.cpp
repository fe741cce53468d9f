// The emulated program's own settings and outputs.
//
// oled_demo_sim is the demo linked with the emulated board. Its settings
// come from the environment (OLED_SIM_*), never through the demo's code;
// they are read before main runs, and the outputs are written when the
// process ends, however it ends: return from main, the interrupt
// handler's exit, or the device layer's exit(1). A setting that cannot be
// honoured stops the program with a message and status 2. Frames of the
// pauses are written as the run goes, and the live picture is drawn on
// the terminal while it runs (outputs.h).
#include "board.h"
#include "outputs.h"
#include "png_file.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sim {
namespace {

constexpr const char* program = "oled_demo_sim";

struct Outputs {
    std::string png_path;
    int scale = 1;
    FILE* trace = nullptr;
    FILE* log = nullptr;
    std::unique_ptr<FrameRecorder> frames;
    std::unique_ptr<LiveView> live;
};

// Built before write_outputs is registered, so destroyed after it runs.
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
        const bool profile =
            word == "stock" || word == "free-cs" || word == "gpio-base" || word == "no-gpio";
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

// A whole number in [low, high], or refusal.
long whole_setting(const char* name, const char* value, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value, &end, 10);
    if (*end != '\0' || errno != 0 || number < low || number > high) {
        refuse(std::string(name) + ": not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ": \"" + value + "\"");
    }
    return number;
}

void start_frames(const char* dir, long min_ms) {
    const std::string error = make_directories(dir);
    if (!error.empty()) {
        refuse("OLED_SIM_FRAMES: " + error);
    }
    outputs.frames = std::make_unique<FrameRecorder>(dir, outputs.scale,
                                                     static_cast<uint64_t>(min_ms) * 1000000u);
    const std::string listing_error = outputs.frames->start();
    if (!listing_error.empty()) {
        refuse("OLED_SIM_FRAMES: " + listing_error);
    }
}

// The live picture goes to standard error when that is a terminal: the
// demo owns standard output, and a run whose standard error is captured
// (tests, CI) never draws on the terminal it was started from.
void start_live(bool real_time) {
    const char* value = setting("OLED_SIM_LIVE");
    const std::string mode = value != nullptr ? value : "auto";
    if (mode != "auto" && mode != "on" && mode != "off") {
        refuse("OLED_SIM_LIVE: unknown value \"" + mode + "\" (use auto, on or off)");
    }
    if (mode == "off") {
        return;
    }
    const bool asked = mode == "on";
    if (!real_time) {
        if (asked) {
            refuse("OLED_SIM_LIVE: on needs OLED_SIM_SPEED=real (a fast run is over before it "
                   "can be watched)");
        }
        return;
    }
    if (isatty(STDERR_FILENO) == 0) {
        if (asked) {
            refuse("OLED_SIM_LIVE: standard error is not a terminal");
        }
        return;
    }
    const char* term = std::getenv("TERM");
    if (!asked && term != nullptr && std::strcmp(term, "dumb") == 0) {
        return;
    }
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size.ws_col = 80; // what a terminal that does not say is taken to be
        size.ws_row = 24;
    }
    const int pixels = live_picture_size(size.ws_col, size.ws_row);
    if (pixels == 0) {
        if (asked) {
            refuse("OLED_SIM_LIVE: the terminal is too small (" + std::to_string(size.ws_col) +
                   " x " + std::to_string(size.ws_row) + "; it needs 16 x 9)");
        }
        return;
    }
    outputs.live = std::make_unique<LiveView>(STDERR_FILENO, pixels);
}

void write_outputs() {
    const Panel& panel = board().panel();
    // The terminal first, so that any message below lands on a clean one.
    if (outputs.live) {
        outputs.live->restore();
    }
    if (outputs.frames) {
        outputs.frames->finish(board());
    }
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
        const std::string error = write_png(outputs.png_path, Panel::width, Panel::height,
                                            panel.picture(), outputs.scale);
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
    // Settings that create nothing are checked before those that do.
    if (const char* value = setting("OLED_SIM_SCALE")) {
        outputs.scale = static_cast<int>(whole_setting("OLED_SIM_SCALE", value, 1, 16));
    }
    long frame_min_ms = 500;
    if (const char* value = setting("OLED_SIM_FRAME_MIN_MS")) {
        frame_min_ms = whole_setting("OLED_SIM_FRAME_MIN_MS", value, 0, 86400000);
    }
    start_live(config.real_time);
    if (const char* path = setting("OLED_SIM_TRACE")) {
        outputs.trace = open_output("OLED_SIM_TRACE", path);
        b.panel().record(true);
    }
    if (const char* path = setting("OLED_SIM_LOG")) {
        outputs.log = open_output("OLED_SIM_LOG", path);
    }
    if (const char* path = setting("OLED_SIM_PNG")) {
        std::fclose(open_output("OLED_SIM_PNG", path));
        outputs.png_path = path;
    }
    if (const char* dir = setting("OLED_SIM_FRAMES")) {
        start_frames(dir, frame_min_ms);
    }
    // Hooks only for the outputs asked for: a run makes millions of calls.
    if (outputs.log != nullptr || outputs.live) {
        b.on_call = [](const Call& call) {
            const Board& now = board();
            if (outputs.log != nullptr) {
                std::fprintf(outputs.log, "%.6f %s\n", static_cast<double>(now.now_ns()) / 1e9,
                             call.text().c_str());
            }
            if (outputs.live) {
                outputs.live->on_call(now);
            }
        };
    }
    if (outputs.frames) {
        b.on_sleep = [](uint64_t usec) { outputs.frames->on_sleep(board(), usec); };
    }
    std::atexit(write_outputs);
}

// Runs before main, as the program's emulated power-on.
const bool started = (start(), true);

} // namespace
} // namespace sim
