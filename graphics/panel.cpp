// The object interface's panel: a device, its panel driver and the screen
// drawn on it, held together, opened and ended as one.
#include "oled/panel.h"

#include "device.h"
#include "driver.h"
#include "screen.h"

#include <cerrno>

namespace oled {

namespace detail {

struct PanelParts {
    explicit PanelParts(const Options& options) : device(options), driver(device), screen(driver) {}

    device::Device device;
    panel::Driver driver;
    graphics::Screen screen;
};

} // namespace detail

Result<Panel> Panel::open(const Options& options) {
    if (Result<void> checked = check(options); !checked) {
        return checked.error();
    }
    Panel panel(std::make_unique<detail::PanelParts>(options));
    detail::PanelParts& parts = *panel.parts_;
    const Result<void> started =
        options.keep ? parts.driver.attach() : parts.driver.start_up(parts.driver);
    if (!started) {
        return started.error(); // the panel goes, and ends what it opened
    }
    // The rotation holds whenever the frame is on, now or later.
    parts.screen.set_rotation(options.rotate);
    if (options.frame) {
        parts.screen.set_frame(true, options.keep ? graphics::FrameStart::unknown
                                                  : graphics::FrameStart::unsent);
    }
    return panel;
}

Panel::Panel(std::unique_ptr<detail::PanelParts> parts) : parts_(std::move(parts)) {}

Panel::Panel(Panel&& other) noexcept = default;

Panel& Panel::operator=(Panel&& other) noexcept {
    if (this != &other) {
        end();
        parts_ = std::move(other.parts_);
    }
    return *this;
}

Panel::~Panel() {
    end();
}

// As the module's end: the bytes waiting go out, the SPI link and the I2C
// link end, and the held lines and files are let go.
void Panel::end() {
    if (!parts_) {
        return;
    }
    const int saved = errno;
    device::Device& device = parts_->device;
    device.flush();
    device.spi().end();
    device.i2c().end();
    device.release_pins();
    parts_.reset();
    errno = saved;
}

const Options& Panel::options() const {
    return parts_->device.options();
}

Canvas& Panel::canvas() {
    return parts_->screen.canvas();
}

void Panel::set_frame(bool on) {
    parts_->screen.set_frame(on);
}

bool Panel::frame_on() const {
    return parts_->screen.frame_on();
}

int Panel::show() {
    return parts_->screen.show();
}

Result<void> Panel::set_rotation(uint16_t degrees) {
    if (parts_->screen.set_rotation(degrees) != 0) {
        return Error(std::make_error_code(std::errc::invalid_argument),
                     "rotation " + std::to_string(degrees) + ": use 0, 90, 180 or 270");
    }
    return {};
}

uint16_t Panel::rotation() const {
    return parts_->screen.rotation();
}

Result<void> Panel::set_brightness(uint8_t level) {
    if (level > 15) {
        return Error(std::make_error_code(std::errc::invalid_argument),
                     "brightness " + std::to_string(level) + ": use 0 to 15");
    }
    parts_->driver.brightness(level);
    return {};
}

void Panel::set_display(bool on) {
    parts_->driver.display(on);
}

bool Panel::pause(uint32_t ms) {
    return parts_->device.delay_ms(ms, true);
}

void Panel::flush() {
    parts_->device.flush();
}

} // namespace oled
