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

bool any(const Columns& c) {
    return (c.word[0] | c.word[1]) != 0;
}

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

// The bands are chosen row by row: the least cost of rows 0 to j - 1 is
// that of the rows before a band ending on row j - 1 plus the band's, over
// every band's first row (a changed one), or that of rows 0 to j - 2 when
// row j - 1 did not change.
int Screen::show() {
    if (!frame_on_) {
        return -1;
    }
    panel::Frame& frame = *frame_;
    const panel::WindowCost cost = driver_.window_cost();
    Columns rows[frame_rows];
    bool changed = false;
    for (int r = 0; r < frame_rows; r++) {
        rows[r] = {{frame.changed[r][0], frame.changed[r][1]}};
        changed = changed || any(rows[r]);
    }
    if (!changed) {
        return 0;
    }
    uint64_t best[frame_rows + 1];
    int band_start[frame_rows + 1];
    best[0] = 0;
    for (int j = 1; j <= frame_rows; j++) {
        const int last_row = j - 1;
        band_start[j] = j;
        best[j] = best[j - 1];
        if (!any(rows[last_row])) {
            continue;
        }
        best[j] = UINT64_MAX;
        Columns band = {{0, 0}};
        for (int i = last_row; i >= 0; i--) {
            band.word[0] |= rows[i].word[0];
            band.word[1] |= rows[i].word[1];
            if (!any(rows[i])) {
                continue;
            }
            const uint64_t total =
                best[i] + band_windows(band, j - i, cost, [](int /*first*/, int /*last*/) {});
            if (total < best[j]) {
                best[j] = total;
                band_start[j] = i;
            }
        }
    }
    // The bands from the bottom up, then sent from the top down.
    int starts[2 * frame_rows]; // first and last row of each band: at most a band a row
    int count = 0;
    for (int j = frame_rows; j > 0;) {
        if (band_start[j] == j) {
            j--;
            continue;
        }
        starts[count++] = band_start[j];
        starts[count++] = j - 1;
        j = band_start[j];
    }
    int windows = 0;
    for (int k = count - 2; k >= 0; k -= 2) {
        const int first_row = starts[k];
        const int last_row = starts[k + 1];
        Columns band = {{0, 0}};
        for (int r = first_row; r <= last_row; r++) {
            band.word[0] |= rows[r].word[0];
            band.word[1] |= rows[r].word[1];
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
