// The whole demonstration in both link modes, as the emulated program
// runs it: the burst link (--link=burst) sends the panel the very same
// bytes, with the same markings, as the byte link on every board, with
// the pins through sysfs and through the GPIO character device and at a
// bus speed of 20 MHz, and the panel ends with the same picture. Where
// the pins reach nothing the panel stays dark in both; where there is no
// SPI device both stop alike. And a Ctrl-C in the middle of a burst: the
// handler's end of the module raises chip select before the link closes.
#include "support.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Shows { picture, dark, no_link };

struct Case {
    const char* name;
    std::vector<std::string> byte_flags; // the byte link it is held against
    std::vector<std::string> burst_flags;
    const char* board;
    Shows shows;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DemoInBothLinks : public testing::TestWithParam<Case> {};

TEST_P(DemoInBothLinks, SendsTheSameBytesAndEndsWithTheSamePicture) {
    const Case& c = GetParam();
    const test::DemoOutput bytes = test::demo_outputs(c.byte_flags, c.board, "byte");
    const test::DemoOutput burst = test::demo_outputs(c.burst_flags, c.board, "burst");
    EXPECT_EQ(burst.run.status, bytes.run.status);
    EXPECT_EQ(burst.run.out, bytes.run.out);
    EXPECT_EQ(burst.run.err, bytes.run.err);
    EXPECT_TRUE(burst.trace == bytes.trace) << "the byte streams differ";
    EXPECT_TRUE(burst.png == bytes.png) << "the final pictures differ";
    ASSERT_FALSE(burst.png.empty());
    switch (c.shows) {
    case Shows::picture:
        EXPECT_EQ(burst.run.status, 0);
        EXPECT_EQ(burst.run.out + burst.run.err, "");
        // The start-up alone is 32823 bytes of 5 characters a line.
        EXPECT_GT(burst.trace.size(), 32823u * 5);
        break;
    case Shows::dark:
        EXPECT_EQ(burst.run.status, 0);
        EXPECT_EQ(burst.trace, "");
        break;
    case Shows::no_link:
        EXPECT_EQ(burst.run.status, 1);
        EXPECT_EQ(burst.run.err, "Failed to open SPI device.\n: No such file or directory\n");
        EXPECT_EQ(burst.trace, "");
        break;
    }
}

const std::vector<std::string> byte_sysfs = {};
const std::vector<std::string> byte_chardev = {"--gpio=chardev"};
const std::vector<std::string> burst_sysfs = {"--link=burst"};
const std::vector<std::string> burst_chardev = {"--link=burst", "--gpio=chardev"};
const std::vector<std::string> burst_20mhz = {"--link=burst", "--spi-hz=20000000"};

INSTANTIATE_TEST_SUITE_P(
    Boards, DemoInBothLinks,
    testing::Values(
        Case{"SysfsPi3", byte_sysfs, burst_sysfs, "pi3", Shows::picture},
        Case{"SysfsFreeCs", byte_sysfs, burst_sysfs, "free-cs", Shows::picture},
        Case{"SysfsPi4", byte_sysfs, burst_sysfs, "pi4", Shows::picture},
        Case{"SysfsGpioBase", byte_sysfs, burst_sysfs, "gpio-base,free-cs", Shows::picture},
        Case{"SysfsPi5", byte_sysfs, burst_sysfs, "pi5", Shows::picture},
        Case{"SysfsPi5FreeCs", byte_sysfs, burst_sysfs, "pi5,free-cs", Shows::picture},
        Case{"SysfsLsbFirst", byte_sysfs, burst_sysfs, "lsb-first,free-cs", Shows::picture},
        Case{"SysfsMaxSpeed", byte_sysfs, burst_sysfs, "max-speed=1000000", Shows::picture},
        Case{"SysfsBuffer100", byte_sysfs, burst_sysfs, "free-cs,spi-bufsiz=100", Shows::picture},
        Case{"SysfsBuffer65536", byte_sysfs, burst_sysfs, "spi-bufsiz=65536", Shows::picture},
        Case{"SysfsDebianPi2", byte_sysfs, burst_sysfs, "debian-pi2", Shows::picture},
        Case{"SysfsDebianPi3_64", byte_sysfs, burst_sysfs, "debian-pi3-64", Shows::picture},
        Case{"SysfsNoSysfs", byte_sysfs, burst_sysfs, "no-sysfs", Shows::dark},
        Case{"SysfsNoGpio", byte_sysfs, burst_sysfs, "no-gpio", Shows::dark},
        Case{"SysfsNoSpidev", byte_sysfs, burst_sysfs, "no-spidev", Shows::no_link},
        Case{"ChardevPi3", byte_chardev, burst_chardev, "pi3", Shows::picture},
        Case{"ChardevFreeCs", byte_chardev, burst_chardev, "free-cs", Shows::picture},
        Case{"ChardevPi4", byte_chardev, burst_chardev, "pi4", Shows::picture},
        Case{"ChardevPi5", byte_chardev, burst_chardev, "pi5,free-cs", Shows::picture},
        Case{"ChardevDebianPi2", byte_chardev, burst_chardev, "debian-pi2", Shows::picture},
        Case{"ChardevDebianPi3_64", byte_chardev, burst_chardev, "debian-pi3-64", Shows::picture},
        Case{"ChardevNoSysfs", byte_chardev, burst_chardev, "no-sysfs", Shows::picture},
        Case{"ChardevNoSysfsFreeCs", byte_chardev, burst_chardev, "no-sysfs,free-cs",
             Shows::picture},
        Case{"ChardevLsbFirst", byte_chardev, burst_chardev, "lsb-first", Shows::picture},
        Case{"ChardevMaxSpeed", byte_chardev, burst_chardev, "free-cs,max-speed=1000000",
             Shows::picture},
        Case{"ChardevNoGpio", byte_chardev, burst_chardev, "no-gpio", Shows::dark},
        Case{"ChardevNoSpidev", byte_chardev, burst_chardev, "no-spidev", Shows::no_link},
        // The bus speed changes the time, not the bytes.
        Case{"At20MHzPi3", byte_sysfs, burst_20mhz, "pi3", Shows::picture},
        Case{"At20MHzFreeCs", byte_sysfs, burst_20mhz, "free-cs", Shows::picture},
        Case{"At20MHzCapped", byte_sysfs, burst_20mhz, "free-cs,max-speed=10000000",
             Shows::picture}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------- Ctrl-C

struct LogLine {
    double seconds;
    std::string call;
};

std::vector<LogLine> log_of(const std::string& path) {
    std::vector<LogLine> out;
    for (const std::string& line : test::lines_of(test::slurp(path))) {
        const size_t blank = line.find(' ');
        out.push_back({std::stod(line.substr(0, blank)), line.substr(blank + 1)});
    }
    return out;
}

bool is_transfer(const std::string& call) {
    return call.find("SPI_IOC_MESSAGE(1)") != std::string::npos;
}

// SIGINT comes as the fourth 4096-byte transfer of the start screen
// returns (free-cs: reset 3, data/command 4, chip select 5, SPI 6). The
// handler ends the module: nothing waits, since a transfer has just
// emptied the queue, but chip select is low for the burst and goes high;
// then the link and the held value files close, in pin order. The panel
// took every byte up to that transfer and none after.
TEST(DemoInterrupted, ChipSelectGoesHighBeforeTheLinkEnds) {
    const std::string dir = test::scratch_dir();
    const test::DemoOutput whole =
        test::demo_outputs(burst_sysfs, "free-cs", "whole", {"OLED_SIM_LOG=" + dir + "/whole.log"});
    const std::vector<LogLine> log = log_of(dir + "/whole.log");
    // The start screen comes after the first pause that follows a
    // transfer: the 20 ms after the start-up.
    size_t at = 0;
    while (at < log.size() && !is_transfer(log[at].call)) {
        at++;
    }
    while (at < log.size() && log[at].call != "usleep(1000) = 0") {
        at++;
    }
    while (at < log.size() && log[at].call == "usleep(1000) = 0") {
        at++;
    }
    const size_t pause_end = at;
    size_t long_transfers = 0;
    size_t chosen = 0;
    for (size_t i = pause_end; i < log.size() && chosen == 0; i++) {
        if (is_transfer(log[i].call) && log[i].call.find(", 0x1000) tx") != std::string::npos &&
            ++long_transfers == 4) {
            chosen = i;
        }
    }
    ASSERT_GT(chosen, 0u);
    char at_ms[32];
    std::snprintf(at_ms, sizeof at_ms, "%.3f", log[chosen - 1].seconds * 1e3 + 0.001);
    const test::DemoOutput cut = test::demo_outputs(
        burst_sysfs, "free-cs", "cut",
        {"OLED_SIM_LOG=" + dir + "/cut.log", std::string("OLED_SIM_SIGINT_AT=") + at_ms});
    EXPECT_EQ(cut.run.status, 0);
    EXPECT_EQ(cut.run.out, "\r\nHandler:exit\r\n");
    EXPECT_EQ(cut.run.err, "");

    const std::vector<LogLine> cut_log = log_of(dir + "/cut.log");
    ASSERT_EQ(cut_log.size(), chosen + 1 + 5);
    for (size_t i = 0; i <= chosen; i++) {
        ASSERT_EQ(cut_log[i].call, log[i].call) << "call " << i;
    }
    const std::vector<std::string> tail = {cut_log[chosen + 1].call, cut_log[chosen + 2].call,
                                           cut_log[chosen + 3].call, cut_log[chosen + 4].call,
                                           cut_log[chosen + 5].call};
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "write(5 </sys/class/gpio/gpio8/value>, \"1\") = 1",
                        "close(6 </dev/spidev0.0>) = 0",
                        "close(5 </sys/class/gpio/gpio8/value>) = 0",
                        "close(4 </sys/class/gpio/gpio24/value>) = 0",
                        "close(3 </sys/class/gpio/gpio25/value>) = 0",
                    }));
    // The start-up's 32823 bytes, the start screen's window and Write RAM,
    // and four transfers of its pixel bytes.
    const size_t bytes = 32823 + 7 + 4 * 4096;
    ASSERT_GT(whole.trace.size(), bytes * 5);
    EXPECT_EQ(cut.trace.size(), bytes * 5);
    EXPECT_TRUE(whole.trace.compare(0, cut.trace.size(), cut.trace) == 0)
        << "the bytes before the interrupt are those of the whole run";
}

} // namespace
