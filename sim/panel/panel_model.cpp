// The panel model: byte intake, what each command does (the command table
// itself is in ssd1351_commands.h), the window address counter and
// rendering. The rules it follows where the real controller's behaviour is
// unknown are written next to the code that applies them.
#include "panel_model.h"

#include "ssd1351_commands.h"

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

constexpr uint32_t fallback_seed = 0x2545F491u;

// The re-map value that shows memory upright and in its own colours on this
// module. Every rendering rule is stated relative to it.
constexpr uint8_t upright_remap = 0x74;

constexpr uint8_t lock_open = ssd1351::unlock;
constexpr uint8_t lock_closed = ssd1351::lock;

constexpr uint32_t xorshift32(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// 7-bit address registers: the next address after 127 is 0.
constexpr uint8_t next_address(uint8_t a) {
    return static_cast<uint8_t>((a + 1) & 0x7F);
}

constexpr uint16_t swap_red_blue(uint16_t v) {
    const unsigned r = (v >> 11) & 0x1Fu;
    const unsigned g = (v >> 5) & 0x3Fu;
    const unsigned b = v & 0x1Fu;
    return static_cast<uint16_t>((b << 11) | (g << 5) | r);
}

std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

void check_position(int x, int y) {
    if (x < 0 || x >= Panel::width || y < 0 || y >= Panel::height) {
        throw std::out_of_range("panel position (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") outside 128 x 128");
    }
}

} // namespace

Panel::Panel(uint32_t noise_seed) : noise_seed_(noise_seed != 0 ? noise_seed : fallback_seed) {
    power_on_reset();
}

int Panel::index(int column, int row) {
    return row * width + column;
}

// Power-on and every reset pulse: the registers take their reset values and
// memory fills with noise, the same noise every time for one seed (one
// xorshift32 step a pixel, its upper 16 bits, memory row 0 first, column 0
// first). The line levels, the byte counters, the record and the anomalies
// run on from power-on.
void Panel::power_on_reset() {
    uint32_t x = noise_seed_;
    for (uint16_t& pixel : ram_) {
        x = xorshift32(x);
        pixel = static_cast<uint16_t>(x >> 16);
    }
    written_.fill(false);

    display_on_ = false;
    mode_ = DisplayMode::normal;
    lock_ = lock_open;
    restricted_open_ = false;
    remap_ = 0x40;
    start_line_ = 0;
    offset_ = 0x60;
    mux_ = 127;
    col_start_ = 0;
    col_end_ = 127;
    row_start_ = 0;
    row_end_ = 127;

    current_ = -1;
    received_ = 0;
    expected_ = 0;
    swallow_ = false;

    writing_ = false;
    col_ = 0;
    row_ = 0;
    pixel_fill_ = 0;

    ++generation_;
}

// Reset acts on the falling edge; while the line stays low clock_byte
// ignores every byte, so the registers hold their reset values.
void Panel::set_reset(bool level) {
    if (rst_ && !level) {
        power_on_reset();
    }
    rst_ = level;
}

void Panel::set_dc(bool level) {
    if (in_transfer_ && level != dc_ && !transfer_dc_changed_) {
        transfer_dc_changed_ = true;
        transfer_dc_changed_after_ = transfer_bytes_;
    }
    dc_ = level;
}

void Panel::begin_transfer() {
    if (in_transfer_) {
        end_transfer();
    }
    in_transfer_ = true;
    transfer_bytes_ = 0;
    transfer_unselected_ = 0;
    transfer_dc_changed_ = false;
    transfer_dc_changed_after_ = 0;
}

// A change of data/command before the first byte or after the last one
// harms no byte of the transfer.
void Panel::end_transfer() {
    if (!in_transfer_) {
        return;
    }
    in_transfer_ = false;
    if (transfer_unselected_ > 0 || transfer_dc_changed_) {
        transfer_anomalies();
    }
}

// As its three steps, in one call for each transfer of a byte link.
void Panel::transfer(const uint8_t* bytes, size_t count) {
    if (in_transfer_) {
        end_transfer();
    }
    in_transfer_ = true;
    transfer_bytes_ = count;
    transfer_unselected_ = cs_ ? count : 0;
    transfer_dc_changed_ = false;
    transfer_dc_changed_after_ = 0;
    take(bytes, count);
    in_transfer_ = false;
    if (transfer_unselected_ > 0) {
        transfer_anomalies();
    }
}

