// GPIO pins through the GPIO character device (/dev/gpiochipN, the
// kernel's uAPI v2), for one device.
//
// A pin is its BCM number, which is the line's offset on the chip that
// carries the header's lines; that chip is found once, among the
// /dev/gpiochip* entries, by its label. Each pin is requested as a line of
// its own, consumer "oled128", and held until the release; its level is
// one request on the held line. Results are those of the sysfs path: 0, or
// -1 when the kernel refuses (a line held by someone else, as GPIO 8 by the
// SPI controller) or the pin is not held, with errno set; nothing printed.
#pragma once

#include "kernel_calls.h"
#include "sysfs.h"

#include <cerrno>
#include <cstdint>

namespace oled::device {

class ChardevGpio {
  public:
    explicit ChardevGpio(const KernelCalls& calls) : calls_(calls) {}
    ChardevGpio(const ChardevGpio&) = delete;
    ChardevGpio& operator=(const ChardevGpio&) = delete;

    // Requests the line with its direction (0 input, any other value
    // output: driven low, or high with `high`), or changes the direction of
    // a line already held.
    int32_t mode(int32_t pin, int32_t dir, bool high = false);
    // Drives a held output line: 0 low, any other value high.
    int32_t write(int32_t pin, int32_t value);
    // The level of a held line (0 or 1), or -1.
    int32_t read(int32_t pin);
    // Releases every held line and closes the chip.
    void release();
    // The chip's path once found; "" before.
    const char* chip_path() const { return chip_ == Chip::found ? chip_path_ : ""; }

  private:
    void find_chip();
    bool chip_open();
    bool carries_header_lines(int fd);
    int held_line(int32_t pin) const;

    const KernelCalls& calls_;
    HeldFds lines_;
    // The chip: looked for once; once found its path is kept, so that a
    // chip closed by the release is opened again without another search.
    enum class Chip : uint8_t { not_looked_for, found, missing };
    Chip chip_ = Chip::not_looked_for;
    char chip_path_[40]{}; // /dev/gpiochipN
    int chip_fd_ = -1;
    int search_error_ = ENODEV; // why the search found no chip
};

} // namespace oled::device
