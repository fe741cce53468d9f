// The burst link (a device with link = burst, pins through sysfs, and the
// panel driver or an oled::Panel on it) against the emulated board: the
// exact kernel calls of a full-screen fill, of a change of marking, of
// every flush point and of the interrupt exit, the spidev buffer size as
// its file gives it, failed transfers, and the held-open value files.
//
// The calls expected are worked out from the link's rules, not from the
// code: consecutive bytes of one marking go out as one SPI_IOC_MESSAGE(1)
// transfer, cut at the buffer size; data/command is written when the
// marking changes; chip select is written low with the first byte after a
// flush point and high at the next one, each only when its level changes;
// a value file is opened at its pin's first write and kept open. The
// bytes of each transfer are spelt as the call log quotes them: printable
// ones as they are ("u" for 0x75, "t" for 0x74, " " for 0x20), the others
// as \xNN.
//
// A device keeps what it learnt (the held files, the levels, the buffer
// size read once) as long as it lives: each test, and each case of a
// table, makes its own on a fresh board.
#include "support.h"

#include "device.h"
#include "driver.h"
#include "oled/canvas.h"

#include <linux/spi/spidev.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using oled::device::Device;
using oled::device::KernelCalls;
using oled::device::SysfsGpio;
using sim::Op;

constexpr const char* spidev = "/dev/spidev0.0";
constexpr const char* bufsiz = "/sys/module/spidev/parameters/bufsiz";

oled::Options burst() {
    oled::Options options = test::defined_options();
    options.link = oled::Link::burst;
    return options;
}

std::string value_path(int bcm) {
    return "/sys/class/gpio/gpio" + std::to_string(bcm) + "/value";
}

// One transfer on the link's descriptor: `tx` its bytes as the log quotes
// them, `count` how many they are, and its answer ("" for the count).
std::string transfer(int fd, const std::string& tx, size_t count, const std::string& answer = "") {
    char length[16];
    std::snprintf(length, sizeof length, "0x%zx", count);
    return "ioctl(" + std::to_string(fd) + " </dev/spidev0.0>, SPI_IOC_MESSAGE(1), " + length +
           ") tx \"" + tx + "\" = " + (answer.empty() ? std::to_string(count) : answer);
}

std::string times(const std::string& text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; i++) {
        out += text;
    }
    return out;
}

std::string level_write(int fd, int bcm, char level) {
    return "write(" + std::to_string(fd) + " <" + value_path(bcm) + ">, \"" + level + "\") = 1";
}

std::string failed_open(int bcm) {
    return "open(\"" + value_path(bcm) + "\", O_WRONLY) = -1 ENOENT";
}

using test::board_of;
using test::log_lines;

// The descriptors the start-up leaves: the value files of reset,
// data/command and chip select opened in that order (the first free
// descriptors, 3 on), then the SPI device; on the stock board GPIO 8 has
// no value file, so the SPI device takes its place.
struct Descriptors {
    int dc = 4;
    int cs = 5; // -1: the value file is missing
    int spi = 6;
};
constexpr Descriptors free_cs_fds = {4, 5, 6};
constexpr Descriptors stock_fds = {4, -1, 5};

// The chip-select write of a burst: a write on the held file, or the
// open that fails again on the stock board.
std::string cs_write(const Descriptors& fds, char level) {
    return fds.cs < 0 ? failed_open(8) : level_write(fds.cs, 8, level);
}

std::string dc_write(const Descriptors& fds, char level) {
    return level_write(fds.dc, 24, level);
}

// A fresh board with its log and the panel's record on.
sim::Board& fresh(const sim::BoardConfig& config) {
    sim::Board& b = sim::reset_board(config);
    b.keep_log(true);
    b.panel().record(true);
    return b;
}

// A panel on the burst link opened on the board (with `fault` injected
// first), and the 20 ms pause that follows the start-up in the
// demonstration: a flush point.
oled::Result<oled::Panel> opened(const std::optional<sim::Fault>& fault = std::nullopt) {
    if (fault) {
        sim::board().inject(*fault);
    }
    oled::Result<oled::Panel> panel = test::open_panel(burst());
    if (panel) {
        panel->pause(20);
    }
    return panel;
}

