// The live terminal picture of the emulated panel.
#include "live_view.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr size_t picture_bytes = size_t{Panel::width} * size_t{Panel::height} * 3;

constexpr const char* csi = "\x1b[";

void append_number(std::string& out, unsigned value) {
    out += std::to_string(value);
}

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

void append_move(std::string& out, unsigned count, char direction) {
    out += csi;
    append_number(out, count);
    out += direction;
}

} // namespace

constexpr int min_size = 16;

int live_picture_size(int columns, int rows, int panels) {
    const int each = panels > 1 ? (columns - (panels - 1) * live_gap) / panels : columns;
    int size = std::min({Panel::width, each, 2 * (rows - 1)});
    size -= size % 2;
    return size >= min_size ? size : 0;
}

int live_min_columns(int panels) {
    return panels * min_size + (panels - 1) * live_gap;
}

// Measured in units of 1/size of a panel pixel, a panel pixel is `size`
// long and a cell 128: the part of panel pixel i under cell c is then a
// whole number, and the parts under each cell add up to 128.
std::vector<uint32_t> shrink_picture(const std::vector<uint8_t>& rgb, int size) {
    if (size <= 0) {
        return {};
    }
    const auto side = static_cast<size_t>(size);
    std::vector<uint32_t> out(side * side);
    if (rgb.size() != picture_bytes) {
        return out;
    }
    constexpr auto full = static_cast<size_t>(Panel::width);
    // For each cell, the panel pixels under it and how much of each.
    struct Part {
        size_t pixel;
        uint32_t weight;
    };
    std::vector<std::vector<Part>> parts(side);
    for (size_t cell = 0; cell < side; cell++) {
        const size_t from = cell * full;
        const size_t to = from + full;
        for (size_t pixel = from / side; pixel < full && pixel * side < to; pixel++) {
            const size_t overlap = std::min(to, (pixel + 1) * side) - std::max(from, pixel * side);
            if (overlap > 0) {
                parts[cell].push_back({pixel, static_cast<uint32_t>(overlap)});
            }
        }
    }
    // Across first (each panel row into `size` columns, sums of at most
    // 255 x 128), then down (at most 255 x 128 x 128).
    std::vector<uint32_t> across(full * side * 3);
    for (size_t y = 0; y < full; y++) {
        for (size_t x = 0; x < side; x++) {
            for (size_t channel = 0; channel < 3; channel++) {
                uint32_t sum = 0;
                for (const Part& part : parts[x]) {
                    sum += part.weight * rgb[(y * full + part.pixel) * 3 + channel];
                }
                across[(y * side + x) * 3 + channel] = sum;
            }
        }
    }
    constexpr auto area = static_cast<uint32_t>(full * full);
    for (size_t y = 0; y < side; y++) {
        for (size_t x = 0; x < side; x++) {
            uint32_t packed = 0;
            for (size_t channel = 0; channel < 3; channel++) {
                uint32_t sum = 0;
                for (const Part& part : parts[y]) {
                    sum += part.weight * across[(part.pixel * side + x) * 3 + channel];
                }
                packed = packed << 8 | (sum + area / 2) / area;
            }
            out[y * side + x] = packed;
        }
    }
    return out;
}

TerminalPicture::TerminalPicture(int size, int panels)
    : size_(size), panels_(panels), width_(panels * size + (panels - 1) * live_gap),
      cells_(static_cast<size_t>(width_) * static_cast<size_t>(size / 2)) {}

