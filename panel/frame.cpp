// The frame's byte interpreter: windows, Write RAM and pixels kept in
// memory as the controller would keep them.
#include "frame.h"

namespace oled::panel {

namespace {

using namespace ssd1351;

constexpr uint8_t address_mask = 0x7F; // the controller keeps 7 bits of an address
constexpr uint8_t last = 127;

constexpr uint8_t next_address(uint8_t address) {
    return address == last ? 0 : static_cast<uint8_t>(address + 1);
}

} // namespace

void Frame::restart() {
    into_ = Into::nothing;
    param_count_ = 0;
    high_byte_known_ = false;
    first_column_ = 0;
    last_column_ = last;
    first_row_ = 0;
    last_row_ = last;
    column_ = 0;
    row_ = 0;
}

// A pixel drawn at (column, row) lands in the frame turned as it says.
void Frame::store_pixel(uint8_t column, uint8_t row, uint16_t value) {
    uint8_t x = column;
    uint8_t y = row;
    if (quarter_turns == 1) {
        x = row;
        y = static_cast<uint8_t>(last - column);
    } else if (quarter_turns == 3) {
        x = static_cast<uint8_t>(last - row);
        y = column;
    }
    uint16_t& pixel = pixels[y][x];
    const uint64_t bit = uint64_t{1} << (x % 64);
    uint64_t& known_here = known[y][x / 64];
    if (pixel != value || (known_here & bit) == 0) {
        pixel = value;
        changed[y][x / 64] |= bit;
        known_here |= bit;
    }
}

// The write position after a pixel, as the controller moves it with
// horizontal increment: along the row to the window's last column, then
// to its first column on the next row, back to its first row after its
// last; every step wraps 127 to 0.
void Frame::advance() {
    if (column_ != last_column_) {
        column_ = next_address(column_);
        return;
    }
    column_ = first_column_;
    row_ = row_ == last_row_ ? first_row_ : next_address(row_);
}

void Frame::command(uint8_t byte) {
    high_byte_known_ = false;
    param_count_ = 0;
    switch (byte) {
    case SET_COLUMN:
        into_ = Into::columns;
        return;
    case SET_ROW:
        into_ = Into::rows;
        return;
    case WRITE_RAM:
        into_ = Into::pixels;
        column_ = first_column_;
        row_ = first_row_;
        return;
    default:
        into_ = Into::panel;
        wire_.command(byte);
        return;
    }
}

void Frame::data(uint8_t byte) {
    switch (into_) {
    case Into::columns:
    case Into::rows:
        params_[param_count_++] = static_cast<uint8_t>(byte & address_mask);
        if (param_count_ == 2) {
            (into_ == Into::columns ? first_column_ : first_row_) = params_[0];
            (into_ == Into::columns ? last_column_ : last_row_) = params_[1];
            into_ = Into::nothing; // a further byte is one no command expects
        }
        return;
    case Into::pixels:
        if (!high_byte_known_) {
            high_byte_ = byte;
            high_byte_known_ = true;
            return;
        }
        high_byte_known_ = false;
        store_pixel(column_, row_, static_cast<uint16_t>(high_byte_ << 8 | byte));
        advance();
        return;
    case Into::panel:
        wire_.data(byte);
        return;
    case Into::nothing:
        return;
    }
}

} // namespace oled::panel
