// Frames, the flipbook page and the live terminal picture of the emulated
// panel.
#include "outputs.h"

#include "png_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Records what the emulated panel showed as PNG files with a JSON listing and a flipbook page, and
// draws it live in a terminal. FrameRecorder is told of sleeps: sleeps with no other call between
// them form one pause, which becomes a frame once it is long enough, and finish() adds the closing
// frame. LiveView is told of calls: when the panel has changed and enough time has passed, it
// hands the pixels to TerminalPicture, which returns the bytes that redraw the changed cells. In
// both, a failed write ends the output but not the run. LiveView::restore() must come last, as
// nothing is drawn after it.
constexpr const char* frames_prefix = "oled_demo_sim: OLED_SIM_FRAMES: ";
// Three bytes a pixel; shrink_picture takes a buffer of exactly this size.
constexpr auto picture_bytes = static_cast<size_t>(Panel::width * Panel::height * 3);

uint64_t micros(uint64_t ns) {
    return ns / 1000;
}

// Seconds with six decimals, from a count of microseconds.
std::string seconds_text(uint64_t us) {
    char text[32];
    // The padding keeps the zeros after the point: 1000050 becomes "1.000050", not "1.50".
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    return text;
}

// Writes a whole file under a temporary name first, so that a reader
// never meets half of it.
std::string write_file(const std::string& path, const std::string& text) {
    // The temporary file lies beside the target, so the rename stays within one file system and
    // replaces the old file in one step.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        return "cannot write " + temporary + ": " + std::strerror(errno);
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept now because fclose may set errno itself.
    const int write_error = errno;
    // fclose writes out what is still buffered, so a full disk may show only here. It stands first
    // in the condition so that the file is closed after a failed write too.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        return "cannot write " + temporary + ": " + std::strerror(written ? errno : write_error);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before the clean-up below, which may change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + std::strerror(error);
    }
    return "";
}