void TerminalPicture::append_cells(std::string& out, int row, int first, int last) const {
    bool set = false;
    Cell current{};
    for (int column = first; column < last; column++) {
        const Cell& cell = cells_[static_cast<size_t>(row) * static_cast<size_t>(width_) +
                                  static_cast<size_t>(column)];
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
    out += "\x1b[0m";
}

std::string TerminalPicture::update(const std::vector<uint8_t>& picture) {
    return update(std::vector<std::vector<uint8_t>>{picture});
}

// Panel p's cells are columns p * (size + gap) on, size of them; the gaps
// are never written, so they keep the terminal's own background.
std::string TerminalPicture::update(const std::vector<std::vector<uint8_t>>& pictures) {
    const auto side = static_cast<size_t>(size_);
    const auto width = static_cast<size_t>(width_);
    const int stride = size_ + live_gap;
    const std::vector<Cell> shown = cells_; // what the terminal shows now
    for (size_t panel = 0; panel < static_cast<size_t>(panels_) && panel < pictures.size();
         panel++) {
        const std::vector<uint32_t> pixels = shrink_picture(pictures[panel], size_);
        const size_t left = panel * static_cast<size_t>(stride);
        for (size_t row = 0; row < static_cast<size_t>(rows()); row++) {
            for (size_t column = 0; column < side; column++) {
                cells_[row * width + left + column] = {pixels[2 * row * side + column],
                                                       pixels[(2 * row + 1) * side + column]};
            }
        }
    }
    std::string out;
    if (!drawn_) {
        drawn_ = true;
        out += "\x1b[?25l";
        for (int row = 0; row < rows(); row++) {
            for (int panel = 0; panel < panels_; panel++) {
                out += panel == 0 ? "" : std::string(live_gap, ' ');
                append_cells(out, row, panel * stride, panel * stride + size_);
            }
            out += "\r\n";
        }
        return out;
    }
    int cursor_row = rows(); // the line below the pictures
    for (int row = 0; row < rows(); row++) {
        const auto same = [&](int column) {
            const size_t at = static_cast<size_t>(row) * width + static_cast<size_t>(column);
            return cells_[at] == shown[at];
        };
        for (int panel = 0; panel < panels_; panel++) {
            const int end = panel * stride + size_;
            int first = panel * stride;
            while (first < end && same(first)) {
                first++;
            }
            if (first == end) {
                continue;
            }
            int last = end;
            while (same(last - 1)) {
                last--;
            }
            if (row < cursor_row) {
                append_move(out, static_cast<unsigned>(cursor_row - row), 'A');
            } else if (row > cursor_row) {
                append_move(out, static_cast<unsigned>(row - cursor_row), 'B');
            }
            cursor_row = row;
            append_move(out, static_cast<unsigned>(first + 1), 'G');
            append_cells(out, row, first, last);
        }
    }
    if (cursor_row < rows()) {
        append_move(out, static_cast<unsigned>(rows() - cursor_row), 'B');
        out += '\r';
    }
    return out;
}

std::string TerminalPicture::restore() const {
    return drawn_ ? "\x1b[0m\x1b[?25h" : "";
}

void LiveView::on_call(const Board& board) {
    if (broken_) {
        return;
    }
    const size_t panels = std::min(rgb_.size(), board.panels());
    bool changed = !drawn_;
    for (size_t index = 0; index < panels && !changed; index++) {
        changed = board.panel(index).generation() != drawn_generations_[index];
    }
    if (!changed) {
        return;
    }
    // Checked at nearly every call while the panel is being drawn on.
    timespec clock = {};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    const uint64_t now =
        static_cast<uint64_t>(clock.tv_sec) * 1000000000u + static_cast<uint64_t>(clock.tv_nsec);
    if (drawn_ && now - drawn_at_ns_ < min_interval_ns) {
        return;
    }
    if (!drawn_) {
        hold_output_on_interrupt();
    }
    drawn_ = true;
    drawn_at_ns_ = now;
    // Into buffers kept between draws: this runs up to 30 times a second.
    for (size_t index = 0; index < panels; index++) {
        const Panel& panel = board.panel(index);
        drawn_generations_[index] = panel.generation();
        std::vector<uint8_t>& rgb = rgb_[index];
        rgb.resize(picture_bytes);
        auto* out = rgb.data();
        for (int y = 0; y < Panel::height; y++) {
            for (int x = 0; x < Panel::width; x++) {
                const std::array<uint8_t, 3> pixel = panel.rgb_seen(x, y, degrees_);
                out[0] = pixel[0];
                out[1] = pixel[1];
                out[2] = pixel[2];
                out += 3;
            }
        }
    }
    emit(picture_.update(rgb_));
}

void LiveView::restore() {
    emit(picture_.restore());
    broken_ = true;
    if (!flush_changed_) {
        return;
    }
    flush_changed_ = false;
    // Allowed even if the process has gone to the background since.
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    termios mode = {};
    if (tcgetattr(fd_, &mode) == 0) {
        mode.c_lflag &= ~static_cast<tcflag_t>(NOFLSH);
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
    flush_changed_ = tcsetattr(fd_, TCSANOW, &mode) == 0;
}

void LiveView::emit(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !broken_) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready = {fd_, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (n == 0 || errno != EINTR) {
            broken_ = true;
        }
    }
}

} // namespace sim
