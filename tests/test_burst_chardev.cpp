// The burst link with the pins through the GPIO character device (a
// device with link = burst and gpio = chardev, its panel driver and a
// canvas on it): the lines are held anyway, so a pin write is one
// set-values request on its line. A full-screen fill and the device's
// end, call by call, on a device of its own on a fresh board.
//
// Descriptors after the start-up, worked out from the order of the calls:
// the /dev listing 3 (closed again), the chip 4, the lines of BCM 26, 25,
// 24 and 8 as 3, 5, 6 and 7 (on the stock board BCM 8 is the SPI
// controller's and its request is refused), then the SPI device.
#include "support.h"

#include "device.h"
#include "driver.h"
#include "oled/canvas.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

oled::Options burst_chardev() {
    oled::Options options = test::defined_options();
    options.link = oled::Link::burst;
    options.gpio = oled::Gpio::chardev;
    return options;
}

using Lines = std::vector<std::string>;

using test::board_of;

std::string set_line(int fd, int level) {
    return "ioctl(" + std::to_string(fd) +
           " <anon_inode:gpio-line>, GPIO_V2_LINE_SET_VALUES_IOCTL, " + "{bits=0x" +
           std::to_string(level) + " mask=0x1}) = 0";
}

// A transfer of one or two bytes as the log quotes them, or of 4096.
std::string transfer(int fd, const std::string& tx, size_t count) {
    char length[16];
    std::snprintf(length, sizeof length, "0x%zx", count);
    return "ioctl(" + std::to_string(fd) + " </dev/spidev0.0>, SPI_IOC_MESSAGE(1), " + length +
           ") tx \"" + tx + "\" = " + std::to_string(count);
}

std::string pixels(size_t count) {
    std::string out;
    for (size_t i = 0; i < count; i++) {
        out += "\\x07\\xe0"; // green
    }
    return out;
}

struct Case {
    const char* name;
    const char* board;
    int cs; // -1: not held, no request made
    int spi;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class BurstChardev : public testing::TestWithParam<Case> {};

TEST_P(BurstChardev, FillThenDeviceEnd) {
    const Case& c = GetParam();
    sim::Board& b = sim::reset_board(board_of(c.board));
    b.keep_log(true);
    oled::device::Device device(burst_chardev());
    oled::panel::Driver driver(device);
    oled::Canvas canvas(driver);
    ASSERT_TRUE(driver.start_up(driver));
    device.delay_ms(20, false);
    b.clear_log();
    canvas.fill(0x07E0);
    device.digital_write(25, 1); // a flush point: reset stays high

    constexpr int dc = 6;
    constexpr int rst = 5;
    Lines expected;
    if (c.cs >= 0) {
        expected.push_back(set_line(c.cs, 0));
    }
    expected.insert(expected.end(), {
                                        transfer(c.spi, "\\x15", 1),
                                        set_line(dc, 1),
                                        transfer(c.spi, "\\x00\\x7f", 2),
                                        set_line(dc, 0),
                                        transfer(c.spi, "u", 1),
                                        set_line(dc, 1),
                                        transfer(c.spi, "\\x00\\x7f", 2),
                                        set_line(dc, 0),
                                        transfer(c.spi, "\\x5c", 1),
                                        set_line(dc, 1),
                                    });
    for (int i = 0; i < 8; i++) {
        expected.push_back(transfer(c.spi, pixels(2048), 4096));
    }
    if (c.cs >= 0) {
        expected.push_back(set_line(c.cs, 1));
    }
    expected.push_back(set_line(rst, 1));
    EXPECT_EQ(test::texts(b.log()), expected);
    EXPECT_LE(b.log().size(), 24u);
    EXPECT_EQ(test::region(b.panel(), 0, 0, 127, 127, 0x07E0).find_first_not_of("#\n"),
              std::string::npos);

    // A byte waiting at the device's end goes out first; then the link
    // ends and the lines are released, as on every character-device
    // device. The end as the device's owner makes it (device.h).
    b.clear_log();
    driver.command(0xAF);
    device.flush();
    EXPECT_EQ(device.spi().end(), 0);
    EXPECT_EQ(device.i2c().end(), 0);
    device.release_pins();
    Lines end;
    if (c.cs >= 0) {
        end.push_back(set_line(c.cs, 0));
    }
    end.push_back(set_line(dc, 0));
    end.push_back(transfer(c.spi, "\\xaf", 1));
    if (c.cs >= 0) {
        end.push_back(set_line(c.cs, 1));
    }
    end.push_back("close(" + std::to_string(c.spi) + " </dev/spidev0.0>) = 0");
    // The lines in pin order: BCM 8, 24, 25, 26.
    for (const int line : {7, 6, 5, 3}) {
        if (line != 7 || c.cs >= 0) {
            end.push_back("close(" + std::to_string(line) + " <anon_inode:gpio-line>) = 0");
        }
    }
    end.push_back("close(4 </dev/gpiochip0>) = 0");
    EXPECT_EQ(test::texts(b.log()), end);
}

INSTANTIATE_TEST_SUITE_P(Boards, BurstChardev,
                         testing::Values(Case{"FreeCs", "free-cs", 7, 8},
                                         Case{"Stock", "stock", -1, 7}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
