// Drawing on one panel: its canvas, its frame in memory and how the panel
// is mounted.
//
// Without the frame the canvas draws straight on the panel. With it (on)
// every drawing goes into the frame instead, with the same clipping and
// the same pixels the panel would show, and show() sends what changed
// since the last show in the form that costs least on the link in use:
// windows over bands of rows and the column spans that changed in them,
// chosen by what their bytes, transfers and changes of marking cost (one
// window over the whole change, one a row, one a pixel, or anything
// between). Commands that open no window and write no pixel still go to
// the panel at once.
//
// The rotation is how the panel is mounted, turned 0, 90, 180 or 270
// degrees clockwise as its viewer sees it: drawing keeps the viewer's
// coordinates, and the panel receives the picture turned back, a half
// turn by the controller's re-map, a quarter turn in the frame. It takes
// effect in frame mode.
#pragma once

#include "driver.h"
#include "frame.h"
#include "oled/canvas.h"

#include <cstdint>
#include <memory>

namespace oled::graphics {

// What the panel shows when the frame comes on, so what the first show
// must send: unsent, every pixel (the frame is black and all of it still
// to go), unless the panel is known black; black, only what is drawn
// other than black (the panel has just been cleared); unknown, every
// pixel drawn, whatever its colour (the panel shows what an earlier run
// left).
enum class FrameStart : uint8_t { unsent, black, unknown };

class Screen {
  public:
    explicit Screen(panel::Driver& driver) : driver_(driver), canvas_(driver) {}
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    Canvas& canvas() { return canvas_; }
    panel::Driver& driver() { return driver_; }

    // On: the frame starts black, with what `start` says is still to be
    // sent (unsent is black where the driver knows the panel black: its
    // start-up's clear and nothing since), and a rotation of 180 degrees
    // sets the controller's re-map to turn the picture. Off: what changed
    // is shown first, so nothing drawn is lost; at 180 degrees the re-map
    // is put back and the picture sent again turned, so that the viewer
    // sees it as before. Nothing happens when the frame is so already.
    void set_frame(bool on, FrameStart start = FrameStart::unsent);
    bool frame_on() const { return frame_on_; }
    // The windows sent: 0 when nothing changed (and nothing is sent), -1
    // when the frame is off. The picture is on the panel when it returns.
    int show();
    // 0, or -1 for another angle (nothing changes). A change while the
    // frame is on re-lays the frame and sends it whole at the next show.
    int set_rotation(uint16_t degrees);
    uint16_t rotation() const { return rotation_; }

  private:
    void set_remap(uint8_t remap);
    void turn_memory();
    void mark_all_changed();

    panel::Driver& driver_;
    std::unique_ptr<panel::Frame> frame_; // made the first time it is on
    Canvas canvas_;
    bool frame_on_ = false;
    uint16_t rotation_ = 0;
};

} // namespace oled::graphics
