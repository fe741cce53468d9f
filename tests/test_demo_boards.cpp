// The whole demonstration, as the emulated program oled_demo_sim runs it,
// on every board a user has today: the same panel byte stream and the same
// final picture as on the stock board, with no flag (sysfs, the GPIO number
// looked up) on boards that number the lines from 0, 458, 512, 571 and
// 1994, and with --gpio=chardev on every board that has a GPIO character
// device. Where the pins reach nothing the panel stays dark, and the
// comparison sees it.
#include "support.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<std::string> flags;
    const char* board;
    bool same; // the stock board's stream and picture
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DemoOnBoard : public testing::TestWithParam<Case> {};

TEST_P(DemoOnBoard, SendsTheStockBoardsBytesAndShowsItsPicture) {
    const Case& c = GetParam();
    const test::DemoOutput stock = test::demo_outputs({}, "", "stock");
    const test::DemoOutput board = test::demo_outputs(c.flags, c.board, "board");
    for (const test::DemoOutput* o : {&stock, &board}) {
        EXPECT_EQ(o->run.status, 0);
        EXPECT_EQ(o->run.out, "");
        EXPECT_EQ(o->run.err, "");
    }
    // The start-up alone is 32823 bytes of 5 characters a line.
    ASSERT_GT(stock.trace.size(), 32823u * 5);
    ASSERT_FALSE(stock.png.empty());
    ASSERT_FALSE(board.png.empty());
    if (c.same) {
        EXPECT_TRUE(board.trace == stock.trace) << "the byte streams differ";
        EXPECT_TRUE(board.png == stock.png) << "the final pictures differ";
    } else {
        EXPECT_EQ(board.trace, "");
        EXPECT_TRUE(board.png != stock.png);
    }
}

const std::vector<std::string> sysfs = {};
const std::vector<std::string> chardev = {"--gpio=chardev"};

INSTANTIATE_TEST_SUITE_P(
    Builds, DemoOnBoard,
    testing::Values(
        Case{"SysfsPi3", sysfs, "pi3", true}, Case{"SysfsPi4", sysfs, "pi4", true},
        Case{"SysfsPi5", sysfs, "pi5", true}, Case{"SysfsPi5FreeCs", sysfs, "pi5,free-cs", true},
        Case{"SysfsDebianPi2", sysfs, "debian-pi2", true},
        Case{"SysfsDebianPi3_64", sysfs, "debian-pi3-64", true},
        Case{"SysfsNoSysfs", sysfs, "no-sysfs", false}, Case{"ChardevPi3", chardev, "pi3", true},
        Case{"ChardevPi4", chardev, "pi4", true}, Case{"ChardevPi5", chardev, "pi5", true},
        Case{"ChardevDebianPi2", chardev, "debian-pi2", true},
        Case{"ChardevDebianPi3_64", chardev, "debian-pi3-64", true},
        Case{"ChardevNoSysfs", chardev, "no-sysfs", true},
        Case{"ChardevPi4FreeCs", chardev, "pi4,free-cs", true},
        Case{"ChardevNoGpio", chardev, "no-gpio", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
