// The graphics library: lines, rectangles, triangles, circles, rounded
// rectangles, text in two fixed fonts and full-screen stored images, all
// drawn straight into the panel through the panel driver.
#pragma once

#include <cstdint>

// The library's state, in one record of program lifetime: the text
// settings. The globals below name its fields.
struct GFX_State {
    int32_t font_size; // 0: 5 x 8 font, 1: 8 x 16 font
    uint8_t row;
    uint8_t column;
};

extern int32_t& Font_Size;
extern uint8_t& Row;
extern uint8_t& Column;

// Puts the record back as a fresh process has it: all zero.
void Reset_GFX_State();

// Lines, rectangles and triangles.
void Draw_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void Write_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void Draw_Rect(int16_t x, int16_t y, int16_t w, int16_t h);
void Fill_Rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h);
void Draw_Triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Circles and rounded rectangles.
void Draw_Circle(int16_t x0, int16_t y0, int16_t r);
void Fill_Circle(int16_t x0, int16_t y0, int16_t r);
void Draw_RoundRect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t r);
void DrawCircle_Helper(int16_t x0, int16_t y0, int16_t r, uint8_t corner);
void FillCircle_Helper(int16_t x0, int16_t y0, int16_t r, uint8_t corner, int16_t delta);

// Text.
void OLED_GFX();
void Set_FontSize(int32_t size);
void Set_TextCoordinate(uint8_t x, uint8_t y);
void print_String(uint8_t x, uint8_t y, const char* text, int32_t size);
void Display_String_5x8(uint8_t x, uint8_t y, const char* text);
void Display_String_8x16(uint8_t x, uint8_t y, const char* text);

// Stored images.
void Display_Interface();
void Display_bmp();
