// One 128 x 128 panel, opened with its options: it owns its SPI link and
// its lines, and its destructor ends them (the character device's lines
// released; sysfs lines stay exported at their last levels).
//
//   oled::Result<oled::Panel> panel = oled::Panel::open(options);
//   if (!panel) { report(panel.error().message()); }
//   panel->canvas().circle(64, 64, 40, rgb565::YELLOW);
//   panel->show();   // in frame mode: sends what changed
//
// Opening runs the panel's start-up: the lines made outputs, the reset
// pulse, the controller's programme, a black screen, display on; then,
// with options.frame, the frame (and the rotation) on. With options.keep
// it only takes up a panel an earlier run started: the lines, the link,
// and the picture as it is, drawn over (a frame then sends what is drawn,
// whatever its colour, as it cannot know what the panel shows). Two panels in one
// process share nothing but what the hardware shares.
#pragma once

#include "canvas.h"
#include "error.h"
#include "options.h"

#include <cstdint>
#include <memory>

namespace oled {

namespace detail {
struct PanelParts;
} // namespace detail

class Panel {
  public:
    // The panel, or why it could not be opened: the options refused, the
    // SPI device that could not be opened ("/dev/spidev9.9: No such file
    // or directory"), or the data/command or reset line that could not be
    // driven ("BCM 24 (data/command) through /sys/class/gpio/gpio24:
    // Permission denied"); then whatever was opened is ended again.
    static Result<Panel> open(const Options& options);

    Panel(Panel&& other) noexcept;
    Panel& operator=(Panel&& other) noexcept;
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    const Options& options() const;

    // Where drawing goes: the frame while it is on, the panel otherwise.
    Canvas& canvas();

    // The frame in memory: while it is on, drawing goes into it and show()
    // sends what changed, in the windows that cost least on the link. Off:
    // what changed is shown first, and the panel keeps its picture as the
    // viewer sees it.
    void set_frame(bool on);
    bool frame_on() const;
    // The windows sent (0 when nothing changed), -1 when the frame is off.
    int show();
    // How the panel is mounted: 0, 90, 180 or 270 degrees clockwise, as
    // its viewer sees it; takes effect in frame mode.
    Result<void> set_rotation(uint16_t degrees);
    uint16_t rotation() const;

    // The brightness, the controller's master current: 0 (dimmest) to 15
    // (the start-up's); another value is refused and changes nothing.
    Result<void> set_brightness(uint8_t level);
    // The display on, or off (the controller's sleep: dark, the picture
    // kept in its memory for when it comes on again).
    void set_display(bool on);

    // A pause, counted out a millisecond at a time; every byte drawn has
    // gone out before it begins. False when a request to stop
    // (options.interrupt) cut it short.
    bool pause(uint32_t ms);
    // Every byte handed over is on the panel when it returns.
    void flush();

  private:
    explicit Panel(std::unique_ptr<detail::PanelParts> parts);
    void end();

    std::unique_ptr<detail::PanelParts> parts_;
};

} // namespace oled
