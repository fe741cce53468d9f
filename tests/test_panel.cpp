// The panel link and start-up: the byte protocol on the pins and the SPI
// link, the start-up's pin order and byte stream, and what the panel shows.
#include "support.h"

#include "OLED_Driver.h"
#include "dev_hardware_SPI.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using sim::Call;
using sim::Op;
using test::panel_bytes;

// The controller programme as the panel must receive it.
const std::vector<std::string> programme = {
    "C FD", "D 12",                 // unlock
    "C FD", "D B1",                 // restricted commands accessible
    "C AE",                         // display off
    "C A4",                         // all pixels off
    "C 15", "D 00", "D 7F",         // columns 0-127
    "C 75", "D 00", "D 7F",         // rows 0-127
    "C B3", "D F1",                 // clock
    "C CA", "D 7F",                 // MUX ratio
    "C A0", "D 74",                 // re-map
    "C A1", "D 00",                 // start line
    "C A2", "D 00",                 // offset
    "C AB", "D 01",                 // function selection
    "C B4", "D A0", "D B5", "D 55", // segment low voltage
    "C C1", "D C8", "D 80", "D C0", // contrast A, B, C
    "C C7", "D 0F",                 // master contrast
    "C B1", "D 32",                 // phase length
    "C B2", "D A4", "D 00", "D 00", // enhancement
    "C BB", "D 17",                 // pre-charge voltage
    "C B6", "D 01",                 // second pre-charge
    "C BE", "D 05",                 // VCOMH
    "C A6",                         // normal display
};

// The full-screen window (columns 0-127, rows 0-127) comes first, then 0x5C opens the memory
// write. The 32768 zero bytes are 128 * 128 pixels at two bytes each, so a whole clear is 7 +
// 32768 = 32775 bytes.
std::vector<std::string> clear_bytes() {
    std::vector<std::string> out = {"C 15", "D 00", "D 7F", "C 75", "D 00", "D 7F", "C 5C"};
    out.insert(out.end(), 32768, "D 00");
    return out;
}

// For pin 24 this gives /sys/class/gpio/gpio24/value. The checker compares whole paths, so export
// and direction writes for the same pin do not match.
std::string value_path(int bcm) {
    return "/sys/class/gpio/gpio" + std::to_string(bcm) + "/value";
}

// Checks, call by call, that every SPI transfer is one byte framed by
// chip select low, data/command written, and chip select high.
class FramingChecker {
  public:
    // `cs_on_gpio` adds the check that the last write to GPIO 8 was a 0 at each transfer. Even
    // when it is false, expect_sound() needs the writes of 1 to GPIO 8, because only they clear
    // awaiting_cs_high_.
    explicit FramingChecker(bool cs_on_gpio) : cs_on_gpio_(cs_on_gpio) {}

    // Takes calls one at a time in the order they happen. A DC write arms the next transfer; the
    // transfer uses that up and then waits for chip select to go high. Other calls, such as opens
    // and sleeps, change nothing.
    void see(const Call& call) {
        if (call.op == Op::write && call.path == value_path(8)) {
            cs_writes_.push_back(call.bytes.at(0));
            if (call.bytes.at(0) == '1' && awaiting_cs_high_) {
                awaiting_cs_high_ = false;
            }
        } else if (call.op == Op::write && call.path == value_path(24)) {
            // Only a transfer lowers this flag again, so two transfers after a single DC write
            // give a fault at the second one.
            dc_written_since_cs_low_ = true;
            last_dc_ = static_cast<char>(call.bytes.at(0));
        } else if (call.op == Op::ioctl && call.request == SPI_IOC_MESSAGE(1)) {
            transfers_++;
            if (call.value != 1) {
                faults_++;
            }
            if (!dc_written_since_cs_low_ || awaiting_cs_high_) {
                faults_++;
            }
            // The empty() test must come first, as back() on an empty vector is undefined. A
            // transfer before any chip-select write counts as a fault too.
            if (cs_on_gpio_ && (cs_writes_.empty() || cs_writes_.back() != '0')) {
                faults_++;
            }
            // Both flags change only after the checks above, which judge this transfer by what
            // came before it.
            dc_written_since_cs_low_ = false;
            awaiting_cs_high_ = true;
        }
    }
    // Every transfer had its own DC write and a CS high after it.
    void expect_sound(uint64_t expected_transfers) const {
        // The count matters as much as the faults: a run that saw no transfer at all would also
        // have zero faults. The last check catches a final byte whose frame was left open, which
        // no later transfer could reveal.
        EXPECT_EQ(transfers_, expected_transfers);
        EXPECT_EQ(faults_, 0u);
        EXPECT_FALSE(awaiting_cs_high_);
    }