void Panel::transfer_anomalies() {
    if (transfer_unselected_ > 0) {
        anomaly("transfer of " + std::to_string(transfer_bytes_) + " byte(s): " +
                std::to_string(transfer_unselected_) + " clocked with chip select high, ignored");
    }
    if (transfer_dc_changed_ && transfer_dc_changed_after_ > 0 &&
        transfer_dc_changed_after_ < transfer_bytes_) {
        anomaly("transfer of " + std::to_string(transfer_bytes_) +
                " byte(s): data/command changed after byte " +
                std::to_string(transfer_dc_changed_after_));
    }
}

void Panel::clock_byte(uint8_t byte) {
    if (in_transfer_) {
        ++transfer_bytes_;
        transfer_unselected_ += cs_ ? 1 : 0;
    }
    if (cs_ || !rst_) {
        return;
    }
    ++accepted_count_;
    if (recording_) {
        accepted_.push_back(PanelByte{byte, dc_});
    }
    if (dc_) {
        data(byte);
    } else {
        command(byte);
    }
}

// No byte changes the lines, so they hold for all of them; the data bytes
// of a RAM write, once it has begun, are all pixels.
void Panel::clock_bytes(const uint8_t* bytes, size_t count) {
    if (in_transfer_) {
        transfer_bytes_ += count;
        transfer_unselected_ += cs_ ? count : 0;
    }
    take(bytes, count);
}

inline void Panel::take(const uint8_t* bytes, size_t count) {
    if (cs_ || !rst_) {
        return;
    }
    accepted_count_ += count;
    if (recording_) {
        record_accepted(bytes, count);
    }
    if (dc_ && current_ < 0 && writing_ && !locked()) {
        write_ram(bytes, count);
        return;
    }
    if (!dc_) {
        for (size_t i = 0; i < count; i++) {
            command(bytes[i]);
        }
        return;
    }
    for (size_t i = 0; i < count; i++) {
        if (current_ < 0 && !locked() && writing_) {
            write_ram(bytes + i, count - i);
            return;
        }
        data(bytes[i]);
    }
}

void Panel::record_accepted(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        accepted_.push_back(PanelByte{bytes[i], dc_});
    }
}

// A command byte drops a command still short of parameters, ends a RAM
// write, and starts the new command. While the interface is locked only
// 0xFD gets through; every other command leaves one anomaly line and the
// data bytes after it are dropped without one.
void Panel::command(uint8_t byte) {
    if (current_ >= 0) {
        anomaly("command " + hex(static_cast<unsigned>(current_)) + " cut short after " +
                std::to_string(received_) + " of " + std::to_string(expected_) + " parameters");
        current_ = -1;
        swallow_ = false;
    }
    if (locked() && byte != ssd1351::set_command_lock) {
        anomaly("command " + hex(byte) + " ignored: command interface locked");
        return;
    }
    if (writing_) {
        if (pixel_fill_ != 0) {
            anomaly("RAM write ended by command " + hex(byte) + " after " +
                    std::to_string(pixel_fill_) + " byte(s) of a pixel");
        }
        writing_ = false;
        pixel_fill_ = 0;
    }
    const ssd1351::Command* const known = ssd1351::find(byte);
    if (known == nullptr) {
        anomaly("unknown command " + hex(byte) + " ignored");
        return;
    }
    static_assert(ssd1351::max_params <= max_params, "params_ holds every parameter list");
    const int count = known->params;
    if (known->restricted && !restricted_open_) {
        // Its parameters are taken and dropped, so they raise nothing more.
        anomaly("restricted command " + hex(byte) + " ignored: not accessible (needs 0xFD 0xB1)");
        swallow_ = true;
    }
    current_ = byte;
    expected_ = count;
    received_ = 0;
    if (count == 0) {
        finish_command();
    }
}

void Panel::data(uint8_t byte) {
    if (current_ >= 0) {
        parameter(byte);
        return;
    }
    if (locked()) {
        return;
    }
    if (writing_) {
        write_ram(byte);
        return;
    }
    anomaly("data byte " + hex(byte) + " with no command expecting it");
}

void Panel::parameter(uint8_t byte) {
    params_[static_cast<size_t>(received_)] = byte;
    ++received_;
    if (received_ == expected_) {
        finish_command();
    }
}

