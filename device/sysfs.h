// GPIO pins through the sysfs tree under /sys/class/gpio, for one device.
//
// A pin is its BCM number; sysfs numbers the header's lines from the base
// of the GPIO chip that carries them, so the base is added to the pin
// before it reaches sysfs, and the number is written whole, however many
// digits it has. With the base looked up (gpio_base_auto) the look-up runs
// once, before the first pin operation: the /sys/class/gpio/gpiochipN
// whose label names the header's chip gives its base, and 0 stands where
// none is listed; the chips' files are read as chip_attribute.h reads
// them, as the board check does. A fixed base makes no look-up. A base
// that does not read as a number the kernel gives (a file that cannot be
// read or is none, a text too long or with a NUL inside), or a sum past
// its largest GPIO number, drives no pin: the operation returns -1 without a call, as for a
// negative number's export. Every operation opens its file, makes one write or read and closes it
// again, save the value files that the held writes keep open. Results: 0, or -1 (errno set where a
// call failed); nothing printed.
#pragma once

#include "kernel_calls.h"

#include <array>
#include <cstdint>

namespace oled::device {

// The header's chips have 54 or 58 lines; held files and lines are kept
// for those, by BCM number.
inline constexpr int32_t held_pins = 64;

// A table of descriptors by pin, -1 where none is held.
struct HeldFds {
    std::array<int, held_pins> fd;
    constexpr HeldFds() : fd() {
        for (int& each : fd) {
            each = -1;
        }
    }
};

class SysfsGpio {
  public:
    SysfsGpio(const KernelCalls& calls, int32_t base) : calls_(calls), fixed_base_(base) {}
    SysfsGpio(const SysfsGpio&) = delete;
    SysfsGpio& operator=(const SysfsGpio&) = delete;
    // Another base, before the first pin operation.
    void set_base(int32_t base) { fixed_base_ = base; }

    int32_t export_pin(int32_t pin);
    // Closes the pin's held value file, if any, before the unexport.
    int32_t unexport_pin(int32_t pin);
    // 0 input, any other direction output.
    int32_t direction(int32_t pin, int32_t dir);
    // An output that starts high ("high"), with no moment low between.
    int32_t direction_high(int32_t pin);
    int32_t write(int32_t pin, int32_t value);
    // The level read (atoi of at most 3 bytes), or -1.
    int32_t read(int32_t pin);

    // A level write on a held-open value file: the first write to a pin
    // opens its value file write-only and keeps it open; every write after
    // it is one write of "0" or "1" on the held file. An open that fails
    // is tried again at the next write. A pin past the held table is
    // written as write() writes it.
    int32_t write_held(int32_t pin, int32_t value);
    // Closes every held value file, in pin order.
    void release_held();

    // Whether /sys/class/gpio is there with its export file: what the base
    // look-up's listing showed (a listing of its own where the base is fixed).
    bool present();
    // The sysfs number of `pin` (the base added), -1 where it has none.
    int32_t number(int32_t pin) {
        int32_t sum = 0;
        return sysfs_number(pin, sum) && sum >= 0 ? sum : -1;
    }

  private:
    int32_t base();
    int32_t look_up_base();
    bool header_chip_base(const char* chip, int32_t& base);
    void note_listed(const char* name);
    // The sysfs number of `pin`; false where it has none.
    bool sysfs_number(int32_t pin, int32_t& number);
    int32_t write_pin_number(const char* path, int32_t pin);
    int open_pin_file(int32_t pin, const char* file);
    int32_t write_pin_file(int32_t pin, const char* file, const char* text, size_t length);

    const KernelCalls& calls_;
    int32_t fixed_base_;
    HeldFds held_;
    // The look-up runs once, whatever it finds.
    bool base_known_ = false;
    int32_t found_base_ = 0;
    // Whether a listing of /sys/class/gpio showed its export file.
    bool tree_known_ = false;
    bool tree_present_ = false;
};

} // namespace oled::device
