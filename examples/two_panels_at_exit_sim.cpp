// Linked into two_panels_sim only: the emulated board carries two panels
// (the second on /dev/spidev0.1, CE1, D/C on BCM 23, reset on BCM 22; with
// OLED_SIM_PANELS=1 only the first, to see a missing device), and
// when the program ends it writes what each shows to a PNG file: the path
// in OLED_SIM_PNG (default two_panels_sim.png) for the first, the same with
// .1 before its extension for the second. With OLED_SIM_TRACE it also
// writes each panel's bytes, one a line ("C xx" for a command, "D xx" for
// data), named the same way; with OLED_SIM_LOG every kernel call, one a
// line after the virtual time in seconds, as oled_demo_sim writes it. The
// program's own source knows nothing of the emulator.
#include "board.h"
#include "output_file.h"
#include "png_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr const char* default_path = "two_panels_sim.png";
constexpr int scale = 4; // 512 x 512, large enough to look at

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void write_trace(const std::string& path, const sim::Panel& panel) {
    std::ofstream out(path);
    for (const sim::PanelByte& b : panel.accepted()) {
        char line[8];
        std::snprintf(line, sizeof line, "%c %02X\n", b.data ? 'D' : 'C', b.value);
        out << line;
    }
    if (!out.flush()) {
        std::fprintf(stderr, "two_panels_sim: cannot write %s\n", path.c_str());
    }
}

// The call log, written as the run goes.
std::FILE* log_file = nullptr;

void log_call(const sim::Call& call) {
    std::fprintf(log_file, "%.6f %s\n", static_cast<double>(sim::board().now_ns()) / 1e9,
                 call.text().c_str());
}

void write_outputs() {
    if (log_file != nullptr && std::fclose(log_file) != 0) {
        std::fprintf(stderr, "two_panels_sim: cannot write %s\n", setting("OLED_SIM_LOG"));
    }
    const char* png = setting("OLED_SIM_PNG");
    const char* trace = setting("OLED_SIM_TRACE");
    for (size_t i = 0; i < sim::board().panels(); i++) {
        const sim::Panel& panel = sim::board().panel(i);
        const std::string error =
            sim::write_png(sim::panel_output_name(png != nullptr ? png : default_path, i),
                           sim::Panel::width, sim::Panel::height, panel.picture(), scale);
        if (!error.empty()) {
            std::fprintf(stderr, "two_panels_sim: %s\n", error.c_str());
        }
        if (trace != nullptr) {
            write_trace(sim::panel_output_name(trace, i), panel);
        }
    }
}

// Before main runs: the board with both panels, its panels' bytes kept
// where a trace is asked for, the call log opened where one is, and the
// outputs at exit.
bool start() {
    sim::BoardConfig config;
    const char* panels = setting("OLED_SIM_PANELS");
    config.panels = panels != nullptr && std::string(panels) == "1" ? 1 : 2;
    sim::Board& board = sim::reset_board(config);
    for (size_t i = 0; i < board.panels(); i++) {
        board.panel(i).record(setting("OLED_SIM_TRACE") != nullptr);
    }
    if (const char* log = setting("OLED_SIM_LOG")) {
        log_file = std::fopen(log, "w");
        if (log_file == nullptr) {
            std::fprintf(stderr, "two_panels_sim: cannot write %s\n", log);
        } else {
            board.on_call = log_call;
        }
    }
    return std::atexit(write_outputs) == 0;
}

const bool started = start();

} // namespace
