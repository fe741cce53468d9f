// The pictures the panel must show, worked out from the stored images,
// the glyph tables and the drawing operations' rules (not from the code
// under test): the start screen, the greetings and every stage of the
// demonstration, or what must hold of a stage whose exact pixels are not
// worth working out (the disc, the circles, the rounded rectangles) or are
// those of any correct drawing of its lines (the line fans, the triangles).
#pragma once

#include "pictures.h"

#include <cstddef>
#include <cstdint>
#include <string>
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

// ---- Lines, as any correct drawing of them must show them

// A line from (x0, y0) to (x1, y1), both ends included, in one colour.
struct Line {
    int x0, y0, x1, y1;
    uint16_t colour;
};

struct Point {
    int x, y;
};

// The pixels that may stand for a line at each step of its main axis (x
// when it is at least as wide as it is tall, else y), from (x0, y0) on:
// the one whose centre lies within half a pixel of the true line across
// that axis, or both at an exact tie. Pixels off the screen are dropped,
// and a step left with none.
std::vector<std::vector<Point>> line_steps(const Line& line);

// "" when SCREEN shows LINES drawn in order over UNDER: each pixel shows
// the colour of the last line that must have drawn it (the one candidate
// of a step), or of one that may have drawn it since (a tie), or UNDER's;
// and each tie step not drawn over later has one of its two pixels in its
// line's colour, not both unless another line may have drawn the other.
// For one line on a black screen: its two ends lit, one pixel a step,
// each within half a pixel of the true line, in its colour, nothing else.
std::string lines_violations(const Screen& screen, const std::vector<Line>& lines,
                             const Screen& under = black_screen());

// A pass of the line fans: its colour and corner, and where its fans end.
struct Pass {
    uint16_t colour;
    int corner_x, corner_y;
    int fan1_row;    // fan 1 ends at (v, fan1_row)
    int fan2_column; // fan 2 ends at (fan2_column, v)
};

extern const Pass line_passes[4];

// The 44 lines of a pass in the order drawn: fan 1 to v = 0, 6, ..., 126,
// then fan 2.
std::vector<Line> fan_lines(const Pass& pass);

// Triangle k, k = 0 to 15: apex (64, 4k), corners (4k, 127 - 4k) and
// (128 - 4k, 127 - 4k), its three sides in that order. The first takes the
// colour carried over from the rounded rectangles, 0x5AA0.
std::vector<Line> triangle_lines();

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

// ---- The run

// The demonstration's pauses in order (a pause is a run of 1 ms sleeps
// with no other kernel call between them, so a stage's last inner pause
// and the pause after the stage make one), each with the step whose
// picture it shows (0: the panel's start-up).
struct DemoPause {
    int ms;
    int step;
};
std::vector<DemoPause> demo_pauses();

} // namespace test
