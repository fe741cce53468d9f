// The graphics library: lines, rectangles, triangles, circles, rounded
// rectangles, text in two fixed fonts and full-screen stored images, drawn
// through the panel driver: straight on the panel, or into the frame in
// memory while it is on (Set_Frame).
//
// This flat interface is a thin layer over the object interface's drawing
// (oled::Canvas, on the default panel driver's drawing target) and its
// screen (oled::graphics::Screen: the frame and the rotation). The colour
// of each drawing is the panel driver's drawing colour register; the
// filled rectangle's is its fill colour register.
#pragma once

#include <cstdint>

// The text settings: 0 the 5 x 8 font, 1 the 8 x 16 font; the text
// position. All 0 at the start.
extern int32_t Font_Size;
extern uint8_t Row;
extern uint8_t Column;

// The frame: a 128 x 128 RGB565 picture kept in memory (32 KiB, and a bit
// a pixel for what changed, made the first time it is on). While it is on,
// every drawing operation of this library and of the panel driver (pixels,
// runs, fills, lines, shapes, text, images, clears, and pixels streamed
// with Write_Data) writes the frame instead of the panel, with the same
// clipping and the same pixels the panel would show, and nothing goes to
// the panel until the frame is shown. Commands that open no window and
// write no pixel (Invert and the like) still go to the panel at once.
//
// Set_Frame(1) switches it on, after Device_Init: the frame starts black
// with every pixel still to be sent (only what is drawn other than black
// when nothing has reached the panel since Device_Init's clear), and a
// rotation of 180 degrees sets
// the controller's re-map to turn the picture. Set_Frame(0) shows what
// changed first, so nothing drawn is lost, and drawing goes straight to
// the panel again; at 180 degrees the re-map is put back and the picture
// sent again turned, so that the viewer sees what was shown. Each call
// does nothing when the frame is so already.
void Set_Frame(uint8_t on);
// Sends what changed since the frame was last shown, in the form that
// costs least on the link in use: windows over bands of rows and the
// column spans that changed in them, chosen by what their bytes,
// transfers and changes of marking cost (one window over the whole change,
// one a row, one a pixel, or anything between). The picture is on the
// panel when it returns. Returns the number of windows sent: 0 when
// nothing changed (and nothing is sent), -1 when the frame is off.
int Show_Frame();
// How the panel is mounted: turned 0, 90, 180 or 270 degrees clockwise,
// as its viewer sees it. Drawing keeps the viewer's coordinates, and the
// panel receives the picture turned back: a half turn by the controller's
// re-map, a quarter turn in the frame. It takes effect in frame mode; a
// change while the frame is on re-lays the frame and sends it whole.
// Returns 0, or -1 for another angle (nothing changes).
int Set_Rotation(uint16_t degrees);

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
