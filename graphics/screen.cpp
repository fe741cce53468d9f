// The frame in memory, the windows it is sent in, and the rotation.
#include "screen.h"

#include <cstdint>

namespace oled::graphics {

namespace {

constexpr int frame_rows = ssd1351::height;
constexpr int frame_columns = ssd1351::width;

// The rows with a change, as a 128-bit mask of columns.
struct Columns {
    uint64_t word[2];
};

// The first column at or after `from` whose bit is `set`; 128 where none is.
int next_column(const Columns& c, int from, bool set) {
    while (from < frame_columns) {
        const int w = from / 64;
        uint64_t bits = set ? c.word[w] : ~c.word[w];
        bits &= ~uint64_t{0} << (from % 64);
        if (bits != 0) {
            return w * 64 + __builtin_ctzll(bits);
        }
        from = (w + 1) * 64;
    }
    return frame_columns;
}

// The windows of a band of `height` rows whose changed columns are `c`:
// each run of changed columns, two runs joined where the pixels of the gap
// cost less than a window of its own. Calls `each(first, last)` a window,
// left to right, and returns what they cost.
template <typename Each>
uint64_t band_windows(const Columns& c, int height, const panel::WindowCost& cost, Each each) {
    uint64_t total = 0;
    int first = next_column(c, 0, true);
    while (first < frame_columns) {
        int end = next_column(c, first, false); // one past the run
        for (;;) {
            const int next = next_column(c, end, true);
            const auto gap = static_cast<uint64_t>(next - end);
            if (next >= frame_columns ||
                cost.pixel_ns * gap * static_cast<uint64_t>(height) >= cost.fixed_ns) {
                break;
            }
            end = next_column(c, next, false);
        }
        total += cost.fixed_ns +
                 cost.pixel_ns * static_cast<uint64_t>(end - first) * static_cast<uint64_t>(height);
        each(first, end - 1);
        first = next_column(c, end, true);
    }
    return total;
}

// The quarter turns a drawing takes in memory: a half turn is the re-map's.
constexpr int memory_turns(uint16_t degrees) {
    return degrees == 90 ? 1 : degrees == 270 ? 3 : 0;
}

} // namespace

void Screen::set_remap(uint8_t remap) {
    Target& target = driver_.drawing_target();
    target.command(ssd1351::SET_REMAP);
    target.data(remap);
}

// Moves the pixel at memory (column c, row r) to (r, 127 - c), in place:
// the picture in memory turned a quarter, each pixel on a cycle of four.
void Screen::turn_memory() {
    constexpr int n = frame_columns;
    auto& pixels = frame_->pixels;
    for (int r = 0; r < n / 2; r++) {
        for (int c = r; c < n - 1 - r; c++) {
            // (c, r) -> (r, n-1-c) -> (n-1-c, n-1-r) -> (n-1-r, c) -> (c, r)
            uint16_t& a = pixels[r][c];
            uint16_t& b = pixels[n - 1 - c][r];
            uint16_t& d = pixels[n - 1 - r][n - 1 - c];
            uint16_t& e = pixels[c][n - 1 - r];
            const uint16_t held = e;
            e = d;
            d = b;
            b = a;
            a = held;
        }
    }
}

void Screen::mark_all_changed() {
    for (int r = 0; r < frame_rows; r++) {
        frame_->changed[r][0] = frame_->changed[r][1] = ~uint64_t{0};
        frame_->known[r][0] = frame_->known[r][1] = ~uint64_t{0};
    }
}

void Screen::set_frame(bool on, FrameStart start) {
    if (on == frame_on_) {
        return;
    }
    if (on) {
        if (!frame_) {
            frame_ = std::make_unique<panel::Frame>(driver_);
        }
        for (auto& row : frame_->pixels) {
            for (uint16_t& pixel : row) {
                pixel = 0x0000;
            }
        }
        if (start == FrameStart::unsent && driver_.panel_black()) {
            start = FrameStart::black; // nothing the panel shows differs yet
        }
        if (start == FrameStart::unsent) {
            mark_all_changed();
        } else {
            const uint64_t known = start == FrameStart::black ? ~uint64_t{0} : 0;
            for (int r = 0; r < frame_rows; r++) {
                frame_->changed[r][0] = frame_->changed[r][1] = 0;
                frame_->known[r][0] = frame_->known[r][1] = known;
            }
        }
        frame_->quarter_turns = static_cast<uint8_t>(memory_turns(rotation_));
        if (rotation_ == 180) {
            set_remap(ssd1351::REMAP_HALF_TURN);
        }
        driver_.set_frame(frame_.get());
        canvas_.retarget(*frame_);
        frame_on_ = true;
        return;
    }
    show();
    driver_.set_frame(nullptr);
    canvas_.retarget(driver_);
    frame_on_ = false;
    if (rotation_ == 180) {
        // The panel's memory holds the picture for the half-turn re-map;
        // under the upright one it is sent again turned, so that the glass
        // shows what it showed.
        set_remap(ssd1351::REMAP_UPRIGHT);
        ssd1351::window(driver_, 0, 127, 0, 127);
        for (int row = frame_rows - 1; row >= 0; row--) {
            for (int column = frame_columns - 1; column >= 0; column--) {
                const uint16_t pixel = frame_->pixels[row][column];
                driver_.data(static_cast<uint8_t>(pixel >> 8));
                driver_.data(static_cast<uint8_t>(pixel));
            }
        }
        driver_.flush();
    }
}

int Screen::set_rotation(uint16_t degrees) {
    if (degrees % 90 != 0 || degrees > 270) {
        return -1;
    }
    const uint16_t before = rotation_;
    rotation_ = degrees;
    if (!frame_on_ || degrees == before) {
        return 0;
    }
    // The viewer's picture stays; its pixels move to their new places.
    const int new_turns = memory_turns(degrees);
    for (int k = (new_turns - memory_turns(before) + 4) % 4; k > 0; k--) {
        turn_memory();
    }
    frame_->quarter_turns = static_cast<uint8_t>(new_turns);
    mark_all_changed();
    if ((before == 180) != (degrees == 180)) {
        driver_.set_frame(nullptr);
        set_remap(degrees == 180 ? ssd1351::REMAP_HALF_TURN : ssd1351::REMAP_UPRIGHT);
        driver_.set_frame(frame_.get());
    }
    return 0;
}

namespace {

// Consecutive rows whose changed columns are the same: a band begins and
// ends only at the edge of such a group (a band between two equal rows
// is never cheaper than one that takes both). `lowest` and `highest` are
// the first and last changed columns, -1 for highest when none is;
// `one_run` whether every column between them changed.
struct Group {
    Columns columns;
    int first_row;
    int last_row;
    int lowest;
    int highest;
    bool one_run;
};

// The bits set, without the library call a processor lacking the
// instruction makes.
int bit_count(uint64_t bits) {
    bits = bits - ((bits >> 1) & 0x5555555555555555ULL);
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
}

int group_rows(const panel::Frame& frame, Group (&groups)[frame_rows]) {
    int count = 0;
    for (int r = 0; r < frame_rows; r++) {
        const Columns c = {{frame.changed[r][0], frame.changed[r][1]}};
        if (count > 0) {
            Group& last = groups[count - 1];
            if (last.columns.word[0] == c.word[0] && last.columns.word[1] == c.word[1]) {
                last.last_row = r;
                continue;
            }
        }
        Group& g = groups[count++];
        g.columns = c;
        g.first_row = g.last_row = r;
        g.lowest = next_column(c, 0, true);
        if (g.lowest == frame_columns) {
            g.highest = -1;
            g.one_run = false;
            continue;
        }
        g.highest =
            c.word[1] != 0 ? 127 - __builtin_clzll(c.word[1]) : 63 - __builtin_clzll(c.word[0]);
        g.one_run = next_column(c, g.lowest, false) > g.highest;
    }
    return count;
}

// The changed columns of a band as its groups join it, and what its
// windows cost at a height: band_windows' total, from the band's width
// and its gaps (each gap joined, at its pixels' cost, or a window more).
class BandColumns {
  public:
    // The columns `lowest` to `highest`, all changed.
    void set_run(int lowest, int highest) {
        for (int w = 0; w < 2; w++) {
            const int from = lowest > 64 * w ? lowest - 64 * w : 0;
            const int to = highest < 64 * w + 63 ? highest - 64 * w : 63;
            columns_.word[w] = from > to ? 0 : (~uint64_t{0} >> (63 - (to - from))) << from;
        }
        lowest_ = lowest;
        highest_ = highest;
        width_ = highest - lowest + 1;
        one_run_ = true;
        gaps_known_ = false;
    }

