// The burst link (the device layer and the panel driver run with
// --link=burst, pins through sysfs) against the emulated board: the
// exact kernel calls of a full-screen fill, of a change of marking, of
// every flush point and of the interrupt exit, the spidev buffer size as
// its file gives it, failed transfers, and the held-open value files.
//
// The calls expected are worked out from the link's rules, not from the
// code: consecutive bytes of one marking go out as one SPI_IOC_MESSAGE(1)
// transfer, cut at the buffer size; data/command is written when the
// marking changes; chip select is written low with the first byte after a
// flush point and high at the next one, each only when its level changes;
// a value file is opened at its pin's first write and kept open.
//
// The layers keep their state as long as a process goes on (the held
// files, the levels, the buffer size read once), and each test starts
// from a fresh state: so every case that needs a fresh start is a test of
// its own, a parametrised case.
#include "support.h"

#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "board_words.h"
#include "spidev.h"
#include "sysfs_gpio.h"

#include <linux/spi/spidev.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const DEV_Options burst_link = test::every_test_runs_with([] {
    DEV_Options options = test::defined_options();
    options.link = DEV_Link::burst;
    return options;
}());

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using sim::Op;

constexpr const char* spidev = "/dev/spidev0.0";
constexpr const char* bufsiz = "/sys/module/spidev/parameters/bufsiz";

std::string value_path(int bcm) {
    return "/sys/class/gpio/gpio" + std::to_string(bcm) + "/value";
}