// The flipbook. The frame list replaces @FRAMES@; the page reads it from
// its own text, since a page opened from a file may not fetch another.
//
// Its state is mirrored on <body> (data-frame from 1, data-time in
// seconds, data-file, data-loaded and data-natural-width of the last
// picture loaded, data-error), and a location hash of step=N, t=SECONDS
// or play acts on load, so that a headless browser can be checked by
// its DOM alone.
constexpr const char* page_template = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>oled_demo_sim: what the panel showed</title>
<style>
  body { background: #1e1f22; color: #e6e6e6; font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; }
  h1 { font-size: 1.1em; font-weight: 600; margin: 0 0 .8em; }
  #screen { display: block; width: 512px; height: 512px; max-width: 92vw; max-height: 92vw;
            image-rendering: pixelated; background: #000; border: 10px solid #000;
            border-radius: 6px; }
  .bar { display: flex; align-items: center; gap: .5em; margin: .8em 0 .3em;
         width: 532px; max-width: 96vw; }
  button { font: inherit; min-width: 4.5em; padding: .25em .5em; }
  #timeline { flex: 1; }
  #clock, #caption { font-variant-numeric: tabular-nums; }
  #caption { color: #a8a8a8; }
  kbd { border: 1px solid #777; border-radius: 3px; padding: 0 .3em; font-size: .85em; }
</style>
</head>
<body data-state="loading">
<h1>What the emulated panel showed, at the pace of the program's virtual clock</h1>
<img id="screen" alt="the panel">
<div class="bar">
  <button id="back" type="button" title="Previous frame (Left arrow)">&#9664;&#9664;</button>
  <button id="play" type="button" title="Play or pause (Space)">Play</button>
  <button id="forward" type="button" title="Next frame (Right arrow)">&#9654;&#9654;</button>
  <input id="timeline" type="range" min="0" max="0" step="1" value="0" list="marks"
         aria-label="virtual time">
  <datalist id="marks"></datalist>
</div>
<div id="clock"></div>
<div id="caption"></div>
<p id="help"><kbd>Space</kbd> play or pause, <kbd>&larr;</kbd> <kbd>&rarr;</kbd> step,
<kbd>Home</kbd> <kbd>End</kbd> first and last frame; drag the time line to seek.</p>
<script id="frames" type="application/json">
@FRAMES@
</script>
<script>
"use strict";
(function () {
  const body = document.body;
  window.addEventListener("error", (e) => { body.dataset.error = String(e.message); });

  const frames = JSON.parse(document.getElementById("frames").textContent).frames;
  const screen = document.getElementById("screen");
  const playButton = document.getElementById("play");
  const timeline = document.getElementById("timeline");
  const clock = document.getElementById("clock");
  const caption = document.getElementById("caption");

  const first = frames.length ? frames[0].start : 0;
  const last = frames.length ? frames[frames.length - 1] : null;
  const end = last ? last.start + last.shown : 0;
  let index = -1;    // the frame shown
  let time = first;  // virtual seconds
  let playing = false;
  let before = 0;    // performance.now() of the last tick
  const tickMs = 15;

  // Milliseconds cut off, not rounded, as in the file names.
  function seconds(t) { return (Math.floor(t * 1000 + 1e-6) / 1000).toFixed(3); }

  // The last frame that starts at or before t.
  function frameAt(t) {
    let lo = 0, hi = frames.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (frames[mid].start <= t) { lo = mid; } else { hi = mid - 1; }
    }
    return lo;
  }

  function show(i, t) {
    time = t;
    if (i !== index) {
      index = i;
      screen.src = frames[i].file;
      body.dataset.frame = String(i + 1);
      body.dataset.file = frames[i].file;
      caption.textContent = "frame " + (i + 1) + " of " + frames.length + ", shown " +
        seconds(frames[i].shown) + " s" + (frames[i].end ? " (the end of the run)" : "");
    }
    timeline.value = String(Math.round(t * 1000));
    clock.textContent = "t = " + seconds(t) + " s of " + seconds(end) + " s";
    body.dataset.time = seconds(t);
  }

  function setPlaying(on) {
    playing = on;
    playButton.textContent = on ? "Pause" : "Play";
    body.dataset.playing = on ? "1" : "0";
    if (on) {
      before = performance.now();
      setTimeout(tick, tickMs);
    }
  }

  // Timers rather than animation frames: they also run in a headless
  // browser's virtual time, which lets a check watch the pace.
  function tick() {
    if (!playing) { return; }
    const now = performance.now();
    const t = time + Math.max(0, now - before) / 1000;
    before = now;
    if (t >= end) {
      show(frames.length - 1, end);
      setPlaying(false);
      return;
    }
    show(frameAt(t), t);
    setTimeout(tick, tickMs);
  }

  function step(by) {
    if (!frames.length) { return; }
    setPlaying(false);
    const i = Math.min(frames.length - 1, Math.max(0, index + by));
    show(i, frames[i].start);
  }

  function togglePlay() {
    if (!frames.length) { return; }
    if (!playing && time >= end) { show(0, first); }
    setPlaying(!playing);
  }

  function seek(t) {
    if (!frames.length) { return; }
    t = Math.min(end, Math.max(first, t));
    show(frameAt(t), t);
  }

  window.flipbook = { step: step, play: togglePlay, seek: seek };

  screen.addEventListener("load", () => {
    body.dataset.loaded = screen.getAttribute("src");
    body.dataset.naturalWidth = String(screen.naturalWidth);
  });
  document.getElementById("back").addEventListener("click", () => step(-1));
  document.getElementById("forward").addEventListener("click", () => step(1));
  playButton.addEventListener("click", togglePlay);
  timeline.addEventListener("input", () => seek(Number(timeline.value) / 1000));
  document.addEventListener("keydown", (e) => {
    if (e.target === timeline && e.key !== " ") { return; }
    if (e.key === " ") { togglePlay(); }
    else if (e.key === "ArrowLeft") { step(-1); }
    else if (e.key === "ArrowRight") { step(1); }
    else if (e.key === "Home") { step(-frames.length); }
    else if (e.key === "End") { step(frames.length); }
    else { return; }
    e.preventDefault();
  });

  if (!frames.length) {
    caption.textContent = "No frames yet: the run has not reached a pause.";
    for (const id of ["back", "play", "forward", "timeline"]) {
      document.getElementById(id).disabled = true;
    }
    body.dataset.frame = "0";
  } else {
    timeline.min = String(Math.round(first * 1000));
    timeline.max = String(Math.round(end * 1000));
    const marks = document.getElementById("marks");
    for (const f of frames) {
      const mark = document.createElement("option");
      mark.value = String(Math.round(f.start * 1000));
      marks.appendChild(mark);
    }
    // Every picture fetched now, so that playing never waits for one.
    for (const f of frames) { new Image().src = f.file; }
    show(0, first);
    for (const part of location.hash.replace(/^#/, "").split("&")) {
      const [key, value] = part.split("=");
      if (key === "step") { step(Number(value) || 0); }
      else if (key === "t") { seek(Number(value) || 0); }
      else if (key === "play") { togglePlay(); }
    }
  }
  body.dataset.state = "ready";
})();
</script>
</body>
</html>
)html";