    void add(const Group& g) {
        const uint64_t added[2] = {g.columns.word[0] & ~columns_.word[0],
                                   g.columns.word[1] & ~columns_.word[1]};
        if ((added[0] | added[1]) == 0) {
            return;
        }
        columns_.word[0] |= added[0];
        columns_.word[1] |= added[1];
        const bool touching =
            highest_ < 0 || (g.lowest <= highest_ + 1 && g.highest + 1 >= lowest_);
        lowest_ = g.lowest < lowest_ ? g.lowest : lowest_;
        highest_ = g.highest > highest_ ? g.highest : highest_;
        if (one_run_ && g.one_run && touching) {
            width_ = highest_ - lowest_ + 1;
        } else {
            width_ += bit_count(added[0]) + bit_count(added[1]);
            one_run_ = width_ == highest_ - lowest_ + 1;
        }
        gaps_known_ = false;
    }

    int width() const { return width_; }

    uint64_t cost(uint64_t height, const panel::WindowCost& cost) {
        uint64_t total = cost.fixed_ns + cost.pixel_ns * static_cast<uint64_t>(width_) * height;
        if (one_run_) {
            return total;
        }
        if (!gaps_known_) {
            find_gaps();
        }
        for (int k = 0; k < gap_count_; k++) {
            const uint64_t joined = cost.pixel_ns * gaps_[k] * height;
            total += joined < cost.fixed_ns ? joined : cost.fixed_ns;
        }
        return total;
    }