  private:
    bool cs_on_gpio_;
    std::vector<uint8_t> cs_writes_;
    bool dc_written_since_cs_low_ = false;
    bool awaiting_cs_high_ = false;
    char last_dc_ = 0;
    uint64_t transfers_ = 0;
    uint64_t faults_ = 0;
};

// Adds nothing to the base fixture, so that each test can choose its board, log setting and hooks
// before it calls Device_Init() itself.
class PanelStartup : public test::BoardTest {};

TEST_F(PanelStartup, SendsTheProgrammeThenTheClearThenDisplayOn) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    board().keep_log(false);
    Device_Init();

    std::vector<std::string> expected = programme;
    const auto clear = clear_bytes();
    expected.insert(expected.end(), clear.begin(), clear.end());
    expected.push_back("C AF");
    // This size is the base of the totals used below: 47 programme bytes + 32775 clear bytes + 1
    // display-on byte = 32823.
    ASSERT_EQ(programme.size(), 47u);
    EXPECT_EQ(panel_bytes(board().panel()), expected);
    EXPECT_TRUE(board().panel().anomalies().empty());
}

TEST_F(PanelStartup, SetsUpPinsResetsAndOpensTheLinkInOrder) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    Device_Init();

    // Everything up to the first panel byte, with the 1 ms sleeps counted.
    std::vector<std::string> seen;
    int sleeps = 0;
    for (const Call& c : board().log()) {
        // Stopping at the first transfer keeps the list short, yet still includes the chip-select
        // and DC writes that lead up to it, since those come before the byte.
        if (c.op == Op::ioctl && c.request == SPI_IOC_MESSAGE(1)) {
            break;
        }
        if (c.op == Op::usleep) {
            EXPECT_EQ(c.value, 1000u);
            sleeps++;
            // A run of sleeps becomes one "sleep" entry, while any other entry between two sleeps
            // starts a new run. The reset's two waits therefore show up as two entries, and
            // `sleeps` holds their sum.
            if (seen.empty() || seen.back().rfind("sleep", 0) != 0) {
                seen.push_back("sleep");
            }
            continue;
        }
        if (c.op == Op::write) {
            seen.push_back(c.path + " " + std::string(c.bytes.begin(), c.bytes.end()));
        } else if (c.op == Op::open && c.path == sim::spidev_path) {
            EXPECT_EQ(c.flags & O_ACCMODE, O_RDWR);
            seen.push_back("open spidev");
        } else if (c.op == Op::ioctl) {
            char text[40];
            std::snprintf(text, sizeof text, "ioctl %08lx %llx", c.request,
                          static_cast<unsigned long long>(c.value));
            // Opens of files other than the SPI device, and all closes, are left out of the list;
            // changing how pin files are opened does not disturb this test.
            seen.push_back(text);
        }
    }
    const std::string g = "/sys/class/gpio/";
    const std::vector<std::string> expected = {
        g + "export 26",         g + "gpio26/direction out",
        g + "export 25",         g + "gpio25/direction out",
        g + "export 24",         g + "gpio24/direction out",
        g + "export 8",          g + "gpio8/direction out",
        g + "gpio25/value 1",    g + "gpio24/value 1",
        g + "gpio8/value 1",     "open spidev",
        "ioctl 40016b03 8",      "ioctl 80016b03 8",      // word size
        "ioctl 40016b01 0",      "ioctl 40016b01 0",      // SPI mode 0, chip select low
        "ioctl 40016b01 8",                               // least significant bit first asked
        "ioctl 40046b04 1e8480", "ioctl 80046b04 1e8480", // 2 MHz
        "ioctl 40016b01 0",                               // most significant bit first secured
        g + "gpio8/value 0",                              // chip select low through the reset
        g + "gpio25/value 0",    "sleep",
        g + "gpio25/value 1",    "sleep",
        g + "gpio8/value 0",     g + "gpio24/value 0", // the first byte's frame
    };
    EXPECT_EQ(seen, expected);
    // 1000 sleeps of 1000 microseconds make one second over both waits together. How they divide
    // between the two is not checked.
    EXPECT_EQ(sleeps, 1000);
}

