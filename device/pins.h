// The pins of one device, by BCM number: through sysfs (each operation
// opening its files, or level writes on value files held open) or through
// the GPIO character device. One of them is chosen once, when the device
// first drives a pin, and every pin operation goes through it.
#pragma once

#include "chardev.h"
#include "sysfs.h"

#include <cstdint>
#include <string>

namespace oled::device {

class Pins {
  public:
    virtual ~Pins() = default;
    // Makes the pin an input or an output: 0, or -1 with errno.
    virtual int32_t mode(uint16_t pin, bool output) = 0;
    // Makes the pin an output that is high from the start, never low on
    // the way (a reset line of a panel that is to keep its picture).
    virtual int32_t output_high(uint16_t pin) = 0;
    // 0 low, any other value high: 0, or -1 with errno.
    virtual int32_t write(uint16_t pin, uint8_t value) = 0;
    // The level (0 or 1), or -1.
    virtual int32_t read(uint16_t pin) = 0;
    // Where the pin's level goes: a file, for the messages that name it.
    virtual std::string where(uint16_t pin) = 0;
};

// Export and direction; every level write opens the value file, writes and
// closes it.
class SysfsPins final : public Pins {
  public:
    explicit SysfsPins(SysfsGpio& gpio) : gpio_(gpio) {}
    int32_t mode(uint16_t pin, bool output) override;
    int32_t output_high(uint16_t pin) override;
    int32_t write(uint16_t pin, uint8_t value) override { return gpio_.write(pin, value); }
    int32_t read(uint16_t pin) override { return gpio_.read(pin); }
    std::string where(uint16_t pin) override;

  protected:
    SysfsGpio& gpio_;
};

// As SysfsPins, but the level writes go to value files held open (the
// burst link's, which writes its pins often).
class HeldSysfsPins final : public Pins {
  public:
    explicit HeldSysfsPins(SysfsGpio& gpio) : plain_(gpio), gpio_(gpio) {}
    int32_t mode(uint16_t pin, bool output) override { return plain_.mode(pin, output); }
    int32_t output_high(uint16_t pin) override { return plain_.output_high(pin); }
    int32_t write(uint16_t pin, uint8_t value) override { return gpio_.write_held(pin, value); }
    int32_t read(uint16_t pin) override { return gpio_.read(pin); }
    std::string where(uint16_t pin) override { return plain_.where(pin); }

  private:
    SysfsPins plain_;
    SysfsGpio& gpio_;
};

class ChardevPins final : public Pins {
  public:
    explicit ChardevPins(ChardevGpio& gpio) : gpio_(gpio) {}
    int32_t mode(uint16_t pin, bool output) override { return gpio_.mode(pin, output ? 1 : 0); }
    int32_t output_high(uint16_t pin) override { return gpio_.mode(pin, 1, true); }
    int32_t write(uint16_t pin, uint8_t value) override { return gpio_.write(pin, value); }
    int32_t read(uint16_t pin) override { return gpio_.read(pin); }
    std::string where(uint16_t pin) override;

  private:
    ChardevGpio& gpio_;
};

} // namespace oled::device
