// Outputs that let a person watch the emulated panel: a PNG of every
// pause with a flipbook page that replays them, and a live picture in
// the terminal.
#pragma once

#include "board.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Creates a directory and its missing parents. Returns an empty string,
// or what went wrong.
std::string make_directories(const std::string& path);

// One frame file: what the panel showed from `start_ns` of virtual time.
struct Frame {
    std::string file; // name within the frames directory
    uint64_t start_ns = 0;
    bool end = false; // the picture at the end of the process
};

// The file name of frame `number` (from 1), e.g. frame-0003-t0004.441s.png:
// a fixed-width counter first, so that names sort in time order.
std::string frame_name(unsigned number, uint64_t start_ns, bool end);

// The list of frames as JSON: each file, its virtual start and how long
// the panel showed it (until the next frame; 0 for the last), in seconds.
std::string frames_json(const std::vector<Frame>& frames, int scale);

// A self-contained page that replays the frames (named beside it) at
// their virtual pace.
std::string flipbook_html(const std::string& json);

// Writes a frame at the start of every pause of at least `min_pause_ns`,
// and one when the process ends, into a directory with frames.json and
// index.html.
//
// A pause is a run of sleeps with no other call between them. Its length
// is known only as it goes on, so its frame is written once the run
// reaches the minimum: a sleep leaves the panel as it is, so the picture
// then is the one at the run's first sleep. It is copied only for the
// pauses that become frames (the demo makes hundreds of short ones), and
// only when the panel's generation moved since the last copy.
class FrameRecorder {
  public:
    static constexpr unsigned max_frames = 9999; // the width of the counter

    FrameRecorder(std::string dir, int scale, uint64_t min_pause_ns);

    // Writes the (empty) listing, which shows whether the directory can
    // be written. Returns an empty string, or what went wrong.
    std::string start();
    // Called with every sleep, after the clock has moved.
    void on_sleep(const Board& board, uint64_t usec);
    // The frame at the end, and the final listing.
    void finish(const Board& board);

    const std::vector<Frame>& frames() const { return frames_; }

  private:
    void keep_picture(const Panel& panel);
    void commit(uint64_t start_ns, bool end);
    std::string write_listing() const;
    void fail(const std::string& error);

    std::string dir_;
    int scale_;
    uint64_t min_pause_ns_;

    bool in_pause_ = false;
    bool pause_committed_ = false;
    uint64_t calls_at_last_sleep_ = 0;
    uint64_t pause_start_ns_ = 0;

    std::vector<uint8_t> picture_;
    uint64_t picture_generation_ = 0;
    bool have_picture_ = false;

    std::vector<Frame> frames_;
    bool failed_ = false;
    bool finished_ = false;
    bool full_reported_ = false;
};

// The size in panel pixels of the live picture on a terminal of `columns`
// by `rows` cells: one pixel a column, two a row (half blocks), one row
// left below it for the cursor, even, at most 128. 0 when under 16.
int live_picture_size(int columns, int rows);

// The panel's picture scaled to `size` x `size` pixels by averaging the
// pixels that fall on each one, as 0xRRGGBB row by row.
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
    // Colours, cursor and the terminal's mode back as they were.
    void restore();

  private:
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
