// A first program on the panel: it brings the panel up, draws a title, a
// rounded frame and three circles, and ends. The same source is built for
// the board and for the emulated board; only what it is linked with
// differs (see CMakeLists.txt).
#include "DEV_Config.h"
#include "OLED_Colors.h"
#include "OLED_Driver.h"
#include "OLED_GFX.h"

#include <cstdint>

namespace {

using rgb565::BLUE;
using rgb565::CYAN;
using rgb565::GREEN;
using rgb565::RED;
using rgb565::WHITE;
using rgb565::YELLOW;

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
    {46, 72, 20, RED},
    {82, 72, 20, GREEN},
    {64, 100, 20, BLUE},
};

} // namespace

int main() {
    DEV_ModuleInit();
    Device_Init(); // leaves the screen black and the display on

    Set_Color(CYAN);
    Draw_RoundRect(2, 2, 124, 124, 10);

    Set_Color(WHITE);
    print_String(centred(7, 8), 10, "oled128", font_8x16);
    Set_Color(YELLOW);
    print_String(centred(12, 6), 30, "hello, panel", font_5x8);

    for (const Circle& c : circles) {
        Set_Color(c.colour);
        Fill_Circle(c.x, c.y, c.r);
    }
    Set_Color(WHITE);
    for (const Circle& c : circles) {
        Draw_Circle(c.x, c.y, c.r);
    }

    DEV_ModuleExit();
    return 0;
}
