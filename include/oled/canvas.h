// Drawing on a draw target (the panel itself, or its frame in memory), the
// colour given on each call as RGB565 (red in bits 15-11, green 10-5, blue
// 4-0). Every operation sends the bytes the panel's own operations send:
// its address window, then its pixels, each two data bytes, high first.
//
// Coordinates: x the column from the left, y the row from the top, 0-127
// on the screen. Shapes take signed 16-bit coordinates and compute in 16
// bits; the filled rectangle takes unsigned ones; text takes 8-bit
// positions. Every coordinate goes to the panel as its low byte. What lies
// off the screen is cut or dropped silently.
#pragma once

#include "target.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace oled {

// The seven fonts, all of the 95 printable ASCII codes, space to tilde:
// the column fonts 5 x 8 (a cell of 6 x 8) and 8 x 16, and the row fonts
// of 5 x 8, 7 x 12, 11 x 16, 14 x 20 and 17 x 24 pixels.
enum class Font : uint8_t { f5x8, f8x16, f8, f12, f16, f20, f24 };

// What a character of the font takes: its advance and the rows of a line.
struct Cell {
    uint8_t width;
    uint8_t height;
};
Cell cell_of(Font font);
// The font a name gives: "5x8", "8x16", "8", "12", "16", "20" or "24".
std::optional<Font> font_named(std::string_view name);
// The text's background: a colour, or none (only the glyphs' lit pixels
// are drawn, over what the panel shows).
inline constexpr std::optional<uint16_t> transparent = std::nullopt;

class Canvas {
  public:
    explicit Canvas(Target& target) : target_(&target) {}

    Target& target() const { return *target_; }
    void retarget(Target& target) { target_ = &target; }

    // The whole screen in one colour, and black.
    void fill(uint16_t colour);
    void clear();
    // A window from (x, y) to the bottom-right corner, for pixels streamed
    // after it (stream); nothing for a corner off the screen.
    void window_from(uint16_t x, uint16_t y);
    // Pixels of the window opened last, in order.
    void stream(uint16_t colour);
    // Display inversion on or off (a command; no window).
    void invert(bool on);

    void pixel(int16_t x, int16_t y, uint16_t colour);
    // Runs of `length` pixels right from (x, y), or down: cut at the edges.
    void hline(int16_t x, int16_t y, int16_t length, uint16_t colour);
    void vline(int16_t x, int16_t y, int16_t length, uint16_t colour);
    // One glyph column: a window one column wide and eight rows tall from
    // (column, row), filled from the top with the bits of `bits` (bit 0
    // first), set bits in `colour`, clear ones black.
    void glyph_column(uint8_t column, uint8_t row, uint8_t bits, uint16_t colour);

    void line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour);
    // A line stepped pixel by pixel whatever its slope (line() sends a
    // straight one as one run).
    void stepped_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour);
    void rect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t colour);
    // Through a window of its own; cut to end on column or row 127.
    void fill_rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t colour);
    void triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                  uint16_t colour);
    void circle(int16_t x0, int16_t y0, int16_t r, uint16_t colour);
    void fill_circle(int16_t x0, int16_t y0, int16_t r, uint16_t colour);
    void round_rect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t r, uint16_t colour);
    // The arcs of the chosen quarters of a circle (1 top left, 2 top right,
    // 4 bottom right, 8 bottom left), without its axis points.
    void quarter_arcs(int16_t x0, int16_t y0, int16_t r, uint8_t quarters, uint16_t colour);
    // The vertical runs of the chosen halves of a disc beside its centre
    // column (1 right, 2 left), each `delta` pixels longer.
    void half_discs(int16_t x0, int16_t y0, int16_t r, uint8_t halves, int16_t delta,
                    uint16_t colour);

    // Text in the 5 x 8 font (a cell of six columns) and the 8 x 16 font,
    // each glyph on a black cell; codes outside space to tilde are skipped.
    void text_5x8(uint8_t x, uint8_t y, const char* text, uint16_t colour);
    void text_8x16(uint8_t x, uint8_t y, const char* text, uint16_t colour);

    // Text in any font from (x, y), the top-left corner of its first cell,
    // on one line: each character a cell of its font, its lit pixels in
    // `colour`, the rest in `background` (transparent: left as they are).
    // Codes outside space to tilde are skipped; what lies off the screen is
    // cut. Opaque text sends a window a character, transparent text a run
    // a row of lit pixels.
    void text(int16_t x, int16_t y, std::string_view text, Font font, uint16_t colour,
              std::optional<uint16_t> background = uint16_t{0});
    // Text on as many lines as it needs: a new line, at column x, after each
    // line feed and before a character that would pass the right edge. The
    // row below the last line.
    int16_t write(int16_t x, int16_t y, std::string_view text, Font font, uint16_t colour,
                  std::optional<uint16_t> background = uint16_t{0});

    // A picture of w x h pixels, row by row from its top-left corner at
    // (x, y), in one window; what lies off the screen is cut.
    void image(int16_t x, int16_t y, int16_t w, int16_t h, const uint16_t* pixels);

    // The stored pictures: the start screen (rows 0-126; row 127 keeps what
    // it showed) and the 128 x 128 bitmap. Their last pixel's colour, high
    // byte first, in `last` where asked.
    void start_screen(uint8_t* last = nullptr);
    void bitmap(uint8_t* last = nullptr);

  private:
    void pixels(uint16_t colour, int32_t count);

    Target* target_;
};

} // namespace oled
