// A first program on the panel: it brings the panel up, draws a title, a
// rounded frame and three circles, and ends. The same source is built for
// the board and for the emulated board; only what it is linked with
// differs (see CMakeLists.txt).
#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "OLED_GFX.h"

#include <cstdint>

namespace {

// RGB565 colours.
constexpr uint16_t white = 0xFFFF;
constexpr uint16_t yellow = 0xFFE0;
constexpr uint16_t cyan = 0x07FF;
constexpr uint16_t red = 0xF800;
constexpr uint16_t green = 0x07E0;
constexpr uint16_t blue = 0x001F;

// Text sizes of print_String.
constexpr int32_t font_5x8 = 0;
constexpr int32_t font_8x16 = 1;

// The column that centres `length` characters `cell` pixels wide.
constexpr uint8_t centred(int length, int cell) {
    return static_cast<uint8_t>((SSD1351_WIDTH - length * cell) / 2);
}

struct Circle {
    int16_t x, y, r;
    uint16_t colour;
};

// Three overlapping discs, each drawn over the one before.
constexpr Circle circles[] = {
    {46, 72, 20, red},
    {82, 72, 20, green},
    {64, 100, 20, blue},
};

} // namespace

int main() {
    DEV_ModuleInit();
    Device_Init(); // leaves the screen black and the display on

    Set_Color(cyan);
    Draw_RoundRect(2, 2, 124, 124, 10);

    Set_Color(white);
    print_String(centred(7, 8), 10, "oled128", font_8x16);
    Set_Color(yellow);
    print_String(centred(12, 6), 30, "hello, panel", font_5x8);

    for (const Circle& c : circles) {
        Set_Color(c.colour);
        Fill_Circle(c.x, c.y, c.r);
    }
    Set_Color(white);
    for (const Circle& c : circles) {
        Draw_Circle(c.x, c.y, c.r);
    }

    DEV_ModuleExit();
    return 0;
}
