// The emulated board's own answers, below the device layer: which files
// the sysfs GPIO tree and the devices have, the words the GPIO attribute
// files take, the descriptors the board hands out, and the record it keeps
// of each call. What is expected is what a Linux kernel answers.
#include "support.h"

#include <linux/gpio.h>
#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sim::Op;
using test::BoardTest;
using Lines = std::vector<std::string>;

constexpr const char* export_file = "/sys/class/gpio/export";
constexpr const char* spidev = "/dev/spidev0.0";
constexpr int bcm_lines = 54;

struct Answer {
    long result;
    int error; // errno when result is -1, else 0
};

// Opens `path`, writes `text` into it and closes it again: the write's answer.
Answer write_file(sim::Board& board, const char* path, const std::string& text) {
    const int fd = board.open(path, O_WRONLY);
    if (fd < 0) {
        return {fd, errno};
    }
    const long result = board.write(fd, text.data(), text.size());
    const Answer answer{result, result == -1 ? errno : 0};
    board.close(fd);
    return answer;
}

// The BCM numbers of the exported lines.
std::vector<int> exported_lines(const sim::Board& board) {
    std::vector<int> out;
    for (int bcm = 0; bcm < bcm_lines; bcm++) {
        if (board.exported(bcm)) {
            out.push_back(bcm);
        }
    }
    return out;
}

using EmulatedBoard = BoardTest;

// sysfs names a line's folder gpioN with N in the kernel's own decimal
// (no sign, no leading zero), and has it only while the line is exported;
// no other spelling reaches the same file. A folder opens read-only.
TEST_F(EmulatedBoard, FilesExistUnderTheirExactNamesOnly) {
    struct Case {
        const char* path;
        int flags;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"/sys/class/gpio/export", O_WRONLY, true},
        {"/sys/class/gpio/unexport", O_WRONLY, true},
        {"/sys/class/gpio/gpio24/value", O_RDWR, true},
        {"/sys/class/gpio/gpio24/direction", O_RDWR, true},
        {"/sys/class/gpio/gpio2/value", O_RDWR, true},
        {"/sys/class/gpio/gpio25/value", O_RDWR, false}, // not exported
        {"/sys/class/gpio/gpio241/value", O_RDWR, false},
        {"/sys/class/gpio/gpio2/", O_RDONLY, true}, // the line's folder, opened to be listed
        {"/sys/class/gpio/gpio024/value", O_RDWR, false},
        {"/sys/class/gpio/gpio+24/value", O_RDWR, false},
        {"/sys/class/gpio/gpio 24/value", O_RDWR, false},
        {"/sys/class/gpio/gpio-24/value", O_RDWR, false},
        {"/sys/class/gpio/gpio4294967320/value", O_RDWR, false}, // 24 + 2^32
        {"/sys/class/gpio/gpio24/value/", O_RDWR, false},
        {"/sys/class/gpio/gpio24//value", O_RDWR, false},
        {"/sys/class/gpio/gpio24/valu", O_RDWR, false},
        {"/sys/class/gpio/gpio24/values", O_RDWR, false},
        {"/sys/class/gpio/gpio24/Value", O_RDWR, false},
        {"/sys/class/gpio/gpio24/edge", O_RDWR, false},
        {"/sys/class/gpio/gpio24", O_RDONLY, true},
        {"/sys/class/gpio/gpio/value", O_RDWR, false},
        {"/sys/class/gpio//gpio24/value", O_RDWR, false},
        {"/sys/class/gpio/GPIO24/value", O_RDWR, false},
        {"/sys/class/gpio/exports", O_WRONLY, false},
        {"/sys/class/gpio/expor", O_WRONLY, false},
        {"/sys/class/gpio/", O_RDONLY, true},
        {"/sys/class/gpio24/value", O_RDWR, false},
        {"/dev/spidev0.0", O_RDWR, true},
        {"/dev/spidev0.00", O_RDWR, false},
        {"/dev/spidev0", O_RDWR, false},
        {"/dev/i2c-1", O_RDWR, true},
        {"/dev/i2c-10", O_RDWR, false},
        {"", O_RDONLY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        use(sim::BoardConfig::of(sim::Profile::stock));
        // gpio2 first: its name begins gpio24's.
        ASSERT_EQ(write_file(board(), export_file, "2").result, 1);
        ASSERT_EQ(write_file(board(), export_file, "24").result, 2);
        errno = 0;
        const int fd = board().open(c.path, c.flags);
        if (c.exists) {
            EXPECT_EQ(fd, 3);
            EXPECT_EQ(board().close(fd), 0);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, ENOENT);
        }
    }
}

