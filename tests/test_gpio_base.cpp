// The device layer built for a kernel that numbers its GPIO lines from 512
// (OLED_GPIO_BASE=512), on a board whose sysfs tree does the same: BCM
// numbers stay the callers' and reach sysfs moved by the base.
#include "support.h"

#include "DEV_Config.h"
#include "sysfs_gpio.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

using sim::Op;
using Lines = std::vector<std::string>;

class GpioBase : public test::BoardTest {
  protected:
    void SetUp() override { use(sim::BoardConfig::of(sim::Profile::gpio_base)); }
};

Lines log_lines() {
    return test::texts(sim::board().log());
}

TEST_F(GpioBase, ModeExportsTheMovedNumberAndWritesItsDirection) {
    DEV_GPIO_Mode(24, 1);
    EXPECT_EQ(log_lines(), (Lines{
                               "open(\"/sys/class/gpio/export\", O_WRONLY) = 3",
                               "write(3 </sys/class/gpio/export>, \"536\") = 3",
                               "close(3 </sys/class/gpio/export>) = 0",
                               "open(\"/sys/class/gpio/gpio536/direction\", O_WRONLY) = 3",
                               "write(3 </sys/class/gpio/gpio536/direction>, \"out\") = 3",
                               "close(3 </sys/class/gpio/gpio536/direction>) = 0",
                           }));
    EXPECT_EQ(board().direction(24), "out");
}

TEST_F(GpioBase, LevelsGoThroughTheMovedValueFile) {
    DEV_GPIO_Mode(24, 1);
    board().clear_log();
    DEV_Digital_Write(24, 1);
    EXPECT_EQ(DEV_Digital_Read(24), 1);
    EXPECT_EQ(log_lines(), (Lines{
                               "open(\"/sys/class/gpio/gpio536/value\", O_WRONLY) = 3",
                               "write(3 </sys/class/gpio/gpio536/value>, \"1\") = 1",
                               "close(3 </sys/class/gpio/gpio536/value>) = 0",
                               "open(\"/sys/class/gpio/gpio536/value\", O_RDONLY) = 3",
                               "read(3 </sys/class/gpio/gpio536/value>, 3) -> \"1\\x0a\" = 2",
                               "close(3 </sys/class/gpio/gpio536/value>) = 0",
                           }));
    EXPECT_EQ(board().output_level(24), true);
}

TEST_F(GpioBase, UnexportWritesTheMovedNumber) {
    DEV_GPIO_Mode(25, 0);
    board().clear_log();
    EXPECT_EQ(SYSFS_GPIO_Unexport(25), 0);
    EXPECT_EQ(log_lines(), (Lines{
                               "open(\"/sys/class/gpio/unexport\", O_WRONLY) = 3",
                               "write(3 </sys/class/gpio/unexport>, \"537\") = 3",
                               "close(3 </sys/class/gpio/unexport>) = 0",
                           }));
    EXPECT_FALSE(board().exported(25));
}

// The three-character limit holds for the number after the base is added.
TEST_F(GpioBase, LimitAppliesToTheMovedNumber) {
    struct Case {
        int32_t pin;
        const char* text; // nullptr: refused before anything is opened
    };
    const std::vector<Case> cases = {{487, "999"}, {488, nullptr}, {-611, "-99"}, {-612, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        use(sim::BoardConfig::of(sim::Profile::gpio_base));
        for (int32_t (*op)(int32_t) : {SYSFS_GPIO_Export, SYSFS_GPIO_Unexport}) {
            board().clear_log();
            if (c.text == nullptr) {
                EXPECT_EQ(op(c.pin), -1);
                EXPECT_EQ(log_lines(), Lines{});
                continue;
            }
            EXPECT_EQ(op(c.pin), 0);
            const auto writes = test::calls(board(), Op::write);
            ASSERT_EQ(writes.size(), 1u);
            const std::string text(c.text);
            EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>(text.begin(), text.end()));
        }
    }
}

// A layer built without the base writes the bare BCM number, which this
// board does not know.
TEST_F(GpioBase, BoardRefusesTheBareBcmNumber) {
    const int fd = board().open("/sys/class/gpio/export", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(board().write(fd, "24", 2), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(board().close(fd), 0);
    EXPECT_FALSE(board().exported(24));
}

} // namespace
