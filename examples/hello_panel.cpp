// A first program on the panel: it opens the panel, draws a title, a
// rounded frame and three circles, and ends. The same source is built for
// the board and for the emulated board; only what it is linked with
// differs (see CMakeLists.txt).
#include "oled/oled.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace {

// The column that centres `length` characters `cell` pixels wide.
constexpr uint8_t centred(int length, int cell) {
    return static_cast<uint8_t>((128 - length * cell) / 2);
}

struct Circle {
    int16_t x, y, r;
    uint16_t colour;
};

// Three overlapping discs, each drawn over the one before.
constexpr Circle circles[] = {
    {46, 72, 20, rgb565::RED},
    {82, 72, 20, rgb565::GREEN},
    {64, 100, 20, rgb565::BLUE},
};

} // namespace

int main(int argc, char** argv) try {
    const std::string path = argc > 0 ? argv[0] : "hello_panel";
    const char* program = path.c_str() + (path.find_last_of('/') + 1); // npos + 1 is 0
    // The device flags as the other programs take them (--link=burst and
    // the like), from the build's defaults.
    const oled::Result<oled::Flags> flags = oled::parse_flags(argc, argv);
    if (!flags) {
        std::fprintf(stderr, "%s: %s\n", program, flags.error().message().c_str());
        return 2;
    }
    for (const std::string& warning : flags->warnings) {
        std::fprintf(stderr, "%s: %s\n", program, warning.c_str());
    }
    if (flags->help) {
        std::printf("usage: %s [FLAG]...\nDraws a title, a rounded frame and three circles on the "
                    "panel.\n\n%s  --help                   this text\n",
                    program, oled::flags_usage(oled::default_options()).c_str());
        return 0;
    }
    oled::Result<oled::Panel> panel = oled::Panel::open(flags->options);
    if (!panel) {
        std::fprintf(stderr, "%s: %s\n", program, panel.error().message().c_str());
        return 1;
    }
    oled::Canvas& canvas = panel->canvas(); // the screen is black and on

    canvas.round_rect(2, 2, 124, 124, 10, rgb565::CYAN);
    canvas.text_8x16(centred(7, 8), 10, "oled128", rgb565::WHITE);
    canvas.text_5x8(centred(12, 6), 30, "hello, panel", rgb565::YELLOW);
    for (const Circle& c : circles) {
        canvas.fill_circle(c.x, c.y, c.r, c.colour);
    }
    for (const Circle& c : circles) {
        canvas.circle(c.x, c.y, c.r, rgb565::WHITE);
    }
    panel->show(); // with --frame: sends what was drawn; without, it is there already
    return 0;      // the panel ends its link as it goes
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", "hello_panel", error.what());
    return 1;
}
