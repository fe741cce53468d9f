// What the kernel calls cost on the board the emulator stands in for: the
// cost models (OLED_SIM_COST) and their one table of figures.
//
// The virtual clock moves by what the emulated hardware itself takes: a
// sleep's length, the clocking time of an SPI transfer. A cost model adds
// what the kernel takes around that on a given board: entering the call,
// walking a path, waking up late from a sleep. The board charges every
// call from here, by the family of the file the call reaches and the kind
// of call; a model of a new kind of file only names its family, and the
// models themselves never do this arithmetic.
//
// The figures are estimates, made to show the relative pace of the ways
// the panel can be driven, not exact times; the README says what each one
// rests on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

enum class Op; // the kinds of call (kernel_call.h)

enum class CostModel : uint8_t {
    none, // the calls themselves take no time
    pi3,  // a Raspberry Pi 3
};

// The families of kernel files, as far as what a call on them costs.
enum class FileFamily : uint8_t {
    none,         // no file: a descriptor that is not open, a path no model has
    sysfs_gpio,   // the attribute files under /sys/class/gpio
    gpio_chardev, // /dev/gpiochipN and the line descriptors it hands out
    spidev,       // /dev/spidevB.C
    i2c_dev,      // /dev/i2c-N
};
inline constexpr int file_families = 5;

// One cost model's figures, in nanoseconds of virtual time.
struct CallCosts {
    uint64_t file_open_ns;       // an open of a sysfs attribute or a device file
    uint64_t sysfs_access_ns;    // one write or read of a sysfs attribute, held open or not
    uint64_t file_close_ns;      // a close of either
    uint64_t gpio_request_ns;    // one GPIO character-device request (set or get values)
    uint64_t spi_request_ns;     // one spidev request, beyond its transfers' clocking time
    uint64_t sleep_overshoot_ns; // how much longer than asked each usleep lasts
};

// The table: every figure of every model.
inline constexpr CallCosts no_costs = {0, 0, 0, 0, 0, 0};
inline constexpr CallCosts pi3_costs = {
    16000, // file_open_ns: two thirds of the 24 µs open, write and close of a value file
    3000,  // sysfs_access_ns: an eighth of it, the write's share
    5000,  // file_close_ns: the rest of it
    3000,  // gpio_request_ns: as a held-open value write, the same work through an ioctl
    10700, // spi_request_ns: the gap between two one-byte transfers
    70000, // sleep_overshoot_ns: the timer slack of 50 µs and a wake-up of 20 µs
};
// Sleeps reach the frames as whole microseconds.
static_assert(pi3_costs.sleep_overshoot_ns % 1000 == 0);

const CallCosts& costs_of(CostModel model);

// What one call of kind `op` on a file of `family` costs beyond the
// emulated hardware's own time. A usleep costs its overshoot, whatever
// the family; a kind of call a family has no figure for costs nothing.
uint64_t call_cost_ns(const CallCosts& costs, FileFamily family, Op op);

// The model a setting's word names ("none", "pi3"), or nothing.
std::optional<CostModel> cost_model_named(const std::string& word);
// The words, as a message lists them: "none or pi3".
std::string known_cost_models();

} // namespace sim