// Unexport takes one line's folder away; a descriptor still open on one of
// its files answers ENODEV from then on.
TEST_F(EmulatedBoard, UnexportRemovesThatLinesFilesOnly) {
    for (const char* line : {"2", "24", "25"}) {
        ASSERT_GT(write_file(board(), export_file, line).result, 0);
    }
    const int held = board().open("/sys/class/gpio/gpio24/value", O_RDWR);
    ASSERT_EQ(held, 3);
    ASSERT_EQ(write_file(board(), "/sys/class/gpio/unexport", "24").result, 2);
    EXPECT_EQ(exported_lines(board()), (std::vector<int>{2, 25}));
    EXPECT_EQ(board().open("/sys/class/gpio/gpio24/value", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    for (const char* path : {"/sys/class/gpio/gpio2/value", "/sys/class/gpio/gpio25/direction"}) {
        const int fd = board().open(path, O_RDWR);
        EXPECT_EQ(fd, 4) << path;
        board().close(fd);
    }
    EXPECT_EQ(board().write(held, "1", 1), -1);
    EXPECT_EQ(errno, ENODEV);
    char text[4];
    EXPECT_EQ(board().read(held, text, sizeof text), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(board().close(held), 0);
    ASSERT_EQ(write_file(board(), export_file, "24").result, 2);
    const int again = board().open("/sys/class/gpio/gpio24/value", O_RDWR);
    EXPECT_EQ(again, 3);
    board().close(again);
}

// With the lines numbered from 512, line BCM 24 is gpio536 and nothing else.
TEST_F(EmulatedBoard, LineFilesAreNamedByTheirSysfsNumber) {
    use(sim::BoardConfig::of(sim::Profile::gpio_base));
    ASSERT_EQ(write_file(board(), export_file, "536").result, 3);
    EXPECT_EQ(exported_lines(board()), std::vector<int>{24});
    const int fd = board().open("/sys/class/gpio/gpio536/value", O_RDONLY);
    EXPECT_EQ(fd, 3);
    board().close(fd);
    EXPECT_EQ(board().open("/sys/class/gpio/gpio24/value", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

// export and unexport read a number as kstrtol does in base 0: decimal,
// 0x hexadecimal or 0 octal, a sign, one trailing line feed, nothing else.
TEST_F(EmulatedBoard, ExportReadsTheNumberAsTheKernelDoes) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<int> line; // the line exported; none: EINVAL
    };
    const std::vector<Case> cases = {
        {"decimal", "24", 24},
        {"with a line feed", "24\n", 24},
        {"hexadecimal", "0x18", 24},
        {"upper-case hexadecimal", "0X18", 24},
        {"octal", "030", 24},
        {"octal, not decimal", "024", 20},
        {"octal, nine characters", "000000024", 20},
        {"octal, ten characters", "0000000030", 24},
        {"plus sign", "+24", 24},
        {"zero", "0", 0},
        {"last line", "53", 53},
        {"no such line", "54", std::nullopt},
        {"negative", "-1", std::nullopt},
        {"nine digits", "100000024", std::nullopt},
        {"blank before", " 24", std::nullopt},
        {"blank after", "24 ", std::nullopt},
        {"blank inside", "2 4", std::nullopt},
        {"two line feeds", "24\n\n", std::nullopt},
        {"line feed first", "\n24", std::nullopt},
        {"empty", "", std::nullopt},
        {"line feed only", "\n", std::nullopt},
        {"letters", "2a", std::nullopt},
        {"hexadecimal without digits", "0x", std::nullopt},
        {"not octal", "08", std::nullopt},
        {"exponent", "2e1", std::nullopt},
        {"word", "gpio24", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(sim::BoardConfig::of(sim::Profile::stock));
        const Answer answer = write_file(board(), export_file, c.text);
        if (c.line) {
            EXPECT_EQ(answer.result, static_cast<long>(c.text.size()));
            EXPECT_EQ(exported_lines(board()), std::vector<int>{*c.line});
        } else {
            EXPECT_EQ(answer.result, -1);
            EXPECT_EQ(answer.error, EINVAL);
            EXPECT_EQ(exported_lines(board()), std::vector<int>{});
        }
    }
}

// The value file takes any number the same way: zero drives the line low,
// every other number high.
TEST_F(EmulatedBoard, ValueFileDrivesTheLineByAnyNumber) {
    struct Case {
        std::string text;
        std::optional<bool> level; // none: EINVAL, the line stays as it was
    };
    const std::vector<Case> cases = {
        {"1", true},   {"0", false},   {"1\n", true},  {"7", true},   {"-1", true},
        {"00", false}, {"0x0", false}, {"0x10", true}, {"on", {}},    {"", {}},
        {" 1", {}},    {"1 ", {}},     {"true", {}},   {"1\n\n", {}}, {"010", true},
    };
    for (const bool before : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("\"" + c.text + "\" on a line at " + (before ? "1" : "0"));
            use(sim::BoardConfig::of(sim::Profile::stock));
            ASSERT_EQ(write_file(board(), export_file, "24").result, 2);
            ASSERT_GT(
                write_file(board(), "/sys/class/gpio/gpio24/direction", before ? "high" : "low")
                    .result,
                0);
            const Answer answer = write_file(board(), "/sys/class/gpio/gpio24/value", c.text);
            if (c.level) {
                EXPECT_EQ(answer.result, static_cast<long>(c.text.size()));
                EXPECT_EQ(board().output_level(24), *c.level);
            } else {
                EXPECT_EQ(answer.result, -1);
                EXPECT_EQ(answer.error, EINVAL);
                EXPECT_EQ(board().output_level(24), before);
            }
        }
    }
}

// The kernel hands out the lowest free descriptor, from 3 on, however many
// files are open, and a closed one is free again.
TEST_F(EmulatedBoard, DescriptorsAreTheLowestFreeFromThree) {
    constexpr int files = 40;
    for (int i = 0; i < files; i++) {
        ASSERT_EQ(board().open(spidev, O_RDWR), 3 + i);
    }
    EXPECT_EQ(board().close(5), 0);
    EXPECT_EQ(board().close(30), 0);
    EXPECT_FALSE(board().fd_open(5));
    EXPECT_EQ(board().open(spidev, O_RDWR), 5);
    EXPECT_EQ(board().open(spidev, O_RDWR), 30);
    EXPECT_EQ(board().open(spidev, O_RDWR), 3 + files);
    for (int fd = 3; fd <= 3 + files; fd++) {
        EXPECT_TRUE(board().fd_open(fd)) << fd;
        EXPECT_EQ(board().close(fd), 0) << fd;
        EXPECT_FALSE(board().fd_open(fd)) << fd;
    }
    for (const int fd : {-1, 0, 2, 3, 3 + files + 1, 1 << 20}) {
        EXPECT_EQ(board().close(fd), -1) << fd;
        EXPECT_EQ(errno, EBADF) << fd;
    }
}

// Each record holds its own call only: no bytes, transfer records or path
// of the call before it.
TEST_F(EmulatedBoard, EachRecordShowsItsOwnCallOnly) {
    ASSERT_EQ(board().open(spidev, O_RDWR), 3);
    const uint8_t tx[2] = {0x01, 0x02};
    spi_ioc_transfer transfer = {};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(tx);
    transfer.len = 2;
    ASSERT_EQ(board().ioctl(3, SPI_IOC_MESSAGE(1), &transfer), 2);
    uint32_t speed = 0;
    ASSERT_EQ(board().ioctl(3, SPI_IOC_RD_MAX_SPEED_HZ, &speed), 0);
    ASSERT_EQ(board().usleep(5), 0);
    ASSERT_EQ(board().write(3, "\x03", 1), 1);
    uint8_t rx[2] = {0xFF, 0xFF};
    ASSERT_EQ(board().read(3, rx, 2), 2);
    ASSERT_EQ(board().close(3), 0);
    EXPECT_EQ(board().open("/sys/class/gpio/gpio24/value", O_RDONLY), -1);
    EXPECT_EQ(test::texts(board().log()),
              (Lines{
                  "open(\"/dev/spidev0.0\", O_RDWR) = 3",
                  "ioctl(3 </dev/spidev0.0>, SPI_IOC_MESSAGE(1), 0x2) tx \"\\x01\\x02\" = 2",
                  "ioctl(3 </dev/spidev0.0>, SPI_IOC_RD_MAX_SPEED_HZ, 0x7735940) = 0",
                  "usleep(5) = 0",
                  "write(3 </dev/spidev0.0>, \"\\x03\") = 1",
                  "read(3 </dev/spidev0.0>, 2) -> \"\\x00\\x00\" = 2",
                  "close(3 </dev/spidev0.0>) = 0",
                  "open(\"/sys/class/gpio/gpio24/value\", O_RDONLY) = -1 ENOENT",
              }));
    const std::vector<sim::Call>& log = board().log();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[1].message.size(), 1u);
    for (const size_t i : {2u, 3u}) {
        EXPECT_TRUE(log[i].bytes.empty()) << i;
        EXPECT_TRUE(log[i].message.empty()) << i;
    }
    EXPECT_EQ(log[3].path, "");
    EXPECT_EQ(log[7].fd, -1);
}

// A call is recorded, whole, when the log or on_call is there as it is
// made; the others are only counted.
TEST_F(EmulatedBoard, CallsAreRecordedWholeWhileSomeoneReadsThem) {
    struct Reader {
        const char* name;
        bool log;
        bool on_call;
    };
    const std::vector<Reader> readers = {
        {"log", true, false},
        {"on_call", false, true},
        {"both", true, true},
    };
    const std::string write_text = "write(3 </dev/spidev0.0>, \"\\xaa\") = 1";
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        sim::Board& b = use(sim::BoardConfig::of(sim::Profile::stock));
        b.keep_log(false);
        Lines seen;
        const auto read_on = [&](bool on) {
            b.keep_log(on && r.log);
            if (on && r.on_call) {
                b.on_call = [&](const sim::Call& call) { seen.push_back(call.text()); };
            } else {
                b.on_call = nullptr;
            }
        };
        ASSERT_EQ(b.open(spidev, O_RDWR), 3);
        read_on(true);
        ASSERT_EQ(b.write(3, "\xaa", 1), 1);
        read_on(false);
        ASSERT_EQ(b.close(3), 0);
        EXPECT_EQ(b.calls_made(), 3u);
        EXPECT_EQ(test::texts(b.log()), r.log ? Lines{write_text} : Lines{});
        EXPECT_EQ(seen, r.on_call ? Lines{write_text} : Lines{});
    }
}

// ------------------------------------------------------- two panels

constexpr const char* second_spidev = "/dev/spidev0.1";
constexpr uint64_t free_input = GPIO_V2_LINE_FLAG_INPUT;
constexpr uint64_t held_output =
    GPIO_V2_LINE_FLAG_USED | GPIO_V2_LINE_FLAG_OUTPUT | GPIO_V2_LINE_FLAG_ACTIVE_LOW;

sim::BoardConfig with_panels(sim::BoardConfig config, size_t panels) {
    config.panels = panels;
    return config;
}

// Exports a line and makes it an output at `level`.
void drive(sim::Board& board, int bcm, bool level) {
    const std::string number = std::to_string(bcm);
    ASSERT_GT(write_file(board, export_file, number).result, 0) << bcm;
    const std::string direction = "/sys/class/gpio/gpio" + number + "/direction";
    ASSERT_GT(write_file(board, direction.c_str(), level ? "high" : "low").result, 0) << bcm;
}

void set_level(sim::Board& board, int bcm, bool level) {
    const std::string value = "/sys/class/gpio/gpio" + std::to_string(bcm) + "/value";
    ASSERT_EQ(write_file(board, value.c_str(), level ? "1" : "0").result, 1) << bcm;
}

// The names a listing of /dev holds.
Lines dev_names(sim::Board& board) {
    const int fd = board.open("/dev", O_RDONLY | O_DIRECTORY);
    alignas(8) unsigned char records[1024];
    const long length = board.getdents64(fd, records, sizeof records);
    board.close(fd);
    Lines names;
    for (long at = 0; at < length;) {
        uint16_t record = 0;
        std::memcpy(&record, records + at + 16, sizeof record);
        names.emplace_back(reinterpret_cast<const char*>(records + at + 19));
        at += record;
    }
    return names;
}

using TwoPanelBoard = BoardTest;

// /dev/spidev0.1 is there only where a second panel hangs on chip select
// 1; with one panel the board is as it always was, without it.
TEST_F(TwoPanelBoard, TheSecondSpidevIsThereOnlyWithTheSecondPanel) {
    struct Case {
        const char* words;
        size_t panels;
        bool first;
        bool second;
        Lines dev;
    };
    const std::vector<Case> cases = {
        {"stock", 1, true, false, {".", "..", "gpiochip0", "gpiochip1", "spidev0.0", "i2c-1"}},
        {"stock",
         2,
         true,
         true,
         {".", "..", "gpiochip0", "gpiochip1", "spidev0.0", "spidev0.1", "i2c-1"}},
        {"no-spidev", 2, false, false, {".", "..", "gpiochip0", "gpiochip1", "i2c-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words) + ", " + std::to_string(c.panels) + " panel(s)");
        sim::Board& b = use(with_panels(test::board_of(c.words), c.panels));
        EXPECT_EQ(b.panels(), c.panels);
        for (const auto& [path, there] :
             {std::pair<const char*, bool>{spidev, c.first}, {second_spidev, c.second}}) {
            errno = 0;
            const int fd = b.open(path, O_RDWR);
            EXPECT_EQ(fd, there ? 3 : -1) << path;
            EXPECT_EQ(errno, there ? 0 : ENOENT) << path;
            b.close(fd);
        }
        EXPECT_EQ(dev_names(b), c.dev);
    }
    sim::Board& one = use(sim::BoardConfig{});
    EXPECT_EQ(one.open(second_spidev, O_RDWR), -1);
    EXPECT_EQ(test::log_lines(), Lines{"open(\"/dev/spidev0.1\", O_RDWR) = -1 ENOENT"});
    EXPECT_THROW(one.panel(1), std::out_of_range);
}

// Mode, word size and speed are each device's own, as Linux keeps them
// for each SPI device; the controller's fastest clock, spidev's buffer
// and the bus time are shared.
TEST_F(TwoPanelBoard, EachSpidevKeepsItsOwnSettingsOnOneController) {
    sim::Board& b = use(with_panels(test::board_of("max-speed=4000000,spi-bufsiz=10"), 2));
    const int first = b.open(spidev, O_RDWR);
    const int second = b.open(second_spidev, O_RDWR);
    ASSERT_EQ(first, 3);
    ASSERT_EQ(second, 4);
    uint8_t mode = SPI_CPOL | SPI_CPHA;
    ASSERT_EQ(b.ioctl(first, SPI_IOC_WR_MODE, &mode), 0);
    uint32_t speed = 1000000;
    ASSERT_EQ(b.ioctl(second, SPI_IOC_WR_MAX_SPEED_HZ, &speed), 0);
    speed = 8000000; // more than the controller gives
    ASSERT_EQ(b.ioctl(first, SPI_IOC_WR_MAX_SPEED_HZ, &speed), 0);

    EXPECT_EQ(b.spi_mode(0), 3);
    EXPECT_EQ(b.spi_mode(1), 0);
    EXPECT_EQ(b.spi_speed(0), 4000000u);
    EXPECT_EQ(b.spi_speed(1), 1000000u);
    EXPECT_EQ(b.spi_bits(1), 8);
    mode = 0xFF;
    ASSERT_EQ(b.ioctl(second, SPI_IOC_RD_MODE, &mode), 0);
    EXPECT_EQ(mode, 0);

    // 10 bytes at 4 MHz (20 us), then 10 at 1 MHz (80 us), on one clock.
    const uint8_t bytes[11] = {};
    const uint64_t before = b.now_ns();
    ASSERT_EQ(b.write(first, bytes, 10), 10);
    spi_ioc_transfer transfer = {};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(bytes);
    transfer.len = 10;
    ASSERT_EQ(b.ioctl(second, SPI_IOC_MESSAGE(1), &transfer), 10);
    EXPECT_EQ(b.now_ns() - before, 100000u);
    EXPECT_EQ(b.spi_transfers(0), 0u); // a plain write is no message record
    EXPECT_EQ(b.spi_transfers(1), 1u);
    // The buffer of 10 bytes holds for both.
    EXPECT_EQ(b.write(second, bytes, 11), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(b.write(first, bytes, 11), -1);
    EXPECT_EQ(errno, EMSGSIZE);
}

// Panel 1 hangs on data/command 23, reset 22 and chip select 1: what goes
// out on /dev/spidev0.1 reaches it and not panel 0, whose lines stand the
// same way, and the other way round.
TEST_F(TwoPanelBoard, EachDevicesBytesReachItsOwnPanelOnly) {
    for (const char* words : {"stock", "free-cs"}) {
        SCOPED_TRACE(words);
        sim::Board& b = use(with_panels(test::board_of(words), 2));
        EXPECT_EQ(&b.panel(), &b.panel(0));
        // Both panels out of reset, in command mode.
        drive(b, 25, true);
        drive(b, 22, true);
        drive(b, 24, false);
        drive(b, 23, false);
        const bool free_cs = std::string(words) == "free-cs";
        const int first = b.open(spidev, O_RDWR);
        const int second = b.open(second_spidev, O_RDWR);
        if (free_cs) {
            drive(b, 8, true); // panel 0 not selected
            drive(b, 7, false);
        }
        ASSERT_EQ(b.write(second, "\xAF", 1), 1); // display on
        set_level(b, 23, true);
        ASSERT_EQ(b.write(second, "\x15", 1), 1); // a data byte first: no command takes it
        set_level(b, 23, false);
        const uint8_t window[3] = {0x15, 0x10, 0x20}; // set column address 16 to 32
        ASSERT_EQ(b.write(second, window, 1), 1);
        set_level(b, 23, true);
        ASSERT_EQ(b.write(second, window + 1, 2), 2);

        EXPECT_EQ(test::panel_bytes(b.panel(1)), (Lines{"C AF", "D 15", "C 15", "D 10", "D 20"}));
        EXPECT_TRUE(b.panel(1).display_on());
        EXPECT_EQ(b.panel(1).column_window(), (std::array<uint8_t, 2>{0x10, 0x20}));
        EXPECT_EQ(b.panel(1).anomalies().size(), 1u); // the stray data byte
        EXPECT_EQ(b.panel(0).accepted_count(), 0u);
        EXPECT_FALSE(b.panel(0).display_on());
        EXPECT_EQ(b.panel(0).anomalies(), Lines{});

        // And panel 0's device reaches panel 0 alone.
        if (free_cs) {
            set_level(b, 7, true);
            set_level(b, 8, false);
        }
        ASSERT_EQ(b.write(first, "\xA5", 1), 1); // all pixels on
        EXPECT_EQ(test::panel_bytes(b.panel(0)), Lines{"C A5"});
        EXPECT_EQ(b.panel(0).mode(), sim::DisplayMode::all_on);
        EXPECT_EQ(b.panel(1).accepted_count(), 5u);
        EXPECT_EQ(b.panel(1).mode(), sim::DisplayMode::normal);
    }
}

// GPIO 7 is CE1, the controller's chip select for /dev/spidev0.1, only
// where a panel hangs on it: held as "spi0 CS1" as GPIO 8 is "spi0 CS0",
// and free with free-cs. With one panel it is a free line, as it always was.
TEST_F(TwoPanelBoard, GpioSevenIsTheSecondChipSelectWithTwoPanels) {
    struct Case {
        const char* words;
        size_t panels;
        std::string consumer; // of line 7; empty: free, an input
    };
    const std::vector<Case> cases = {
        {"stock", 1, ""},       {"free-cs", 1, ""}, {"stock", 2, "spi0 CS1"},
        {"pi5", 2, "spi0 CS1"}, {"free-cs", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words) + ", " + std::to_string(c.panels) + " panel(s)");
        sim::Board& b = use(with_panels(test::board_of(c.words), c.panels));
        const std::string chip =
            std::string(c.words) == "pi5" ? "/dev/gpiochip4" : "/dev/gpiochip0";
        const int fd = b.open(chip.c_str(), O_RDONLY);
        gpio_v2_line_info info{};
        info.offset = 7;
        ASSERT_EQ(b.ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
        b.close(fd);
        EXPECT_EQ(info.consumer, c.consumer);
        EXPECT_EQ(info.flags, c.consumer.empty() ? free_input : held_output);
        const std::string seven = std::to_string(b.config().gpio_base() + 7);
        const Answer exported = write_file(b, export_file, seven);
        EXPECT_EQ(exported.result, c.consumer.empty() ? 1 : -1);
        EXPECT_EQ(exported.error, c.consumer.empty() ? 0 : EBUSY);
        EXPECT_TRUE(b.line_level(7)); // pulled up, or the idle chip select
    }
}

// The controller asserts CE1 through each transfer on /dev/spidev0.1 and
// CE0 through each on /dev/spidev0.0; each panel checks the lines through
// the transfers of its own device only.
TEST_F(TwoPanelBoard, EachPanelChecksTheTransfersOfItsOwnDevice) {
    sim::Board& b = use(with_panels(sim::BoardConfig{}, 2));
    drive(b, 25, true);
    drive(b, 22, true);
    const int first = b.open(spidev, O_RDWR);
    const int second = b.open(second_spidev, O_RDWR);
    EXPECT_TRUE(b.panel(0).cs());
    EXPECT_TRUE(b.panel(1).cs());
    // Panel 1's device with SPI_NO_CS: CE1 stays high, its bytes go unheard.
    uint8_t mode = SPI_NO_CS;
    ASSERT_EQ(b.ioctl(second, SPI_IOC_WR_MODE, &mode), 0);
    ASSERT_EQ(b.write(second, "\xAF\xAF", 2), 2);
    ASSERT_EQ(b.write(first, "\xAF", 1), 1);
    EXPECT_EQ(b.panel(1).anomalies(),
              Lines{"transfer of 2 byte(s): 2 clocked with chip select high, ignored"});
    EXPECT_EQ(b.panel(0).anomalies(), Lines{});
    EXPECT_EQ(test::panel_bytes(b.panel(0)), Lines{"C AF"});
    EXPECT_EQ(b.panel(1).accepted_count(), 0u);
}

// Each panel's memory holds noise of its own at power-on, the same on
// every board.
TEST_F(TwoPanelBoard, EachPanelHasNoiseOfItsOwn) {
    sim::Board& b = use(with_panels(sim::BoardConfig{}, 2));
    std::vector<uint16_t> first;
    std::vector<uint16_t> second;
    for (int column = 0; column < 128; column++) {
        first.push_back(b.panel(0).memory(column, 0));
        second.push_back(b.panel(1).memory(column, 0));
    }
    EXPECT_NE(first, second);
    const sim::Board& again = use(with_panels(sim::BoardConfig{}, 2));
    for (int column = 0; column < 128; column++) {
        EXPECT_EQ(again.panel(1).memory(column, 0), second[static_cast<size_t>(column)]);
    }
    EXPECT_EQ(use(sim::BoardConfig{}).panel().memory(5, 0), first[5]);
}

} // namespace