constexpr const char* csi = "\x1b[";

void append_number(std::string& out, unsigned value) {
    out += std::to_string(value);
}

// Builds a 24-bit colour sequence, 38 for the foreground and 48 for the background: 0xFF8000 as
// foreground gives ESC [38;2;255;128;0m. The top byte of rgb must be zero, since red is not
// masked; shrink_picture packs its pixels that way.
void append_colour(std::string& out, bool foreground, uint32_t rgb) {
    out += csi;
    out += foreground ? "38;2;" : "48;2;";
    append_number(out, rgb >> 16);
    out += ';';
    append_number(out, (rgb >> 8) & 0xFFu);
    out += ';';
    append_number(out, rgb & 0xFFu);
    out += 'm';
}

// The directions used here are A for up, B for down and G for a column counted from 1. Terminals
// take a count of 0 as 1, so callers leave out a move of nothing instead of passing 0.
void append_move(std::string& out, unsigned count, char direction) {
    out += csi;
    append_number(out, count);
    out += direction;
}

} // namespace

// Returns an empty string on success, else the reason. The search starts at index 1 so that the
// leading slash of an absolute path does not yield an empty prefix: "/a/b" tries "/a", then
// "/a/b".
std::string make_directories(const std::string& path) {
    if (path.empty()) {
        return "no directory named";
    }
    // Each prefix that ends before a '/', then the whole path.
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        // mkdir also fails for a directory that exists, so its error is only remembered, and stat
        // decides whether the path is usable.
        const int error = ::mkdir(part.c_str(), 0777) == 0 ? 0 : errno;
        struct stat info = {};
        if (::stat(part.c_str(), &info) != 0) {
            // The error from mkdir is preferred, as it says why the directory could not be made;
            // stat would mostly report just that it is absent.
            return "cannot create " + part + ": " + std::strerror(error != 0 ? error : errno);
        }
        // stat follows links, so a symbolic link to a directory passes.
        if (!S_ISDIR(info.st_mode)) {
            return part + " is not a directory";
        }
        // With npos, part was the whole path, so this was the last round.
        if (at == std::string::npos) {
            return "";
        }
    }
}

// Frame 3 at 12345678900 ns becomes "frame-0003-t0012.345s.png", with "-end" after the "s" for the
// closing frame. The time is cut to milliseconds, not rounded. The padded number comes first, so
// names sort in frame order up to 9999.
std::string frame_name(unsigned number, uint64_t start_ns, bool end) {
    const uint64_t ms = start_ns / 1000000;
    char name[64];
    std::snprintf(name, sizeof name, "frame-%04u-t%04llu.%03llus%s.png", number,
                  static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000), end ? "-end" : "");
    return name;
}

