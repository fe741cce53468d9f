// Transfers as the emulated board frames them for the panel, beside the
// default build of the layers: the panel model's checks of the lines
// through each transfer (data/command steady from its first byte to its
// last, chip select low for every byte), the spidev buffer and its size
// file, bursts made by hand with the flaws a burst link could have, and
// the burst operations of the device layer in a byte build.
#include "support.h"

#include "DEV_Config.h"
#include "board_words.h"
#include "dev_hardware_SPI.h"
#include "panel_model.h"
#include "spidev.h"

#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using sim::Op;

constexpr const char* spidev = "/dev/spidev0.0";
constexpr const char* bufsiz = "/sys/module/spidev/parameters/bufsiz";

using test::board_of;

// -------------------------------------------------- the panel model

// One step of a transfer as the model sees it.
struct Step {
    enum Kind { cs, dc, byte } kind;
    uint8_t value; // the level, or the byte
};

struct TransferCase {
    const char* name;
    std::vector<Step> steps; // between the transfer's start and end
    Lines accepted;
    Lines anomalies;
};

// Each case starts with chip select low and data/command low (command).
TEST(PanelTransfers, LinesAreCheckedThroughEachTransfer) {
    const std::vector<TransferCase> cases = {
        {"steady lines", {{Step::byte, 0xA6}, {Step::byte, 0xAF}}, {"C A6", "C AF"}, {}},
        {"data/command changed between bytes",
         {{Step::byte, 0x15}, {Step::dc, 1}, {Step::byte, 0x02}, {Step::byte, 0x03}},
         {"C 15", "D 02", "D 03"},
         {"transfer of 3 byte(s): data/command changed after byte 1"}},
        {"data/command set before the first byte",
         {{Step::dc, 1}, {Step::dc, 0}, {Step::byte, 0xAF}},
         {"C AF"},
         {}},
        {"data/command changed after the last byte",
         {{Step::byte, 0xAF}, {Step::dc, 1}},
         {"C AF"},
         {}},
        {"chip select high for the whole transfer",
         {{Step::cs, 1}, {Step::byte, 0xAF}, {Step::byte, 0xA6}, {Step::byte, 0xA7}},
         {},
         {"transfer of 3 byte(s): 3 clocked with chip select high, ignored"}},
        {"chip select raised after the first byte",
         {{Step::byte, 0xAF}, {Step::cs, 1}, {Step::byte, 0xA6}, {Step::byte, 0xA7}},
         {"C AF"},
         {"transfer of 3 byte(s): 2 clocked with chip select high, ignored"}},
        {"both, each told once",
         {{Step::byte, 0xAF}, {Step::dc, 1}, {Step::dc, 0}, {Step::cs, 1}, {Step::byte, 0xA6}},
         {"C AF"},
         {"transfer of 2 byte(s): 1 clocked with chip select high, ignored",
          "transfer of 2 byte(s): data/command changed after byte 1"}},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Panel panel;
        panel.record(true);
        panel.set_cs(false);
        panel.set_dc(false);
        panel.begin_transfer();
        for (const Step& step : c.steps) {
            if (step.kind == Step::cs) {
                panel.set_cs(step.value != 0);
            } else if (step.kind == Step::dc) {
                panel.set_dc(step.value != 0);
            } else {
                panel.clock_byte(step.value);
            }
        }
        panel.end_transfer();
        Lines accepted;
        for (const sim::PanelByte& b : panel.accepted()) {
            char text[8];
            std::snprintf(text, sizeof text, "%c %02X", b.data ? 'D' : 'C', b.value);
            accepted.emplace_back(text);
        }
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(panel.anomalies(), c.anomalies);
    }
}

// Outside a transfer, and held in reset, bytes are dropped as before,
// without a word; a transfer checks only its own bytes.
TEST(PanelTransfers, OnlyTheBytesOfATransferAreChecked) {
    sim::Panel panel;
    panel.set_cs(true);
    panel.clock_byte(0xAF);
    panel.set_cs(false);
    panel.set_reset(false);
    panel.begin_transfer();
    panel.clock_byte(0xAF);
    panel.end_transfer();
    panel.set_reset(true);
    panel.begin_transfer();
    panel.end_transfer(); // no byte: nothing to say
    panel.set_cs(true);
    panel.begin_transfer();
    panel.set_cs(false);
    panel.clock_byte(0xAF);
    panel.end_transfer();
    EXPECT_TRUE(panel.anomalies().empty()) << panel.anomalies().front();
    EXPECT_EQ(panel.accepted_count(), 1u);
    EXPECT_TRUE(panel.display_on());
}

// -------------------------------------------------- the spidev buffer

using SpidevBuffer = test::BoardTest;