// A device on the burst link, its panel driver (the wire: each byte handed
// to the link as it is written) and a canvas on the driver.
struct Objects {
    explicit Objects(const oled::Options& options)
        : device(options), driver(device), canvas(driver) {}
    Device device;
    oled::panel::Driver driver;
    oled::Canvas canvas;
};

// The objects made on a fresh board and the panel up (start-up, then the
// 20 ms pause), the log and the panel's record emptied: chip select high,
// data/command low after the last command.
std::unique_ptr<Objects> start(const sim::BoardConfig& config,
                               const oled::Options& options = burst()) {
    sim::Board& b = fresh(config);
    auto objects = std::make_unique<Objects>(options);
    const oled::Result<void> started = objects->driver.start_up(objects->driver);
    EXPECT_TRUE(started) << started.error().message();
    objects->device.delay_ms(20, false);
    b.clear_log();
    b.panel().clear_accepted();
    return objects;
}

// The device's end as its owner makes it (device.h, and oled::Panel's
// end): the bytes waiting, the SPI and I2C links, then the held pins.
void end_device(Device& device) {
    device.flush();
    device.spi().end();
    device.i2c().end();
    device.release_pins();
}

// A byte as the tests hand it: its marking and value.
struct Handed {
    bool data;
    uint8_t value;
};

void hand(Objects& objects, const std::vector<Handed>& bytes) {
    for (const Handed& b : bytes) {
        if (b.data) {
            objects.driver.data(b.value);
        } else {
            objects.driver.command(b.value);
        }
    }
}

Lines accepted_as(const std::vector<Handed>& bytes) {
    Lines out;
    for (const Handed& b : bytes) {
        char text[8];
        std::snprintf(text, sizeof text, "%c %02X", b.data ? 'D' : 'C', b.value);
        out.emplace_back(text);
    }
    return out;
}

// -------------------------------------------------- a full-screen fill

struct FillCase {
    const char* name;
    const char* board;
    Descriptors fds;
    friend void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
};

class BurstFill : public testing::TestWithParam<FillCase> {};

// A fill of the whole screen: the window's six bytes and Write RAM in
// five transfers, one a marking, with data/command written at each
// change; the 32768 pixel bytes in eight transfers of 4096; chip select
// low before the first and high at the flush after the last. 20 calls,
// where the byte link makes ten a byte.
TEST_P(BurstFill, FullScreenFillIsTwentyCalls) {
    const FillCase& c = GetParam();
    sim::Board& b = fresh(board_of(c.board));
    oled::Result<oled::Panel> panel = opened();
    ASSERT_TRUE(panel) << panel.error().message();
    b.clear_log();
    b.panel().clear_accepted();
    panel->canvas().fill(0xF800);
    panel->flush();

    const Descriptors& fds = c.fds;
    Lines expected = {
        cs_write(fds, '0'), transfer(fds.spi, "\\x15", 1),
        dc_write(fds, '1'), transfer(fds.spi, "\\x00\\x7f", 2),
        dc_write(fds, '0'), transfer(fds.spi, "u", 1),
        dc_write(fds, '1'), transfer(fds.spi, "\\x00\\x7f", 2),
        dc_write(fds, '0'), transfer(fds.spi, "\\x5c", 1),
        dc_write(fds, '1'),
    };
    for (int i = 0; i < 8; i++) {
        expected.push_back(transfer(fds.spi, times("\\xf8\\x00", 2048), 4096));
    }
    expected.push_back(cs_write(fds, '1'));
    EXPECT_EQ(log_lines(), expected);
    EXPECT_LE(b.log().size(), 24u);

    const sim::Panel& shown = b.panel();
    EXPECT_EQ(shown.accepted().size(), 7u + 32768u);
    EXPECT_TRUE(shown.anomalies().empty()) << shown.anomalies().front();
    const std::string red = test::region(shown, 0, 0, 127, 127, 0xF800);
    EXPECT_EQ(red.find_first_not_of("#\n"), std::string::npos) << "every pixel red";
}

