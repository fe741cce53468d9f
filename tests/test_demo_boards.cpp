// The whole demonstration, as the emulated program oled_demo_sim runs it,
// on every board a user has today: the same panel byte stream and the same
// final picture as on the stock board, in the default build (sysfs, the
// GPIO number looked up) on boards that number the lines from 0, 458, 512,
// 571 and 1994, and in the build for the GPIO character device on every board that
// has one. Where the pins reach nothing the panel stays dark, and the
// comparison sees it.
#include "support.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    const char* program; // OLED_DEMO_SIM or OLED_DEMO_SIM_CHARDEV
    const char* board;
    bool same; // the stock board's stream and picture
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DemoOnBoard : public testing::TestWithParam<Case> {};

TEST_P(DemoOnBoard, SendsTheStockBoardsBytesAndShowsItsPicture) {
    const Case& c = GetParam();
    const test::DemoOutput stock = test::demo_outputs(test::demo_sim_path(), "", "stock");
    const test::DemoOutput board = test::demo_outputs(c.program, c.board, "board");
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

INSTANTIATE_TEST_SUITE_P(
    Builds, DemoOnBoard,
    testing::Values(Case{"SysfsPi3", OLED_DEMO_SIM, "pi3", true},
                    Case{"SysfsPi4", OLED_DEMO_SIM, "pi4", true},
                    Case{"SysfsPi5", OLED_DEMO_SIM, "pi5", true},
                    Case{"SysfsPi5FreeCs", OLED_DEMO_SIM, "pi5,free-cs", true},
                    Case{"SysfsDebianPi2", OLED_DEMO_SIM, "debian-pi2", true},
                    Case{"SysfsDebianPi3_64", OLED_DEMO_SIM, "debian-pi3-64", true},
                    Case{"SysfsNoSysfs", OLED_DEMO_SIM, "no-sysfs", false},
                    Case{"ChardevPi3", OLED_DEMO_SIM_CHARDEV, "pi3", true},
                    Case{"ChardevPi4", OLED_DEMO_SIM_CHARDEV, "pi4", true},
                    Case{"ChardevPi5", OLED_DEMO_SIM_CHARDEV, "pi5", true},
                    Case{"ChardevDebianPi2", OLED_DEMO_SIM_CHARDEV, "debian-pi2", true},
                    Case{"ChardevDebianPi3_64", OLED_DEMO_SIM_CHARDEV, "debian-pi3-64", true},
                    Case{"ChardevNoSysfs", OLED_DEMO_SIM_CHARDEV, "no-sysfs", true},
                    Case{"ChardevPi4FreeCs", OLED_DEMO_SIM_CHARDEV, "pi4,free-cs", true},
                    Case{"ChardevNoGpio", OLED_DEMO_SIM_CHARDEV, "no-gpio", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