std::string read_all(sim::Board& b, int fd) {
    std::string text;
    char chunk[3];
    long got = 0;
    while ((got = b.read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

// The size, a line feed after it, read-only, there while the device is.
TEST_F(SpidevBuffer, TheSizeFileHoldsTheModulesParameter) {
    struct Case {
        const char* words;
        std::string text; // "" when missing
    };
    for (const Case& c : {Case{"stock", "4096\n"}, Case{"free-cs,spi-bufsiz=100", "100\n"},
                          Case{"spi-bufsiz=4294967295", "4294967295\n"}, Case{"no-spidev", ""}}) {
        SCOPED_TRACE(c.words);
        sim::Board& b = use(board_of(c.words));
        const int fd = b.open(bufsiz, O_RDONLY);
        if (c.text.empty()) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, ENOENT);
            continue;
        }
        ASSERT_EQ(fd, 3);
        EXPECT_EQ(read_all(b, fd), c.text);
        uint8_t mode = 0;
        EXPECT_EQ(b.ioctl(fd, SPI_IOC_RD_MODE, &mode), -1);
        EXPECT_EQ(errno, ENOTTY);
        EXPECT_EQ(b.close(fd), 0);
        for (const int access : {O_WRONLY, O_RDWR}) {
            EXPECT_EQ(b.open(bufsiz, access), -1);
            EXPECT_EQ(errno, EACCES);
        }
    }
}

spi_ioc_transfer record(const Bytes& tx, Bytes* rx) {
    spi_ioc_transfer t = {};
    t.tx_buf = tx.empty() ? 0 : reinterpret_cast<uintptr_t>(tx.data());
    t.rx_buf = rx == nullptr ? 0 : reinterpret_cast<uintptr_t>(rx->data());
    t.len = static_cast<uint32_t>(tx.empty() && rx != nullptr ? rx->size() : tx.size());
    return t;
}

// Each direction of a message takes at most the buffer; more is refused
// before anything is clocked out, so neither the panel nor the clock moves.
TEST_F(SpidevBuffer, LongerTransfersAreRefusedWithEmsgsize) {
    const Bytes at_size(100, 0xA6);
    const Bytes over_size(101, 0xA6);
    const Bytes half(60, 0xA6);
    Bytes in(60);
    Bytes in_at_size(100);
    struct Case {
        const char* name;
        std::vector<spi_ioc_transfer> records;
        int result;
    };
    const std::vector<Case> cases = {
        {"a transfer of the buffer's size", {record(at_size, &in_at_size)}, 100},
        {"one byte longer", {record(over_size, nullptr)}, -1},
        {"two records that send more than the buffer",
         {record(half, nullptr), record(half, nullptr)},
         -1},
        {"two records, one sending and one receiving",
         {record(half, nullptr), record({}, &in)},
         120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Board& b = use(board_of("spi-bufsiz=100"));
        ASSERT_EQ(b.open(spidev, O_RDWR), 3);
        const uint64_t before = b.now_ns();
        const uint64_t clocked = b.spi_transfers();
        const unsigned long request =
            c.records.size() == 1 ? SPI_IOC_MESSAGE(1) : SPI_IOC_MESSAGE(2);
        const int result = b.ioctl(3, request, const_cast<spi_ioc_transfer*>(c.records.data()));
        EXPECT_EQ(result, c.result);
        if (c.result < 0) {
            EXPECT_EQ(errno, EMSGSIZE);
            EXPECT_EQ(b.now_ns(), before);
            EXPECT_EQ(b.spi_transfers(), clocked);
        } else {
            EXPECT_GT(b.now_ns(), before);
        }
    }
    // Plain writes and reads take the same limit.
    sim::Board& b = use(board_of("spi-bufsiz=100"));
    ASSERT_EQ(b.open(spidev, O_RDWR), 3);
    uint8_t buffer[101] = {};
    EXPECT_EQ(b.write(3, buffer, 100), 100);
    EXPECT_EQ(b.write(3, buffer, 101), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(b.read(3, buffer, 101), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(test::texts(b.log()).back(), "read(3 </dev/spidev0.0>, 101) -> \"\" = -1 EMSGSIZE");
}

// -------------------------------------------------- bursts made by hand

// The board's calls of one burst, with the descriptors a test opens itself:
// the value files of chip select and data/command, and the device.
class HandMadeBurst {
  public:
    explicit HandMadeBurst(sim::Board& board) : b_(board) {
        cs_ = b_.open("/sys/class/gpio/gpio8/value", O_WRONLY);
        dc_ = b_.open("/sys/class/gpio/gpio24/value", O_WRONLY);
        spi_ = b_.open(spidev, O_RDWR);
    }
    ~HandMadeBurst() {
        for (const int fd : {cs_, dc_, spi_}) {
            b_.close(fd);
        }
    }
    HandMadeBurst(const HandMadeBurst&) = delete;
    HandMadeBurst& operator=(const HandMadeBurst&) = delete;

    void cs(char level) { b_.write(cs_, &level, 1); }
    void dc(char level) { b_.write(dc_, &level, 1); }
    void send(Bytes bytes) {
        spi_ioc_transfer t = {};
        t.tx_buf = reinterpret_cast<uintptr_t>(bytes.data());
        t.len = static_cast<uint32_t>(bytes.size());
        b_.ioctl(spi_, SPI_IOC_MESSAGE(1), &t);
    }

  private:
    sim::Board& b_;
    int cs_;
    int dc_;
    int spi_;
};

struct FlawCase {
    const char* name;
    std::function<void(HandMadeBurst&)> calls;
    Lines trace;
    Lines anomalies;
};

// The column window 0x15 0x10 0x20 sent as a burst, once right and then
// with each flaw a burst link could have: the trace (what the panel took,
// and with which marking) and the anomalies show every one.
TEST(HandMadeBursts, FlawsShowInTheTraceAndTheAnomalies) {
    const std::vector<FlawCase> cases = {
        {"right: chip select low throughout, data/command at the change",
         [](HandMadeBurst& h) {
             h.cs('0');
             h.dc('0');
             h.send({0x15});
             h.dc('1');
             h.send({0x10, 0x20});
             h.cs('1');
         },
         {"C 15", "D 10", "D 20"},
         {}},
        {"chip select raised before the last transfer",
         [](HandMadeBurst& h) {
             h.cs('0');
             h.dc('0');
             h.send({0x15});
             h.dc('1');
             h.cs('1');
             h.send({0x10, 0x20});
         },
         {"C 15"},
         {"transfer of 2 byte(s): 2 clocked with chip select high, ignored"}},
        {"chip select never lowered",
         [](HandMadeBurst& h) {
             h.dc('0');
             h.send({0x15});
             h.dc('1');
             h.send({0x10, 0x20});
         },
         {},
         {"transfer of 1 byte(s): 1 clocked with chip select high, ignored",
          "transfer of 2 byte(s): 2 clocked with chip select high, ignored"}},
        {"data/command not written at the change",
         [](HandMadeBurst& h) {
             h.cs('0');
             h.dc('0');
             h.send({0x15, 0x10, 0x20});
             h.cs('1');
         },
         {"C 15", "C 10", "C 20"},
         {"command 0x15 cut short after 0 of 2 parameters", "unknown command 0x10 ignored",
          "unknown command 0x20 ignored"}},
    };
    for (const FlawCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Board& b = sim::reset_board(board_of("free-cs"));
        b.panel().record(true);
        for (const int bcm : {8, 24, 25}) {
            const std::string number = std::to_string(bcm);
            const int fd = b.open("/sys/class/gpio/export", O_WRONLY);
            b.write(fd, number.data(), number.size());
            b.close(fd);
            const std::string direction = "/sys/class/gpio/gpio" + number + "/direction";
            const int dir = b.open(direction.c_str(), O_WRONLY);
            b.write(dir, "high", 4);
            b.close(dir);
        }
        {
            HandMadeBurst burst(b);
            c.calls(burst);
        }
        EXPECT_EQ(test::panel_bytes(b.panel()), c.trace);
        EXPECT_EQ(b.panel().anomalies(), c.anomalies);
    }
}

// -------------------------------------------------- a byte build's burst

using ByteLinkMarked = test::BoardTest;

// On the byte link the device layer queues nothing: each byte goes out at
// once in the byte link's frame, chip select low, data/command, the byte,
// chip select high, each pin file opened, written and closed.
TEST_F(ByteLinkMarked, EachByteGoesOutInAFrameOfItsOwn) {
    use(board_of("free-cs"));
    DEV_GPIO_Mode(24, 1);
    DEV_GPIO_Mode(8, 1);
    DEV_HARDWARE_SPI_begin(spidev);
    board().clear_log();
    DEV_SPI_Lines(24, 8);
    DEV_SPI_Write_Marked(24, 8, 0xA0, 0);
    DEV_SPI_Write_Marked(24, 8, 0x74, 1);
    DEV_SPI_Flush();
    DEV_Delay_ms(0);
    Lines expected;
    const auto pin = [&expected](int bcm, char level) {
        const std::string path = "/sys/class/gpio/gpio" + std::to_string(bcm) + "/value";
        expected.push_back("open(\"" + path + "\", O_WRONLY) = 4");
        expected.push_back("write(4 <" + path + ">, \"" + level + "\") = 1");
        expected.push_back("close(4 <" + path + ">) = 0");
    };
    pin(8, '0');
    pin(24, '0');
    expected.push_back("ioctl(3 </dev/spidev0.0>, SPI_IOC_MESSAGE(1), 0x1) tx \"\\xa0\" = 1");
    pin(8, '1');
    pin(8, '0');
    pin(24, '1');
    expected.push_back("ioctl(3 </dev/spidev0.0>, SPI_IOC_MESSAGE(1), 0x1) tx \"t\" = 1");
    pin(8, '1');
    EXPECT_EQ(test::texts(board().log()), expected);
}

} // namespace
