// What an emulated board is made of: the profiles it can be, its GPIO
// chips, whether each kernel interface is there, the SPI controller's and
// the I2C bus's traits, its pace and cost model; and the paths of its bus
// devices. The board and every model of its files are built from it.
#pragma once

#include "cost_model.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sim {

// Boards the emulator can be. Each is a BoardConfig preset.
enum class Profile {
    stock,   // a Raspberry Pi 0-3 on an older kernel: sysfs numbers BCM 0 as 0;
             // GPIO 8 is the SPI controller's chip select, so its export fails
    free_cs, // the stock board with GPIO 8 free, driving the panel's chip select
    pi4,     // a Pi 4 on a 6.6 kernel: sysfs numbers BCM 0 as 512
    gpio_base = pi4,
    pi5,      // a Pi 5: the header's lines on the RP1 chip at 571, other chips first
    no_sysfs, // a Pi 4 whose kernel has no /sys/class/gpio: the character device only
    no_gpio,  // neither /sys/class/gpio nor a GPIO character device
    // Debian 12's own 6.1 kernels: armhf on a Pi 2 numbers the header's
    // lines from 1994; arm64 on a Pi 3 lists the firmware's expander at
    // 450 before them at 458.
    debian_pi2,
    debian_pi3_64,
};

// One GPIO chip as the kernel lists it.
struct GpioChipConfig {
    std::string label;
    int base;  // sysfs number of its first line
    int lines; // how many it has
    // What its base and ngpio files read where they read otherwise than
    // the numbers (a corrupt tree); empty: the numbers.
    std::string base_text = {};
    std::string ngpio_text = {};
};

struct BoardConfig {
    bool gpio_tree = true;    // /sys/class/gpio
    bool gpio_chardev = true; // /dev/gpiochipN, one for each chip
    // The chips in the order the kernel lists them: gpiochipBASE in sysfs,
    // and chip N is /dev/gpiochipN unless chardev_order says otherwise.
    std::vector<GpioChipConfig> gpio_chips = {{"pinctrl-bcm2835", 0, 54},
                                              {"raspberrypi-exp-gpio", 504, 8}};
    // The chips in the order the kernel numbers their character devices:
    // /dev/gpiochipN is gpio_chips[chardev_order[N]]. Empty: the listing's
    // order. (Debian's arm64 kernel lists pinctrl-bcm2835 after the
    // firmware's expander in sysfs, but registered it first.)
    std::vector<size_t> chardev_order = {};
    size_t header_chip = 0;      // the one whose lines are BCM 0 on: the header's
    bool cs_owned_by_spi = true; // BCM 8 held by the SPI controller
    bool spidev_present = true;
    bool lsb_first_granted = false;    // the controller accepts SPI_LSB_FIRST
    uint32_t max_speed_hz = 125000000; // a faster request is granted this
    uint32_t spi_bufsiz = 4096;        // spidev's buffer: the longest transfer it takes
    bool i2c_present = true;
    std::set<int> i2c_targets = {0x3C}; // addresses that answer
    std::set<int> i2c_claimed = {};     // addresses a kernel driver holds (EBUSY)
    bool real_time = false;             // the run keeps to the virtual clock (Board::WallClock)
    CostModel cost = CostModel::none;   // what each call costs on top (cost_model.h)
    uint32_t noise_seed = 0x2545F491u;

    // The sysfs number of BCM 0: the header chip's base.
    int gpio_base() const {
        return header_chip < gpio_chips.size() ? gpio_chips[header_chip].base : 0;
    }

    static BoardConfig of(Profile profile);
};

inline constexpr const char* spidev_path = "/dev/spidev0.0";
inline constexpr const char* i2c_path = "/dev/i2c-1";

} // namespace sim
