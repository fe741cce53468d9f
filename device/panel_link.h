// The panel link of one device: each panel byte handed over with its
// data/command marking, on the data/command and chip-select lines named.
//
// The byte link sends each byte at once in a chip-select frame of its own:
// chip select low, data/command, the byte in a transfer of its own, chip
// select high. The burst link keeps bytes handed over together while the
// marking stays the same and sends them as one transfer of up to the
// spidev buffer size; the data/command pin is written only when the
// marking changes, and chip select is held low from the first byte after a
// flush point to the next flush point. Which of the two a device has is
// chosen once, when it opens.
#pragma once

#include "oled/options.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace oled::device {

class Device;

// What panel bytes cost on the link, roughly, in nanoseconds on a
// Raspberry Pi 3: each run of bytes of one marking (on the burst link its
// transfer and its data/command write), and each byte (its clocking time
// at the bus speed; on the byte link also its transfer and its three pin
// writes). For choosing between ways of sending the same pixels.
struct LinkCost {
    uint32_t run_ns;
    uint32_t byte_ns;
};

class PanelLink {
  public:
    virtual ~PanelLink() = default;
    // The lines the bytes are framed and marked on from now on, no_line
    // for chip select where the program drives none. The bytes waiting go
    // out first, as at any flush point.
    virtual void name_lines(int32_t dc, int32_t cs) = 0;
    virtual bool lines_are(int32_t dc, int32_t cs) const = 0;
    // Hands one byte over: `data` false for a command byte.
    virtual void write(uint8_t byte, bool data) = 0;
    // Hands `count` data bytes over, with exactly the transfers and pin
    // writes that as many write(byte, true) would make.
    virtual void write_data(const uint8_t* bytes, size_t count) = 0;
    // The pin is about to be written, or to change direction, by someone
    // else than the link (`mode`): the bytes that wait go out first.
    virtual void before_pin(int32_t pin, bool mode) = 0;
    // The pin now carries `value` (or an unknown level, after a mode).
    virtual void after_pin(int32_t pin, bool mode, uint8_t value) = 0;
    // Sends what waits, without ending the chip-select frame (before a
    // plain SPI write).
    virtual void send() = 0;
    // A flush point: sends what waits and raises chip select. Nothing
    // happens when no byte was handed over since the last one.
    virtual void flush() = 0;
    virtual LinkCost cost() = 0;
};

// The link the options choose, for `device`.
std::unique_ptr<PanelLink> make_link(Device& device, Link link);

} // namespace oled::device
