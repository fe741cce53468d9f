// A picture of the whole panel kept in memory, as a draw target: every
// command byte and data byte that opens a window or writes pixels goes into
// it, with the controller's own rules (addresses of 7 bits, a window
// filled row by row and wrapping), and each pixel that takes another value
// is marked changed. Other commands and their parameters go to the panel
// at once, through `wire`. The graphics layer decides when drawing goes
// here and sends what changed.
#pragma once

#include "oled/target.h"
#include "ssd1351.h"

#include <cstdint>

namespace oled::panel {

class Frame final : public Target {
  public:
    explicit Frame(Target& wire) : wire_(wire) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    void command(uint8_t byte) override;
    void data(uint8_t byte) override;
    // Expects a command next; the window is the whole screen again.
    void restart();

    // The picture in panel memory order: pixels[row][column].
    uint16_t pixels[ssd1351::height][ssd1351::width]{};
    // Per row, a bit a column (column c: bit c % 64 of word c / 64): the
    // pixels changed since they were last sent.
    uint64_t changed[ssd1351::height][2]{};
    // Likewise, the pixels whose value here is what the panel shows once
    // the changed ones are sent; a pixel not known is sent whenever drawn,
    // whatever its value.
    uint64_t known[ssd1351::height][2]{};
    // Quarter turns clockwise the drawing is given on its way into the
    // frame: 1 and 3 turn it in memory; 0 and 2 keep it as drawn (a half
    // turn is the controller's re-map, REMAP_HALF_TURN).
    uint8_t quarter_turns = 0;

  private:
    void store_pixel(uint8_t column, uint8_t row, uint16_t value);
    void advance();

    Target& wire_;
    // What the data bytes are: window addresses, pixels, parameters of a
    // command that went to the panel, or nothing.
    enum class Into : uint8_t { nothing, columns, rows, pixels, panel };
    Into into_ = Into::nothing;
    uint8_t params_[2]{};
    uint8_t param_count_ = 0;
    uint8_t first_column_ = 0, last_column_ = 127, first_row_ = 0, last_row_ = 127;
    uint8_t column_ = 0, row_ = 0; // the write position in the window
    uint8_t high_byte_ = 0;        // of the pixel whose low byte comes next
    bool high_byte_known_ = false; // whether one has come
};

} // namespace oled::panel
