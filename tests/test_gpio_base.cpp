// The device layer run for a kernel that numbers its GPIO lines from 512
// (--gpio-base=512), on a board whose sysfs tree does the same: BCM
// numbers stay the callers' and reach sysfs moved by the base. A fixed
// number makes no look-up: every test here checks the calls of the first
// pin operation after a fresh start. On a board that numbers its lines
// another way the panel stays dark, without a word.
#include "support.h"

#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "board_words.h"
#include "sysfs_gpio.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

const DEV_Options base_512 = test::every_test_runs_with([] {
    DEV_Options options = test::defined_options();
    options.gpio_base = 512;
    return options;
}());

using sim::Op;
using Lines = std::vector<std::string>;

class GpioBase : public test::BoardTest {
  protected:
    void SetUp() override { use(sim::BoardConfig::of(sim::Profile::gpio_base)); }
};

using test::log_lines;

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

// The number after the base is added is written whole; one below 0, or
// past what the kernel's int holds, is refused.
TEST_F(GpioBase, TheMovedNumberIsWrittenWhole) {
    struct Case {
        int32_t pin;
        const char* text; // nullptr: refused before anything is opened
    };
    const std::vector<Case> cases = {{487, "999"},
                                     {488, "1000"},
                                     {-512, "0"},
                                     {-513, nullptr},
                                     {INT32_MAX - 512, "2147483647"},
                                     {INT32_MAX - 511, nullptr},
                                     {INT32_MAX, nullptr}};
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

// A board where no chip starts at 512 listed first: the number is not
// looked up, so the first pin operation goes straight to its file.
TEST_F(GpioBase, FixedNumberMakesNoLookUp) {
    std::string error;
    use(*sim::board_from_words("pi5", error));
    DEV_GPIO_Mode(24, 1);
    EXPECT_EQ(test::calls(board(), Op::getdents64).size(), 0u);
    ASSERT_FALSE(board().log().empty());
    EXPECT_EQ(log_lines()[0], "open(\"/sys/class/gpio/export\", O_WRONLY) = 3");
    EXPECT_EQ(log_lines()[1], "write(3 </sys/class/gpio/export>, \"536\") = 3");
}

// The build's 512 on boards that number the header's lines otherwise: on
// the stock board no line has the numbers 520 to 538, on a Pi 5 they are
// lines of another chip. Either way the panel's lines never move, its
// reset line stays low, and it stays dark; nothing is printed.
TEST_F(GpioBase, WrongBoardLeavesThePanelDarkWithoutAWord) {
    for (const char* words : {"pi3", "pi5"}) {
        SCOPED_TRACE(words);
        std::string error;
        use(*sim::board_from_words(words, error));
        board().keep_log(false);
        const test::Printed printed = test::printed_by([] {
            Device_Init();
            Set_Color(0xFFFF);
            Fill_Color(0xFFFF);
        });
        EXPECT_EQ(printed.err, "");
        EXPECT_EQ(printed.out, "");
        for (const int bcm : {8, 24, 25, 26}) {
            EXPECT_EQ(board().direction(bcm), "") << bcm;
        }
        EXPECT_FALSE(board().panel().reset_line());
        EXPECT_EQ(board().panel().accepted_count(), 0u);
        EXPECT_FALSE(board().panel().display_on());
        EXPECT_GT(board().spi_transfers(), 32823u); // the bytes went out all the same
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