// A command takes effect once its last parameter is in. Contrast, current,
// phase, clock, voltage and grey-scale commands are taken and change nothing
// that the model renders. 0x5D (read RAM) does nothing: the model has no
// serial output.
void Panel::finish_command() {
    const int command = current_;
    current_ = -1;
    if (swallow_) {
        swallow_ = false;
        return;
    }
    const uint8_t p0 = params_[0];
    const uint8_t p1 = params_[1];
    // The window, the write and the lock change nothing shown; every other
    // command that changes the model does.
    switch (command) {
    case ssd1351::set_column:
        // The address registers keep 7 bits: column 130 is column 2.
        col_start_ = p0 & 0x7F;
        col_end_ = p1 & 0x7F;
        return;
    case ssd1351::set_row:
        row_start_ = p0 & 0x7F;
        row_end_ = p1 & 0x7F;
        return;
    case ssd1351::write_ram:
        writing_ = true;
        col_ = col_start_;
        row_ = row_start_;
        pixel_fill_ = 0;
        return;
    case ssd1351::set_command_lock:
        set_lock(p0);
        return;
    case ssd1351::set_remap:
        remap_ = p0;
        break;
    case ssd1351::set_start_line:
        start_line_ = p0 & 0x7F;
        break;
    case ssd1351::set_display_offset:
        offset_ = p0 & 0x7F;
        break;
    case ssd1351::display_all_off:
        mode_ = DisplayMode::all_off;
        break;
    case ssd1351::display_all_on:
        mode_ = DisplayMode::all_on;
        break;
    case ssd1351::normal_display:
        mode_ = DisplayMode::normal;
        break;
    case ssd1351::inverse_display:
        mode_ = DisplayMode::inverse;
        break;
    case ssd1351::sleep_on:
        display_on_ = false;
        break;
    case ssd1351::sleep_off:
        display_on_ = true;
        break;
    case ssd1351::set_mux_ratio:
        // Kept as sent (7 bits); the model does not police the lowest ratios.
        mux_ = p0 & 0x7F;
        break;
    default:
        return;
    }
    ++generation_;
}

// 0x12 unlocks and 0x16 locks at any time; 0xB0/0xB1 close and open the
// restricted commands only while the interface is unlocked.
void Panel::set_lock(uint8_t value) {
    switch (value) {
    case lock_open:
    case lock_closed:
        lock_ = value;
        break;
    case ssd1351::close_restricted:
    case ssd1351::open_restricted:
        if (locked()) {
            anomaly("0xFD " + hex(value) + " ignored: command interface locked");
        } else {
            restricted_open_ = value == ssd1351::open_restricted;
        }
        break;
    default:
        anomaly("0xFD with unknown lock value " + hex(value));
        break;
    }
}

// Pixel data. 65k colours (re-map bits 7-6 = 00 or 01): two bytes a pixel,
// the high byte of RGB565 first. 262k colours (bits 7-6 = 10 or 11, both
// read alike): three bytes a pixel, a 6-bit component in the low bits of
// each (the top two bits are dropped), first byte to the red field, second
// to green, third to blue; memory keeps RGB565, so red and blue lose their
// lowest bit.
void Panel::write_ram(uint8_t byte) {
    pixel_bytes_[static_cast<size_t>(pixel_fill_)] = byte;
    ++pixel_fill_;
    const bool deep = (remap_ & 0x80) != 0;
    if (!deep && pixel_fill_ == 2) {
        store_pixel(static_cast<uint16_t>((pixel_bytes_[0] << 8) | pixel_bytes_[1]));
        pixel_fill_ = 0;
    } else if (deep && pixel_fill_ == 3) {
        const unsigned r = (pixel_bytes_[0] & 0x3Fu) >> 1;
        const unsigned g = pixel_bytes_[1] & 0x3Fu;
        const unsigned b = (pixel_bytes_[2] & 0x3Fu) >> 1;
        store_pixel(static_cast<uint16_t>((r << 11) | (g << 5) | b));
        pixel_fill_ = 0;
    }
}

// As write_ram(byte) for each: nothing but a command changes the depth.
inline void Panel::write_ram(const uint8_t* bytes, size_t count) {
    const bool deep = (remap_ & 0x80) != 0;
    const int per_pixel = deep ? 3 : 2;
    for (size_t i = 0; i < count; i++) {
        pixel_bytes_[static_cast<size_t>(pixel_fill_)] = bytes[i];
        if (++pixel_fill_ < per_pixel) {
            continue;
        }
        pixel_fill_ = 0;
        if (deep) {
            const unsigned r = (pixel_bytes_[0] & 0x3Fu) >> 1;
            const unsigned g = pixel_bytes_[1] & 0x3Fu;
            const unsigned b = (pixel_bytes_[2] & 0x3Fu) >> 1;
            store_pixel(static_cast<uint16_t>((r << 11) | (g << 5) | b));
        } else {
            store_pixel(static_cast<uint16_t>((pixel_bytes_[0] << 8) | pixel_bytes_[1]));
        }
    }
}

inline void Panel::store_pixel(uint16_t value) {
    const auto i = static_cast<size_t>(index(col_, row_));
    ram_[i] = value;
    written_[i] = true;
    ++generation_;
    advance();
}