TEST_F(PanelStartup, FramesEveryByteWithChipSelectAndDataCommand) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    board().keep_log(false);
    FramingChecker checker(true);
    // The hook must be in place before Device_Init(), or the checker would miss the first frames
    // and its count would fall short of 32823.
    board().on_call = [&](const Call& c) { checker.see(c); };
    Device_Init();
    checker.expect_sound(32823);
}

TEST_F(PanelStartup, LeavesTheLinesAsTheLastByteLeftThem) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    board().keep_log(false);
    Device_Init();
    for (const int pin : {26, 25, 24, 8}) {
        EXPECT_EQ(board().direction(pin), "out") << pin;
    }
    EXPECT_EQ(board().output_level(25), true);
    EXPECT_EQ(board().output_level(8), true);
    EXPECT_EQ(board().output_level(24), false); // 0xAF was a command
    EXPECT_EQ(board().output_level(26), false); // made an output, never driven
    EXPECT_EQ(board().spi_mode(), 0x00);
    // The driver's own record of the mode must agree with the device: the request for least
    // significant bit first (8) during start-up has to be gone from both.
    EXPECT_EQ(hardware_SPI.mode, 0x00);
}

// The panel must come up on, blank and without noise on every board the
// module is met on, including one that grants least-significant-bit-first.
struct BoardCase {
    const char* name;
    sim::BoardConfig config;
    // GoogleTest finds this by argument-dependent lookup and prints the board's name in failure
    // messages; without it the parameter would be printed as raw bytes.
    friend void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }
};

class PanelStartupOnBoards : public test::BoardTest,
                             public ::testing::WithParamInterface<BoardCase> {};

TEST_P(PanelStartupOnBoards, ShowsABlackScreenSwitchedOn) {
    use(GetParam().config);
    board().keep_log(false);
    // A reference taken after use(), so the same object shows the noise before Device_Init() and
    // the picture after it.
    const sim::Panel& panel = board().panel();
    int noisy = 0;
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            noisy += panel.memory(x, y) != 0;
        }
    }
    // There are 16384 pixels. If they were black from the start, the black-screen checks below
    // would prove little, so the test stops here.
    ASSERT_GT(noisy, 8000) << "power-on memory should hold noise";

    Device_Init();
    EXPECT_TRUE(panel.display_on());
    EXPECT_EQ(panel.mode(), sim::DisplayMode::normal);
    EXPECT_EQ(panel.remap(), 0x74);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            // Being written is checked apart from being black, because a cell the clear missed
            // could hold zero by chance.
            ASSERT_TRUE(panel.written(x, y)) << x << "," << y;
            ASSERT_EQ(panel.shown(x, y), 0x0000) << x << "," << y;
        }
    }
    EXPECT_TRUE(panel.anomalies().empty());
}

