// Draws the README's pictures on the emulated panel with the real layers:
// both text fonts (every glyph), the start screen and the bitmap.
// Usage: panel_pictures DIR   (writes DIR/font-5x8.png, font-8x16.png,
//                              start-screen.png, bitmap.png)
#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "board.h"
#include "png_file.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool save(const std::string& path) {
    const sim::Panel& panel = sim::board().panel();
    const std::string error =
        sim::write_png(path, sim::Panel::width, sim::Panel::height, panel.picture(), 4);
    if (!error.empty()) {
        std::fprintf(stderr, "panel_pictures: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The 95 printable characters of one font, `per_line` to a line.
void font_sheet(int32_t font, int per_line, uint8_t line_height, uint8_t left) {
    char text[24] = {};
    int code = 32;
    for (uint8_t row = 4; code <= 126; row = static_cast<uint8_t>(row + line_height)) {
        int n = 0;
        for (; n < per_line && code <= 126; n++) {
            text[n] = static_cast<char>(code++);
        }
        text[n] = '\0';
        print_String(left, row, text, font);
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: panel_pictures DIR\n"
                        "Draws the pictures of the README (the start screen, the bitmap and the\n"
                        "two fonts) with the real layers on the emulated panel, as PNGs in DIR.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string dir = argv[1];
    sim::reset_board(sim::BoardConfig::of(sim::Profile::free_cs));
    Device_Init();
    Set_Color(0xFFE0);
    font_sheet(0, 16, 12, 16);
    bool ok = save(dir + "/font-5x8.png");
    Clear_Screen();
    Set_Color(0x07FF);
    font_sheet(1, 16, 20, 0);
    ok = save(dir + "/font-8x16.png") && ok;
    Clear_Screen();
    Display_Interface();
    ok = save(dir + "/start-screen.png") && ok;
    Display_bmp();
    ok = save(dir + "/bitmap.png") && ok;
    return ok ? 0 : 1;
}
