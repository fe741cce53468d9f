// One panel on one device: its lines, the byte protocol (each byte handed
// to the device's panel link with its data/command marking), the start-up
// programme, the commands that set the panel as a whole, and the frame the
// drawing goes into when there is one.
//
// As a draw target the driver is the wire: its bytes go straight down the
// link. drawing_target() is where drawing goes: the frame while one is
// set, the wire otherwise.
#pragma once

#include "device.h"
#include "frame.h"
#include "oled/error.h"
#include "oled/target.h"

#include <cstdint>
#include <string>

namespace oled::panel {

// What sending a window costs on the link, roughly (the device's estimate):
// a fixed part for the window's seven bytes and its changes of marking,
// and a part for each of its pixels, in nanoseconds.
struct WindowCost {
    uint64_t fixed_ns;
    uint64_t pixel_ns;
};

class Driver final : public Target {
  public:
    // The lines and the SPI device are the device's options'.
    explicit Driver(device::Device& device);
    // Takes the lines of the device's options again (they may have changed
    // since the driver was made).
    void rewire();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Straight to the wire: chip select, data/command and the byte, on the
    // link in use.
    void command(uint8_t byte) override;
    void data(uint8_t byte) override;

    // The panel's lines: 0 low, any other value high. A line the wiring
    // does without is not written.
    void cs(uint8_t level);
    void dc(uint8_t level);
    void reset(uint8_t level);

    // The start-up: the lines made outputs (the spare one first, then
    // reset, data/command and chip select), set high, the SPI link opened
    // and set to most-significant-bit first and the options' speed, the
    // reset pulse, the controller's programme, a black screen, display on;
    // the programme and the clear go to `bytes`. When the SPI device
    // cannot be opened nothing after the open is sent and the error names
    // it; otherwise the error, if any, is the first the data/command or
    // reset line met (the start-up runs whole all the same).
    Result<void> start_up(Target& bytes);
    // The start for a panel an earlier run started, which is to keep its
    // picture: the lines made outputs high from the start (reset, then
    // data/command and chip select), the SPI link opened and set as the
    // start-up sets it; no reset pulse, no programme, no clear. Errors as
    // for start_up.
    Result<void> attach();
    // The panel's brightness: the master current, 0 to 15 (the start-up
    // sets 15).
    void brightness(uint8_t level);
    // The display on, or off (the controller's sleep), its memory kept.
    void display(bool on);

    // Whether the last start-up stopped at the SPI device's open.
    bool spi_open_failed() const { return spi_open_failed_; }
    // Whether the panel is known to be black: the last thing the device
    // did was a start-up that ran without a failure and sent its programme
    // and clear to the wire (not into a frame).
    bool panel_black() const { return black_known_ && device_.operations() == black_at_; }

    // Where drawing goes: the frame while one is set, the wire otherwise.
    Target& drawing_target() { return frame_ != nullptr ? static_cast<Target&>(*frame_) : *this; }
    // The frame the drawing goes into from now on, nullptr for none; it
    // starts expecting a command, its window the whole screen.
    void set_frame(Frame* frame);

    // Sends one window of the frame straight to the panel: columns
    // first_column to last_column and rows first_row to last_row of panel
    // memory (first <= last, all within 0-127), row by row.
    void send_window(const Frame& frame, uint8_t first_column, uint8_t last_column,
                     uint8_t first_row, uint8_t last_row);
    WindowCost window_cost();
    // The bytes handed over are on the panel when it returns.
    void flush() { device_.flush(); }

    device::Device& device() { return device_; }
    int32_t cs_line() const { return cs_; }
    int32_t dc_line() const { return dc_; }
    int32_t reset_line() const { return reset_; }

  private:
    void note(int32_t result, int32_t line, const char* job);
    Result<void> open_link();

    device::Device& device_;
    int32_t cs_;
    int32_t dc_;
    int32_t reset_;
    int32_t spare_;
    Frame* frame_ = nullptr;
    bool spi_open_failed_ = false;
    // The device's operations when the start-up's display on was handed
    // over, if the start-up made the panel black.
    bool black_known_ = false;
    uint64_t black_at_ = 0;
    // The first failure of the start-up on the data/command or reset line.
    std::string line_failure_;
    int line_errno_ = 0;
};

} // namespace oled::panel