std::string frames_json(const std::vector<Frame>& frames, int scale) {
    std::string out =
        "{\"width\": 128, \"height\": 128, \"scale\": " + std::to_string(scale) + ", \"frames\": [";
    for (size_t i = 0; i < frames.size(); i++) {
        const uint64_t start = micros(frames[i].start_ns);
        // Both starts are cut to microseconds before subtracting, so start plus shown is exactly
        // the next start. For 1999 ns and 3000 ns that gives 3 - 1 = 2, where cutting the
        // difference of 1001 ns would give 1. The last frame has no successor and gets 0.
        const uint64_t shown = i + 1 < frames.size() ? micros(frames[i + 1].start_ns) - start : 0;
        out += i == 0 ? "\n" : ",\n";
        // The file name goes in without JSON escaping, which holds as long as frame_name uses only
        // letters, digits, dots and dashes.
        out += "  {\"file\": \"" + frames[i].file + "\", \"start\": " + seconds_text(start) +
               ", \"shown\": " + seconds_text(shown);
        out += frames[i].end ? ", \"end\": true}" : "}";
    }
    out += "\n]}\n";
    return out;
}

std::string flipbook_html(const std::string& json) {
    std::string page = page_template;
    const std::string marker = "@FRAMES@";
    // The template must keep its marker: if find returned npos, replace would throw
    // std::out_of_range.
    page.replace(page.find(marker), marker.size(), json);
    return page;
}

FrameRecorder::FrameRecorder(std::string dir, int scale, uint64_t min_pause_ns)
    : dir_(std::move(dir)), scale_(scale), min_pause_ns_(min_pause_ns) {}

// Called before the first frame, this writes a listing with no frames, so the page can be opened
// from the start and a directory that cannot be written shows up early. The error goes back to the
// caller and does not pass through fail().
std::string FrameRecorder::start() {
    return write_listing();
}

void FrameRecorder::on_sleep(const Board& board, uint64_t usec) {
    // The calls finished before this sleep: one more than at the last
    // sleep when nothing came between them.
    const uint64_t calls = board.calls_made();
    const uint64_t now = board.now_ns();
    // Any other call between two sleeps raises the count by more than one and so begins a new
    // pause: after a sleep at 41, one at 42 continues the pause and one at 43 starts another.
    if (!in_pause_ || calls != calls_at_last_sleep_ + 1) {
        in_pause_ = true;
        pause_committed_ = false;
        // The clock is taken to include this sleep already, so its length is subtracted: a 20000
        // us sleep seen at 1020 ms began at 1000 ms. The min keeps the unsigned subtraction from
        // wrapping below zero.
        pause_start_ns_ = now - std::min(now, usec * 1000);
    }
    calls_at_last_sleep_ = calls;
    // Short sleeps add up: with a minimum of 30 ms, two sleeps of 20 ms commit at the second. The
    // flag limits a pause to one frame, which is dated to the start of the pause and not to the
    // moment the minimum was reached.
    if (!pause_committed_ && now - pause_start_ns_ >= min_pause_ns_) {
        pause_committed_ = true;
        keep_picture(board.panel());
        commit(pause_start_ns_, false);
    }
}

// Adds the closing frame at the current time, whatever the length of the last pause. Later calls
// do nothing.
void FrameRecorder::finish(const Board& board) {
    if (finished_) {
        return;
    }
    finished_ = true;
    in_pause_ = false;
    keep_picture(board.panel());
    commit(board.now_ns(), true);
}

void FrameRecorder::keep_picture(const Panel& panel) {
    // The generation stands for the panel's content, so an unchanged one saves copying the
    // picture. have_picture_ is needed for the first frame, when picture_generation_ does not yet
    // describe any picture.
    if (have_picture_ && panel.generation() == picture_generation_) {
        return;
    }
    picture_ = panel.picture();
    picture_generation_ = panel.generation();
    have_picture_ = true;
}

