// The device layer with a fixed GPIO base (gpio_base = 512, as for a kernel
// that numbers its GPIO lines from 512), on a board whose sysfs tree does
// the same: BCM numbers stay the callers' and reach sysfs moved by the
// base. A fixed number makes no look-up: each test makes its own device or
// sysfs pins on a fresh board and checks the calls of its first pin
// operations. On a board that numbers its lines another way the panel
// stays dark, and nothing is printed.
#include "support.h"

#include "device.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

using sim::Op;
using Lines = std::vector<std::string>;
using oled::device::Device;
using oled::device::KernelCalls;
using oled::device::SysfsGpio;

oled::Options base_512() {
    oled::Options options = test::defined_options();
    options.gpio_base = 512;
    return options;
}

class GpioBase : public test::BoardTest {
  protected:
    void SetUp() override { use(sim::BoardConfig::of(sim::Profile::gpio_base)); }
};

using test::log_lines;

TEST_F(GpioBase, ModeExportsTheMovedNumberAndWritesItsDirection) {
    Device device(base_512());
    EXPECT_EQ(device.gpio_mode(24, 1), 0);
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
    Device device(base_512());
    device.gpio_mode(24, 1);
    board().clear_log();
    EXPECT_EQ(device.digital_write(24, 1), 0);
    EXPECT_EQ(device.digital_read(24), 1);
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
    Device device(base_512());
    device.gpio_mode(25, 0);
    EXPECT_TRUE(board().exported(25));
    board().clear_log();
    EXPECT_EQ(device.sysfs().unexport_pin(25), 0);
    EXPECT_EQ(log_lines(), (Lines{
                               "open(\"/sys/class/gpio/unexport\", O_WRONLY) = 3",
                               "write(3 </sys/class/gpio/unexport>, \"537\") = 3",
                               "close(3 </sys/class/gpio/unexport>) = 0",
                           }));
    EXPECT_FALSE(board().exported(25));
}

// The number after the base is added is written whole; one below 0, or
// past what the kernel's int holds, is refused. Each case its own pins on
// a fresh board.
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
        for (int32_t (SysfsGpio::*op)(int32_t) :
             {&SysfsGpio::export_pin, &SysfsGpio::unexport_pin}) {
            SCOPED_TRACE(std::to_string(c.pin) +
                         (op == &SysfsGpio::export_pin ? " export" : " unexport"));
            use(sim::BoardConfig::of(sim::Profile::gpio_base));
            const KernelCalls calls;
            SysfsGpio gpio(calls, 512);
            if (c.text == nullptr) {
                EXPECT_EQ((gpio.*op)(c.pin), -1);
                EXPECT_EQ(log_lines(), Lines{});
                continue;
            }
            EXPECT_EQ((gpio.*op)(c.pin), 0);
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
    use(test::board_of("pi5"));
    Device device(base_512());
    device.gpio_mode(24, 1);
    EXPECT_EQ(test::calls(board(), Op::getdents64).size(), 0u);
    ASSERT_GE(board().log().size(), 2u);
    EXPECT_EQ(log_lines()[0], "open(\"/sys/class/gpio/export\", O_WRONLY) = 3");
    EXPECT_EQ(log_lines()[1], "write(3 </sys/class/gpio/export>, \"536\") = 3");
}

// The base 512 on boards that number the header's lines otherwise: on the
// stock board no line has the numbers 520 to 538, on a Pi 5 they are
// lines of another chip. Either way the panel's lines never move, its
// reset line stays low, and it stays dark; nothing is printed. On the
// stock board the reset line's direction file is missing, and the open
// says so; on a Pi 5 the other chip's lines take every write, and the
// panel opens (and fills) all the same.
TEST_F(GpioBase, WrongBoardLeavesThePanelDarkWithoutAWord) {
    struct Case {
        const char* words;
        const char* error;  // of the open; nullptr: it opens
        uint64_t transfers; // a transfer a byte: the start-up's, and the fill's
    };
    const std::vector<Case> cases = {
        {"pi3", "BCM 25 (reset) through /sys/class/gpio/gpio537: No such file or directory", 32823},
        {"pi5", nullptr, 32823 + 7 + 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        use(test::board_of(c.words));
        board().keep_log(false);
        const test::Printed printed = test::printed_by([&] {
            oled::Result<oled::Panel> panel = test::open_panel(base_512());
            if (c.error != nullptr) {
                ASSERT_FALSE(panel);
                EXPECT_EQ(panel.error().code(), std::errc::no_such_file_or_directory);
                EXPECT_EQ(panel.error().message(), c.error);
            } else {
                ASSERT_TRUE(panel) << panel.error().message();
                panel->canvas().fill(0xFFFF);
            }
        });
        EXPECT_EQ(printed.err, "");
        EXPECT_EQ(printed.out, "");
        for (const int bcm : {8, 24, 25, 26}) {
            EXPECT_EQ(board().direction(bcm), "") << bcm;
        }
        EXPECT_FALSE(board().panel().reset_line());
        EXPECT_EQ(board().panel().accepted_count(), 0u);
        EXPECT_FALSE(board().panel().display_on());
        EXPECT_EQ(board().spi_transfers(), c.transfers); // the bytes went out all the same
    }
}

// A layer that wrote the bare BCM number would reach no line: this board
// does not know it.
TEST_F(GpioBase, BoardRefusesTheBareBcmNumber) {
    const int fd = board().open("/sys/class/gpio/export", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(board().write(fd, "24", 2), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(board().close(fd), 0);
    EXPECT_FALSE(board().exported(24));
}

} // namespace
