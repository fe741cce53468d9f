// The graphics library of the default panel: each drawing in the colour
// register's colour on the flat canvas, the text settings, and the frame
// and rotation of the default panel's screen.
#include "OLED_GFX.h"

#include "OLED_Driver.h"
#include "oled_flat.h"
#include "screen.h"

int32_t Font_Size = 0;
uint8_t Row = 0;
uint8_t Column = 0;

namespace {

oled::graphics::Screen& screen() {
    static oled::graphics::Screen flat(OLED_Flat_Driver());
    return flat;
}

oled::Canvas& canvas() {
    return OLED_Flat_Canvas();
}

uint16_t drawing_colour() {
    return static_cast<uint16_t>(color_byte[0] << 8 | color_byte[1]);
}

uint16_t fill_colour() {
    return static_cast<uint16_t>(color_fill_byte[0] << 8 | color_fill_byte[1]);
}

} // namespace

// Lines, rectangles and triangles.

void Draw_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    canvas().line(x0, y0, x1, y1, drawing_colour());
}

void Write_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    canvas().stepped_line(x0, y0, x1, y1, drawing_colour());
}

void Draw_Rect(int16_t x, int16_t y, int16_t w, int16_t h) {
    canvas().rect(x, y, w, h, drawing_colour());
}

void Fill_Rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    canvas().fill_rect(x, y, w, h, fill_colour());
}

void Draw_Triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    canvas().triangle(x0, y0, x1, y1, x2, y2, drawing_colour());
}

// Circles and rounded rectangles.

void Draw_Circle(int16_t x0, int16_t y0, int16_t r) {
    canvas().circle(x0, y0, r, drawing_colour());
}

void Fill_Circle(int16_t x0, int16_t y0, int16_t r) {
    canvas().fill_circle(x0, y0, r, drawing_colour());
}

void Draw_RoundRect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t r) {
    canvas().round_rect(x, y, w, h, r, drawing_colour());
}

void DrawCircle_Helper(int16_t x0, int16_t y0, int16_t r, uint8_t corner) {
    canvas().quarter_arcs(x0, y0, r, corner, drawing_colour());
}

void FillCircle_Helper(int16_t x0, int16_t y0, int16_t r, uint8_t corner, int16_t delta) {
    canvas().half_discs(x0, y0, r, corner, delta, drawing_colour());
}

// Text.

void OLED_GFX() {
    Row = 0;
    Column = 0;
    Font_Size = 0;
}

void Set_FontSize(int32_t size) {
    Font_Size = size;
}

void Set_TextCoordinate(uint8_t x, uint8_t y) {
    Column = x;
    Row = y;
}

void print_String(uint8_t x, uint8_t y, const char* text, int32_t size) {
    Font_Size = size;
    if (Font_Size == 0) {
        Display_String_5x8(x, y, text);
    } else if (Font_Size == 1) {
        Display_String_8x16(x, y, text);
    }
}

void Display_String_5x8(uint8_t x, uint8_t y, const char* text) {
    canvas().text_5x8(x, y, text, drawing_colour());
}

void Display_String_8x16(uint8_t x, uint8_t y, const char* text) {
    canvas().text_8x16(x, y, text, drawing_colour());
}

// Stored images: each pixel goes through the drawing colour register,
// which holds the last one's colour afterwards.

void Display_Interface() {
    canvas().start_screen(color_byte);
}

void Display_bmp() {
    canvas().bitmap(color_byte);
}

// The frame.

void Set_Frame(uint8_t on) {
    screen().set_frame(on != 0);
}

int Show_Frame() {
    return screen().show();
}

int Set_Rotation(uint16_t degrees) {
    return screen().set_rotation(degrees);
}