// On such a board a mode left at least significant bit first would turn each byte round: 0xAF
// would arrive as 0xF5 and the display would not be switched on as asked.
sim::BoardConfig lsb_granting() {
    sim::BoardConfig c;
    c.lsb_first_granted = true;
    return c;
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Boards, PanelStartupOnBoards,
    ::testing::Values(BoardCase{"stock", sim::BoardConfig::of(sim::Profile::stock)},
                      BoardCase{"free_cs", sim::BoardConfig::of(sim::Profile::free_cs)},
                      BoardCase{"lsb_first_granted", lsb_granting()}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PanelStartup, StockBoardFramesBytesWithTheControllersChipSelect) {
    // GPIO 8 belongs to the SPI controller: its export fails and the driver's
    // chip-select writes go nowhere, yet every byte still arrives.
    Device_Init();
    EXPECT_FALSE(board().exported(8));
    const auto exports = test::calls_on(board(), "/sys/class/gpio/export");
    bool refused = false;
    for (const Call& c : exports) {
        if (c.op == Op::write && c.bytes == std::vector<uint8_t>{'8'}) {
            // The export of pin 8 has to fail with EBUSY in particular; another error would leave
            // `refused` false.
            refused = c.result == -1 && c.error == EBUSY;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(board().panel().accepted_count(), 32823u);
}

// The colours are set before start-up, whose clear sends 32768 zero bytes. The test fails if that
// clear borrows the drawing or fill colour to do so.
TEST_F(PanelStartup, KeepsTheColourRegisters) {
    Set_Color(0x1234);
    Set_FillColor(0xABCD);
    board().keep_log(false);
    Device_Init();
    EXPECT_EQ(color_byte[0], 0x12);
    EXPECT_EQ(color_byte[1], 0x34);
    EXPECT_EQ(color_fill_byte[0], 0xAB);
    EXPECT_EQ(color_fill_byte[1], 0xCD);
}

class PanelLink : public test::BoardTest {
  protected:
    // The log stays off during start-up and is cleared before it is switched on, so the tests see
    // only their own calls. The panel's list of accepted bytes is not cleared, which is why tests
    // that read it first note its size.
    void SetUp() override {
        use(sim::BoardConfig::of(sim::Profile::free_cs));
        board().keep_log(false);
        Device_Init();
        board().clear_log();
        board().keep_log(true);
    }
    std::vector<std::string> pin_and_byte_calls() {
        std::vector<std::string> out;
        for (const Call& c : board().log()) {
            if (c.op == Op::write) {
                // The 16 characters cut off are "/sys/class/gpio/", leaving for example
                // "gpio24/value=1". A path shorter than that would make substr() throw.
                out.push_back(c.path.substr(16) + "=" +
                              std::string(c.bytes.begin(), c.bytes.end()));
            } else if (c.op == Op::ioctl) {
                char text[16];
                std::snprintf(text, sizeof text, "spi %02X", c.bytes.at(0));
                out.push_back(text);
            }
        }
        return out;
    }
};

TEST_F(PanelLink, ColourSettersStoreHighByteFirstAndSendNothing) {
    const auto before = board().panel().accepted_count();
    Set_Color(0xF800);
    Set_FillColor(0x001F);
    EXPECT_EQ(color_byte[0], 0xF8);
    EXPECT_EQ(color_byte[1], 0x00);
    EXPECT_EQ(color_fill_byte[0], 0x00);
    EXPECT_EQ(color_fill_byte[1], 0x1F);
    EXPECT_EQ(board().panel().accepted_count(), before);
    EXPECT_TRUE(board().log().empty());
}

TEST_F(PanelLink, WritesBothPinsForEveryByte) {
    Write_Data(0x12);
    Write_Data(0x34);
    Write_Command(0x5C);
    const std::vector<std::string> expected = {
        "gpio8/value=0", "gpio24/value=1", "spi 12", "gpio8/value=1",
        "gpio8/value=0", "gpio24/value=1", "spi 34", "gpio8/value=1",
        "gpio8/value=0", "gpio24/value=0", "spi 5C", "gpio8/value=1",
    };
    EXPECT_EQ(pin_and_byte_calls(), expected);
    // Each pin write opens the value file write-only and closes it again.
    EXPECT_EQ(test::calls(board(), Op::open).size(), 9u);
    // Nine is three bytes times three pin writes each: chip select low, DC, chip select high.
    EXPECT_EQ(test::calls(board(), Op::close).size(), 9u);
    for (const Call& c : test::calls(board(), Op::open)) {
        EXPECT_EQ(c.flags & O_ACCMODE, O_WRONLY);
    }
}

TEST_F(PanelLink, ClearSendsBlackWhateverTheDrawingColour) {
    Set_Color(0xFFFF);
    board().panel().record(true);
    const size_t before = board().panel().accepted().size();
    Clear_Screen();
    const auto all = panel_bytes(board().panel());
    // Skipping `before` entries drops the start-up bytes. This relies on panel_bytes() giving one
    // string for each accepted byte.
    const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(sent, clear_bytes());
    EXPECT_EQ(color_byte[0], 0xFF);
    EXPECT_EQ(color_byte[1], 0xFF);
}

TEST_F(PanelLink, RamAddressOpensTheWholeScreenWithoutWriting) {
    const size_t before = board().panel().accepted().size();
    RAM_Address();
    const auto all = panel_bytes(board().panel());
    const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
    // There is no 0x5C at the end: the window is set, but the memory write is left for the caller
    // to open.
    EXPECT_EQ(sent, (std::vector<std::string>{"C 15", "D 00", "D 7F", "C 75", "D 00", "D 7F"}));
}

} // namespace
