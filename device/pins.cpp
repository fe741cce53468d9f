// The three ways of driving the pins.
#include "pins.h"

namespace oled::device {

// The export's own result is not looked at: a pin exported already (EBUSY)
// is as usable as one exported now. The direction's says.
int32_t SysfsPins::mode(uint16_t pin, bool output) {
    gpio_.export_pin(pin);
    return gpio_.direction(pin, output ? 1 : 0);
}

int32_t SysfsPins::output_high(uint16_t pin) {
    gpio_.export_pin(pin);
    return gpio_.direction_high(pin);
}

std::string SysfsPins::where(uint16_t pin) {
    const int32_t number = gpio_.number(pin);
    return number < 0
               ? std::string("/sys/class/gpio (no number for BCM ") + std::to_string(pin) + ")"
               : "/sys/class/gpio/gpio" + std::to_string(number);
}

std::string ChardevPins::where(uint16_t pin) {
    const char* chip = gpio_.chip_path();
    return (*chip != '\0' ? std::string(chip) : std::string("/dev/gpiochip*")) + " line " +
           std::to_string(pin);
}

} // namespace oled::device
