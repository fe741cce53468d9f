// Frames of the emulated panel: a PNG of what it showed at the start of
// every long pause and at the end, with a listing (frames.json) and a
// flipbook page (index.html) that replays them at their virtual pace.
#pragma once

#include "board.h"
#include "output_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One frame file: what the panel showed from `start_ns` of virtual time.
struct Frame {
    std::string file; // name within the frames directory
    uint64_t start_ns = 0;
    bool end = false;  // the picture at the end of the process
    bool dark = false; // every pixel black (the display off or cleared)
};

// The file name of frame `number` (from 1), e.g. frame-0003-t0004.441s.png:
// a fixed-width counter first, so that names sort in time order.
std::string frame_name(unsigned number, uint64_t start_ns, bool end);

// Whether a name is one the frames directory holds: a frame's, the
// listing's or the page's.
bool frames_file_name(const std::string& name);

// The list of frames as JSON: each file, its virtual start and how long
// the panel showed it (until the next frame; 0 for the last), in
// seconds, and whether it is the end frame or dark.
std::string frames_json(const std::vector<Frame>& frames, int scale);

// A self-contained page that replays the frames (named beside it) at
// their virtual pace; it opens on the first frame that is not dark.
std::string flipbook_html(const std::string& json);

// Writes a frame at the start of every pause of at least `min_pause_ns`,
// and one when the process ends, into a directory with frames.json and
// index.html. Each file is written whole or not at all (output_file.h).
//
// A pause is a run of sleeps with no other call between them. Its length
// is known only as it goes on, so its frame is written once the run
// reaches the minimum: a sleep leaves the panel as it is, so the picture
// then is the one at the run's first sleep. It is copied only for the
// pauses that become frames (the demo makes hundreds of short ones), and
// only when the panel's generation moved since the last copy.
//
// The files are made in the folder as it was opened, and their names are
// never followed: a link, FIFO or device found under one of them is
// replaced, not written through (the names are known in advance, so
// anyone who may write the folder could plant one).
//
// A failure to write stops the recorder: the calls below return what
// went wrong once, and nothing is written after it.
class FrameRecorder {
  public:
    static constexpr unsigned max_frames = 9999; // the width of the counter

    // The directory `dir`, opened by start().
    FrameRecorder(std::string dir, int scale, uint64_t min_pause_ns);
    // The directory held open as `folder`, named `dir` in messages.
    FrameRecorder(Folder folder, std::string dir, int scale, uint64_t min_pause_ns);

    // Writes the (empty) listing, which shows whether the directory can
    // be written, after checking that no file of another user stands in
    // the way of the names it writes. Returns an empty string, or what
    // went wrong.
    std::string start();
    // start() in steps, so that several folders are looked at before any
    // file in them is replaced, and all are started or none: stage() writes
    // the listing beside its names, not yet in place; place() puts both of
    // its files in place, keeping what they replace aside (and, when one
    // cannot be, takes the other back: the folder is as it was); settle()
    // then drops what they replaced, or take_back() puts it back. A
    // recorder dropped before settle() leaves every file as it was.
    std::string stage();
    std::string place();
    void settle();
    void take_back();
    // Called with every sleep, after the clock has moved.
    std::string on_sleep(const Board& board, uint64_t usec);
    // The frame at the end, and the final listing.
    std::string finish(const Board& board);

    const std::vector<Frame>& frames() const { return frames_; }
    // The pictures of the board's panel `panel` (0 unless told).
    void watch_panel(size_t panel) { panel_ = panel; }
    // The pictures as the viewer of a panel mounted turned `degrees`
    // clockwise sees them (OLED_SIM_ROTATE).
    void view_turned(int degrees) { degrees_ = degrees; }
    // The counter is used up: later pauses are left out, the end is kept.
    bool full() const { return full_; }

  private:
    int degrees_ = 0;
    void keep_picture(const Panel& panel);
    std::string commit(uint64_t start_ns, bool end);
    std::string write_listing() const;
    std::string write(const std::string& name, const std::string& bytes) const;

    Folder folder_;
    std::array<OutputFile, 2> listing_; // frames.json and index.html, as staged
    std::string dir_;
    int scale_;
    uint64_t min_pause_ns_;
    size_t panel_ = 0;

    bool in_pause_ = false;
    bool pause_committed_ = false;
    uint64_t calls_at_last_sleep_ = 0;
    uint64_t pause_start_ns_ = 0;

    std::vector<uint8_t> picture_;
    uint64_t picture_generation_ = 0;
    bool have_picture_ = false;

    std::vector<Frame> frames_;
    bool staged_ = false;
    bool failed_ = false;
    bool finished_ = false;
    bool full_ = false;
};

} // namespace sim
