// Errors as values at the object interface: a panel that cannot be opened
// gives an Error (the system's code, a message naming the SPI device or
// the line and the system's reason), prints nothing, ends nothing but what
// it opened, and leaves the process running; a panel's end lets go of its
// link and its lines; and two panels one after the other on one board each
// start from nothing. Each test opens its own panels on a fresh board.
#include "support.h"

#include <linux/gpio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using sim::Op;
using test::board_of;
using test::log_lines;
using test::Printed;
using test::printed_by;

oled::Options with(const std::function<void(oled::Options&)>& change) {
    oled::Options options = test::defined_options();
    change(options);
    return options;
}

oled::Options chardev() {
    return with([](oled::Options& o) { o.gpio = oled::Gpio::chardev; });
}

// The panel opened with `options`, and what the open printed.
struct Opened {
    std::optional<oled::Result<oled::Panel>> panel;
    Printed printed;
};

Opened open_printing(const oled::Options& options) {
    Opened opened;
    opened.printed = printed_by([&] { opened.panel.emplace(test::open_panel(options)); });
    return opened;
}

// Another program's request for a line of /dev/gpiochip0: its descriptor,
// or -1 when the line is held already.
int request_elsewhere(uint32_t offset) {
    sim::Board& b = sim::board();
    const int chip = b.open("/dev/gpiochip0", O_RDWR);
    gpio_v2_line_request request{};
    request.offsets[0] = offset;
    std::strncpy(request.consumer, "gpioset", sizeof request.consumer - 1);
    request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    request.num_lines = 1;
    const int result = b.ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request);
    b.close(chip);
    return result == 0 ? request.fd : -1;
}

// No descriptor the panel opened is left open.
void expect_no_descriptor_open() {
    for (int fd = 3; fd < 16; fd++) {
        EXPECT_FALSE(sim::board().fd_open(fd)) << fd;
    }
}

// Every line of the header's chip can be had by another program.
void expect_lines_free(const std::vector<uint32_t>& lines) {
    for (const uint32_t line : lines) {
        const int other = request_elsewhere(line);
        EXPECT_GE(other, 0) << "BCM " << line << " is still held";
        sim::board().close(other);
    }
}

// ---------------------------------------------------------------- failed opens

struct Failure {
    const char* name;
    const char* board;
    std::function<int(sim::Board&)> before; // faults; another program's line, or -1
    oled::Options options;
    std::errc code;
    const char* message;
};

class PanelOpen : public test::BoardTest, public testing::WithParamInterface<Failure> {};

// The open fails with the error the start-up met first; nothing is
// printed, the process goes on, and whatever the open had opened is closed
// again.
TEST_P(PanelOpen, FailsWithAnErrorValueAndPrintsNothing) {
    const Failure& c = GetParam();
    use(board_of(c.board));
    const int other = c.before(board());
    board().clear_log();
    const Opened opened = open_printing(c.options);
    ASSERT_FALSE(*opened.panel);
    EXPECT_EQ(opened.panel->error().code(), c.code);
    EXPECT_EQ(opened.panel->error().message(), c.message);
    EXPECT_EQ(opened.printed.out, "");
    EXPECT_EQ(opened.printed.err, "");
    if (c.code == std::errc::invalid_argument) {
        EXPECT_EQ(log_lines(), Lines{}) << "no call before the options are taken";
    }
    if (other >= 0) {
        board().close(other);
    }
    expect_no_descriptor_open();
}

