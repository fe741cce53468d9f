// What an emulated board is made of: the profiles it can be, its GPIO
// chips, whether each kernel interface is there, the SPI controller's and
// the I2C bus's traits, how many panels it carries, its pace and cost
// model; and where its panels hang and the paths of its bus devices. The
// board and every model of its files are built from it.
#pragma once

#include "cost_model.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace sim {

// Where a panel hangs on the board's header: its spidev device, and the
// BCM lines of its chip select (the SPI controller's own for that device,
// or a plain GPIO line once freed), data/command and reset.
struct PanelWiring {
    const char* spidev;
    int cs_bcm;
    int dc_bcm;
    int rst_bcm;
};

// The board's panels: panel 0 on SPI bus 0's chip select 0 (CE0), panel 1
// on its chip select 1 (CE1). A board with one panel has only the first.
inline constexpr PanelWiring panel_wirings[] = {
    {"/dev/spidev0.0", 8, 24, 25},
    {"/dev/spidev0.1", 7, 23, 22},
};
inline constexpr size_t max_panels = std::size(panel_wirings);

// Boards the emulator can be. Each is a BoardConfig preset.
enum class Profile {
    stock,   // a Raspberry Pi 0-3 on an older kernel: sysfs numbers BCM 0 as 0;
             // GPIO 8 is the SPI controller's chip select, so its export fails
    free_cs, // the stock board with GPIO 8 free, driving panel 0's chip select
             // (and GPIO 7 panel 1's, with two panels)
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

// What a chip's attribute is in a tree the kernel never makes (a stand-in
// tree, a tampered one): its plain file, a folder, or a FIFO no one writes.
enum class AttributeShape : uint8_t { file, folder, fifo };

// One GPIO chip as the kernel lists it.
struct GpioChipConfig {
    std::string label;
    int base;  // sysfs number of its first line
    int lines; // how many it has
    // What its base and ngpio files read where they read otherwise than
    // the numbers (a corrupt tree); empty: the numbers.
    std::string base_text = {};
    std::string ngpio_text = {};
    AttributeShape base_shape = AttributeShape::file;
    AttributeShape label_shape = AttributeShape::file;
    // Its folder's name where it is not gpiochipBASE (a corrupt tree).
    std::string folder_name = {};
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
    size_t header_chip = 0; // the one whose lines are BCM 0 on: the header's
    // The panels' chip select lines (BCM 8, and BCM 7 with two panels) held
    // by the SPI controller as CE0 and CE1.
    bool cs_owned_by_spi = true;
    size_t panels = 1;                 // 1 to max_panels, wired as panel_wirings says
    bool spidev_present = true;        // a spidev device for each panel
    bool lsb_first_granted = false;    // the controller accepts SPI_LSB_FIRST
    uint32_t max_speed_hz = 125000000; // a faster request is granted this
    uint32_t spi_bufsiz = 4096;        // spidev's buffer: the longest transfer it takes
    bool i2c_present = true;
    std::set<int> i2c_targets = {0x3C};  // addresses that answer
    std::set<int> i2c_claimed = {};      // addresses a kernel driver holds (EBUSY)
    bool real_time = false;              // the run keeps to the virtual clock (Board::WallClock)
    CostModel cost = CostModel::none;    // what each call costs on top (cost_model.h)
    uint32_t noise_seed = 0x2545F491u;   // panel 0's memory at power-on
    uint32_t noise_seed_1 = 0x9E3779B9u; // panel 1's

    // The sysfs number of BCM 0: the header chip's base.
    int gpio_base() const {
        return header_chip < gpio_chips.size() ? gpio_chips[header_chip].base : 0;
    }

    static BoardConfig of(Profile profile);
};

inline constexpr const char* spidev_path = panel_wirings[0].spidev; // panel 0's
inline constexpr const char* i2c_path = "/dev/i2c-1";

} // namespace sim
