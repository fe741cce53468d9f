// Frames of the pauses, their listing and the flipbook page.
#include "frames.h"

#include "flipbook_page.h" // made at build time from flipbook.html
#include "output_file.h"
#include "png_file.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

// Rounds down. frames_json puts both ends of a span through this before subtracting, so that each
// start plus its shown time is exactly the next start. With starts of 1999 and 3000 ns these are 1
// and 3 us, shown 2; subtracting the nanoseconds first would give 1.
uint64_t micros(uint64_t ns) {
    return ns / 1000;
}

// Seconds with six decimals, from a count of microseconds.
std::string seconds_text(uint64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    return text;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// The time is cut to whole milliseconds: number 3 at 1234567890 ns gives
// frame-0003-t0001.234s.png, and the frame of the end has -end before .png. The zeros in front
// keep the names in order of number when sorted as text, up to 9999.
std::string frame_name(unsigned number, uint64_t start_ns, bool end) {
    const uint64_t ms = start_ns / 1000000;
    char name[64];
    std::snprintf(name, sizeof name, "frame-%04u-t%04llu.%03llus%s.png", number,
                  static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned long long>(ms % 1000), end ? "-end" : "");
    return name;
}

// Wider than what frame_name makes: whatever starts with frame- and ends in .png counts, so frames
// left by an earlier run, with other times in their names, are covered too.
bool frames_file_name(const std::string& name) {
    return name == "frames.json" || name == "index.html" ||
           (name.rfind("frame-", 0) == 0 && ends_with(name, ".png"));
}

std::string frames_json(const std::vector<Frame>& frames, int scale) {
    std::string out =
        "{\"width\": 128, \"height\": 128, \"scale\": " + std::to_string(scale) + ", \"frames\": [";
    for (size_t i = 0; i < frames.size(); i++) {
        const uint64_t start = micros(frames[i].start_ns);
        // The last frame has nothing after it to end it, so its shown time is 0. The starts must
        // not go down from one frame to the next, or this unsigned difference wraps.
        const uint64_t shown = i + 1 < frames.size() ? micros(frames[i + 1].start_ns) - start : 0;
        out += i == 0 ? "\n" : ",\n";
        out += "  {\"file\": \"" + frames[i].file + "\", \"start\": " + seconds_text(start) +
               ", \"shown\": " + seconds_text(shown);
        out += frames[i].end ? ", \"end\": true" : "";
        out += frames[i].dark ? ", \"dark\": true}" : "}";
    }
    out += "\n]}\n";
    return out;
}

// Only the first marker is replaced; a page without one comes back as it is.
std::string flipbook_html(const std::string& json) {
    std::string page = flipbook_page;
    const std::string marker = "@FRAMES@";
    const size_t at = page.find(marker);
    if (at != std::string::npos) {
        page.replace(at, marker.size(), json);
    }
    return page;
}

FrameRecorder::FrameRecorder(std::string dir, int scale, uint64_t min_pause_ns)
    : dir_(std::move(dir)), scale_(scale), min_pause_ns_(min_pause_ns) {}

FrameRecorder::FrameRecorder(Folder folder, std::string dir, int scale, uint64_t min_pause_ns)
    : folder_(std::move(folder)), dir_(std::move(dir)), scale_(scale), min_pause_ns_(min_pause_ns) {
}

namespace {

// The first file of the folder's kind (a frame, the listing, the page)
// that the caller could not rename over, as "cannot write ...".
std::string blocked_name(const Folder& folder, const std::string& dir) {
    // A descriptor of its own, because closedir closes the one it was given, and folder must stay
    // open for the caller.
    const int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    // fdopendir takes the descriptor over only when it succeeds, so after a failure it is closed
    // here. A folder that cannot be listed is not refused for that.
    if (listing == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return "";
    }
    std::string error;
    // readdir64: a 32-bit readdir fails (EOVERFLOW) on a file system whose
    // listing offsets take 64 bits, as ext4's do for a 64-bit kernel user
    // such as qemu-user.
    while (const dirent64* entry = readdir64(listing)) {
        const std::string name = entry->d_name;
        if (frames_file_name(name)) {
            error = replaceable(folder, name, std::string(dir).append("/").append(name));
            if (!error.empty()) {
                break;
            }
        }
    }
    closedir(listing);
    return error;
}

} // namespace

// Opens and writes both listing files without putting either in place; place() does that. On an
// error both are discarded, so there is never one staged without the other.
std::string FrameRecorder::stage() {
    std::string error;
    if (!folder_.is_open()) {
        error = open_directory(dir_, folder_);
    }
    if (error.empty()) {
        error = blocked_name(folder_, dir_);
    }
    const std::string json = frames_json(frames_, scale_);
    const std::array<std::pair<const char*, std::string>, 2> files = {
        {{"frames.json", json}, {"index.html", flipbook_html(json)}}};
    for (size_t i = 0; i < files.size() && error.empty(); i++) {
        const std::string name = files[i].first;
        OutputPlan plan;
        error = plan_entry(folder_, name, dir_ + "/" + name, plan);
        if (error.empty()) {
            error = listing_[i].open(plan);
        }
        if (error.empty()) {
            error = listing_[i].write(files[i].second);
        }
        if (error.empty()) {
            error = listing_[i].flush();
        }
    }
    if (!error.empty()) {
        for (OutputFile& file : listing_) {
            file.discard();
        }
    }
    staged_ = error.empty();
    failed_ = !error.empty();
    return error;
}

// Stages first if that has not been done. When the second file fails after the first was placed,
// the first is taken back too.
std::string FrameRecorder::place() {
    std::string error = staged_ ? "" : stage();
    for (size_t i = 0; i < listing_.size() && error.empty(); i++) {
        error = listing_[i].place();
    }
    if (!error.empty()) {
        take_back();
    }
    failed_ = !error.empty();
    return error;
}

void FrameRecorder::settle() {
    for (OutputFile& file : listing_) {
        file.settle();
    }
}

// Goes in the reverse order of place(). It also meets files that were never placed, and
// start_frames can call it again on a recorder whose place() has already done so.
void FrameRecorder::take_back() {
    for (size_t i = listing_.size(); i-- > 0;) {
        listing_[i].take_back();
    }
}

std::string FrameRecorder::start() {
    std::string error = place();
    if (error.empty()) {
        settle();
    }
    return error;
}

std::string FrameRecorder::write(const std::string& name, const std::string& bytes) const {
    return write_file_in(folder_, name, dir_ + "/" + name, bytes);
}

// Sleeps with no other call between them make one pause, which gets at most one frame. With a
// minimum of 500 ms, two sleeps of 300 ms from 1.0 s give nothing at 1.3 s, then at 1.6 s a frame
// that starts at 1.0 s.
std::string FrameRecorder::on_sleep(const Board& board, uint64_t usec) {
    // The calls finished before this sleep: one more than at the last
    // sleep when nothing came between them.
    const uint64_t calls = board.calls_made();
    const uint64_t now = board.now_ns();
    if (!in_pause_ || calls != calls_at_last_sleep_ + 1) {
        in_pause_ = true;
        pause_committed_ = false;
        // The clock already includes this sleep, so the pause began that much earlier; min keeps
        // the start from going below zero.
        pause_start_ns_ = now - std::min(now, usec * 1000);
    }
    calls_at_last_sleep_ = calls;
    if (pause_committed_ || now - pause_start_ns_ < min_pause_ns_) {
        return "";
    }
    // Set before the frame is tried, so that a pause left out for want of a number is not tried
    // again at its next sleep.
    pause_committed_ = true;
    // The last number is kept for the end, so that every name sorts.
    if (frames_.size() + 1 >= max_frames) {
        full_ = true;
        return "";
    }
    keep_picture(board.panel(panel_));
    return commit(pause_start_ns_, false);
}

// Takes the closing frame whatever the length of the last pause, and even when full_ is set, with
// the number on_sleep kept free. A second call does nothing.
std::string FrameRecorder::finish(const Board& board) {
    if (finished_) {
        return "";
    }
    finished_ = true;
    in_pause_ = false;
    keep_picture(board.panel(panel_));
    return commit(board.now_ns(), true);
}

void FrameRecorder::keep_picture(const Panel& panel) {
    // The picture is made again only when the panel's generation has moved; have_picture_ covers
    // the first call, when there is no generation to compare with.
    if (have_picture_ && panel.generation() == picture_generation_) {
        return;
    }
    picture_ = panel.picture(degrees_);
    picture_generation_ = panel.generation();
    have_picture_ = true;
}

std::string FrameRecorder::commit(uint64_t start_ns, bool end) {
    // After a failure nothing more is written and no error is returned, so the caller hears of it
    // once.
    if (failed_) {
        return "";
    }
    Frame frame;
    frame.file = frame_name(static_cast<unsigned>(frames_.size() + 1), start_ns, end);
    frame.start_ns = start_ns;
    frame.end = end;
    frame.dark = std::all_of(picture_.begin(), picture_.end(), [](uint8_t v) { return v == 0; });
    std::string error;
    const std::string bytes = png_bytes(Panel::width, Panel::height, picture_, scale_, error);
    error = error.empty() ? write(frame.file, bytes)
                          : "cannot write " + dir_ + "/" + frame.file + ": " + error;
    if (error.empty()) {
        // Added only once its file is written, so that the listing never names a frame that
        // failed.
        frames_.push_back(frame);
        error = write_listing();
    }
    failed_ = !error.empty();
    return error;
}

// Both files are written whole again after each frame, so a run that is cut short leaves a listing
// of the frames so far.
std::string FrameRecorder::write_listing() const {
    const std::string json = frames_json(frames_, scale_);
    std::string error = write("frames.json", json);
    if (error.empty()) {
        error = write("index.html", flipbook_html(json));
    }
    return error;
}

} // namespace sim