// Writes one frame from picture_, so keep_picture must run first. After a failure it returns at
// once, which leaves the files written so far as they are.
void FrameRecorder::commit(uint64_t start_ns, bool end) {
    if (failed_) {
        return;
    }
    // The last number is kept for the end, so that every name sorts.
    if (!end && frames_.size() + 1 >= max_frames) {
        // The message appears once, however many pauses follow. This is not treated as a failure,
        // so finish() can still commit its frame.
        if (!full_reported_) {
            full_reported_ = true;
            std::fprintf(stderr, "%s%u frames written; later pauses are left out\n", frames_prefix,
                         max_frames - 1);
        }
        return;
    }
    Frame frame;
    frame.file = frame_name(static_cast<unsigned>(frames_.size() + 1), start_ns, end);
    frame.start_ns = start_ns;
    frame.end = end;
    const std::string error =
        write_png(dir_ + "/" + frame.file, Panel::width, Panel::height, picture_, scale_);
    if (!error.empty()) {
        fail(error);
        return;
    }
    // Added only once the picture is on disk, so the listing does not name a picture that failed
    // to be written.
    frames_.push_back(frame);
    // The whole listing is rewritten for each frame: this gives the frame before its shown time,
    // and a run that is cut off still leaves a usable page.
    const std::string listing_error = write_listing();
    if (!listing_error.empty()) {
        fail(listing_error);
    }
}

// Both files come from the same JSON text, so they agree. If the listing fails, the page is not
// tried.
std::string FrameRecorder::write_listing() const {
    const std::string json = frames_json(frames_, scale_);
    std::string error = write_file(dir_ + "/frames.json", json);
    if (error.empty()) {
        error = write_file(dir_ + "/index.html", flipbook_html(json));
    }
    return error;
}

void FrameRecorder::fail(const std::string& error) {
    failed_ = true;
    std::fprintf(stderr, "%s%s; no more frames written\n", frames_prefix, error.c_str());
}

// A character cell shows two pixels one above the other, and one row is left free for the cursor
// below the picture. A terminal of 80 columns and 24 rows allows 2 * 23 = 46 pixels. The size is
// made even so that the pixel rows pair up, and a result below 16 becomes 0, meaning no picture.
int live_picture_size(int columns, int rows) {
    int size = std::min({Panel::width, columns, 2 * (rows - 1)});
    size -= size % 2;
    return size >= 16 ? size : 0;
}

