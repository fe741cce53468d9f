// Where the panel module hangs on the Raspberry Pi's header: the one place
// these numbers and the device path are written. The panel driver starts
// from them, the board check looks at these lines and this device, and the
// emulated board wires its panel model to them.
#pragma once

#include <cstdint>

namespace oled_wiring {
inline constexpr uint8_t cs_pin = 8;     // chip select: the SPI controller's own CE0
inline constexpr uint8_t dc_pin = 24;    // data/command: low for a command byte
inline constexpr uint8_t rst_pin = 25;   // reset: low holds the panel in reset
inline constexpr uint8_t spare_pin = 26; // made an output at start-up, never driven after
inline constexpr const char* spi_device = "/dev/spidev0.0"; // SPI bus 0, chip select 0
} // namespace oled_wiring
