// The bus speed the options ask for (spi_hz = 20000000, the byte link): a
// panel driver's start-up on its own device asks for it right after the
// link is opened and set most-significant-bit first, the controller grants
// what its limit allows (max-speed=), the link's records take the speed
// granted, and each byte then takes 8 clock cycles of it on the virtual
// clock.
#include "support.h"

#include "device.h"
#include "driver.h"

#include <linux/spi/spidev.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

oled::Options at_20mhz() {
    oled::Options options = test::defined_options();
    options.spi_hz = 20000000;
    return options;
}

using Lines = std::vector<std::string>;

using test::board_of;

struct Case {
    const char* name;
    const char* board;
    uint32_t granted;
    const char* granted_hex;
    const char* granted_at_start_hex; // of the link's own 2 MHz
    uint64_t byte_ns;                 // 8 bits at the granted speed
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class BusSpeed : public test::BoardTest, public testing::WithParamInterface<Case> {};

TEST_P(BusSpeed, StartUpAsksForTheOptionsSpeed) {
    const Case& c = GetParam();
    sim::Board& b = use(board_of(c.board));
    oled::device::Device device(at_20mhz());
    oled::panel::Driver driver(device);
    ASSERT_TRUE(driver.start_up(driver));
    // The link's own start asks for 2 MHz; then MSB first; then the
    // options' speed. Nothing is held open on the byte link: the SPI device
    // is descriptor 3.
    Lines requests;
    for (const sim::Call& call : test::calls(b, sim::Op::ioctl)) {
        if (call.request != SPI_IOC_MESSAGE(1)) {
            requests.push_back(call.text());
        }
    }
    const std::string spi = "ioctl(3 </dev/spidev0.0>, ";
    EXPECT_EQ(requests, (Lines{
                            spi + "SPI_IOC_WR_BITS_PER_WORD, 0x8) = 0",
                            spi + "SPI_IOC_RD_BITS_PER_WORD, 0x8) = 0",
                            spi + "SPI_IOC_WR_MODE, 0x0) = 0",
                            spi + "SPI_IOC_WR_MODE, 0x0) = 0",
                            spi + "SPI_IOC_WR_MODE, 0x8) = -1 EINVAL",
                            spi + "SPI_IOC_WR_MAX_SPEED_HZ, 0x1e8480) = 0",
                            spi + "SPI_IOC_RD_MAX_SPEED_HZ, " + c.granted_at_start_hex + ") = 0",
                            spi + "SPI_IOC_WR_MODE, 0x0) = 0",
                            spi + "SPI_IOC_WR_MAX_SPEED_HZ, 0x1312d00) = 0",
                            spi + "SPI_IOC_RD_MAX_SPEED_HZ, " + c.granted_hex + ") = 0",
                        }));
    EXPECT_EQ(device.spi().record().speed, c.granted);
    EXPECT_EQ(device.spi().transfer_record().speed_hz, c.granted);
    EXPECT_EQ(device.spi_speed(), c.granted);
    EXPECT_EQ(b.spi_speed(), c.granted);
    const uint64_t before = b.now_ns();
    driver.data(0x00);
    EXPECT_EQ(b.now_ns() - before, c.byte_ns);
}

INSTANTIATE_TEST_SUITE_P(Limits, BusSpeed,
                         testing::Values(Case{"Unlimited", "free-cs", 20000000, "0x1312d00",
                                              "0x1e8480", 400},
                                         Case{"Capped10MHz", "free-cs,max-speed=10000000", 10000000,
                                              "0x989680", "0x1e8480", 800},
                                         Case{"Capped1MHz", "free-cs,max-speed=1000000", 1000000,
                                              "0xf4240", "0xf4240", 8000}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
