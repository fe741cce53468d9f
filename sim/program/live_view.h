// The live picture of the emulated panels on a terminal: half-block
// cells in 24-bit colour, redrawn as the panels change; two panels side by
// side, panel 0 on the left.
#pragma once

#include "board.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The blank columns between two panels' pictures.
inline constexpr int live_gap = 2;

// The size in panel pixels of each panel's live picture on a terminal of
// `columns` by `rows` cells, `panels` of them side by side live_gap
// columns apart: one pixel a column, two a row (half blocks), one row
// left below them for the cursor, even, at most 128. 0 when under 16.
int live_picture_size(int columns, int rows, int panels = 1);
// The fewest columns that take `panels` pictures of the least size.
int live_min_columns(int panels);

// The panel's picture (128 x 128 RGB) scaled to `size` x `size` pixels,
// as 0xRRGGBB row by row. Each pixel is the true area average of the
// panel's pixels under it: those it covers only in part count for the
// part they cover, so fine lines and circles do not beat into moire.
std::vector<uint32_t> shrink_picture(const std::vector<uint8_t>& rgb, int size);

// The text that draws the panels as half-block cells ("▀": upper pixel
// in the foreground colour, lower in the background) in 24-bit colour,
// `panels` pictures of `size` side by side with live_gap blank columns
// between them. The first update prints the pictures at the cursor and
// leaves the cursor at the start of the line below; later ones go back up
// and redraw only the changed cells, and leave the cursor there again.
class TerminalPicture {
  public:
    explicit TerminalPicture(int size, int panels = 1);

    int columns() const { return width_; }
    int rows() const { return size_ / 2; }

    // The bytes that bring the terminal from the last pictures to these
    // (each panel's picture, 128 x 128 RGB, panel 0's first); empty when
    // nothing changed.
    std::string update(const std::vector<std::vector<uint8_t>>& pictures);
    // The same for one panel.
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
    int panels_;
    int width_; // in columns: the pictures and the gaps between them
    std::vector<Cell> cells_;
    bool drawn_ = false;
};

// The live picture on a terminal: redrawn as a panel changes, at most
// about 30 times a second of real time.
class LiveView {
  public:
    static constexpr uint64_t min_interval_ns = 33000000; // real time

    // The board's first `panels` panels, each `size` pixels wide.
    LiveView(int fd, int size, int panels = 1)
        : fd_(fd), picture_(size, panels), rgb_(static_cast<size_t>(panels)),
          drawn_generations_(static_cast<size_t>(panels)) {}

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
    std::vector<std::vector<uint8_t>> rgb_; // each panel's
    bool drawn_ = false;
    bool broken_ = false;        // restored, or the terminal went away: draw no more
    bool flush_changed_ = false; // NOFLSH set by us, to be cleared at the end
    std::vector<uint64_t> drawn_generations_;
    uint64_t drawn_at_ns_ = 0;
};

} // namespace sim
