// The live picture of the emulated panel on a terminal: half-block
// cells in 24-bit colour, redrawn as the panel changes.
#pragma once

#include "board.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The size in panel pixels of the live picture on a terminal of `columns`
// by `rows` cells: one pixel a column, two a row (half blocks), one row
// left below it for the cursor, even, at most 128. 0 when under 16.
int live_picture_size(int columns, int rows);

// The panel's picture (128 x 128 RGB) scaled to `size` x `size` pixels,
// as 0xRRGGBB row by row. Each pixel is the true area average of the
// panel's pixels under it: those it covers only in part count for the
// part they cover, so fine lines and circles do not beat into moire.
std::vector<uint32_t> shrink_picture(const std::vector<uint8_t>& rgb, int size);

// The text that draws the panel as half-block cells ("▀": upper pixel in
// the foreground colour, lower in the background) in 24-bit colour.
// The first update prints the picture at the cursor and leaves the cursor
// at the start of the line below; later ones go back up and redraw only
// the changed cells, and leave the cursor there again.
class TerminalPicture {
  public:
    explicit TerminalPicture(int size);

    int columns() const { return size_; }
    int rows() const { return size_ / 2; }

    // The bytes that bring the terminal from the last picture to this one
    // (the panel's picture, 128 x 128 RGB); empty when nothing changed.
    std::string update(const std::vector<uint8_t>& picture);
    // The bytes that leave the terminal as it was: colours reset and the
    // cursor shown. Empty when nothing was drawn.
    std::string restore() const;

  private:
    struct Cell {
        uint32_t top;
        uint32_t bottom;
        bool operator==(const Cell& o) const { return top == o.top && bottom == o.bottom; }
    };
    void append_cells(std::string& out, int row, int first, int last) const;

    int size_;
    std::vector<Cell> cells_;
    bool drawn_ = false;
};

// The live picture on a terminal: redrawn as the panel changes, at most
// about 30 times a second of real time.
class LiveView {
  public:
    static constexpr uint64_t min_interval_ns = 33000000; // real time

    LiveView(int fd, int size) : fd_(fd), picture_(size) {}

    // Called with every emulated call as it completes.
    void on_call(const Board& board);
    // The panel as the viewer of it mounted turned `degrees` sees it.
    void view_turned(int degrees) { degrees_ = degrees; }
    // Colours, cursor and the terminal's mode back as they were.
    void restore();

  private:
    int degrees_ = 0;
    void emit(const std::string& bytes);
    void hold_output_on_interrupt();

    int fd_;
    TerminalPicture picture_;
    std::vector<uint8_t> rgb_;
    bool drawn_ = false;
    bool broken_ = false;        // restored, or the terminal went away: draw no more
    bool flush_changed_ = false; // NOFLSH set by us, to be cleared at the end
    uint64_t drawn_generation_ = 0;
    uint64_t drawn_at_ns_ = 0;
};

} // namespace sim
