// The device layer with gpio = chardev, against the emulated GPIO
// character devices: the chip found once, by its label, among the
// /dev/gpiochip* entries, each pin requested as a line of its own and
// held, its level one request on the held line, every line released at
// the device's end. Pin results and the console are those of the sysfs
// path: -1 (255 for a read) and not a word when the kernel refuses.
//
// Each test, and each case of a table, makes its own device on a fresh
// board, so each meets the chip's search afresh.
#include "support.h"

#include "device.h"

#include <linux/gpio.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

oled::Options chardev() {
    oled::Options options = test::defined_options();
    options.gpio = oled::Gpio::chardev;
    return options;
}

using oled::device::Device;
using sim::Op;
using Lines = std::vector<std::string>;

using test::board_of;
using test::log_lines;
using test::Printed;
using test::printed_by;

// Another program's request for a line of /dev/gpiochip0, held on a
// descriptor of its own after the chip is closed again.
int request_elsewhere(uint32_t offset, const char* consumer) {
    sim::Board& b = sim::board();
    const int chip = b.open("/dev/gpiochip0", O_RDWR);
    gpio_v2_line_request request{};
    request.offsets[0] = offset;
    std::strncpy(request.consumer, consumer, sizeof request.consumer - 1);
    request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    request.num_lines = 1;
    EXPECT_EQ(b.ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request), 0);
    b.close(chip);
    // The caller owns this descriptor: the line stays busy for others until it is closed, as
    // LineIsHadOnceAnotherProgramLetsGo does to free it.
    return request.fd;
}

// Builds the expected log line for a request made on a chip held as descriptor 3. The answer
// carries the tail, closing brace included, because success adds a field there: " fd=4}) = 0" when
// the line is granted, "}) = -1 EBUSY" when it is refused.
std::string line_request(int offset, const char* flags, const std::string& answer) {
    return "ioctl(3 </dev/gpiochip0>, GPIO_V2_GET_LINE_IOCTL, {offsets=[" + std::to_string(offset) +
           "] consumer=\"oled128\" flags=" + flags + answer;
}

// The 176 is the sum of the record lengths. A record takes 19 bytes of fixed fields, the name and
// its NUL, rounded up to a multiple of 8: "." and ".." take 24 each and the four longer names 32
// each, so 48 + 128 = 176.
const std::string dev_listing_pi3 = "getdents64(3 </dev>, 1024) -> [\".\", \"..\", \"gpiochip0\", "
                                    "\"gpiochip1\", \"spidev0.0\", \"i2c-1\"] = 176";

// ---------------------------------------------------------------- the chip

using ChipSearch = test::BoardTest;

// Follows the descriptors through a first pin operation. The folder takes 3 and the chip 4; the
// label matches, so the folder is closed without gpiochip1 being opened, and the line then gets
// the freed 3.
TEST_F(ChipSearch, FindsTheHeadersChipOnceAmongTheDevices) {
    use(board_of("pi3"));
    Device device(chardev());
    const Printed p = printed_by([&] { EXPECT_EQ(device.chardev().mode(24, 1), 0); });
    EXPECT_EQ(log_lines(), (Lines{
                               "open(\"/dev\", O_RDONLY|O_DIRECTORY) = 3",
                               dev_listing_pi3,
                               "open(\"/dev/gpiochip0\", O_RDWR) = 4",
                               std::string("ioctl(4 </dev/gpiochip0>, GPIO_GET_CHIPINFO_IOCTL, ") +
                                   "{name=\"gpiochip0\" label=\"pinctrl-bcm2835\" lines=54}) = 0",
                               "close(3 </dev>) = 0",
                               std::string("ioctl(4 </dev/gpiochip0>, GPIO_V2_GET_LINE_IOCTL, ") +
                                   "{offsets=[24] consumer=\"oled128\" flags=OUTPUT fd=3}) = 0",
                           }));
    EXPECT_EQ(board().output_level(24), false);
    EXPECT_STREQ(device.chardev().chip_path(), "/dev/gpiochip0");
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");

    // The next line is requested from the chip already held.
    board().clear_log();
    EXPECT_EQ(device.chardev().mode(25, 1), 0);
    EXPECT_EQ(log_lines(), (Lines{"ioctl(4 </dev/gpiochip0>, GPIO_V2_GET_LINE_IOCTL, {offsets=[25] "
                                  "consumer=\"oled128\" flags=OUTPUT fd=5}) = 0"}));
}