// Each output pixel is the average of a box of panel pixels, packed as 0xRRGGBB. A buffer of the
// wrong length gives an all-black picture. The size must not exceed Panel::width, or some boxes
// would be empty and the division by count would be by zero; live_picture_size keeps to that.
std::vector<uint32_t> shrink_picture(const std::vector<uint8_t>& rgb, int size) {
    std::vector<uint32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size));
    if (rgb.size() != picture_bytes || size <= 0) {
        return out;
    }
    const auto side = static_cast<unsigned>(size);
    const auto full = static_cast<unsigned>(Panel::width);
    for (unsigned y = 0; y < side; y++) {
        // Each box ends where the next begins, so no row is skipped or counted twice. Going from
        // 128 to 46, the first boxes cover rows 0 to 1 and 2 to 4.
        const unsigned y0 = y * full / side;
        const unsigned y1 = (y + 1) * full / side;
        for (unsigned x = 0; x < side; x++) {
            const unsigned x0 = x * full / side;
            const unsigned x1 = (x + 1) * full / side;
            unsigned sum[3] = {0, 0, 0};
            for (unsigned sy = y0; sy < y1; sy++) {
                for (unsigned sx = x0; sx < x1; sx++) {
                    const uint8_t* p = &rgb[(size_t{sy} * full + sx) * 3];
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const unsigned count = (y1 - y0) * (x1 - x0);
            uint32_t packed = 0;
            for (const unsigned channel : sum) {
                // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels
                // gives 12 / 4 = 3.
                packed = packed << 8 | (channel + count / 2) / count;
            }
            out[size_t{y} * side + x] = packed;
        }
    }
    return out;
}

// One cell covers two pixel rows, hence half as many rows as columns; size must be even.
TerminalPicture::TerminalPicture(int size)
    : size_(size), cells_(static_cast<size_t>(size) * static_cast<size_t>(size / 2)) {}

// Draws columns first to last - 1 of a row from wherever the cursor stands. The upper half block
// shows the top pixel in the foreground colour and the bottom one in the background colour. A
// colour is sent only when it differs from the cell before; the first cell sends both, as the
// terminal's colours are unknown to it.
void TerminalPicture::append_cells(std::string& out, int row, int first, int last) const {
    bool set = false;
    Cell current{};
    for (int column = first; column < last; column++) {
        const Cell& cell = cells_[static_cast<size_t>(row * size_ + column)];
        if (!set || cell.top != current.top) {
            append_colour(out, true, cell.top);
        }
        if (!set || cell.bottom != current.bottom) {
            append_colour(out, false, cell.bottom);
        }
        current = cell;
        set = true;
        out += "\u2580";
    }
    // Colours are reset so that they do not run into whatever is printed next.
    out += "\x1b[0m";
}

// Returns the bytes that turn the picture on the terminal into the new one. The next update
// compares against cells_, so the caller has to write all of them, in order, and the cursor must
// still be on the line below the picture.
std::string TerminalPicture::update(const std::vector<uint8_t>& picture) {
    const std::vector<uint32_t> pixels = shrink_picture(picture, size_);
    const auto side = static_cast<size_t>(size_);
    const std::vector<Cell> shown = cells_; // what the terminal shows now
    for (size_t row = 0; row < static_cast<size_t>(rows()); row++) {
        for (size_t column = 0; column < side; column++) {
            cells_[row * side + column] = {pixels[2 * row * side + column],
                                           pixels[(2 * row + 1) * side + column]};
        }
    }
    std::string out;
    // The first draw hides the cursor and prints every row. The line breaks scroll the terminal if
    // needed to make room, and leave the cursor on the line below, where later updates start.
    if (!drawn_) {
        drawn_ = true;
        out += "\x1b[?25l";
        for (int row = 0; row < rows(); row++) {
            append_cells(out, row, 0, size_);
            out += "\r\n";
        }
        return out;
    }
    int cursor_row = rows(); // the line below the picture
    for (int row = 0; row < rows(); row++) {
        const auto same = [&](int column) {
            const auto at = static_cast<size_t>(row * size_ + column);
            return cells_[at] == shown[at];
        };
        int first = 0;
        // Only the span from the first to the last changed cell of a row is redrawn, including
        // unchanged cells in between.
        while (first < size_ && same(first)) {
            first++;
        }
        if (first == size_) {
            continue;
        }
        int last = size_;
        // Needs no lower bound: the cell at first differs, so the loop stops there at the latest.
        while (same(last - 1)) {
            last--;
        }
        // Moves are relative because the picture's place on the screen is not known. With 23 rows
        // and changes in rows 5 and 7, the cursor goes up 18, down 2 and at the end down 16.
        if (row < cursor_row) {
            append_move(out, static_cast<unsigned>(cursor_row - row), 'A');
        } else if (row > cursor_row) {
            append_move(out, static_cast<unsigned>(row - cursor_row), 'B');
        }
        cursor_row = row;
        // The column is set absolutely, since the cursor stands wherever the last drawn span
        // ended. Terminal columns count from 1.
        append_move(out, static_cast<unsigned>(first + 1), 'G');
        append_cells(out, row, first, last);
    }
    // Skipped when no row changed, and the result is then empty.
    if (cursor_row < rows()) {
        append_move(out, static_cast<unsigned>(rows() - cursor_row), 'B');
        out += '\r';
    }
    return out;
}

// Resets the colours and shows the cursor again, or gives nothing if no draw ever hid it.
std::string TerminalPicture::restore() const {
    return drawn_ ? "\x1b[0m\x1b[?25h" : "";
}

void LiveView::on_call(const Board& board) {
    const Panel& panel = board.panel();
    // The generation is compared before the clock is read, so calls that leave the panel alone
    // cost little.
    if (broken_ || (drawn_ && panel.generation() == drawn_generation_)) {
        return;
    }
    // Checked at nearly every call while the panel is being drawn on.
    timespec clock = {};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    const uint64_t now =
        static_cast<uint64_t>(clock.tv_sec) * 1000000000u + static_cast<uint64_t>(clock.tv_nsec);
    // The generation is not recorded on this path, so a change skipped here is still seen as new
    // by a later call.
    if (drawn_ && now - drawn_at_ns_ < min_interval_ns) {
        return;
    }
    // Must come before the first bytes go out, so that the first draw is covered too.
    if (!drawn_) {
        hold_output_on_interrupt();
    }
    drawn_ = true;
    drawn_generation_ = panel.generation();
    drawn_at_ns_ = now;
    // Into a buffer kept between draws: this runs up to 30 times a second.
    rgb_.resize(picture_bytes);
    auto* out = rgb_.data();
    for (int y = 0; y < Panel::height; y++) {
        for (int x = 0; x < Panel::width; x++) {
            const std::array<uint8_t, 3> pixel = panel.rgb(x, y);
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            out += 3;
        }
    }
    emit(picture_.update(rgb_));
}

// The sequences are sent before broken_ is set, because emit writes nothing afterwards. Setting it
// also stops on_call from drawing over the restored terminal. After an earlier write failure the
// sequences are lost, but the terminal mode is still put back.
void LiveView::restore() {
    emit(picture_.restore());
    broken_ = true;
    // Set only when this object turned NOFLSH on, so a terminal that already had it keeps it.
    if (!flush_changed_) {
        return;
    }
    flush_changed_ = false;
    // Allowed even if the process has gone to the background since.
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    // A background process that calls tcsetattr is normally stopped by SIGTTOU; with the signal
    // blocked, the change goes through.
    sigprocmask(SIG_BLOCK, &ttou, &before);
    termios mode = {};
    // The mode is read afresh and only NOFLSH is cleared, so other changes made during the run
    // survive.
    if (tcgetattr(fd_, &mode) == 0) {
        mode.c_lflag &= ~static_cast<tcflag_t>(NOFLSH);
        // TCSADRAIN waits until the output already written has gone out, so the last redraw is
        // still covered by NOFLSH.
        tcsetattr(fd_, TCSADRAIN, &mode);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Ctrl-C makes the terminal drop the output it has not shown yet, unless
// NOFLSH is set: a redraw cut off there would leave the cursor inside
// the picture, and the program's last words with it. So NOFLSH is set
// while the picture is drawn, by the foreground process only (one in the
// background gets no Ctrl-C, and would be stopped for trying).
void LiveView::hold_output_on_interrupt() {
    termios mode = {};
    if (tcgetpgrp(fd_) != getpgrp() || tcgetattr(fd_, &mode) != 0 || (mode.c_lflag & NOFLSH) != 0) {
        return;
    }
    mode.c_lflag |= NOFLSH;
    // Recorded only if the change succeeded, so restore() undoes just what was done here.
    flush_changed_ = tcsetattr(fd_, TCSANOW, &mode) == 0;
}

// A write may take only part of the bytes, so the loop goes on from where it stopped; a sequence
// cut in half would garble the picture.
void LiveView::emit(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !broken_) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // On a non-blocking descriptor that is full, this waits without a time limit until
            // there is room, then tries again.
            pollfd ready = {fd_, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            // An interrupted write is simply retried. Any other error, or a write of nothing, ends
            // the live picture for good, and the rest of the bytes are dropped.
            broken_ = true;
        }
    }
}

} // namespace sim
