// Linked into hello_panel_sim only: when the program ends (a return from
// main or exit()), it writes what the emulated panel shows to a PNG file,
// the path in OLED_SIM_PNG or else hello_panel_sim.png in the working
// directory. The program's own source knows nothing of the emulator.
#include "board.h"
#include "png_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* default_path = "hello_panel_sim.png";
constexpr int scale = 4; // 512 x 512, large enough to look at

void write_picture() {
    const char* setting = std::getenv("OLED_SIM_PNG");
    const std::string path = setting != nullptr && *setting != '\0' ? setting : default_path;
    const std::string error = sim::write_png(path, sim::Panel::width, sim::Panel::height,
                                             sim::board().panel().picture(), scale);
    if (!error.empty()) {
        std::fprintf(stderr, "hello_panel_sim: %s\n", error.c_str());
    }
}

// Registered before main runs. The emulated board is never destroyed, so
// it is still there when this runs.
const bool registered = std::atexit(write_picture) == 0;

} // namespace