// Bytes as the call log quotes them: printable ones as they are, the rest,
// the quote and the backslash as \xNN.
std::string quoted(const Bytes& bytes) {
    std::string out = "\"";
    for (const uint8_t b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out + "\"";
}

std::string hex(size_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%zx", n);
    return text;
}

// One transfer on the link's descriptor, and its answer ("" for the count).
std::string transfer(int fd, const Bytes& bytes, const std::string& answer = "") {
    return "ioctl(" + std::to_string(fd) + " </dev/spidev0.0>, SPI_IOC_MESSAGE(1), " +
           hex(bytes.size()) + ") tx " + quoted(bytes) + " = " +
           (answer.empty() ? std::to_string(bytes.size()) : answer);
}

std::string level_write(int fd, int bcm, char level) {
    return "write(" + std::to_string(fd) + " <" + value_path(bcm) + ">, \"" + level + "\") = 1";
}

std::string failed_open(int bcm) {
    return "open(\"" + value_path(bcm) + "\", O_WRONLY) = -1 ENOENT";
}

Bytes repeated(const Bytes& pattern, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; i++) {
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    return out;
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

// The panel up (start-up, then the 20 ms pause that follows it in the
// demonstration, a flush point) and the log and the panel's record
// emptied: chip select high, data/command low after the last command.
void start(const sim::BoardConfig& config) {
    sim::Board& b = sim::reset_board(config);
    b.keep_log(true);
    b.panel().record(true);
    Device_Init();
    DEV_Delay_ms(20);
    b.clear_log();
    b.panel().clear_accepted();
}

// A byte as the tests hand it: its marking and value.
struct Handed {
    bool data;
    uint8_t value;
};

void hand(const std::vector<Handed>& bytes) {
    for (const Handed& b : bytes) {
        if (b.data) {
            Write_Data(b.value);
        } else {
            Write_Command(b.value);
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

// Fill_Color: the window's six bytes and Write RAM in five transfers, one
// a marking, with data/command written at each change; the 32768 pixel
// bytes in eight transfers of 4096; chip select low before the first and
// high at the flush after the last. 20 calls, where the byte link makes
// ten a byte.
TEST_P(BurstFill, FullScreenFillIsTwentyCalls) {
    const FillCase& c = GetParam();
    start(board_of(c.board));
    Fill_Color(0xF800);
    DEV_SPI_Flush();

    const Descriptors& fds = c.fds;
    Lines expected = {
        cs_write(fds, '0'), transfer(fds.spi, {0x15}),
        dc_write(fds, '1'), transfer(fds.spi, {0x00, 0x7F}),
        dc_write(fds, '0'), transfer(fds.spi, {0x75}),
        dc_write(fds, '1'), transfer(fds.spi, {0x00, 0x7F}),
        dc_write(fds, '0'), transfer(fds.spi, {0x5C}),
        dc_write(fds, '1'),
    };
    const Bytes pixels = repeated({0xF8, 0x00}, 2048);
    for (int i = 0; i < 8; i++) {
        expected.push_back(transfer(fds.spi, pixels));
    }
    expected.push_back(cs_write(fds, '1'));
    EXPECT_EQ(log_lines(), expected);
    EXPECT_LE(sim::board().log().size(), 24u);

    const sim::Panel& panel = sim::board().panel();
    EXPECT_EQ(panel.accepted().size(), 7u + 32768u);
    EXPECT_TRUE(panel.anomalies().empty()) << panel.anomalies().front();
    const std::string red = test::region(panel, 0, 0, 127, 127, 0xF800);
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
    sim::Board& b = sim::reset_board(board_of("free-cs"));
    b.keep_log(true);
    Device_Init();
    DEV_Delay_ms(20);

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
    sim::Board& b = sim::reset_board(board_of("free-cs"));
    b.keep_log(true);
    Device_Init();
    DEV_Delay_ms(20);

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
    EXPECT_EQ(log[log.size() - 22].text(), transfer(6, {0xAF}));
    EXPECT_EQ(log[log.size() - 21].text(), level_write(5, 8, '1'));
    for (size_t i = log.size() - 20; i < log.size(); i++) {
        EXPECT_EQ(log[i].text(), "usleep(1000) = 0");
    }
}

// -------------------------------------------------- a change of marking

struct MarkingCase {
    const char* name;
    std::function<void()> before; // after the start, before the bytes
    std::vector<Handed> bytes;
    Lines calls; // with the flush after them (free-cs: DC 4, CS 5, SPI 6)
    friend void PrintTo(const MarkingCase& c, std::ostream* os) { *os << c.name; }
};

class BurstMarking : public testing::TestWithParam<MarkingCase> {};

TEST_P(BurstMarking, DataCommandIsWrittenOnlyWhenTheMarkingChanges) {
    const MarkingCase& c = GetParam();
    start(board_of("free-cs"));
    c.before();
    sim::board().clear_log();
    hand(c.bytes);
    DEV_SPI_Flush();
    EXPECT_EQ(log_lines(), c.calls);
    EXPECT_EQ(test::panel_bytes(sim::board().panel()), accepted_as(c.bytes));
}

const MarkingCase marking_cases[] = {
    {"CommandsAndParameters",
     [] {},
     {{false, 0xA0}, {true, 0x74}, {false, 0xA1}, {true, 0x00}},
     {level_write(5, 8, '0'), transfer(6, {0xA0}), level_write(4, 24, '1'), transfer(6, {0x74}),
      level_write(4, 24, '0'), transfer(6, {0xA1}), level_write(4, 24, '1'), transfer(6, {0x00}),
      level_write(5, 8, '1')}},
    {"ParametersOfOneCommandInOneTransfer",
     [] {},
     {{false, 0x15}, {true, 0x10}, {true, 0x20}},
     {level_write(5, 8, '0'), transfer(6, {0x15}), level_write(4, 24, '1'),
      transfer(6, {0x10, 0x20}), level_write(5, 8, '1')}},
    {"CommandsInARowInOneTransfer",
     [] {},
     {{false, 0xA6}, {false, 0xAF}},
     {level_write(5, 8, '0'), transfer(6, {0xA6, 0xAF}), level_write(5, 8, '1')}},
    // Data/command written high by the program: the first data byte finds it so.
    {"ALevelTheProgramWroteCounts",
     [] { DEV_Digital_Write(24, 1); },
     {{false, 0x15}, {true, 0x10}},
     {level_write(5, 8, '0'), level_write(4, 24, '0'), transfer(6, {0x15}), level_write(4, 24, '1'),
      transfer(6, {0x10}), level_write(5, 8, '1')}},
    // A new direction may have changed the level: it is written again.
    {"AModeChangeForgetsTheLevel",
     [] { DEV_GPIO_Mode(24, 1); },
     {{false, 0xAF}},
     {level_write(5, 8, '0'), level_write(4, 24, '0'), transfer(6, {0xAF}),
      level_write(5, 8, '1')}},
};

INSTANTIATE_TEST_SUITE_P(Runs, BurstMarking, testing::ValuesIn(marking_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// -------------------------------------------------- flush points

struct FlushCase {
    const char* name;
    std::function<void()> action;
    Lines after_bytes;  // the calls of the action with a byte waiting (the flush first)
    Lines with_nothing; // its calls with nothing handed over since the last flush point
    Lines sent = {};    // what the action itself sends to the panel
    friend void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }
};

// Command 0xA1 has gone out at the change of marking; its parameter 0x00
// waits, with chip select low. (free-cs: reset 3, DC 4, CS 5, SPI 6.)
const Lines handed_calls = {level_write(5, 8, '0'), transfer(6, {0xA1}), level_write(4, 24, '1')};
const std::string waiting = transfer(6, {0x00});
const std::string cs_high = level_write(5, 8, '1');

const FlushCase flush_cases[] = {
    {"Pause",
     [] { DEV_Delay_ms(2); },
     {waiting, cs_high, "usleep(1000) = 0", "usleep(1000) = 0"},
     {"usleep(1000) = 0", "usleep(1000) = 0"}},
    {"PauseOfNoLength", [] { DEV_Delay_ms(0); }, {waiting, cs_high}, {}},
    {"ResetPinWrite",
     [] { DEV_Digital_Write(25, 1); },
     {waiting, cs_high, level_write(3, 25, '1')},
     {level_write(3, 25, '1')}},
    // The program takes chip select over: the burst ends first.
    {"ChipSelectWrite",
     [] { DEV_Digital_Write(8, 0); },
     {waiting, cs_high, level_write(5, 8, '0')},
     {level_write(5, 8, '0')}},
    // Data/command: the waiting bytes go with their own marking, and the
    // burst goes on with chip select low.
    {"DataCommandWrite",
     [] { DEV_Digital_Write(24, 0); },
     {waiting, level_write(4, 24, '0')},
     {level_write(4, 24, '0')}},
    // BCM 26 was exported at the start-up: the export is refused as busy.
    {"PinModeChange",
     [] { DEV_GPIO_Mode(26, 1); },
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
    // The link's end: then the held value files, in pin order.
    {"ModuleExit",
     [] { DEV_ModuleExit(); },
     {waiting, cs_high, "close(6 </dev/spidev0.0>) = 0", "close(5 <" + value_path(8) + ">) = 0",
      "close(4 <" + value_path(24) + ">) = 0", "close(3 <" + value_path(25) + ">) = 0"},
     {"close(6 </dev/spidev0.0>) = 0", "close(5 <" + value_path(8) + ">) = 0",
      "close(4 <" + value_path(24) + ">) = 0", "close(3 <" + value_path(25) + ">) = 0"}},
    {"ExplicitFlush", [] { DEV_SPI_Flush(); }, {waiting, cs_high}, {}},
    // A plain write goes after the waiting bytes, inside the burst.
    {"PlainSpiWrite",
     [] { DEV_SPI_WriteByte(0x99); },
     {waiting, transfer(6, {0x99})},
     {transfer(6, {0x99})},
     {"D 99"}},
};

class BurstFlush : public testing::TestWithParam<FlushCase> {};

TEST_P(BurstFlush, WaitingBytesGoOutFirst) {
    const FlushCase& c = GetParam();
    start(board_of("free-cs"));
    Write_Command(0xA1);
    Write_Data(0x00);
    EXPECT_EQ(log_lines(), handed_calls);
    sim::board().clear_log();
    c.action();
    EXPECT_EQ(log_lines(), c.after_bytes);
    Lines sent = {"C A1", "D 00"};
    sent.insert(sent.end(), c.sent.begin(), c.sent.end());
    EXPECT_EQ(test::panel_bytes(sim::board().panel()), sent);
}

TEST_P(BurstFlush, WithNothingWaitingOnlyTheActionsOwnCalls) {
    const FlushCase& c = GetParam();
    start(board_of("free-cs"));
    c.action();
    EXPECT_EQ(log_lines(), c.with_nothing);
}

INSTANTIATE_TEST_SUITE_P(Points, BurstFlush, testing::ValuesIn(flush_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// -------------------------------------------------- the interrupt exit

int interrupted = 0;

void interrupt_handler(int /*signo*/) {
    interrupted++;
    DEV_ModuleExit();
}

// A SIGINT between two bytes, as the program's handler takes it (it ends
// the module): the waiting byte reaches the panel, chip select goes high,
// then the link and the held files are closed.
TEST(BurstInterrupt, HandlerEndingTheModuleSendsTheWaitingBytes) {
    start(board_of("free-cs"));
    signal(SIGINT, interrupt_handler);
    Write_Command(0xA1);
    Write_Data(0x00);
    sim::board().clear_log();
    std::raise(SIGINT);
    signal(SIGINT, SIG_DFL);
    EXPECT_EQ(interrupted, 1);
    EXPECT_EQ(log_lines(), (Lines{waiting, cs_high, "close(6 </dev/spidev0.0>) = 0",
                                  "close(5 <" + value_path(8) + ">) = 0",
                                  "close(4 <" + value_path(24) + ">) = 0",
                                  "close(3 <" + value_path(25) + ">) = 0"}));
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
    sim::Board& b = sim::reset_board(c.board());
    b.keep_log(true);
    if (c.fault) {
        b.inject(*c.fault);
    }
    Device_Init();
    DEV_Delay_ms(20);
    EXPECT_EQ(test::texts(test::calls_on(b, bufsiz)), c.read_calls);
    b.clear_log();

    Fill_Color(0x07E0);
    DEV_SPI_Flush();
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
    sim::Board& b = sim::reset_board(free_cs_with_bufsiz(1000000));
    b.keep_log(true);
    Device_Init();
    DEV_Delay_ms(20);
    b.clear_log();
    Write_Command(0x5C);
    for (int i = 0; i < 70000; i++) {
        Write_Data(static_cast<uint8_t>(i));
    }
    DEV_SPI_Flush();
    std::vector<uint64_t> lengths;
    for (const sim::Call& call : test::calls(b, Op::ioctl)) {
        lengths.push_back(call.value);
    }
    EXPECT_EQ(lengths, (std::vector<uint64_t>{1, 65536, 70000 - 65536}));
}

// -------------------------------------------------- failed transfers

// The first transfer of a fill fails: it is not tried again, and the
// burst goes on as before; the panel misses that byte (Set Column
// Address), and its two parameters then come with no command.
TEST(BurstFailure, AFailedTransferIsPassedOver) {
    start(board_of("free-cs"));
    sim::board().inject(sim::Fault{Op::ioctl, spidev, SPI_IOC_MESSAGE(1), EIO, -1, 1});
    Fill_Color(0x001F);
    DEV_SPI_Flush();
    const Lines log = log_lines();
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log[0], level_write(5, 8, '0'));
    // Refused before the request is read: the record shows nothing of it.
    EXPECT_EQ(log[1], "ioctl(6 </dev/spidev0.0>, SPI_IOC_MESSAGE(1), 0x0) = -1 EIO");
    EXPECT_EQ(log[2], level_write(4, 24, '1'));
    EXPECT_EQ(log[3], transfer(6, {0x00, 0x7F}));
    EXPECT_EQ(log[19], level_write(5, 8, '1'));
    const Lines accepted = test::panel_bytes(sim::board().panel());
    ASSERT_GE(accepted.size(), 3u);
    EXPECT_EQ(accepted[0], "D 00");
    EXPECT_EQ(accepted[1], "D 7F");
    EXPECT_EQ(accepted.size(), 6u + 32768u);
}

// -------------------------------------------------- held value files

using HeldFiles = test::BoardTest;

// The first write opens the file, the next ones only write; an open that
// fails is made again at the next write; a write the kernel refuses keeps
// the file; a pin past the header's lines is written the plain way.
TEST_F(HeldFiles, OpenOnceWriteAtEachLevel) {
    use(board_of("free-cs"));
    DEV_GPIO_Mode(24, 1);
    SYSFS_GPIO_Export(23); // an input
    board().clear_log();
    EXPECT_EQ(SYSFS_GPIO_Write_Held(24, 1), 0);
    EXPECT_EQ(SYSFS_GPIO_Write_Held(24, 0), 0);
    EXPECT_EQ(SYSFS_GPIO_Write_Held(24, 7), 0);
    EXPECT_EQ(SYSFS_GPIO_Write_Held(25, 1), -1); // not exported
    EXPECT_EQ(SYSFS_GPIO_Write_Held(25, 1), -1);
    EXPECT_EQ(SYSFS_GPIO_Write_Held(23, 1), -1); // an input: EPERM
    EXPECT_EQ(SYSFS_GPIO_Write_Held(23, 0), -1);
    EXPECT_EQ(SYSFS_GPIO_Write_Held(64, 1), -1);
    EXPECT_EQ(SYSFS_GPIO_Write_Held(64, 1), -1);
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
    DEV_GPIO_Mode(25, 1);
    DEV_GPIO_Mode(8, 1);
    DEV_GPIO_Mode(24, 1);
    SYSFS_GPIO_Write_Held(25, 1);
    SYSFS_GPIO_Write_Held(8, 1);
    SYSFS_GPIO_Write_Held(24, 1);
    board().clear_log();
    EXPECT_EQ(SYSFS_GPIO_Unexport(8), 0);
    SYSFS_GPIO_Release_Held();
    SYSFS_GPIO_Release_Held();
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
