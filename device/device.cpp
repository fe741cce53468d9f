// One device: its pins and links chosen once, and the rules that keep the
// panel link's bytes in order with the other pin and link operations.
#include "device.h"

#include <cerrno>

namespace oled::device {

// Runs one device's pin, link and pause operations so that queued panel bytes keep their place
// among them. A pin change tells the panel link before and after it, and the caller gets the pin's
// own result and errno. Pauses and plain SPI writes first make the link send what it holds. Pins
// and link are built on first use from the options, which are fixed from then on.
Device::Device(const Options& options)
    : options_(options), calls_(options.interrupt), spi_(calls_), i2c_(calls_),
      sysfs_(calls_, options.gpio_base), chardev_(calls_) {}

Device::~Device() = default;

int Device::set_options(const Options& options) {
    // The pins and the link are built from the options, so once either exists a change would leave
    // them at odds with options_.
    if (!check(options) || pins_ || link_) {
        return -1;
    }
    options_ = options;
    // Assigned in place: the I2C link keeps a reference to this object and so sees the new
    // interrupt.
    calls_ = KernelCalls(options.interrupt);
    sysfs_.set_base(options.gpio_base);
    return 0;
}

// --gpio=auto takes sysfs where the base look-up's listing shows it.
void Device::choose_pins() {
    Gpio gpio = options_.gpio;
    if (gpio == Gpio::automatic) {
        gpio = sysfs_.present() ? Gpio::sysfs : Gpio::chardev;
    }
    chardev_pins_ = gpio == Gpio::chardev;
    if (chardev_pins_) {
        pins_ = std::make_unique<ChardevPins>(chardev_);
    } else if (options_.link == Link::burst) {
        pins_ = std::make_unique<HeldSysfsPins>(sysfs_);
    } else {
        pins_ = std::make_unique<SysfsPins>(sysfs_);
    }
}

int32_t Device::gpio_mode(uint16_t pin, uint16_t mode) {
    operations_++;
    PanelLink& panel_link = link();
    panel_link.before_pin(pin, true);
    const int32_t result = pins().mode(pin, mode != 0);
    // Saved because after_pin may change errno, and the caller must see the pin's.
    const int error = errno;
    // A new direction may bring a new level with it.
    panel_link.after_pin(pin, true, 0);
    errno = error;
    return result;
}

int32_t Device::output_high(uint16_t pin) {
    operations_++;
    PanelLink& panel_link = link();
    panel_link.before_pin(pin, true);
    const int32_t result = pins().output_high(pin);
    const int error = errno;
    // Unlike gpio_mode, this reports a known level, 1.
    panel_link.after_pin(pin, false, 1);
    errno = error;
    return result;
}

int32_t Device::digital_write(uint16_t pin, uint8_t value) {
    operations_++;
    PanelLink& panel_link = link();
    panel_link.before_pin(pin, false);
    const int32_t result = pins().write(pin, value);
    const int error = errno;
    panel_link.after_pin(pin, false, value);
    errno = error;
    return result;
}

uint8_t Device::digital_read(uint16_t pin) {
    // A read changes nothing on the panel, so it neither counts as an operation nor goes through
    // the panel link.
    return static_cast<uint8_t>(pins().read(pin));
}

bool Device::delay_ms(uint32_t ms, bool stop_early) {
    link().flush();
    for (uint32_t i = 0; i < ms; i++) {
        // The stop is looked at before each sleep and once after the last, so even a pause of 0 ms
        // returns false when a stop is pending.
        if (stop_early && calls_.stop_requested()) {
            return false;
        }
        calls_.usleep(1000);
    }
    return !(stop_early && calls_.stop_requested());
}

// A plain write goes out after the bytes handed to the burst before it.
void Device::spi_write_byte(uint8_t value) {
    operations_++;
    link().send();
    spi_.transfer_byte(value);
}

void Device::spi_write_n(uint8_t* bytes, uint32_t count) {
    operations_++;
    link().send();
    spi_.transfer(bytes, count);
}

void Device::write_marked(int32_t dc_pin, int32_t cs_pin, uint8_t value, uint8_t dc) {
    operations_++;
    PanelLink& panel_link = link();
    if (!panel_link.lines_are(dc_pin, cs_pin)) {
        panel_link.name_lines(dc_pin, cs_pin);
    }
    panel_link.write(value, dc != 0);
}

void Device::write_data(int32_t dc_pin, int32_t cs_pin, const uint8_t* bytes, size_t count) {
    operations_++;
    PanelLink& panel_link = link();
    if (!panel_link.lines_are(dc_pin, cs_pin)) {
        panel_link.name_lines(dc_pin, cs_pin);
    }
    panel_link.write_data(bytes, count);
}

void Device::name_lines(int32_t dc_pin, int32_t cs_pin) {
    link().name_lines(dc_pin, cs_pin);
}

void Device::flush() {
    link().flush();
}

LinkCost Device::link_cost() {
    return link().cost();
}

void Device::release_pins() {
    chardev_.release();
    sysfs_.release_held();
}

} // namespace oled::device
