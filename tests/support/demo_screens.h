// The pictures the panel must show, worked out from the stored images,
// the glyph tables and the drawing operations' rules (not from the code
// under test): the start screen, the greetings and every stage of the
// demonstration, or, where a stage's exact pixels are not worth working
// out (the disc, the circles, the rounded rectangles), what must hold of
// them.
#pragma once

#include "pictures.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

// ---- The stored images

// Pixel n of a stored image of two bytes a pixel, high byte first.
uint16_t stored_pixel(const uint8_t* image, size_t n);

// The start screen: rows 0-62 from the one-bit mask, lit pixel n in the
// colour of its band (band_colour); rows 63-126 the stored picture with
// its low-byte rule (picture_colour); row 127 as it was.
bool mask_lit(int n);
// The top band's red follows the column mod 32 over full green, the
// middle band is cyan, the bottom band rises from 0xF800 and wraps to
// 0x0000 at pixel 7168.
uint16_t band_colour(int n);
// A picture pixel with a non-zero high byte goes out with the low byte 0xE0.
uint16_t picture_colour(uint16_t stored);
// The start screen over a black row 127.
Screen start_screen();

// The stored bitmap, the whole screen.
Screen stored_bitmap();

// ---- The demonstration's stages

// "Hello World !" in the 5 x 8 font from (0, 0), in red, six columns a
// cell; "Hello Tarvelune" in the 8 x 16 font from (0, 8), in blue.
Screen greetings();
// The single white pixel at (50, 50).
Screen one_pixel();
// Bands of 16 rows: red, yellow, green, cyan, blue, magenta, black, white.
Screen colour_bands();
// The first `rows` of the runs on rows 0, 5, ..., 125 and the first
// `columns` of those on columns 0, 5, ..., 125, all 127 pixels long: the
// whole grid leaves column and row 127 unlit.
Screen grid(int rows = 26, int columns = 26);
// The first `count` of the white squares of sides 0, 6, ..., 126 about the
// centre; the side-0 square draws nothing.
Screen white_squares(int count = 22);
// n = 127, 121, ..., 7 at (p, p), p = 0, 3, ..., 60: yellow, then outlined
// in blue.
Screen filled_squares();

// One pixel sent, where and in what colour, in the order sent.
struct Dot {
    int x, y;
    uint16_t colour;
};

// The lines of the stages as the drawing operations build them: vertical
// and horizontal ones as runs, the others stepped pixel by pixel. A run
// that crosses the right or bottom edge ends on column or row 127, and a
// pixel off the screen is dropped, so a line shows exactly its pixels
// that lie on the screen.
class Painter {
  public:
    uint16_t colour = 0x0000;
    std::vector<Dot> dots;

    void pixel(int x, int y);
    void line(int x0, int y0, int x1, int y1);
};

// SCREEN with the first COUNT dots painted on it.
Screen paint(Screen screen, const std::vector<Dot>& dots, size_t count);

// A pass of the line fans: its colour and corner, and where its fans end.
struct Pass {
    uint16_t colour;
    int corner_x, corner_y;
    int fan1_row;    // fan 1 ends at (v, fan1_row)
    int fan2_column; // fan 2 ends at (fan2_column, v)
};

extern const Pass line_passes[4];

// The 44 lines of one pass on its cleared screen, and where in the dots
// each line begins (a 45th entry marks the end).
struct Fans {
    std::vector<Dot> dots;
    std::vector<size_t> line_start;
};

Fans fans(const Pass& pass);
Screen fans_screen(const Pass& pass);

// Triangle k: apex (64, 4k), corners (4k, 127 - 4k) and (128 - 4k, 127 - 4k).
// The first takes the colour carried over from the rounded rectangles.
Screen triangles();

// Squared distance from the centre, (64, 64).
int distance_squared(int x, int y);
// Mirror images of the first octant of the circle of radius r about
// (64, 64) where neither of the two rows nearest the true circle is white.
int circle_gaps(const Screen& screen, int r);

// The pixels that break the rules of the stages without an exact picture
// ("" when none does):
// the blue disc of radius 63 about (64, 64), blue within 62 of the centre,
// black from 64 on;
std::string disc_violations(const Screen& screen);
// white circles r = 0, 4, ..., 60 over DISC: white only within one pixel
// of one of them, DISC elsewhere;
std::string circles_violations(const Screen& screen, const Screen& disc);
// rounded rectangles k = 0 to 20 in white (carried over) then 100 + 1100 k:
// only their colours and black, and column and row 127 black.
uint16_t round_rect_colour(int k);
std::string round_rects_violations(const Screen& screen);

} // namespace test