// The wanted chip comes last here. A rejected chip is closed before the next is opened, so all
// five chips open as descriptor 4.
TEST_F(ChipSearch, TakesTheRp1ChipOfAPi5AfterTheDecoys) {
    use(board_of("pi5"));
    Device device(chardev());
    EXPECT_EQ(device.chardev().mode(24, 1), 0);
    Lines expected = {
        "open(\"/dev\", O_RDONLY|O_DIRECTORY) = 3",
        "getdents64(3 </dev>, 1024) -> [\".\", \"..\", \"gpiochip0\", \"gpiochip1\", "
        "\"gpiochip2\", \"gpiochip3\", \"gpiochip4\", \"spidev0.0\", \"i2c-1\"] = 272",
    };
    const std::vector<std::pair<std::string, std::string>> decoys = {
        {"gpiochip0", "gpio-brcmstb@107d508500\" lines=32"},
        {"gpiochip1", "gpio-brcmstb@107d508520\" lines=4"},
        {"gpiochip2", "gpio-brcmstb@107d517c00\" lines=17"},
        {"gpiochip3", "gpio-brcmstb@107d517c20\" lines=6"},
    };
    for (const auto& [chip, label] : decoys) {
        const std::string path = "/dev/" + chip;
        expected.push_back("open(\"" + path + "\", O_RDWR) = 4");
        std::string info = "ioctl(4 <" + path + ">, GPIO_GET_CHIPINFO_IOCTL, {name=\"";
        info += chip;
        info += "\" label=\"";
        info += label;
        info += "}) = 0";
        expected.push_back(info);
        expected.push_back("close(4 <" + path + ">) = 0");
    }
    // The fifth chip matches on its label, so it stays open while the folder is closed; the line
    // request then reuses descriptor 3.
    expected.insert(expected.end(),
                    {
                        "open(\"/dev/gpiochip4\", O_RDWR) = 4",
                        "ioctl(4 </dev/gpiochip4>, GPIO_GET_CHIPINFO_IOCTL, {name=\"gpiochip4\" "
                        "label=\"pinctrl-rp1\" lines=54}) = 0",
                        "close(3 </dev>) = 0",
                        "ioctl(4 </dev/gpiochip4>, GPIO_V2_GET_LINE_IOCTL, {offsets=[24] "
                        "consumer=\"oled128\" flags=OUTPUT fd=3}) = 0",
                    });
    EXPECT_EQ(log_lines(), expected);
}

// Devices that cannot be opened or do not answer are passed over.
TEST_F(ChipSearch, PassesOverChipsItCannotOpenOrAsk) {
    use(board_of("pi5"));
    // The two errors strike different steps: gpiochip0 yields no descriptor, while gpiochip1 opens
    // and then fails its information request, so it still has to be closed before the search goes
    // on.
    board().inject({Op::open, "/dev/gpiochip0", 0, EACCES});
    board().inject({Op::ioctl, "/dev/gpiochip1", GPIO_GET_CHIPINFO_IOCTL, ENOTTY});
    Device device(chardev());
    EXPECT_EQ(device.chardev().mode(24, 1), 0);
    const auto opens = test::calls(board(), Op::open);
    // One open for /dev and one for each of the five chips, so opens[1] is gpiochip0 and opens[5]
    // is gpiochip4. That the latter gets 4 shows that the chips passed over left no descriptor
    // behind.
    ASSERT_EQ(opens.size(), 6u);
    EXPECT_EQ(opens[1].text(), "open(\"/dev/gpiochip0\", O_RDWR) = -1 EACCES");
    EXPECT_EQ(opens[5].text(), "open(\"/dev/gpiochip4\", O_RDWR) = 4");
    for (const sim::Call& c : test::calls(board(), Op::close)) {
        EXPECT_NE(c.path, "/dev/gpiochip4"); // the one kept
    }
    EXPECT_EQ(board().output_level(24), false);
    EXPECT_FALSE(board().fd_open(5));
}

// Without the header's chip every pin operation fails, silently; the
// search is not made again.
struct NoChip {
    const char* name;
    sim::BoardConfig config;
    // The whole log of the four pin operations, not of the first alone: a repeated search would
    // add its lines and fail the comparison.
    Lines search;
    // GoogleTest finds this by argument-dependent lookup and shows the name in its messages;
    // without it a struct like this is printed as raw bytes.
    friend void PrintTo(const NoChip& c, std::ostream* os) { *os << c.name; }
};

