// A model of the panel module: an SSD1351-like controller behind the
// chip-select, data/command and reset lines and the serial link.
//
// It keeps 128 x 128 pixels of 16-bit display memory, takes bytes only
// while chip select is low and the controller is out of reset, tells
// commands from data by the data/command line, and renders what the
// glass shows as RGB. Where the real controller's behaviour is unknown
// it follows the rules written next to the code, and tests hold it to them.
#pragma once

#include "panel_byte.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class DisplayMode { all_off, all_on, normal, inverse };

class Panel {
  public:
    static constexpr int width = 128;
    static constexpr int height = 128;

    // Power-on state: display memory full of noise, display off.
    explicit Panel(uint32_t noise_seed = 0x2545F491u);

    // Line levels as the module's pins see them (true = high).
    void set_reset(bool level);
    // Chip select frames bytes only: the command and write state survive
    // it, since the driver raises chip select after every single byte.
    void set_cs(bool level) { cs_ = level; }
    void set_dc(bool level);
    bool cs() const { return cs_; }
    bool dc() const { return dc_; }
    bool reset_line() const { return rst_; }

    // One byte clocked in on the serial input, most significant bit first.
    // Ignored while chip select is high or the reset line is low.
    void clock_byte(uint8_t byte);
    // The bytes one after another, as clock_byte takes each.
    void clock_bytes(const uint8_t* bytes, size_t count);

    // The SPI controller brackets each transfer: its bytes come between
    // these two. The data/command line must stay as it is from the first
    // byte of a transfer to its last, and chip select must be low for each
    // of them; otherwise the transfer's end leaves an anomaly that says
    // after which byte the line changed, or how many bytes were ignored.
    void begin_transfer();
    void end_transfer();
    // A whole transfer of these bytes: begin_transfer(), clock_bytes(),
    // end_transfer().
    void transfer(const uint8_t* bytes, size_t count);

    // What the display shows at (x, y): an RGB565 value (the light of each
    // pixel after display on/off, display mode and re-map), and as RGB888.
    uint16_t shown(int x, int y) const;
    std::array<uint8_t, 3> rgb(int x, int y) const;
    // What the viewer of the panel sees at (x, y) when it is mounted turned
    // `degrees` clockwise (0, 90, 180 or 270): the glass's own pixel there
    // after the turn.
    std::array<uint8_t, 3> rgb_seen(int x, int y, int degrees) const;
    // The whole picture, row by row, three bytes a pixel, as the glass
    // shows it or, mounted turned, as its viewer sees it.
    std::vector<uint8_t> picture(int degrees = 0) const;

    // Display memory as the controller holds it (memory row/column order).
    uint16_t memory(int column, int row) const;
    // Whether a pixel of memory was written since the last reset.
    bool written(int column, int row) const;

    bool display_on() const { return display_on_; }
    DisplayMode mode() const { return mode_; }
    bool locked() const { return lock_ == 0x16; }
    uint8_t remap() const { return remap_; }
    std::array<uint8_t, 2> column_window() const { return {col_start_, col_end_}; }
    std::array<uint8_t, 2> row_window() const { return {row_start_, row_end_}; }
    bool restricted_accessible() const { return restricted_open_; }
    uint8_t start_line() const { return start_line_; }
    uint8_t display_offset() const { return offset_; }
    uint8_t mux_ratio() const { return mux_; }

    // Every byte accepted since power-on, in order, when recording is on.
    void record(bool on) { recording_ = on; }
    void clear_accepted() { accepted_.clear(); }
    const std::vector<PanelByte>& accepted() const { return accepted_; }
    uint64_t accepted_count() const { return accepted_count_; }

    // Things a correct driver never does: a data byte no command expects,
    // an unknown or locked command, a parameter count cut short, a line
    // that is wrong during a transfer. One text a line.
    const std::vector<std::string>& anomalies() const { return anomalies_; }

    // Bumped whenever what the display shows may have changed.
    uint64_t generation() const { return generation_; }

  private:
    // The longest parameter list any command takes (0xB8, the grey-scale table).
    static constexpr int max_params = 63;
    static constexpr size_t pixel_count = static_cast<size_t>(width) * height;

    void power_on_reset();
    void command(uint8_t byte);
    void data(uint8_t byte);
    void parameter(uint8_t byte);
    void finish_command();
    void set_lock(uint8_t value); // Set Command Lock
    void write_ram(uint8_t byte);
    [[gnu::always_inline]] void write_ram(const uint8_t* bytes, size_t count);
    // The bytes clocked in while selected and out of reset, as clock_byte
    // takes each.
    [[gnu::always_inline]] void take(const uint8_t* bytes, size_t count);
    [[gnu::noinline]] void record_accepted(const uint8_t* bytes, size_t count);
    [[gnu::always_inline]] void store_pixel(uint16_t value);
    [[gnu::always_inline]] void advance();
    void anomaly(std::string text);
    // The anomalies of the transfer that ends, if any.
    void transfer_anomalies();
    static int index(int column, int row);

    std::array<uint16_t, pixel_count> ram_{};
    std::array<bool, pixel_count> written_{};
    uint32_t noise_seed_; // never 0: xorshift32 would stay at 0

    bool cs_ = true;
    bool dc_ = false;
    bool rst_ = true;

    bool display_on_ = false;
    DisplayMode mode_ = DisplayMode::normal;
    uint8_t lock_ = 0x12;          // 0x16 locks every command but 0xFD
    bool restricted_open_ = false; // 0xFD 0xB1 opens A2, B1, B3, BB, BE, C1
    uint8_t remap_ = 0x40;
    uint8_t start_line_ = 0;
    uint8_t offset_ = 0x60;
    uint8_t mux_ = 127;
    uint8_t col_start_ = 0, col_end_ = 127, row_start_ = 0, row_end_ = 127;

    // Command waiting for parameters (-1: none) and its parameters so far.
    // Fixed storage: clock_byte must not allocate.
    int current_ = -1;
    std::array<uint8_t, max_params> params_{};
    int received_ = 0;
    int expected_ = 0;
    bool swallow_ = false; // the pending command is refused: take its bytes, do nothing

    // Write RAM state: the address counter and the bytes of a pixel so far.
    bool writing_ = false;
    uint8_t col_ = 0, row_ = 0;
    std::array<uint8_t, 3> pixel_bytes_{};
    int pixel_fill_ = 0;

    // The transfer in progress: its bytes so far, how many of them came
    // with chip select high, and how many had come when data/command first
    // changed.
    bool in_transfer_ = false;
    uint64_t transfer_bytes_ = 0;
    uint64_t transfer_unselected_ = 0;
    bool transfer_dc_changed_ = false;
    uint64_t transfer_dc_changed_after_ = 0;

    bool recording_ = false;
    std::vector<PanelByte> accepted_;
    uint64_t accepted_count_ = 0;
    std::vector<std::string> anomalies_;
    uint64_t generation_ = 0;
};

} // namespace sim