const Failure failures[] = {
    {"NoSpiDevice", "no-spidev", [](sim::Board&) { return -1; }, test::defined_options(),
     std::errc::no_such_file_or_directory, "/dev/spidev0.0: No such file or directory"},
    {"AnotherSpiDevice", "stock", [](sim::Board&) { return -1; },
     with([](oled::Options& o) { o.spi_device = "/dev/spidev9.9"; }),
     std::errc::no_such_file_or_directory, "/dev/spidev9.9: No such file or directory"},
    {"SpiDeviceRefused", "stock",
     [](sim::Board& b) {
         b.inject({Op::open, "/dev/spidev0.0", 0, EACCES});
         return -1;
     },
     test::defined_options(), std::errc::permission_denied, "/dev/spidev0.0: Permission denied"},
    // The start-up's first failure on its lines: reset is made an output
    // before data/command.
    {"NoGpioTree", "no-gpio", [](sim::Board&) { return -1; }, test::defined_options(),
     std::errc::no_such_file_or_directory,
     "BCM 25 (reset) through /sys/class/gpio/gpio25: No such file or directory"},
    {"DataCommandRefused", "free-cs",
     [](sim::Board& b) {
         b.inject({Op::open, "/sys/class/gpio/gpio24/direction", 0, EACCES});
         return -1;
     },
     test::defined_options(), std::errc::permission_denied,
     "BCM 24 (data/command) through /sys/class/gpio/gpio24: Permission denied"},
    {"ResetOnAnotherBase", "pi4", [](sim::Board&) { return -1; },
     with([](oled::Options& o) { o.gpio_base = 0; }), std::errc::no_such_file_or_directory,
     "BCM 25 (reset) through /sys/class/gpio/gpio25: No such file or directory"},
    {"DataCommandHeldElsewhere", "free-cs", [](sim::Board&) { return request_elsewhere(24); },
     chardev(), std::errc::device_or_resource_busy,
     "BCM 24 (data/command) through /dev/gpiochip0 line 24: Device or resource busy"},
    {"NoSpiDeviceWithTheCharacterDevice", "no-spidev", [](sim::Board&) { return -1; }, chardev(),
     std::errc::no_such_file_or_directory, "/dev/spidev0.0: No such file or directory"},
    // The options are checked before any call.
    {"OptionsRefused", "stock", [](sim::Board&) { return -1; },
     with([](oled::Options& o) { o.dc = 58; }), std::errc::invalid_argument,
     "--dc=58: use a BCM number from 0 to 57"},
};