class ChipMissing : public test::BoardTest, public testing::WithParamInterface<NoChip> {};

// The pins are tried through chardev() and through the device's own calls, with two pin numbers,
// so the remembered failure is shown to belong to the chip and not to one pin or one entry point.
TEST_P(ChipMissing, FailsEveryPinSilentlyAndSearchesOnce) {
    use(GetParam().config);
    Device device(chardev());
    const Printed p = printed_by([&] {
        EXPECT_EQ(device.chardev().mode(24, 1), -1);
        EXPECT_EQ(device.digital_write(24, 1), -1);
        EXPECT_EQ(device.digital_read(24), 255);
        EXPECT_EQ(device.gpio_mode(25, 1), -1);
    });
    EXPECT_EQ(log_lines(), GetParam().search);
    EXPECT_STREQ(device.chardev().chip_path(), "");
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

// The chip has base 0 and 54 lines, the same as the header's chip on the pi3 board, so the search
// has to reject it by its label.
sim::BoardConfig other_labels() {
    sim::BoardConfig config;
    config.gpio_chips = {{"some-other-gpio", 0, 54}};
    return config;
}

// In both cases the listing goes on to the call that returns 0, since a chip is known to be
// missing only once the folder has been read to its end. A chip that is found ends the search
// sooner.
INSTANTIATE_TEST_SUITE_P(
    Boards, ChipMissing,
    testing::Values(
        NoChip{"NoGpio",
               board_of("no-gpio"),
               {"open(\"/dev\", O_RDONLY|O_DIRECTORY) = 3",
                "getdents64(3 </dev>, 1024) -> [\".\", \"..\", \"spidev0.0\", \"i2c-1\"] = 112",
                "getdents64(3 </dev>, 1024) -> [] = 0", "close(3 </dev>) = 0"}},
        NoChip{"OtherLabel",
               other_labels(),
               {"open(\"/dev\", O_RDONLY|O_DIRECTORY) = 3",
                std::string("getdents64(3 </dev>, 1024) -> ") +
                    "[\".\", \"..\", \"gpiochip0\", \"spidev0.0\", \"i2c-1\"] = 144",
                "open(\"/dev/gpiochip0\", O_RDWR) = 4",
                std::string("ioctl(4 </dev/gpiochip0>, GPIO_GET_CHIPINFO_IOCTL, ") +
                    "{name=\"gpiochip0\" label=\"some-other-gpio\" lines=54}) = 0",
                "close(4 </dev/gpiochip0>) = 0", "getdents64(3 </dev>, 1024) -> [] = 0",
                "close(3 </dev>) = 0"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------- pins

// A device on the stock board whose chip was found and then let go again:
// its next pin operation opens the chip by the path found, without another
// search, and takes the first free descriptor (3).
class ChardevPins : public test::BoardTest {
  protected:
    std::unique_ptr<Device> found_then_released() {
        use(board_of("pi3"));
        auto device = std::make_unique<Device>(chardev());
        EXPECT_EQ(device->chardev().mode(0, 0), 0);
        // Closes the line and the chip but keeps the path that the search found. Without this step
        // the cases below would find the chip still open and log no open of it.
        device->chardev().release();
        board().clear_log();
        return device;
    }
};

// Every request the path makes and every error the kernel can give it:
// each case on a device of its own.
struct Case {
    const char* name;
    std::function<void(Device&)> before;
    std::function<int32_t(Device&)> op;
    int32_t result;
    // The full log of op alone, compared as a whole, so an empty list states that op made no call
    // on the board.
    Lines log;
    std::function<void(sim::Board&)> after = [](sim::Board&) {};
};

const std::string chip_open = "open(\"/dev/gpiochip0\", O_RDWR) = 3";

TEST_F(ChardevPins, EachRequestAndEachKernelError) {
    const auto mode_out = [](Device& d) { ASSERT_EQ(d.chardev().mode(24, 1), 0); };
    // Descriptor 4 is right because the setup step opened the chip again as 3 and requested the
    // line next. mask=0x1 stands for the one line that the descriptor holds, whatever its pin
    // number.
    const auto set_values = [](const char* bits, const std::string& answer) {
        return "ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_SET_VALUES_IOCTL, {bits=" +
               std::string(bits) + " mask=0x1}) = " + answer;
    };
    const std::vector<Case> cases = {
        {"an output is requested, driven low",
         [](Device&) {},
         [](Device& d) { return d.chardev().mode(24, 1); },
         0,
         {chip_open, line_request(24, "OUTPUT", " fd=4}) = 0")},
         [](sim::Board& b) { EXPECT_EQ(b.output_level(24), false); }},
        {"an input is requested",
         [](Device&) {},
         [](Device& d) { return d.chardev().mode(2, 0); },
         0,
         {chip_open, line_request(2, "INPUT", " fd=4}) = 0")},
         [](sim::Board& b) {
             EXPECT_EQ(b.output_level(2), std::nullopt);
             EXPECT_TRUE(b.line_level(2)); // pulled up
         }},
        {"a held line changes direction and stays held",
         mode_out,
         [](Device& d) { return d.chardev().mode(24, 0); },
         0,
         {"ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_SET_CONFIG_IOCTL, {flags=INPUT}) = 0"},
         [](sim::Board& b) { EXPECT_EQ(b.output_level(24), std::nullopt); }},
        {"back to an output, low again",
         [](Device& d) {
             // Leaves the line an input after it was driven high, so the low level checked
             // afterwards shows that going back to an output does not restore the 1 written
             // before. The direction 7 passed next also shows that a nonzero value other than 1
             // means output.
             d.chardev().mode(24, 1);
             d.chardev().write(24, 1);
             d.chardev().mode(24, 0);
         },
         [](Device& d) { return d.chardev().mode(24, 7); },
         0,
         {"ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_SET_CONFIG_IOCTL, {flags=OUTPUT}) = 0"},
         [](sim::Board& b) { EXPECT_EQ(b.output_level(24), false); }},
        {"level 1",
         mode_out,
         [](Device& d) { return d.chardev().write(24, 1); },
         0,
         {set_values("0x1", "0")},
         [](sim::Board& b) { EXPECT_EQ(b.output_level(24), true); }},
        {"level 0",
         [](Device& d) {
             // A new output starts low, so the line is raised first; otherwise the check for a low
             // level would pass without the write doing anything.
             d.chardev().mode(24, 1);
             d.chardev().write(24, 1);
         },
         [](Device& d) { return d.chardev().write(24, 0); },
         0,
         {set_values("0x0", "0")},
         [](sim::Board& b) { EXPECT_EQ(b.output_level(24), false); }},
        {"any other level is high",
         mode_out,
         [](Device& d) { return d.digital_write(24, 255); },
         0,
         {set_values("0x1", "0")},
         [](sim::Board& b) { EXPECT_EQ(b.output_level(24), true); }},
        {"the level of an output read back",
         [](Device& d) {
             d.chardev().mode(24, 1);
             d.chardev().write(24, 1);
         },
         [](Device& d) { return static_cast<int32_t>(d.digital_read(24)); },
         1,
         {"ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_GET_VALUES_IOCTL, {mask=0x1 bits=0x1}) = "
          "0"}},
        {"the level of an input pulled down",
         [](Device& d) { d.chardev().mode(25, 0); },
         [](Device& d) { return d.chardev().read(25); },
         0,
         {"ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_GET_VALUES_IOCTL, {mask=0x1 bits=0x0}) = "
          "0"}},
        {"EBUSY: GPIO 8 held by the SPI controller",
         [](Device&) {},
         [](Device& d) { return d.chardev().mode(8, 1); },
         -1,
         {chip_open, line_request(8, "OUTPUT", "}) = -1 EBUSY")}},
        {"a line not held is written and read without a request",
         [](Device& d) { d.chardev().mode(8, 1); },
         [](Device& d) {
             // Pin 8 was refused during the setup, so it has no line descriptor. The write and the
             // read fail without a kernel call and do not try the request again, hence the empty
             // log.
             EXPECT_EQ(d.digital_write(8, 0), -1);
             EXPECT_EQ(d.digital_read(8), 255);
             return d.chardev().write(8, 1);
         },
         -1,
         {}},
        {"EBUSY: exported in sysfs",
         [](Device&) {
             sim::Board& b = sim::board();
             const int fd = b.open("/sys/class/gpio/export", O_WRONLY);
             b.write(fd, "24", 2);
             b.close(fd);
         },
         [](Device& d) { return d.chardev().mode(24, 1); },
         -1,
         {chip_open, line_request(24, "OUTPUT", "}) = -1 EBUSY")}},
        {"EBUSY: held by another program",
         [](Device&) { request_elsewhere(24, "gpioset"); },
         [](Device& d) { return d.chardev().mode(24, 1); },
         -1,
         {chip_open, line_request(24, "OUTPUT", "}) = -1 EBUSY")},
         [](sim::Board& b) { EXPECT_EQ(b.output_level(24), false); }},
        {"EINVAL: no such line on the chip",
         [](Device&) {},
         [](Device& d) { return d.chardev().mode(60, 1); },
         -1,
         {chip_open, line_request(60, "OUTPUT", "}) = -1 EINVAL")}},
        {"a pin past the table is no line of the header's chips",
         [](Device&) {},
         [](Device& d) {
             // Both ends of the range are tried. Neither even opens the chip, as the empty log
             // shows, whereas pin 60 in the case before is passed on and gets EINVAL from the
             // kernel.
             EXPECT_EQ(d.chardev().mode(-1, 1), -1);
             return d.chardev().mode(64, 1);
         },
         -1,
         {}},
        {"EPERM: setting an input",
         [](Device& d) { d.chardev().mode(24, 0); },
         [](Device& d) { return d.chardev().write(24, 1); },
         -1,
         {set_values("0x1", "-1 EPERM")}},
        {"a value request that fails reads as 255",
         [](Device& d) {
             d.chardev().mode(24, 1);
             sim::board().inject({Op::ioctl, "", GPIO_V2_LINE_GET_VALUES_IOCTL, EIO});
         },
         [](Device& d) { return static_cast<int32_t>(d.digital_read(24)); },
         255,
         {"ioctl(4 <anon_inode:gpio-line>, GPIO_V2_LINE_GET_VALUES_IOCTL, 0x0) = -1 EIO"}},
        {"the chip cannot be opened again",
         [](Device&) {
             // The chip's path is already known here, so the error meets the reopening and not the
             // search. The log holds the failed open alone: no search is started in its place.
             sim::board().inject({Op::open, "/dev/gpiochip0", 0, EACCES});
         },
         [](Device& d) { return d.chardev().mode(24, 1); },
         -1,
         {"open(\"/dev/gpiochip0\", O_RDWR) = -1 EACCES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Device> device = found_then_released();
        c.before(*device);
        board().clear_log();
        int32_t result = 0;
        const Printed p = printed_by([&] { result = c.op(*device); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log_lines(), c.log);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
        c.after(board());
    }
}

// A line another program held is there to be had once it lets go.
TEST_F(ChardevPins, LineIsHadOnceAnotherProgramLetsGo) {
    const std::unique_ptr<Device> device = found_then_released();
    const int other = request_elsewhere(24, "gpioset");
    // The refusal does not cost the device its chip, which stays open as 3, so the later success
    // logs a request without an open. The other program's line was descriptor 4, and closing it
    // frees that number for the device.
    EXPECT_EQ(device->chardev().mode(24, 1), -1);
    EXPECT_EQ(board().close(other), 0);
    board().clear_log();
    EXPECT_EQ(device->chardev().mode(24, 1), 0);
    EXPECT_EQ(log_lines(), (Lines{line_request(24, "OUTPUT", " fd=4}) = 0")}));
}

// The device's end as its owner makes it (device.h): the SPI link, the
// I2C link (never begun: no call), then every held line in pin order,
// then the chip. The lines are free again for anyone and keep their
// levels; a second end closes no line, and the SPI link's says EBADF.
TEST_F(ChardevPins, DeviceEndReleasesEveryLineAfterTheLinks) {
    const std::unique_ptr<Device> device = found_then_released();
    // With nothing held, the SPI link takes 3, so the chip opens as 4 in this test. Pin 26 then
    // gets 5, 25 gets 6 and 24 gets 7, while GPIO 8 is refused and gets none.
    ASSERT_EQ(device->spi().begin("/dev/spidev0.0"), 0);
    // Requested from the highest pin down, so that closing in pin order (7, 6, 5) can be told
    // apart from closing in the order of the requests.
    for (const uint16_t pin : {uint16_t{26}, uint16_t{25}, uint16_t{24}, uint16_t{8}}) {
        device->gpio_mode(pin, 1);
    }
    device->digital_write(25, 1);
    board().clear_log();
    const auto end = [&] {
        device->flush();
        const int spi = device->spi().end();
        // Taken straight after the SPI link's end, since the calls that follow may change errno.
        // It is put back before the return so that the caller sees the SPI error.
        const int error = errno;
        EXPECT_EQ(device->i2c().end(), 0);
        device->release_pins();
        errno = error;
        return spi;
    };
    int spi_end = -1;
    const Printed p = printed_by([&] { spi_end = end(); });
    EXPECT_EQ(spi_end, 0);
    EXPECT_EQ(log_lines(), (Lines{
                               "close(3 </dev/spidev0.0>) = 0",
                               "close(7 <anon_inode:gpio-line>) = 0",
                               "close(6 <anon_inode:gpio-line>) = 0",
                               "close(5 <anon_inode:gpio-line>) = 0",
                               "close(4 </dev/gpiochip0>) = 0",
                           }));
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(board().output_level(25), true);
    for (int fd = 3; fd < 10; fd++) {
        EXPECT_FALSE(board().fd_open(fd)) << fd;
    }
    const int other = request_elsewhere(24, "gpioset");
    EXPECT_GE(other, 0);

    board().clear_log();
    const Printed again = printed_by([&] { spi_end = end(); });
    EXPECT_EQ(spi_end, -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(again.out + again.err, "");
}

// After the release a pin operation opens the chip found before by its
// path, without another search.
TEST_F(ChardevPins, ReleasedChipIsOpenedAgainWithoutASearch) {
    const std::unique_ptr<Device> device = found_then_released();
    EXPECT_EQ(device->chardev().mode(25, 1), 0);
    EXPECT_EQ(log_lines(), (Lines{chip_open, "ioctl(3 </dev/gpiochip0>, GPIO_V2_GET_LINE_IOCTL, "
                                             "{offsets=[25] consumer=\"oled128\" flags=OUTPUT "
                                             "fd=4}) = 0"}));
}

// ---------------------------------------------------------------- the panel

// A panel opened through the character device on every board that has
// one: the four lines requested as outputs, GPIO 8 refused where the SPI
// controller holds it, and the panel up, black and switched on.
struct StartBoard {
    const char* words;
    bool cs_held;
    friend void PrintTo(const StartBoard& b, std::ostream* os) { *os << b.words; }
};

class ChardevStartUp : public test::BoardTest, public testing::WithParamInterface<StartBoard> {};

TEST_P(ChardevStartUp, RequestsTheLinesAndBringsThePanelUp) {
    use(board_of(GetParam().words));
    board().keep_log(false);
    std::vector<std::string> requests;
    // Sees the calls while the log is off. It writes to a local vector by reference and is taken
    // off the board once the panel is open, so calls made later, such as those at the panel's end,
    // are neither recorded nor checked.
    board().on_call = [&](const sim::Call& call) {
        if (call.op == Op::ioctl && call.request == GPIO_V2_GET_LINE_IOCTL) {
            requests.push_back(std::to_string(call.value) +
                               (call.result == 0 ? " held" : " refused"));
        }
        // rfind with position 0 looks at the start of the string alone, so this is a test for the
        // prefix /sys/.
        EXPECT_NE(call.path.rfind("/sys/", 0), 0u) << call.text(); // no sysfs at all
    };
    std::optional<oled::Result<oled::Panel>> panel;
    const Printed p = printed_by([&] { panel.emplace(test::open_panel(chardev())); });
    board().on_call = nullptr;
    ASSERT_TRUE(*panel) << panel->error().message();
    EXPECT_EQ(requests, (Lines{"26 held", "25 held", "24 held",
                               GetParam().cs_held ? "8 refused" : "8 held"}));
    EXPECT_TRUE(board().panel().display_on());
    EXPECT_EQ(board().panel().accepted_count(), 32823u);
    EXPECT_TRUE(board().panel().anomalies().empty());
    // The corners are included, so this covers the whole 128 by 128 area. A black pixel is drawn
    // as a dot and rows are split by newlines; another character would be a lit pixel.
    EXPECT_EQ(test::region(board().panel(), 0, 0, 127, 127).find_first_not_of(".\n"),
              std::string::npos);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

INSTANTIATE_TEST_SUITE_P(Boards, ChardevStartUp,
                         testing::Values(StartBoard{"pi3", true}, StartBoard{"pi4", true},
                                         StartBoard{"pi5", true}, StartBoard{"no-sysfs", true},
                                         StartBoard{"free-cs", false},
                                         StartBoard{"pi5,free-cs", false}),
                         [](const auto& param_info) {
                             std::string name = param_info.param.words;
                             for (char& c : name) {
                                 // GoogleTest allows letters, digits and underscores in these
                                 // names, so "pi5,free-cs" becomes pi5_free_cs.
                                 c = c == '-' || c == ',' ? '_' : c;
                             }
                             return name;
                         });

} // namespace
