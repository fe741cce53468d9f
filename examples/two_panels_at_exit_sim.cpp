// Linked into two_panels_sim only: the emulated board carries two panels
// (the second on /dev/spidev0.1, CE1, D/C on BCM 23, reset on BCM 22), and
// when the program ends it writes what each shows to a PNG file: the path
// in OLED_SIM_PNG (default two_panels_sim.png) for the first, the same with
// .1 before its extension for the second. The program's own source knows
// nothing of the emulator.
#include "board.h"
#include "png_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* default_path = "two_panels_sim.png";
constexpr int scale = 4; // 512 x 512, large enough to look at

// "out.png" gives "out.1.png"; a name without an extension takes ".1".
std::string second_path(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || dot <= name) {
        return path + ".1";
    }
    return path.substr(0, dot) + ".1" + path.substr(dot);
}

void write_pictures() {
    const char* setting = std::getenv("OLED_SIM_PNG");
    const std::string path = setting != nullptr && *setting != '\0' ? setting : default_path;
    const std::string paths[] = {path, second_path(path)};
    for (size_t i = 0; i < 2; i++) {
        const std::string error = sim::write_png(paths[i], sim::Panel::width, sim::Panel::height,
                                                 sim::board().panel(i).picture(), scale);
        if (!error.empty()) {
            std::fprintf(stderr, "two_panels_sim: %s\n", error.c_str());
        }
    }
}

// Before main runs: the board with both panels, and the pictures at exit.
bool start() {
    sim::BoardConfig config;
    config.panels = 2;
    sim::reset_board(config);
    return std::atexit(write_pictures) == 0;
}

const bool started = start();

} // namespace