  private:
    void find_gaps() {
        gap_count_ = 0;
        int end = next_column(columns_, lowest_, false);
        while (end < highest_) {
            const int next = next_column(columns_, end, true);
            gaps_[gap_count_++] = static_cast<uint8_t>(next - end);
            end = next_column(columns_, next, false);
        }
        gaps_known_ = true;
    }

    Columns columns_ = {{0, 0}};
    int lowest_ = frame_columns;
    int highest_ = -1;
    int width_ = 0;
    bool one_run_ = true;
    bool gaps_known_ = false;
    int gap_count_ = 0;
    uint8_t gaps_[frame_columns / 2];
};

// The least cost of the groups before group j, `best[j]`, and the first
// group of the band that ends it, `band_start[j]` (j itself when group
// j - 1 did not change): that of the groups before a band ending with
// group j - 1 plus the band's, over every band's first group (a changed
// one), taken from j - 1 upwards. The search stops where no band starting
// higher could cost less: where the band alone costs as much as the best
// found (a taller band costs more), or where the least before its first
// group and the pixels of its own rows at its own width do (a band from a
// higher group pays at least that). While the band's changed columns are
// one run, as a line's are, its cost is that of its ends alone.
void search_band(const Group* groups, int j, const panel::WindowCost& cost, uint64_t* best,
                 int* band_start) {
    const Group& last = groups[j - 1];
    band_start[j] = j;
    best[j] = best[j - 1];
    if (last.highest < 0) {
        return;
    }
    const int bottom = last.last_row + 1;
    uint64_t least = UINT64_MAX;
    int start = j;
    int lowest = last.lowest;
    int highest = last.highest;
    int i = j - 1;
    for (; i >= 0 && last.one_run; i--) {
        const Group& g = groups[i];
        if (g.highest < 0) {
            continue;
        }
        if (!g.one_run || g.lowest > highest + 1 || g.highest + 1 < lowest) {
            break;
        }
        lowest = g.lowest < lowest ? g.lowest : lowest;
        highest = g.highest > highest ? g.highest : highest;
        const auto area = static_cast<uint32_t>((highest - lowest + 1) * (bottom - g.first_row));
        const uint64_t pixels = cost.pixel_ns * area;
        const uint64_t total = best[i] + cost.fixed_ns + pixels;
        if (total < least) {
            least = total;
            start = i;
        }
        if (pixels + (best[i] > cost.fixed_ns ? best[i] : cost.fixed_ns) >= least) {
            i = -1;
            break;
        }
    }
    if (i >= 0) {
        BandColumns band;
        if (i < j - 1) {
            band.set_run(lowest, highest); // the groups below i, one run
        }
        for (; i >= 0; i--) {
            const Group& g = groups[i];
            if (g.highest < 0) {
                continue;
            }
            band.add(g);
            const int rows = bottom - g.first_row;
            const auto height = static_cast<uint64_t>(rows);
            const uint64_t band_cost = band.cost(height, cost);
            const uint64_t total = best[i] + band_cost;
            if (total < least) {
                least = total;
                start = i;
            }
            if (band_cost >= least ||
                best[i] + cost.pixel_ns * height * static_cast<uint64_t>(band.width()) >= least) {
                break;
            }
        }
    }
    best[j] = least;
    band_start[j] = start;
}

} // namespace

int Screen::show() {
    if (!frame_on_) {
        return -1;
    }
    panel::Frame& frame = *frame_;
    Group groups[frame_rows];
    const int group_count = group_rows(frame, groups);
    if (group_count == 1 && groups[0].highest < 0) {
        // Nothing to send, but what went to the panel at once (a command)
        // may still wait in the burst's queue.
        driver_.flush();
        return 0;
    }
    const panel::WindowCost cost = driver_.window_cost();
    uint64_t best[frame_rows + 1];
    int band_start[frame_rows + 1];
    best[0] = 0;
    for (int j = 1; j <= group_count; j++) {
        search_band(groups, j, cost, best, band_start);
    }
    // The bands from the bottom up, then sent from the top down.
    int starts[2 * frame_rows]; // first and last row of each band: at most a band a row
    int count = 0;
    for (int j = group_count; j > 0;) {
        if (band_start[j] == j) {
            j--;
            continue;
        }
        starts[count++] = groups[band_start[j]].first_row;
        starts[count++] = groups[j - 1].last_row;
        j = band_start[j];
    }
    int windows = 0;
    for (int k = count - 2; k >= 0; k -= 2) {
        const int first_row = starts[k];
        const int last_row = starts[k + 1];
        Columns band = {{0, 0}};
        for (int r = first_row; r <= last_row; r++) {
            band.word[0] |= frame.changed[r][0];
            band.word[1] |= frame.changed[r][1];
        }
        band_windows(band, last_row - first_row + 1, cost, [&](int first, int last) {
            driver_.send_window(frame, static_cast<uint8_t>(first), static_cast<uint8_t>(last),
                                static_cast<uint8_t>(first_row), static_cast<uint8_t>(last_row));
            windows++;
        });
    }
    for (auto& row : frame.changed) {
        row[0] = row[1] = 0;
    }
    driver_.flush();
    return windows;
}

} // namespace oled::graphics
