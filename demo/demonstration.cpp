// The demonstration: the panel's start-up, then a fixed sequence of stages
// with fixed pauses, through the flat interface on the default panel.
// With the frame the stages draw into the frame in memory, which is shown
// at the start of every pause and at the end.
#include "demonstration.h"

#include "DEV_Config.h"
#include "OLED_Colors.h"
#include "OLED_Driver.h"
#include "OLED_GFX.h"

#include <cstdint>

namespace {

using namespace rgb565;

// A pause of the sequence: in frame mode the stage so far is shown first,
// so that it is whole on the panel while the pause lasts.
void pause_ms(uint32_t ms) {
    Show_Frame();
    DEV_Delay_ms(ms);
}

// Eight bands of 16 rows, streamed into one full-screen window.
void lcdTestPattern() {
    constexpr uint16_t band_colours[] = {RED, YELLOW, GREEN, CYAN, BLUE, MAGENTA, BLACK};
    Set_Coordinate(0, 0);
    for (uint8_t row = 0; row < 128; row++) {
        uint16_t colour = WHITE;
        for (uint8_t band = 0; band < 7; band++) {
            if (row <= band * 16 + 15) {
                colour = band_colours[band];
                break;
            }
        }
        for (uint8_t column = 0; column < 128; column++) {
            Set_Color(colour);
            Write_Data(color_byte[0]);
            Write_Data(color_byte[1]);
        }
    }
}

// Four passes of two fans of lines, one from each corner.
void testlines() {
    struct Pass {
        uint16_t colour;
        int16_t x0, y0; // the corner
        int16_t fan1_y; // fan 1 ends on this row, at columns v
        int16_t fan2_x; // fan 2 ends on this column, at rows v
    };
    constexpr Pass passes[] = {
        {RED, 0, 0, 127, 127},
        {YELLOW, 127, 0, 127, 0},
        {BLUE, 0, 127, 0, 127},
        {GREEN, 127, 127, 0, 0},
    };
    for (const Pass& pass : passes) {
        Set_Color(pass.colour);
        Clear_Screen();
        for (int16_t v = 0; v < 128; v += 6) {
            Draw_Line(pass.x0, pass.y0, v, pass.fan1_y);
            pause_ms(20);
        }
        for (int16_t v = 0; v < 128; v += 6) {
            Draw_Line(pass.x0, pass.y0, pass.fan2_x, v);
            pause_ms(20);
        }
    }
}

// A grid of 127-pixel runs every fifth row and column.
void testfastlines() {
    Set_Color(WHITE);
    Clear_Screen();
    for (int16_t y = 0; y < 128; y += 5) {
        Draw_FastHLine(0, y, 127);
        pause_ms(10);
    }
    for (int16_t x = 0; x < 128; x += 5) {
        Draw_FastVLine(x, 0, 127);
        pause_ms(10);
    }
}

// Squares grown from the centre, in the colour left by the stage before.
void testdrawrects() {
    Clear_Screen();
    for (int16_t s = 0; s < 128; s += 6) {
        const auto corner = static_cast<int16_t>(63 - s / 2);
        Draw_Rect(corner, corner, s, s);
        pause_ms(10);
    }
}

// Filled squares shrinking to the centre, each filled and then outlined.
void testfillrects(uint16_t color1, uint16_t color2) {
    Clear_Screen();
    Set_Color(color1);
    Set_FillColor(color2);
    for (int16_t n = 127; n > 6; n -= 6) {
        const auto corner = static_cast<int16_t>(63 - n / 2);
        Fill_Rect(static_cast<uint16_t>(corner), static_cast<uint16_t>(corner),
                  static_cast<uint16_t>(n), static_cast<uint16_t>(n));
        Draw_Rect(corner, corner, n, n);
    }
}

void testfillcircles(uint8_t radius, uint16_t color) {
    Set_Color(color);
    Fill_Circle(64, 64, radius);
}

// Concentric circles over whatever the screen shows.
void testdrawcircles(uint16_t color) {
    Set_Color(color);
    for (uint8_t r = 0; r <= 63; r += 4) {
        Draw_Circle(64, 64, r);
        pause_ms(10);
    }
}

// Rounded rectangles about the centre; each next colour is set after a shape.
void testroundrects() {
    Clear_Screen();
    uint16_t colour = 100;
    for (int16_t k = 0; k <= 20; k++) {
        Draw_RoundRect(static_cast<int16_t>(2 * k), static_cast<int16_t>(3 * k),
                       static_cast<int16_t>(127 - 4 * k), static_cast<int16_t>(127 - 6 * k), 5);
        colour = static_cast<uint16_t>(colour + 1100);
        Set_Color(colour);
    }
}

// Nested triangles; each next colour is set after a shape.
void testtriangles() {
    Clear_Screen();
    uint16_t colour = 0xF800;
    for (int16_t k = 0; k <= 15; k++) {
        const auto step = static_cast<int16_t>(4 * k);
        Draw_Triangle(64, step, step, static_cast<int16_t>(127 - step),
                      static_cast<int16_t>(128 - step), static_cast<int16_t>(127 - step));
        colour = static_cast<uint16_t>(colour + 100);
        Set_Color(colour);
    }
}

} // namespace

void run_demonstration(bool frame, uint16_t rotation) {
    DEV_ModuleInit();
    Device_Init();
    pause_ms(20);
    if (frame) {
        Set_Rotation(rotation);
        Set_Frame(1);
    }

    Display_Interface();
    pause_ms(3000);
    Clear_Screen();
    Set_Color(RED);
    print_String(0, 0, "Hello World !", 0);
    Set_Color(BLUE);
    print_String(0, 8, "Hello Tarvelune", 1);
    pause_ms(2000);
    Clear_Screen();
    Set_Color(WHITE);
    Draw_Pixel(50, 50);
    pause_ms(1000);
    lcdTestPattern();
    pause_ms(1000);
    testlines();
    pause_ms(1000);
    testfastlines();
    pause_ms(1000);
    testdrawrects();
    pause_ms(1000);
    testfillrects(BLUE, YELLOW);
    pause_ms(1000);
    Clear_Screen();
    testfillcircles(63, BLUE);
    pause_ms(500);
    testdrawcircles(WHITE);
    pause_ms(1000);
    testroundrects();
    pause_ms(1000);
    testtriangles();
    pause_ms(1000);
    Display_bmp();
    pause_ms(1000);

    Show_Frame();
}
