// The labels the kernel gives the GPIO chip that carries the header's lines
// (BCM 0 on), on the Raspberry Pi 0 to 3, the Pi 4 and the Pi 5. Both pin
// paths find that chip by its label, as the board check does.
#pragma once

#include <cstring>

inline constexpr const char* gpio_header_chip_labels[] = {"pinctrl-bcm2835", "pinctrl-bcm2711",
                                                          "pinctrl-rp1"};

inline bool gpio_is_header_chip_label(const char* label) {
    for (const char* known : gpio_header_chip_labels) {
        if (std::strcmp(label, known) == 0) {
            return true;
        }
    }
    return false;
}
