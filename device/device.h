// One device: the kernel calls of one user of the layer, with its request
// to stop; its SPI and I2C links; its GPIO pins through sysfs or the
// character device; and its panel link. One record an object: two devices
// in one process share nothing but what the hardware shares.
//
// The pins and the panel link are chosen once, by the options: the pins
// when the device first needs one (--gpio=auto lists /sys/class/gpio
// then), the link when it is first handed a byte or named its lines.
// Every byte handed to the link has gone out before a pause begins, before
// any other pin changes, before a plain SPI write and before the device
// ends.
#pragma once

#include "chardev.h"
#include "i2c_link.h"
#include "kernel_calls.h"
#include "oled/options.h"
#include "panel_link.h"
#include "pins.h"
#include "spi_link.h"
#include "sysfs.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace oled::device {

class Device {
  public:
    explicit Device(const Options& options);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    // Ends nothing: end() does, when the owner says so.
    ~Device();

    const Options& options() const { return options_; }
    // Takes other options, before the device first drives a pin or hands
    // over a byte: 0, or -1 (nothing changes) when they are out of range
    // or the device is in use already.
    int set_options(const Options& options);

    const KernelCalls& calls() const { return calls_; }
    SpiLink& spi() { return spi_; }
    I2cLink& i2c() { return i2c_; }
    SysfsGpio& sysfs() { return sysfs_; }
    ChardevGpio& chardev() { return chardev_; }

    // The pins, chosen at the first call.
    Pins& pins() {
        if (!pins_) {
            choose_pins();
        }
        return *pins_;
    }
    bool pins_are_chardev() {
        pins();
        return chardev_pins_;
    }
    // The panel link, chosen at the first call.
    PanelLink& link() {
        if (!link_) {
            link_ = make_link(*this, options_.link);
        }
        return *link_;
    }

    // Export (or request) and direction: 0 input, any other mode output.
    // The pin's result: 0, or -1 with errno.
    int32_t gpio_mode(uint16_t pin, uint16_t mode);
    // An output high from the start (Pins::output_high).
    int32_t output_high(uint16_t pin);
    int32_t digital_write(uint16_t pin, uint8_t value);
    // The level read narrowed to 8 bits: 0 or 1, 255 when it fails.
    uint8_t digital_read(uint16_t pin);
    // A pause counted out in sleeps of one millisecond each. With
    // `stop_early` it ends at the first millisecond at which a stop is
    // requested: false then, true when it lasted its length.
    bool delay_ms(uint32_t ms, bool stop_early);
    void spi_write_byte(uint8_t value);
    void spi_write_n(uint8_t* bytes, uint32_t count);
    // Hands one byte to the panel link on the lines given: `dc` 0 for a
    // command byte. Lines other than the ones named last are named first.
    void write_marked(int32_t dc_pin, int32_t cs_pin, uint8_t value, uint8_t dc);
    // Hands `count` data bytes to the panel link on the lines given, as
    // as many write_marked(..., 1) would.
    void write_data(int32_t dc_pin, int32_t cs_pin, const uint8_t* bytes, size_t count);
    void name_lines(int32_t dc_pin, int32_t cs_pin);
    void flush();
    LinkCost link_cost();
    // The speed the SPI device last granted; 0 before.
    uint32_t spi_speed() const { return spi_.record().speed; }
    // How many times the device was asked to drive a pin or send bytes
    // (pin modes and writes, panel bytes, plain SPI writes): what the
    // panel shows can have changed only when this has.
    uint64_t operations() const { return operations_; }

    // The device's end, after its links' (flush, spi().end(), i2c().end()):
    // whatever pins are held go, the character device's lines and the
    // burst's value files. The sysfs lines stay exported at their levels.
    void release_pins();

  private:
    void choose_pins();

    Options options_;
    KernelCalls calls_;
    SpiLink spi_;
    I2cLink i2c_;
    SysfsGpio sysfs_;
    ChardevGpio chardev_;
    std::unique_ptr<Pins> pins_;
    bool chardev_pins_ = false;
    std::unique_ptr<PanelLink> link_;
    uint64_t operations_ = 0;
};

} // namespace oled::device
