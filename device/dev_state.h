// The device layer's state, all of it in one record of program lifetime:
// the options, the SPI and I2C links, the sysfs value files held open and
// the GPIO base looked up, the GPIO character device's chip and lines, and
// the burst's queue. Each unit of the layer keeps its part here and
// touches no other part; DEV_Reset_State puts the whole record back as a
// fresh process has it.
#pragma once

#include "DEV_Config.h"
#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"

#include <linux/spi/spidev.h>

#include <array>
#include <cstdint>

// Whether a link's descriptor is ours to use and to close: a number that
// was never opened, or was closed already, may belong to another file.
enum class DEV_Link_State : uint8_t { never_begun, open, ended };

// The header's chips have 54 or 58 lines; held files and lines are kept
// for those, by BCM number.
inline constexpr int32_t DEV_HELD_PINS = 64;

// A table of descriptors by pin, -1 where none is held.
struct DEV_Held_Fds {
    std::array<int, DEV_HELD_PINS> fd;
    constexpr DEV_Held_Fds() : fd() {
        for (int& each : fd) {
            each = -1;
        }
    }
};

struct DEV_Spi_State {
    HARDWARE_SPI record{};
    spi_ioc_transfer tr{};
    uint8_t bits = 8;
    // The one-byte transfer's send and receive buffers; they live as long
    // as tr, which keeps their addresses after the transfer.
    uint8_t byte_sent[1]{};
    uint8_t byte_received[1]{};
    DEV_Link_State link = DEV_Link_State::never_begun;
};

struct DEV_I2c_State {
    HARDWARE_I2C record{};
    DEV_Link_State link = DEV_Link_State::never_begun;
};

struct DEV_Sysfs_State {
    DEV_Held_Fds held_values; // the burst link's value files
    // The look-up of the base runs once per process, whatever it finds.
    bool base_known = false;
    int32_t found_base = 0;
    // Whether a listing of /sys/class/gpio showed its export file.
    bool tree_known = false;
    bool tree_present = false;
};

struct DEV_Chardev_State {
    DEV_Held_Fds line_fds;
    // The chip: looked for once; once found its path is kept, so that a
    // chip closed by the release is opened again without another search.
    enum class Chip : uint8_t { not_looked_for, found, missing };
    Chip chip = Chip::not_looked_for;
    char chip_path[40]{}; // /dev/gpiochipN
    int chip_fd = -1;
};

// A pin the burst drives, and the level last written to it; unknown until
// the first write.
enum class DEV_Level : uint8_t { unknown, low, high };
struct DEV_Burst_Line {
    bool named = false;
    uint16_t pin = 0;
    DEV_Level level = DEV_Level::unknown;
};

// The queue's own size, the longest transfer it makes: it covers the
// usual spidev.bufsiz= settings.
inline constexpr uint32_t DEV_BURST_CAPACITY = 65536;

struct DEV_Burst_State {
    // The bytes waiting to go out, all of one marking, and that marking.
    uint8_t bytes[DEV_BURST_CAPACITY]{};
    uint32_t count = 0;
    uint8_t marking = 0;
    // The longest transfer: the spidev buffer size, read at the first byte.
    uint32_t limit = 0;
    // Whether a byte was handed over since the last flush point: chip
    // select is then low, and the next flush point raises it.
    bool open = false;
    DEV_Burst_Line dc;
    DEV_Burst_Line cs;
};

// How the pins go, once the first pin operation has decided it.
enum class DEV_Pins : uint8_t { undecided, sysfs, chardev };

struct DEV_State {
    DEV_Options options = DEV_Default_Options();
    DEV_Pins pins = DEV_Pins::undecided;
    DEV_Spi_State spi;
    DEV_I2c_State i2c;
    DEV_Sysfs_State sysfs;
    DEV_Chardev_State chardev;
    DEV_Burst_State burst;
};

extern DEV_State dev_state;