// The address counter after a pixel. Horizontal increment (re-map bit 0 = 0):
// the column steps; past the last column it returns to the first and the row
// steps; past the last row it returns to the first row. Vertical increment
// (bit 0 = 1): the same with rows and columns swapped. Each step wraps 127 to
// 0, so a window whose first address lies past its last runs from the first
// address up through 127 and 0 to the last (first 127, last 126: 128 wide).
inline void Panel::advance() {
    const bool vertical = (remap_ & 0x01) != 0;
    uint8_t& inner = vertical ? row_ : col_;
    uint8_t& outer = vertical ? col_ : row_;
    const uint8_t inner_first = vertical ? row_start_ : col_start_;
    const uint8_t inner_last = vertical ? row_end_ : col_end_;
    const uint8_t outer_first = vertical ? col_start_ : row_start_;
    const uint8_t outer_last = vertical ? col_end_ : row_end_;
    if (inner != inner_last) {
        inner = next_address(inner);
        return;
    }
    inner = inner_first;
    outer = outer == outer_last ? outer_first : next_address(outer);
}

void Panel::anomaly(std::string text) {
    anomalies_.push_back(std::move(text));
}

// Rendering, relative to the upright re-map 0x74 (memory column x, row y at
// screen (x, y), RGB565 read red 15-11, green 10-5, blue 4-0):
//  - display off (sleep) is black whatever the mode;
//  - screen rows below row m of the MUX ratio (y > m) are not scanned: black
//    in every mode, all on included;
//  - all off is black, all on is 0xFFFF;
//  - re-map bit 1 different mirrors left-right: screen x shows column 127 - x;
//  - the row a screen row y shows is worked out in this order: bit 4
//    different flips top-bottom (y -> 127 - y); then bit 5 different (COM
//    odd/even split) maps y to y / 2 for even y and 64 + y / 2 for odd y;
//    then start line s and offset o give memory row (y + s - o) mod 128;
//  - bit 2 different swaps the red and blue fields;
//  - inverse shows memory ^ 0xFFFF.
// Bits 0, 3, 6 and 7 (increment direction, reserved, colour depth) do not
// change the picture, nor do contrast, current or phase settings.
uint16_t Panel::shown(int x, int y) const {
    check_position(x, y);
    if (!display_on_ || y > mux_ || mode_ == DisplayMode::all_off) {
        return 0x0000;
    }
    if (mode_ == DisplayMode::all_on) {
        return 0xFFFF;
    }
    const unsigned differs = static_cast<unsigned>(remap_ ^ upright_remap);
    const int column = (differs & 0x02u) != 0 ? width - 1 - x : x;
    int line = (differs & 0x10u) != 0 ? height - 1 - y : y;
    if ((differs & 0x20u) != 0) {
        line = line % 2 == 0 ? line / 2 : height / 2 + line / 2;
    }
    const int row = (line + start_line_ + height - offset_) % height;
    uint16_t value = ram_[static_cast<size_t>(index(column, row))];
    if ((differs & 0x04u) != 0) {
        value = swap_red_blue(value);
    }
    if (mode_ == DisplayMode::inverse) {
        value = static_cast<uint16_t>(value ^ 0xFFFFu);
    }
    return value;
}

// RGB565 to 8 bits a channel by repeating the top bits into the bottom ones,
// so 0 stays 0 and full scale becomes 255.
std::array<uint8_t, 3> Panel::rgb(int x, int y) const {
    const unsigned v = shown(x, y);
    const unsigned r5 = (v >> 11) & 0x1Fu;
    const unsigned g6 = (v >> 5) & 0x3Fu;
    const unsigned b5 = v & 0x1Fu;
    return {static_cast<uint8_t>((r5 << 3) | (r5 >> 2)),
            static_cast<uint8_t>((g6 << 2) | (g6 >> 4)),
            static_cast<uint8_t>((b5 << 3) | (b5 >> 2))};
}

std::array<uint8_t, 3> Panel::rgb_seen(int x, int y, int degrees) const {
    switch (degrees) {
    case 90:
        return rgb(y, height - 1 - x);
    case 180:
        return rgb(width - 1 - x, height - 1 - y);
    case 270:
        return rgb(width - 1 - y, x);
    default:
        return rgb(x, y);
    }
}

std::vector<uint8_t> Panel::picture(int degrees) const {
    std::vector<uint8_t> out;
    out.reserve(size_t{width} * size_t{height} * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<uint8_t, 3> c = rgb_seen(x, y, degrees);
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}

uint16_t Panel::memory(int column, int row) const {
    check_position(column, row);
    return ram_[static_cast<size_t>(index(column, row))];
}

bool Panel::written(int column, int row) const {
    check_position(column, row);
    return written_[static_cast<size_t>(index(column, row))];
}

} // namespace sim