INSTANTIATE_TEST_SUITE_P(Failures, PanelOpen, testing::ValuesIn(failures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

using FailedOpen = test::BoardTest;

// A device that cannot be opened: nothing goes to the panel, and the open
// is the last call (the panel's end after it has nothing to close).
TEST_F(FailedOpen, WithoutTheSpiDeviceNothingIsSentAfterTheOpen) {
    for (const oled::Options& options : {test::defined_options(), chardev()}) {
        SCOPED_TRACE(options.gpio == oled::Gpio::chardev ? "chardev" : "sysfs");
        use(board_of("stock"));
        oled::Options elsewhere = options;
        elsewhere.spi_device = "/dev/spidev9.9";
        const Opened opened = open_printing(elsewhere);
        ASSERT_FALSE(*opened.panel);
        const Lines log = log_lines();
        const auto failed =
            std::find(log.begin(), log.end(), "open(\"/dev/spidev9.9\", O_RDWR) = -1 ENOENT");
        ASSERT_NE(failed, log.end());
        for (auto after = failed + 1; after != log.end(); after++) {
            EXPECT_EQ(after->rfind("close(", 0), 0u)
                << "only what was opened is closed: " << *after;
        }
        EXPECT_EQ(board().spi_transfers(), 0u);
        EXPECT_EQ(board().panel().accepted_count(), 0u);
    }
}

// With the character device, a failed open lets go of every line it had
// requested, whatever stopped it: the SPI device, or a line another
// program holds.
TEST_F(FailedOpen, ThroughTheCharacterDeviceReleasesEveryLineItRequested) {
    struct Case {
        const char* name;
        const char* board;
        std::function<int()> before; // another program's line, or -1
    };
    const std::vector<Case> cases = {
        {"no SPI device", "free-cs,no-spidev", [] { return -1; }},
        {"data/command held elsewhere", "free-cs", [] { return request_elsewhere(24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(board_of(c.board));
        const int other = c.before();
        std::vector<uint32_t> requested;
        board().on_call = [&](const sim::Call& call) {
            if (call.op == Op::ioctl && call.request == GPIO_V2_GET_LINE_IOCTL &&
                call.result == 0) {
                requested.push_back(static_cast<uint32_t>(call.value));
            }
        };
        const Opened opened = open_printing(chardev());
        board().on_call = nullptr;
        ASSERT_FALSE(*opened.panel);
        EXPECT_FALSE(requested.empty());
        if (other >= 0) {
            EXPECT_EQ(board().close(other), 0);
        }
        expect_no_descriptor_open();
        expect_lines_free(requested);
        expect_lines_free({8, 24, 25, 26});
    }
}

// Without the header's GPIO chip the character device's lines cannot be
// requested at all: the open fails naming the reset line, and the reason
// is the system's, whatever errno held before the open.
// Without a chip that carries the header's lines the reason is the
// search's own, whatever errno held before.
TEST_F(FailedOpen, WithoutAGpioChipTheReasonIsTheSearchs) {
    for (const int before : {0, EIO}) {
        use(board_of("no-gpio"));
        errno = before;
        const Opened opened = open_printing(chardev());
        ASSERT_FALSE(*opened.panel);
        const oled::Error& error = opened.panel->error();
        EXPECT_EQ(error.code(), std::errc::no_such_device) << before;
        EXPECT_EQ(error.message(), "BCM 25 (reset) through /dev/gpiochip* line 25: No such device")
            << before;
    }
}

// ---------------------------------------------------------------- a panel's end

struct End {
    const char* name;
    oled::Options options;
    Lines calls; // of the end, after the start-up and a pause
    std::function<void(sim::Board&)> after;
};

class PanelEnd : public test::BoardTest, public testing::WithParamInterface<End> {};

// The panel's destructor ends the link: the SPI device closes, the held
// value files and the character device's lines are let go, and the lines
// keep their levels (reset high, data/command low after the last command,
// chip select high); sysfs lines stay exported.
TEST_P(PanelEnd, TheDestructorEndsTheLink) {
    const End& c = GetParam();
    use(board_of("free-cs"));
    {
        oled::Result<oled::Panel> panel = test::open_panel(c.options);
        ASSERT_TRUE(panel) << panel.error().message();
        panel->pause(20);
        board().clear_log();
    }
    EXPECT_EQ(log_lines(), c.calls);
    expect_no_descriptor_open();
    EXPECT_EQ(board().output_level(25), true);
    EXPECT_EQ(board().output_level(24), false);
    EXPECT_EQ(board().output_level(8), true);
    EXPECT_TRUE(board().panel().display_on());
    c.after(board());
}

const End ends[] = {
    {"ByteLinkSysfs",
     test::defined_options(),
     {"close(3 </dev/spidev0.0>) = 0"},
     [](sim::Board& b) {
         for (const int bcm : {8, 24, 25, 26}) {
             EXPECT_TRUE(b.exported(bcm)) << bcm;
             EXPECT_EQ(b.direction(bcm), "out") << bcm;
         }
     }},
    // free-cs: the value files of reset 3, data/command 4, chip select 5;
    // the SPI device 6.
    {"BurstLinkSysfs",
     with([](oled::Options& o) { o.link = oled::Link::burst; }),
     {"close(6 </dev/spidev0.0>) = 0", "close(5 </sys/class/gpio/gpio8/value>) = 0",
      "close(4 </sys/class/gpio/gpio24/value>) = 0", "close(3 </sys/class/gpio/gpio25/value>) = 0"},
     [](sim::Board& b) {
         for (const int bcm : {8, 24, 25, 26}) {
             EXPECT_TRUE(b.exported(bcm)) << bcm;
         }
     }},
    // The chip 4, the lines of BCM 26, 25, 24 and 8 on 3, 5, 6 and 7, the
    // SPI device 8: the lines go in pin order, then the chip.
    {"CharacterDevice",
     chardev(),
     {"close(8 </dev/spidev0.0>) = 0", "close(7 <anon_inode:gpio-line>) = 0",
      "close(6 <anon_inode:gpio-line>) = 0", "close(5 <anon_inode:gpio-line>) = 0",
      "close(3 <anon_inode:gpio-line>) = 0", "close(4 </dev/gpiochip0>) = 0"},
     [](sim::Board& b) {
         for (const int bcm : {8, 24, 25, 26}) {
             EXPECT_FALSE(b.exported(bcm)) << bcm;
         }
         expect_lines_free({8, 24, 25, 26});
     }},
};

INSTANTIATE_TEST_SUITE_P(Links, PanelEnd, testing::ValuesIn(ends),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------- one panel after another

struct Kind {
    const char* name;
    oled::Options options;
    friend void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }
};

class PanelAfterPanel : public test::BoardTest, public testing::WithParamInterface<Kind> {};

// The second panel, opened on the same board once the first is gone, runs
// the same start-up from nothing (the GPIO look-up, the chip's search and
// the buffer size read again, the lines had again) and works as the first
// did. The board alone remembers the first: sysfs lines stay exported, so
// the second panel's exports are refused as busy and the listing of
// /sys/class/gpio shows them.
TEST_P(PanelAfterPanel, BothWork) {
    use(board_of("free-cs"));
    std::vector<Lines> start_ups;
    for (const uint16_t colour : {uint16_t{0xF800}, uint16_t{0x001F}}) {
        SCOPED_TRACE(colour);
        board().clear_log();
        board().keep_log(true);
        board().panel().clear_accepted();
        oled::Result<oled::Panel> panel = test::open_panel(GetParam().options);
        ASSERT_TRUE(panel) << panel.error().message();
        start_ups.push_back(log_lines());
        board().keep_log(false); // the fill's calls are not looked at
        panel->canvas().fill(colour);
        panel->flush();
        EXPECT_EQ(board().panel().accepted().size(), 32823u + 7u + 32768u);
        EXPECT_TRUE(board().panel().anomalies().empty());
        const std::string region = test::region(board().panel(), 0, 0, 127, 127, colour);
        EXPECT_EQ(region.find_first_not_of("#\n"), std::string::npos);
    }
    ASSERT_EQ(start_ups.size(), 2u);
    ASSERT_EQ(start_ups[0].size(), start_ups[1].size());
    const bool sysfs = GetParam().options.gpio == oled::Gpio::sysfs;
    size_t exports = 0;
    size_t listings = 0;
    for (size_t i = 0; i < start_ups[0].size(); i++) {
        const std::string& first = start_ups[0][i];
        const std::string& second = start_ups[1][i];
        if (sysfs && first.rfind("write(3 </sys/class/gpio/export>, ", 0) == 0) {
            EXPECT_EQ(second.substr(0, second.rfind(" = ")), first.substr(0, first.rfind(" = ")));
            EXPECT_EQ(second.substr(second.rfind(" = ")), " = -1 EBUSY");
            exports++;
        } else if (sysfs && first.rfind("getdents64(3 </sys/class/gpio>, 1024) -> [", 0) == 0 &&
                   first != "getdents64(3 </sys/class/gpio>, 1024) -> [] = 0") {
            EXPECT_NE(second.find("\"gpio24\""), std::string::npos) << second;
            listings++;
        } else {
            EXPECT_EQ(second, first) << "call " << i;
        }
    }
    EXPECT_EQ(exports, sysfs ? 4u : 0u);
    EXPECT_EQ(listings, sysfs ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Options, PanelAfterPanel,
                         testing::Values(Kind{"ByteSysfs", test::defined_options()},
                                         Kind{"BurstSysfs", with([](oled::Options& o) {
                                                  o.link = oled::Link::burst;
                                              })},
                                         Kind{"Chardev", chardev()}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------- a refused rotation

using PanelRotation = test::BoardTest;

TEST_F(PanelRotation, RefusedRotationIsAnErrorAndChangesNothing) {
    oled::Result<oled::Panel> panel = test::open_panel(with([](oled::Options& o) {
        o.rotate = 90;
        o.frame = true;
    }));
    ASSERT_TRUE(panel) << panel.error().message();
    board().clear_log();
    const oled::Result<void> turned = panel->set_rotation(45);
    ASSERT_FALSE(turned);
    EXPECT_EQ(turned.error().code(), std::errc::invalid_argument);
    EXPECT_EQ(turned.error().message(), "rotation 45: use 0, 90, 180 or 270");
    EXPECT_EQ(panel->rotation(), 90);
    EXPECT_TRUE(panel->frame_on());
    EXPECT_EQ(log_lines(), Lines{});
}

} // namespace