INSTANTIATE_TEST_SUITE_P(Boards, BurstFill,
                         testing::Values(FillCase{"FreeCs", "free-cs", free_cs_fds},
                                         FillCase{"Stock", "stock", stock_fds}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// -------------------------------------------------- the start-up

// The start-up's transfers, each with the data/command level during it,
// as the runs of one marking of the controller programme, the clear and
// display on give them: a command without parameters runs on into the
// next command (0xAE 0xA4 0x15, 0xA6 and the clear's 0x15), and the
// clear's 32768 zero bytes go in eight transfers of 4096.
TEST(BurstStartUp, SendsTheProgrammeInRunsOfOneMarking) {
    sim::Board& b = fresh(board_of("free-cs"));
    const oled::Result<oled::Panel> panel = opened();
    ASSERT_TRUE(panel) << panel.error().message();

    Lines runs;
    char dc = '1'; // the idle level the start-up writes
    for (const sim::Call& call : b.log()) {
        if (call.op == Op::write && call.path == value_path(24)) {
            dc = static_cast<char>(call.bytes.at(0));
        }
        if (call.op == Op::ioctl && call.request == SPI_IOC_MESSAGE(1)) {
            std::string run = dc == '0' ? "C" : "D";
            if (call.bytes.size() > 3) {
                run += " " + std::to_string(call.bytes.size()) + " bytes";
            } else {
                for (const uint8_t byte : call.bytes) {
                    char text[4];
                    std::snprintf(text, sizeof text, " %02X", byte);
                    run += text;
                }
            }
            runs.push_back(run);
        }
    }
    Lines expected = {
        "C FD",       "D 12",       "C FD",       "D B1", "C AE A4 15", "D 00 7F", "C 75",
        "D 00 7F",    "C B3",       "D F1",       "C CA", "D 7F",       "C A0",    "D 74",
        "C A1",       "D 00",       "C A2",       "D 00", "C AB",       "D 01",    "C B4",
        "D A0 B5 55", "C C1",       "D C8 80 C0", "C C7", "D 0F",       "C B1",    "D 32",
        "C B2",       "D A4 00 00", "C BB",       "D 17", "C B6",       "D 01",    "C BE",
        "D 05",       "C A6 15",    "D 00 7F",    "C 75", "D 00 7F",    "C 5C",
    };
    expected.insert(expected.end(), 8, "D 4096 bytes");
    expected.push_back("C AF");
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(b.panel().accepted_count(), 32823u);
    EXPECT_TRUE(b.panel().anomalies().empty()) << b.panel().anomalies().front();
}

// The pins around the reset pulse and the first and last bytes: the idle
// levels open the value files (reset, data/command, chip select) and stay
// open; chip select goes low before the pulse and, already low, is not
// written again for the first byte; it goes high at the flush before the
// 20 ms pause, after the last transfer.
TEST(BurstStartUp, HoldsTheValueFilesAndChipSelectThroughTheBytes) {
    sim::Board& b = fresh(board_of("free-cs"));
    const oled::Result<oled::Panel> panel = opened();
    ASSERT_TRUE(panel) << panel.error().message();

    Lines pins;
    for (const sim::Call& call : b.log()) {
        const bool value_file = call.path.find("/value") != std::string::npos;
        const bool opens_or_closes = call.op == Op::open || call.op == Op::close;
        const bool writes_a_level = call.op == Op::write && call.path != value_path(24);
        if (value_file && (opens_or_closes || writes_a_level)) {
            pins.push_back(call.text());
        }
    }
    EXPECT_EQ(pins, (Lines{
                        "open(\"" + value_path(25) + "\", O_WRONLY) = 3",
                        level_write(3, 25, '1'),
                        "open(\"" + value_path(24) + "\", O_WRONLY) = 4",
                        "open(\"" + value_path(8) + "\", O_WRONLY) = 5",
                        level_write(5, 8, '1'),
                        level_write(5, 8, '0'),
                        level_write(3, 25, '0'),
                        level_write(3, 25, '1'),
                        level_write(5, 8, '1'),
                    }));
    // The last transfer (display on), chip select high, then the pause.
    const std::vector<sim::Call>& log = b.log();
    ASSERT_GE(log.size(), 22u);
    EXPECT_EQ(log[log.size() - 22].text(), transfer(6, "\\xaf", 1));
    EXPECT_EQ(log[log.size() - 21].text(), level_write(5, 8, '1'));
    for (size_t i = log.size() - 20; i < log.size(); i++) {
        EXPECT_EQ(log[i].text(), "usleep(1000) = 0");
    }
}

// -------------------------------------------------- a change of marking

struct MarkingCase {
    const char* name;
    std::function<void(Objects&)> before; // after the start, before the bytes
    std::vector<Handed> bytes;
    Lines calls; // with the flush after them (free-cs: DC 4, CS 5, SPI 6)
    friend void PrintTo(const MarkingCase& c, std::ostream* os) { *os << c.name; }
};

class BurstMarking : public testing::TestWithParam<MarkingCase> {};

TEST_P(BurstMarking, DataCommandIsWrittenOnlyWhenTheMarkingChanges) {
    const MarkingCase& c = GetParam();
    const std::unique_ptr<Objects> objects = start(board_of("free-cs"));
    c.before(*objects);
    sim::board().clear_log();
    hand(*objects, c.bytes);
    objects->device.flush();
    EXPECT_EQ(log_lines(), c.calls);
    EXPECT_EQ(test::panel_bytes(sim::board().panel()), accepted_as(c.bytes));
}

const MarkingCase marking_cases[] = {
    {"CommandsAndParameters",
     [](Objects&) {},
     {{false, 0xA0}, {true, 0x74}, {false, 0xA1}, {true, 0x00}},
     {level_write(5, 8, '0'), transfer(6, "\\xa0", 1), level_write(4, 24, '1'), transfer(6, "t", 1),
      level_write(4, 24, '0'), transfer(6, "\\xa1", 1), level_write(4, 24, '1'),
      transfer(6, "\\x00", 1), level_write(5, 8, '1')}},
    {"ParametersOfOneCommandInOneTransfer",
     [](Objects&) {},
     {{false, 0x15}, {true, 0x10}, {true, 0x20}},
     {level_write(5, 8, '0'), transfer(6, "\\x15", 1), level_write(4, 24, '1'),
      transfer(6, "\\x10 ", 2), level_write(5, 8, '1')}},
    {"CommandsInARowInOneTransfer",
     [](Objects&) {},
     {{false, 0xA6}, {false, 0xAF}},
     {level_write(5, 8, '0'), transfer(6, "\\xa6\\xaf", 2), level_write(5, 8, '1')}},
    // Data/command written high by the program: the first data byte finds it so.
    {"ALevelTheProgramWroteCounts",
     [](Objects& p) { p.device.digital_write(24, 1); },
     {{false, 0x15}, {true, 0x10}},
     {level_write(5, 8, '0'), level_write(4, 24, '0'), transfer(6, "\\x15", 1),
      level_write(4, 24, '1'), transfer(6, "\\x10", 1), level_write(5, 8, '1')}},
    // A new direction may have changed the level: it is written again.
    {"AModeChangeForgetsTheLevel",
     [](Objects& p) { p.device.gpio_mode(24, 1); },
     {{false, 0xAF}},
     {level_write(5, 8, '0'), level_write(4, 24, '0'), transfer(6, "\\xaf", 1),
      level_write(5, 8, '1')}},
};

INSTANTIATE_TEST_SUITE_P(Runs, BurstMarking, testing::ValuesIn(marking_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// -------------------------------------------------- flush points

struct FlushCase {
    const char* name;
    std::function<void(Objects&)> action;
    Lines after_bytes;  // the calls of the action with a byte waiting (the flush first)
    Lines with_nothing; // its calls with nothing handed over since the last flush point
    Lines sent = {};    // what the action itself sends to the panel
    friend void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }
};

// Command 0xA1 has gone out at the change of marking; its parameter 0x00
// waits, with chip select low. (free-cs: reset 3, DC 4, CS 5, SPI 6.)
const Lines handed_calls = {level_write(5, 8, '0'), transfer(6, "\\xa1", 1),
                            level_write(4, 24, '1')};
const std::string waiting = transfer(6, "\\x00", 1);
const std::string cs_high = level_write(5, 8, '1');
// The device's end after the links: the held value files, in pin order.
const Lines link_and_files_closed = {
    "close(6 </dev/spidev0.0>) = 0", "close(5 </sys/class/gpio/gpio8/value>) = 0",
    "close(4 </sys/class/gpio/gpio24/value>) = 0", "close(3 </sys/class/gpio/gpio25/value>) = 0"};

Lines then(Lines first, const Lines& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

const FlushCase flush_cases[] = {
    {"Pause",
     [](Objects& p) { p.device.delay_ms(2, false); },
     {waiting, cs_high, "usleep(1000) = 0", "usleep(1000) = 0"},
     {"usleep(1000) = 0", "usleep(1000) = 0"}},
    {"PauseOfNoLength", [](Objects& p) { p.device.delay_ms(0, false); }, {waiting, cs_high}, {}},
    {"ResetPinWrite",
     [](Objects& p) { p.device.digital_write(25, 1); },
     {waiting, cs_high, level_write(3, 25, '1')},
     {level_write(3, 25, '1')}},
    // The program takes chip select over: the burst ends first.
    {"ChipSelectWrite",
     [](Objects& p) { p.device.digital_write(8, 0); },
     {waiting, cs_high, level_write(5, 8, '0')},
     {level_write(5, 8, '0')}},
    // Data/command: the waiting bytes go with their own marking, and the
    // burst goes on with chip select low.
    {"DataCommandWrite",
     [](Objects& p) { p.device.digital_write(24, 0); },
     {waiting, level_write(4, 24, '0')},
     {level_write(4, 24, '0')}},
    // BCM 26 was exported at the start-up: the export is refused as busy.
    {"PinModeChange",
     [](Objects& p) { p.device.gpio_mode(26, 1); },
     {waiting, cs_high, "open(\"/sys/class/gpio/export\", O_WRONLY) = 7",
      "write(7 </sys/class/gpio/export>, \"26\") = -1 EBUSY",
      "close(7 </sys/class/gpio/export>) = 0",
      "open(\"/sys/class/gpio/gpio26/direction\", O_WRONLY) = 7",
      "write(7 </sys/class/gpio/gpio26/direction>, \"out\") = 3",
      "close(7 </sys/class/gpio/gpio26/direction>) = 0"},
     {"open(\"/sys/class/gpio/export\", O_WRONLY) = 7",
      "write(7 </sys/class/gpio/export>, \"26\") = -1 EBUSY",
      "close(7 </sys/class/gpio/export>) = 0",
      "open(\"/sys/class/gpio/gpio26/direction\", O_WRONLY) = 7",
      "write(7 </sys/class/gpio/gpio26/direction>, \"out\") = 3",
      "close(7 </sys/class/gpio/gpio26/direction>) = 0"}},
    // The device's end: the link, then the held value files.
    {"DeviceEnd", [](Objects& p) { end_device(p.device); },
     then({waiting, cs_high}, link_and_files_closed), link_and_files_closed},
    {"ExplicitFlush", [](Objects& p) { p.device.flush(); }, {waiting, cs_high}, {}},
    // A plain write goes after the waiting bytes, inside the burst.
    {"PlainSpiWrite",
     [](Objects& p) { p.device.spi_write_byte(0x99); },
     {waiting, transfer(6, "\\x99", 1)},
     {transfer(6, "\\x99", 1)},
     {"D 99"}},
};

class BurstFlush : public testing::TestWithParam<FlushCase> {};

TEST_P(BurstFlush, WaitingBytesGoOutFirst) {
    const FlushCase& c = GetParam();
    const std::unique_ptr<Objects> objects = start(board_of("free-cs"));
    objects->driver.command(0xA1);
    objects->driver.data(0x00);
    EXPECT_EQ(log_lines(), handed_calls);
    sim::board().clear_log();
    c.action(*objects);
    EXPECT_EQ(log_lines(), c.after_bytes);
    Lines sent = {"C A1", "D 00"};
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(test::panel_bytes(sim::board().panel()), sent);
}

TEST_P(BurstFlush, WithNothingWaitingOnlyTheActionsOwnCalls) {
    const FlushCase& c = GetParam();
    const std::unique_ptr<Objects> objects = start(board_of("free-cs"));
    c.action(*objects);
    EXPECT_EQ(log_lines(), c.with_nothing);
}

INSTANTIATE_TEST_SUITE_P(Points, BurstFlush, testing::ValuesIn(flush_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// -------------------------------------------------- the interrupt exit

// The program's request to stop as its SIGINT handler raises it (the
// handler only notes the signal), and the exit its safe points run: the
// device's end, once (its own calls are safe points too).
volatile std::sig_atomic_t stop_raised = 0;

void note_interrupt(int /*signo*/) {
    stop_raised = 1;
}

struct InterruptExit {
    Device* device = nullptr;
    int runs = 0;
};

void exit_at_safe_point(void* context) {
    InterruptExit& exit = *static_cast<InterruptExit*>(context);
    if (exit.runs++ == 0) {
        end_device(*exit.device);
    }
}

// A SIGINT between two bytes: nothing happens in the handler; the next
// pause flushes the burst, and the exit runs at its first safe point. The
// waiting byte reaches the panel, chip select goes high, then the link and
// the held files are closed, and the pause ends at once.
TEST(BurstInterrupt, ExitAtTheNextSafePointSendsTheWaitingBytes) {
    InterruptExit exit;
    oled::Options options = burst();
    options.interrupt = {&stop_raised, exit_at_safe_point, &exit};
    const std::unique_ptr<Objects> objects = start(board_of("free-cs"), options);
    exit.device = &objects->device;
    objects->driver.command(0xA1);
    objects->driver.data(0x00);
    sim::board().clear_log();
    signal(SIGINT, note_interrupt);
    std::raise(SIGINT);
    signal(SIGINT, SIG_DFL);
    EXPECT_EQ(log_lines(), Lines{}) << "the handler makes no call";
    EXPECT_FALSE(objects->device.delay_ms(20, true));
    stop_raised = 0;
    EXPECT_GE(exit.runs, 1);
    EXPECT_EQ(log_lines(), then({waiting, cs_high}, link_and_files_closed));
    EXPECT_EQ(test::panel_bytes(sim::board().panel()), (Lines{"C A1", "D 00"}));
}

// -------------------------------------------------- the buffer size

struct SizeCase {
    const char* name;
    std::function<sim::BoardConfig()> board;
    std::optional<sim::Fault> fault; // on the buffer-size file
    Lines read_calls;                // the calls on the file, all in the start-up
    std::vector<size_t> pixel_transfers;
    std::string answer = ""; // of each pixel transfer; "" for its count
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<size_t> cut(size_t total, size_t size) {
    std::vector<size_t> out(total / size, size);
    if (total % size != 0) {
        out.push_back(total % size);
    }
    return out;
}

sim::BoardConfig free_cs_with_bufsiz(uint32_t size) {
    sim::BoardConfig config = board_of("free-cs");
    config.spi_bufsiz = size;
    return config;
}

const std::string bufsiz_open = std::string("open(\"") + bufsiz + "\", O_RDONLY) = 7";
const std::string bufsiz_close = std::string("close(7 <") + bufsiz + ">) = 0";
std::string bufsiz_read(const std::string& got) {
    return std::string("read(7 <") + bufsiz + ">, 16) -> " + got;
}

const SizeCase size_cases[] = {
    {"Default4096",
     [] { return board_of("free-cs"); },
     std::nullopt,
     {bufsiz_open, bufsiz_read("\"4096\\x0a\" = 5"), bufsiz_close},
     cut(32768, 4096)},
    {"Says100",
     [] { return board_of("free-cs,spi-bufsiz=100"); },
     std::nullopt,
     {bufsiz_open, bufsiz_read("\"100\\x0a\" = 4"), bufsiz_close},
     cut(32768, 100)},
    {"Says65536",
     [] { return free_cs_with_bufsiz(65536); },
     std::nullopt,
     {bufsiz_open, bufsiz_read("\"65536\\x0a\" = 6"), bufsiz_close},
     {32768}},
    {"SaysNothing",
     [] { return board_of("free-cs"); },
     sim::Fault{Op::read, bufsiz, 0, 0, 0},
     {bufsiz_open, bufsiz_read("\"\" = 0"), bufsiz_close},
     cut(32768, 4096)},
    {"CannotBeRead",
     [] { return board_of("free-cs"); },
     sim::Fault{Op::read, bufsiz, 0, EIO},
     {bufsiz_open, bufsiz_read("\"\" = -1 EIO"), bufsiz_close},
     cut(32768, 4096)},
    {"IsMissing",
     [] { return board_of("free-cs"); },
     sim::Fault{Op::open, bufsiz, 0, ENOENT},
     {std::string("open(\"") + bufsiz + "\", O_RDONLY) = -1 ENOENT"},
     cut(32768, 4096)},
    // "0" is no size: the default is taken, and the board, whose buffer
    // really holds nothing, refuses every transfer; none is tried again.
    {"SaysZero",
     [] { return free_cs_with_bufsiz(0); },
     std::nullopt,
     {bufsiz_open, bufsiz_read("\"0\\x0a\" = 2"), bufsiz_close},
     cut(32768, 4096),
     "-1 EMSGSIZE"},
    // The file is missing while the board's buffer holds 100: the default
    // is too long for it, and each 4096-byte transfer is refused.
    {"MissingOnABoardOf100",
     [] { return board_of("free-cs,spi-bufsiz=100"); },
     sim::Fault{Op::open, bufsiz, 0, ENOENT},
     {std::string("open(\"") + bufsiz + "\", O_RDONLY) = -1 ENOENT"},
     cut(32768, 4096),
     "-1 EMSGSIZE"},
};

class BurstBufferSize : public testing::TestWithParam<SizeCase> {};

// The file is read once, at the start-up's first byte; a fill's pixel
// bytes then go out cut at that size.
TEST_P(BurstBufferSize, CutsTheTransfersAtTheSizeTheFileGives) {
    const SizeCase& c = GetParam();
    sim::Board& b = fresh(c.board());
    oled::Result<oled::Panel> panel = opened(c.fault);
    ASSERT_TRUE(panel) << panel.error().message();
    EXPECT_EQ(test::texts(test::calls_on(b, bufsiz)), c.read_calls);
    b.clear_log();

    panel->canvas().fill(0x07E0);
    panel->flush();
    EXPECT_TRUE(test::calls_on(b, bufsiz).empty()) << "read once";
    std::vector<size_t> pixel_transfers;
    for (const sim::Call& call : test::calls(b, Op::ioctl)) {
        if (call.request == SPI_IOC_MESSAGE(1) && call.value > 2) {
            pixel_transfers.push_back(static_cast<size_t>(call.value));
            const std::string answer = c.answer.empty() ? std::to_string(call.value) : c.answer;
            EXPECT_EQ(call.text().substr(call.text().rfind(" = ") + 3), answer);
        }
    }
    EXPECT_EQ(pixel_transfers, c.pixel_transfers);
}

INSTANTIATE_TEST_SUITE_P(Files, BurstBufferSize, testing::ValuesIn(size_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A buffer larger than the queue's 65536 bytes: the transfers stop there.
TEST(BurstBufferSize, IsCappedAtTheQueuesSize) {
    const std::unique_ptr<Objects> objects = start(free_cs_with_bufsiz(1000000));
    objects->driver.command(0x5C);
    for (int i = 0; i < 70000; i++) {
        objects->driver.data(static_cast<uint8_t>(i));
    }
    objects->device.flush();
    std::vector<uint64_t> lengths;
    for (const sim::Call& call : test::calls(sim::board(), Op::ioctl)) {
        lengths.push_back(call.value);
    }
    EXPECT_EQ(lengths, (std::vector<uint64_t>{1, 65536, 70000 - 65536}));
}

// -------------------------------------------------- failed transfers

// The first transfer of a fill fails: it is not tried again, and the
// burst goes on as before; the panel misses that byte (Set Column
// Address), and its two parameters then come with no command.
TEST(BurstFailure, AFailedTransferIsPassedOver) {
    sim::Board& b = fresh(board_of("free-cs"));
    oled::Result<oled::Panel> panel = opened();
    ASSERT_TRUE(panel) << panel.error().message();
    b.clear_log();
    b.panel().clear_accepted();
    b.inject(sim::Fault{Op::ioctl, spidev, SPI_IOC_MESSAGE(1), EIO, -1, 1});
    panel->canvas().fill(0x001F);
    panel->flush();
    const Lines log = log_lines();
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log[0], level_write(5, 8, '0'));
    // Refused before the request is read: the record shows nothing of it.
    EXPECT_EQ(log[1], "ioctl(6 </dev/spidev0.0>, SPI_IOC_MESSAGE(1), 0x0) = -1 EIO");
    EXPECT_EQ(log[2], level_write(4, 24, '1'));
    EXPECT_EQ(log[3], transfer(6, "\\x00\\x7f", 2));
    EXPECT_EQ(log[19], level_write(5, 8, '1'));
    const Lines accepted = test::panel_bytes(b.panel());
    ASSERT_GE(accepted.size(), 3u);
    EXPECT_EQ(accepted[0], "D 00");
    EXPECT_EQ(accepted[1], "D 7F");
    EXPECT_EQ(accepted.size(), 6u + 32768u);
}

// -------------------------------------------------- held value files

using HeldFiles = test::BoardTest;

// The pins' export and direction as a device makes them a mode.
void make_output(SysfsGpio& gpio, int32_t pin) {
    gpio.export_pin(pin);
    gpio.direction(pin, 1);
}

// The first write opens the file, the next ones only write; an open that
// fails is made again at the next write; a write the kernel refuses keeps
// the file; a pin past the header's lines is written the plain way.
TEST_F(HeldFiles, OpenOnceWriteAtEachLevel) {
    use(board_of("free-cs"));
    const KernelCalls calls;
    SysfsGpio gpio(calls, oled::gpio_base_auto);
    make_output(gpio, 24);
    gpio.export_pin(23); // an input
    board().clear_log();
    EXPECT_EQ(gpio.write_held(24, 1), 0);
    EXPECT_EQ(gpio.write_held(24, 0), 0);
    EXPECT_EQ(gpio.write_held(24, 7), 0);
    EXPECT_EQ(gpio.write_held(25, 1), -1); // not exported
    EXPECT_EQ(gpio.write_held(25, 1), -1);
    EXPECT_EQ(gpio.write_held(23, 1), -1); // an input: EPERM
    EXPECT_EQ(gpio.write_held(23, 0), -1);
    EXPECT_EQ(gpio.write_held(64, 1), -1);
    EXPECT_EQ(gpio.write_held(64, 1), -1);
    EXPECT_EQ(board().output_level(24), true);
    EXPECT_EQ(log_lines(), (Lines{
                               "open(\"" + value_path(24) + "\", O_WRONLY) = 3",
                               level_write(3, 24, '1'),
                               level_write(3, 24, '0'),
                               level_write(3, 24, '1'),
                               failed_open(25),
                               failed_open(25),
                               "open(\"" + value_path(23) + "\", O_WRONLY) = 4",
                               "write(4 <" + value_path(23) + ">, \"1\") = -1 EPERM",
                               "write(4 <" + value_path(23) + ">, \"0\") = -1 EPERM",
                               failed_open(64),
                               failed_open(64),
                           }));
}

// The release closes every held file in pin order; an unexport closes the
// pin's own file before it writes the number.
TEST_F(HeldFiles, ReleaseAndUnexportCloseThem) {
    use(board_of("free-cs"));
    const KernelCalls calls;
    SysfsGpio gpio(calls, oled::gpio_base_auto);
    for (const int32_t pin : {25, 8, 24}) {
        make_output(gpio, pin);
    }
    for (const int32_t pin : {25, 8, 24}) {
        gpio.write_held(pin, 1);
    }
    board().clear_log();
    EXPECT_EQ(gpio.unexport_pin(8), 0);
    gpio.release_held();
    gpio.release_held();
    EXPECT_EQ(log_lines(), (Lines{
                               "close(4 <" + value_path(8) + ">) = 0",
                               "open(\"/sys/class/gpio/unexport\", O_WRONLY) = 4",
                               "write(4 </sys/class/gpio/unexport>, \"8\") = 1",
                               "close(4 </sys/class/gpio/unexport>) = 0",
                               "close(5 <" + value_path(24) + ">) = 0",
                               "close(3 <" + value_path(25) + ">) = 0",
                           }));
}

} // namespace
