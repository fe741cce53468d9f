// The burst link with the pins through the GPIO character device
// (--link=burst --gpio=chardev): the lines are held anyway, so a pin write
// is one set-values request on its line. A
// full-screen fill and the module's end, call by call.
//
// Descriptors after the start-up, worked out from the order of the calls:
// the /dev listing 3 (closed again), the chip 4, the lines of BCM 26, 25,
// 24 and 8 as 3, 5, 6 and 7 (on the stock board BCM 8 is the SPI
// controller's and its request is refused), then the SPI device.
#include "support.h"

#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "board_words.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

const DEV_Options burst_chardev = test::every_test_runs_with([] {
    DEV_Options options = test::defined_options();
    options.link = DEV_Link::burst;
    options.gpio = DEV_Gpio::chardev;
    return options;
}());

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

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

TEST_P(BurstChardev, FillThenModuleExit) {
    const Case& c = GetParam();
    sim::Board& b = sim::reset_board(board_of(c.board));
    b.keep_log(true);
    Device_Init();
    DEV_Delay_ms(20);
    b.clear_log();
    Fill_Color(0x07E0);
    DEV_Digital_Write(25, 1); // a flush point: reset stays high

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

    // A byte waiting at the module's end goes out first; then the link
    // ends and the lines are released, as in every character-device build.
    b.clear_log();
    Write_Command(0xAF);
    DEV_ModuleExit();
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
