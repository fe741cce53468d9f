// oled::Panel: its opening (the flat start-up's kernel calls, bytes and
// screen), other wiring, its end and its moves.
#include "support.h"

#include "oled/oled.h"

#include <fcntl.h>
#include <linux/gpio.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using sim::Call;
using sim::Op;
using test::panel_bytes;

const std::string gpio = "/sys/class/gpio/";

// The controller programme, the clear and display on, as the panel must
// receive them: 47 + 7 + 32768 + 1 bytes.
std::vector<std::string> start_up_bytes() {
    std::vector<std::string> out = {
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
        "C 15", "D 00", "D 7F",         // the clear: the whole screen ...
        "C 75", "D 00", "D 7F", "C 5C",
    };
    out.insert(out.end(), 32768, "D 00"); // ... black
    out.emplace_back("C AF");             // display on
    return out;
}

bool is_transfer(const Call& c) {
    return c.op == Op::ioctl && c.request == SPI_IOC_MESSAGE(1);
}

// The calls on the SPI device's path, as text.
std::vector<const Call*> spidev_calls(const sim::Board& board, Op op) {
    std::vector<const Call*> out;
    for (const Call& c : board.log()) {
        if (c.op == op && c.path == sim::spidev_path) {
            out.push_back(&c);
        }
    }
    return out;
}

// The values written to one line's sysfs value file, in order.
std::string levels_written(const sim::Board& board, int bcm) {
    std::string out;
    for (const Call& c : test::calls_on(board, gpio + "gpio" + std::to_string(bcm) + "/value")) {
        if (c.op == Op::write) {
            out.append(c.bytes.begin(), c.bytes.end());
        }
    }
    return out;
}

// The lines exported, in the order of their export writes.
std::vector<std::string> exports(const sim::Board& board) {
    std::vector<std::string> out;
    for (const Call& c : test::calls_on(board, gpio + "export")) {
        if (c.op == Op::write) {
            out.emplace_back(c.bytes.begin(), c.bytes.end());
        }
    }
    return out;
}

class PanelOpen : public test::BoardTest {};

// The calls up to the first panel byte, written out by hand from the
// start-up: the lines made outputs and set high, the link opened and set
// up, the reset pulse of 500 ms low and 500 ms high in 1 ms sleeps.
TEST_F(PanelOpen, SetsUpPinsResetsAndOpensTheLinkAsTheFlatStartUpDoes) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    auto panel = test::open_panel();
    ASSERT_TRUE(panel) << panel.error().message();

    std::vector<std::string> seen;
    int sleeps = 0;
    for (const Call& c : board().log()) {
        if (is_transfer(c)) {
            break;
        }
        if (c.op == Op::usleep) {
            EXPECT_EQ(c.value, 1000u);
            sleeps++;
            if (seen.empty() || seen.back() != "sleep") {
                seen.emplace_back("sleep");
            }
        } else if (c.op == Op::write) {
            seen.push_back(c.path + " " + std::string(c.bytes.begin(), c.bytes.end()));
        } else if (c.op == Op::open && c.path == sim::spidev_path) {
            EXPECT_EQ(c.flags & O_ACCMODE, O_RDWR);
            seen.emplace_back("open spidev");
        } else if (c.op == Op::ioctl) {
            char text[40];
            std::snprintf(text, sizeof text, "ioctl %08lx %llx", c.request,
                          static_cast<unsigned long long>(c.value));
            seen.emplace_back(text);
        }
    }
    const std::string& g = gpio;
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
    EXPECT_EQ(sleeps, 1000);

    // Then one transfer of one byte for every panel byte, and the link
    // left open for the panel's drawing.
    int transfers = 0;
    for (const Call& c : board().log()) {
        if (is_transfer(c)) {
            transfers++;
            ASSERT_EQ(c.bytes.size(), 1u) << c.text();
        }
    }
    EXPECT_EQ(transfers, 32823);
    EXPECT_TRUE(spidev_calls(board(), Op::close).empty());
}

// The panel must come up the same on every board the module is met on.
struct BoardCase {
    const char* name;
    sim::BoardConfig config;
    bool cs_exported; // BCM 8 is free to be driven as chip select
    friend void PrintTo(const BoardCase& c, std::ostream* os) { *os << c.name; }
};

class PanelOpenOnBoards : public test::BoardTest,
                          public ::testing::WithParamInterface<BoardCase> {};

TEST_P(PanelOpenOnBoards, SendsTheStartUpAndShowsABlackScreenSwitchedOn) {
    use(GetParam().config);
    board().keep_log(false);
    const sim::Panel& shown = board().panel();
    int noisy = 0;
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            noisy += shown.memory(x, y) != 0;
        }
    }
    ASSERT_GT(noisy, 8000) << "power-on memory should hold noise";

    auto panel = test::open_panel();
    ASSERT_TRUE(panel) << panel.error().message();
    EXPECT_EQ(panel_bytes(shown), start_up_bytes());
    EXPECT_TRUE(shown.display_on());
    EXPECT_EQ(shown.mode(), sim::DisplayMode::normal);
    EXPECT_EQ(shown.remap(), 0x74);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            ASSERT_TRUE(shown.written(x, y)) << x << "," << y;
            ASSERT_EQ(shown.shown(x, y), 0x0000) << x << "," << y;
        }
    }
    EXPECT_TRUE(shown.anomalies().empty());
    EXPECT_EQ(board().exported(8), GetParam().cs_exported);
    EXPECT_FALSE(panel->frame_on());
    EXPECT_EQ(panel->show(), -1);
}

sim::BoardConfig lsb_granting() {
    sim::BoardConfig c;
    c.lsb_first_granted = true;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, PanelOpenOnBoards,
    ::testing::Values(BoardCase{"stock", sim::BoardConfig::of(sim::Profile::stock), false},
                      BoardCase{"free_cs", sim::BoardConfig::of(sim::Profile::free_cs), true},
                      BoardCase{"lsb_first_granted", lsb_granting(), false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

class PanelWiring : public test::BoardTest {};

// The emulated panel hangs on BCM 24 and 25, which nothing drives here:
// its reset input stays at the line's pull-down, so it takes none of the
// bytes clocked out and stays dark with its power-on memory.
TEST_F(PanelWiring, OtherDataCommandAndResetLinesAreTheOnesDriven) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    oled::Options options = test::defined_options();
    options.spi_device = "/dev/spidev0.0";
    options.dc = 23;
    options.reset = 22;
    auto panel = test::open_panel(options);
    ASSERT_TRUE(panel) << panel.error().message();

    EXPECT_EQ(exports(board()), (std::vector<std::string>{"26", "22", "23", "8"}));
    for (const int bcm : {26, 22, 23, 8}) {
        EXPECT_EQ(board().direction(bcm), "out") << bcm;
    }
    EXPECT_FALSE(board().exported(24));
    EXPECT_FALSE(board().exported(25));
    EXPECT_EQ(levels_written(board(), 22), "101"); // high, the reset pulse
    EXPECT_EQ(board().output_level(22), true);
    EXPECT_EQ(board().output_level(23), false); // display on was a command
    EXPECT_EQ(board().output_level(26), false);
    EXPECT_EQ(board().output_level(8), true);
    EXPECT_TRUE(test::calls_on(board(), gpio + "gpio24/value").empty());
    EXPECT_TRUE(test::calls_on(board(), gpio + "gpio25/value").empty());

    EXPECT_EQ(board().spi_transfers(), 32823u);
    const sim::Panel& shown = board().panel();
    EXPECT_FALSE(shown.reset_line());
    EXPECT_EQ(shown.accepted_count(), 0u);
    EXPECT_FALSE(shown.display_on());
    EXPECT_EQ(test::region(shown, 0, 0, 3, 1), "....\n....\n"); // dark
}

TEST_F(PanelWiring, NoSpareLineExportsNone) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    oled::Options options = test::defined_options();
    options.spare = oled::no_line;
    auto panel = test::open_panel(options);
    ASSERT_TRUE(panel) << panel.error().message();
    EXPECT_EQ(exports(board()), (std::vector<std::string>{"25", "24", "8"}));
    EXPECT_FALSE(board().exported(26));
    EXPECT_TRUE(test::calls_on(board(), gpio + "gpio26/direction").empty());
    EXPECT_EQ(board().panel().accepted_count(), 32823u);
    EXPECT_TRUE(board().panel().display_on());
}

// The calls on the SPI device, kept as they come (the whole log of a
// start-up is some 300,000 calls).
class PanelEnd : public test::BoardTest {
  protected:
    struct SpiCall {
        Op op;
        int fd;
        long result;
    };

    void SetUp() override {
        use(sim::BoardConfig::of(sim::Profile::free_cs));
        board().keep_log(false);
        board().on_call = [this](const Call& c) {
            if (c.path == sim::spidev_path) {
                spi_calls_.push_back(
                    {c.op, c.op == Op::open ? static_cast<int>(c.result) : c.fd, c.result});
            }
        };
    }

    // The descriptors the SPI device was opened on, in order.
    std::vector<int> opened() const { return of(Op::open); }
    // Those closed, in order; none refused (closed twice, or stale).
    std::vector<int> closed() const {
        for (const SpiCall& c : spi_calls_) {
            EXPECT_FALSE(c.op == Op::close && c.result != 0) << "close(" << c.fd << ") refused";
        }
        return of(Op::close);
    }
    const std::vector<SpiCall>& spi_calls() const { return spi_calls_; }

  private:
    std::vector<int> of(Op op) const {
        std::vector<int> out;
        for (const SpiCall& c : spi_calls_) {
            if (c.op == op) {
                out.push_back(c.fd);
            }
        }
        return out;
    }

    std::vector<SpiCall> spi_calls_;
};

// The burst link holds bytes back; the end sends them before the close.
TEST_F(PanelEnd, SendsWhatWaitsClosesTheLinkAndLeavesTheSysfsLinesAsTheyWere) {
    oled::Options options = test::defined_options();
    options.link = oled::Link::burst;
    {
        auto panel = test::open_panel(options);
        ASSERT_TRUE(panel) << panel.error().message();
        panel->canvas().pixel(5, 6, rgb565::WHITE);
        EXPECT_TRUE(closed().empty());
    }
    ASSERT_EQ(opened().size(), 1u);
    const int fd = opened()[0];
    EXPECT_EQ(closed(), std::vector<int>{fd});
    EXPECT_FALSE(board().fd_open(fd));
    // The close is the last call on the device, after the pixel went out.
    EXPECT_EQ(spi_calls().back().op, Op::close);
    EXPECT_EQ(board().panel().shown(5, 6), rgb565::WHITE);

    for (const int bcm : {26, 25, 24, 8}) {
        EXPECT_TRUE(board().exported(bcm)) << bcm;
        EXPECT_EQ(board().direction(bcm), "out") << bcm;
    }
    EXPECT_EQ(board().output_level(25), true);
    EXPECT_EQ(board().output_level(24), true); // the pixel's last byte was data
    EXPECT_EQ(board().output_level(8), true);
    EXPECT_EQ(board().output_level(26), false);
    EXPECT_TRUE(board().panel().anomalies().empty());
}

TEST_F(PanelEnd, AMovedPanelEndsItsLinkOnce) {
    {
        auto opened_panel = test::open_panel();
        ASSERT_TRUE(opened_panel) << opened_panel.error().message();
        oled::Panel moved(std::move(*opened_panel));
        moved.canvas().pixel(1, 2, rgb565::RED); // the moved-to panel draws
        EXPECT_EQ(board().panel().shown(1, 2), rgb565::RED);
        EXPECT_TRUE(closed().empty());
    } // `moved` ends the link; the moved-from panel in `opened_panel` ends nothing
    EXPECT_EQ(closed(), opened());
    EXPECT_FALSE(board().fd_open(opened().at(0)));
}

// A panel assigned over another ends the other's link there and then, and
// its own once, at its end.
TEST_F(PanelEnd, AssigningAPanelEndsTheOneItReplaces) {
    oled::Options elsewhere = test::defined_options();
    elsewhere.dc = 23;
    elsewhere.reset = 22;
    elsewhere.spare = oled::no_line;
    {
        auto target = test::open_panel(elsewhere); // the panel sees none of it
        ASSERT_TRUE(target) << target.error().message();
        auto source = test::open_panel();
        ASSERT_TRUE(source) << source.error().message();
        ASSERT_EQ(opened().size(), 2u);
        const int replaced = opened()[0];
        const int kept = opened()[1];
        ASSERT_NE(replaced, kept);

        *target = std::move(*source);
        EXPECT_EQ(closed(), std::vector<int>{replaced});
        EXPECT_FALSE(board().fd_open(replaced));
        EXPECT_TRUE(board().fd_open(kept));
        EXPECT_EQ(target->options().dc, 24);
        target->canvas().pixel(3, 4, rgb565::GREEN);
        EXPECT_EQ(board().panel().shown(3, 4), rgb565::GREEN);
    }
    EXPECT_EQ(closed(), opened());
    EXPECT_FALSE(board().fd_open(opened()[1]));
    EXPECT_TRUE(board().panel().anomalies().empty());
}

// Two panels in one process share nothing. The emulated board has one SPI
// device and one panel, wired to BCM 24, 25 and 8: panel A is opened on
// those lines with the byte link, panel B after it on the same device with
// D/C on BCM 23, reset on BCM 22, no chip select or spare line of its own
// and the burst link. Chip select stays high through B's bytes, so the
// panel hears only A's; B's bytes are read off its own descriptor, each
// marked by the last level written to BCM 23.
class TwoPanels : public test::BoardTest {
  protected:
    void SetUp() override {
        use(sim::BoardConfig::of(sim::Profile::free_cs));
        board().keep_log(false);
        board().on_call = [this](const Call& c) { see(c); };
        auto a = test::open_panel();
        ASSERT_TRUE(a) << a.error().message();
        a_.emplace(std::move(*a));
        oled::Options options = test::defined_options();
        options.dc = 23;
        options.reset = 22;
        options.cs = oled::no_line;
        options.spare = oled::no_line;
        options.link = oled::Link::burst;
        auto b = test::open_panel(options);
        ASSERT_TRUE(b) << b.error().message();
        b_.emplace(std::move(*b));
        ASSERT_EQ(fds_.size(), 2u);
    }

    oled::Panel& a() { return *a_; }
    oled::Panel& b() { return *b_; }
    const sim::Panel& glass() { return board().panel(); }
    // The panel's anomalies but those of B's transfers, every byte of which
    // it ignored ("transfer of N byte(s): N clocked with chip select high,
    // ignored").
    std::vector<std::string> anomalies() {
        std::vector<std::string> out;
        for (const std::string& a : glass().anomalies()) {
            const std::string count = a.substr(12, a.find(' ', 12) - 12);
            std::string ignored = "transfer of ";
            ignored += count;
            ignored += " byte(s): ";
            ignored += count;
            ignored += " clocked with chip select high, ignored";
            if (a != ignored) {
                out.push_back(a);
            }
        }
        return out;
    }
    // B's bytes since the last call, as "C xx" / "D xx".
    std::vector<std::string> b_bytes() {
        b_->flush();
        std::vector<std::string> out;
        for (const sim::PanelByte& p : b_stream_) {
            char text[8];
            std::snprintf(text, sizeof text, "%c %02X", p.data ? 'D' : 'C', p.value);
            out.emplace_back(text);
        }
        b_stream_.clear();
        return out;
    }
    std::vector<int> fds_; // the SPI device's descriptors: A's, then B's
    std::vector<int> closed_;
    std::optional<oled::Panel> a_;
    std::optional<oled::Panel> b_;

  private:
    void see(const Call& c) {
        if (c.path == sim::spidev_path && c.op == Op::open) {
            fds_.push_back(static_cast<int>(c.result));
        } else if (c.path == sim::spidev_path && c.op == Op::close) {
            closed_.push_back(c.fd);
        } else if (c.op == Op::write && c.path == gpio + "gpio23/value") {
            b_dc_ = c.bytes.at(0) == '1';
        } else if (is_transfer(c) && fds_.size() == 2 && c.fd == fds_[1]) {
            for (const uint8_t byte : c.bytes) {
                b_stream_.push_back({byte, b_dc_});
            }
        }
    }

    bool b_dc_ = false;
    std::vector<sim::PanelByte> b_stream_;
};

TEST_F(TwoPanels, EachStartsUpOnItsOwnLinesAndLink) {
    EXPECT_NE(fds_[0], fds_[1]);
    EXPECT_EQ(b_bytes(), start_up_bytes());
    EXPECT_EQ(panel_bytes(glass()), start_up_bytes()); // A's alone
    EXPECT_EQ(board().output_level(22), true);
    EXPECT_EQ(board().output_level(25), true);
    EXPECT_EQ(a().options().link, oled::Link::byte);
    EXPECT_EQ(b().options().link, oled::Link::burst);
    EXPECT_TRUE(anomalies().empty()) << anomalies().front();
}

TEST_F(TwoPanels, AFrameCatchesOnlyItsOwnPanelsDrawing) {
    b_bytes();
    a().set_frame(true);
    EXPECT_EQ(a().show(), 0); // the frame's first show: nothing, A is black since its start-up
    EXPECT_FALSE(b().frame_on());

    // B draws straight on its own wire; A's frame has nothing to show.
    b().canvas().pixel(2, 3, rgb565::RED);
    EXPECT_EQ(b_bytes(), (std::vector<std::string>{"C 15", "D 02", "D 02", "C 75", "D 03", "D 0A",
                                                   "C 5C", "D F8", "D 00"}));
    EXPECT_EQ(a().show(), 0);
    EXPECT_EQ(glass().shown(2, 3), 0x0000);

    // A draws into its frame: nothing on either wire until A shows it.
    const uint64_t heard = glass().accepted_count();
    a().canvas().pixel(2, 3, rgb565::GREEN);
    EXPECT_EQ(glass().accepted_count(), heard);
    EXPECT_TRUE(b_bytes().empty());
    EXPECT_EQ(b().show(), -1);
    EXPECT_EQ(a().show(), 1);
    EXPECT_EQ(glass().shown(2, 3), rgb565::GREEN);
    EXPECT_TRUE(b_bytes().empty());

    // B's frame, turned a half, sends its re-map down B's wire alone.
    ASSERT_TRUE(b().set_rotation(180));
    b().set_frame(true);
    EXPECT_EQ(b_bytes(), (std::vector<std::string>{"C A0", "D 66"}));
    EXPECT_EQ(glass().remap(), 0x74);
    b().canvas().pixel(0, 0, rgb565::BLUE);
    EXPECT_TRUE(b_bytes().empty());
    EXPECT_EQ(a().show(), 0);
    EXPECT_EQ(b().show(), 1); // the whole frame
    EXPECT_EQ(b_bytes().size(), 7u + 2u * 16384u);
    EXPECT_EQ(glass().shown(0, 0), 0x0000);
    EXPECT_EQ(glass().shown(127, 127), 0x0000);
    EXPECT_TRUE(anomalies().empty()) << anomalies().front();
}

TEST_F(TwoPanels, EachKeepsItsOwnRotationAndItsLinkEndsAlone) {
    ASSERT_TRUE(a().set_rotation(90));
    EXPECT_EQ(a().rotation(), 90);
    EXPECT_EQ(b().rotation(), 0);
    ASSERT_TRUE(b().set_rotation(270));
    EXPECT_EQ(a().rotation(), 90);

    b_.reset();
    EXPECT_EQ(closed_, std::vector<int>{fds_[1]});
    EXPECT_TRUE(board().fd_open(fds_[0]));
    EXPECT_FALSE(board().fd_open(fds_[1]));

    // A goes on: its frame, turned a quarter, shows on the glass.
    a().set_frame(true);
    a().canvas().pixel(0, 0, rgb565::WHITE);
    EXPECT_EQ(a().show(), 1);
    EXPECT_EQ(glass().shown(0, 127), rgb565::WHITE); // the viewer's (0, 0) at 90 degrees
    EXPECT_TRUE(anomalies().empty()) << anomalies().front();
}

// ---- brightness, display, and a panel taken up as an earlier one left it

class PanelControls : public test::BoardTest {
  protected:
    void SetUp() override {
        use(sim::BoardConfig::of(sim::Profile::free_cs));
        auto opened = test::open_panel();
        ASSERT_TRUE(opened) << opened.error().message();
        panel_.emplace(std::move(*opened));
        board().keep_log(false);
        mark();
    }
    oled::Panel& panel() { return *panel_; }
    const sim::Panel& glass() { return board().panel(); }
    void mark() { mark_ = glass().accepted().size(); }
    std::vector<std::string> sent() {
        const std::vector<std::string> all = panel_bytes(glass());
        return {all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end()};
    }

  private:
    std::optional<oled::Panel> panel_;
    size_t mark_ = 0;
};

// The master current (C7) and its level, 0 to 15; 16 and more refused
// with nothing sent.
TEST_F(PanelControls, BrightnessIsTheMasterCurrentAndRefusesAbove15) {
    for (const auto& [level, byte] :
         {std::pair<uint8_t, const char*>{0, "D 00"}, {7, "D 07"}, {15, "D 0F"}}) {
        mark();
        EXPECT_TRUE(panel().set_brightness(level)) << int{level};
        EXPECT_EQ(sent(), (std::vector<std::string>{"C C7", byte}));
    }
    for (const uint8_t level : {uint8_t{16}, uint8_t{255}}) {
        mark();
        const oled::Result<void> refused = panel().set_brightness(level);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(),
                  "brightness " + std::to_string(level) + ": use 0 to 15");
        EXPECT_EQ(refused.error().code(), std::make_error_code(std::errc::invalid_argument));
        EXPECT_TRUE(sent().empty());
    }
    EXPECT_TRUE(glass().anomalies().empty());
}

// Off is the controller's sleep (AE): the glass dark, its memory kept; on
// (AF) shows it again. The command goes at once, the frame or not.
TEST_F(PanelControls, DisplayOffSleepsWithThePictureKeptAndOnShowsItAgain) {
    panel().set_frame(true);
    panel().canvas().pixel(4, 5, rgb565::RED);
    EXPECT_EQ(panel().show(), 1);
    panel().canvas().pixel(6, 7, rgb565::BLUE); // into the frame, not yet shown
    mark();
    panel().set_display(false);
    EXPECT_EQ(sent(), (std::vector<std::string>{"C AE"}));
    EXPECT_FALSE(glass().display_on());
    EXPECT_EQ(glass().shown(4, 5), 0x0000);
    EXPECT_EQ(glass().memory(4, 5), rgb565::RED);
    EXPECT_EQ(panel().show(), 1); // while it sleeps
    mark();
    panel().set_display(true);
    EXPECT_EQ(sent(), (std::vector<std::string>{"C AF"}));
    EXPECT_TRUE(glass().display_on());
    EXPECT_EQ(glass().shown(4, 5), rgb565::RED);
    EXPECT_EQ(glass().shown(6, 7), rgb565::BLUE);
    EXPECT_TRUE(glass().anomalies().empty());
}

// A panel opened with keep after another drew and ended, on the same
// board: its lines made outputs high from the start, the link opened and
// set, no reset pulse (no sleep, the reset line never low), no programme,
// no clear; it draws over the picture the panel kept.
class PanelKeep : public test::BoardTest {
  protected:
    // What the first panel leaves: a red square on black.
    void first_draws(const oled::Options& options) {
        auto first = test::open_panel(options);
        ASSERT_TRUE(first) << first.error().message();
        first->canvas().fill_rect(10, 10, 20, 20, rgb565::RED);
    }
    // The second's opening, watched: whether the reset line was ever low
    // after a call, and the panel bytes it sent.
    oled::Result<oled::Panel> take_up(oled::Options options) {
        options.keep = true;
        board().clear_log();
        bytes_before_ = board().panel().accepted().size();
        board().on_call = [this](const Call&) {
            reset_low_ = reset_low_ || !board().line_level(25);
        };
        auto panel = oled::Panel::open(options);
        board().on_call = nullptr;
        return panel;
    }
    size_t bytes_sent() const { return sim::board().panel().accepted().size() - bytes_before_; }
    // The red square on black, with what `drawn` says the second panel
    // drew over it: "" when the glass shows that, else the first pixel
    // that differs.
    std::string picture_wrong(const std::function<std::optional<uint16_t>(int, int)>& drawn) const {
        const sim::Panel& glass = sim::board().panel();
        for (int y = 0; y < 128; y++) {
            for (int x = 0; x < 128; x++) {
                const bool square = x >= 10 && x < 30 && y >= 10 && y < 30;
                const uint16_t want = drawn(x, y).value_or(square ? rgb565::RED : 0);
                if (glass.shown(x, y) != want) {
                    return std::to_string(x) + "," + std::to_string(y) + " shows " +
                           std::to_string(glass.shown(x, y));
                }
            }
        }
        return "";
    }

    bool reset_low_ = false;

  private:
    size_t bytes_before_ = 0;
};

TEST_F(PanelKeep, ThroughSysfsTheLinesGoHighAtOnceAndThePictureStays) {
    use(sim::BoardConfig::of(sim::Profile::free_cs));
    first_draws(test::defined_options());
    auto panel = take_up(test::defined_options());
    ASSERT_TRUE(panel) << panel.error().message();
    std::vector<std::string> writes;
    for (const Call& c : board().log()) {
        EXPECT_NE(c.op, Op::usleep) << c.text();
        if (c.op == Op::write) {
            writes.push_back(c.path + " " + std::string(c.bytes.begin(), c.bytes.end()));
        }
    }
    const std::string& g = gpio;
    EXPECT_EQ(writes, (std::vector<std::string>{g + "export 25", g + "gpio25/direction high",
                                                g + "export 24", g + "gpio24/direction high",
                                                g + "export 8", g + "gpio8/direction high"}));
    EXPECT_EQ(spidev_calls(board(), Op::open).size(), 1u);
    EXPECT_FALSE(reset_low_);
    EXPECT_EQ(bytes_sent(), 0u) << "no programme, no clear";
    EXPECT_EQ(picture_wrong([](int, int) { return std::optional<uint16_t>(); }), "");

    // The time over it: only the lit pixels of '1' (5 x 8: 44 42 7F 40
    // 40, a column each, bit 0 the top row), over the square's corner.
    panel->canvas().text(8, 8, "1", oled::Font::f5x8, rgb565::WHITE, oled::transparent);
    panel->flush();
    EXPECT_EQ(picture_wrong([](int x, int y) {
                  const int gx = x - 8;
                  const int gy = y - 8;
                  const bool lit = (gx == 2 && gy >= 0 && gy <= 6) ||
                                   (gy == 6 && gx >= 0 && gx <= 4) || (gx == 1 && gy == 1) ||
                                   (gx == 0 && gy == 2);
                  return lit ? std::optional<uint16_t>(rgb565::WHITE) : std::nullopt;
              }),
              "");
    EXPECT_TRUE(board().panel().anomalies().empty());
}

// The character device: each line requested as an output with its level
// given (high) in the request itself, never low on the way; the frame,
// not knowing what the panel shows, sends whatever is drawn, black too.
TEST_F(PanelKeep, ThroughTheCharacterDeviceAndIntoAFrameThatSendsWhatIsDrawn) {
    use(sim::BoardConfig::of(sim::Profile::no_sysfs));
    oled::Options options = test::defined_options();
    options.gpio = oled::Gpio::chardev;
    first_draws(options);
    options.frame = true;
    auto panel = take_up(options);
    ASSERT_TRUE(panel) << panel.error().message();
    int requests = 0;
    for (const Call& c : board().log()) {
        EXPECT_NE(c.op, Op::usleep) << c.text();
        if (c.op == Op::ioctl && c.request == GPIO_V2_GET_LINE_IOCTL && c.result == 0) {
            EXPECT_NE(c.detail.find("flags=OUTPUT attrs=1"), std::string::npos) << c.text();
            requests++;
        }
    }
    EXPECT_EQ(requests, 2); // reset and data/command; BCM 8 is the controller's
    EXPECT_FALSE(reset_low_);
    EXPECT_EQ(bytes_sent(), 0u);
    EXPECT_EQ(picture_wrong([](int, int) { return std::optional<uint16_t>(); }), "");

    // Black drawn over the red: sent, though the frame holds black there.
    panel->canvas().fill_rect(10, 10, 2, 2, 0x0000);
    panel->canvas().pixel(40, 40, rgb565::WHITE);
    EXPECT_GE(panel->show(), 1);
    EXPECT_EQ(picture_wrong([](int x, int y) {
                  if (x == 40 && y == 40) {
                      return std::optional<uint16_t>(rgb565::WHITE);
                  }
                  return x >= 10 && x < 12 && y >= 10 && y < 12 ? std::optional<uint16_t>(0)
                                                                : std::nullopt;
              }),
              "");
    EXPECT_EQ(board().panel().shown(40, 40), rgb565::WHITE);
    EXPECT_TRUE(board().panel().anomalies().empty());
}

} // namespace

namespace {

// On a board that carries a panel on each of SPI bus 0's chip selects:
// two panels opened in one process, each in a frame of its own and one of
// them turned, drawing turn about, each panel showing only its own picture.
class TwoChipSelects : public test::BoardTest {};

TEST_F(TwoChipSelects, EachPanelShowsOnlyItsOwnPicture) {
    sim::BoardConfig config;
    config.panels = 2;
    use(config);
    oled::Options first = test::defined_options();
    first.frame = true;
    first.link = oled::Link::burst;
    oled::Options second = first;
    second.spi_device = "/dev/spidev0.1";
    second.dc = 23;
    second.reset = 22;
    second.spare = oled::no_line;
    second.rotate = 180;
    oled::Result<oled::Panel> a = test::open_panel(first);
    oled::Result<oled::Panel> b = test::open_panel(second);
    ASSERT_TRUE(a) << a.error().message();
    ASSERT_TRUE(b) << b.error().message();
    for (int16_t k = 0; k < 4; k++) {
        a->canvas().pixel(k, 0, 0xF800); // along the top row of the first
        b->canvas().pixel(0, k, 0x001F); // down the left column of the second
        a->show();
        b->show();
    }
    const sim::Panel& glass_a = board().panel(0);
    const sim::Panel& glass_b = board().panel(1);
    EXPECT_EQ(test::region(glass_a, 0, 0, 4, 1, 0xF800), "####.\n.....\n");
    // The second is mounted a half turn round: its viewer's top-left
    // corner is the glass's bottom-right one.
    EXPECT_EQ(test::region(glass_b, 127, 123, 127, 127, 0x001F), ".\n#\n#\n#\n#\n");
    EXPECT_EQ(glass_a.shown(0, 1), 0x0000);
    EXPECT_EQ(glass_b.shown(0, 0), 0x0000);
    EXPECT_TRUE(glass_a.anomalies().empty());
    EXPECT_TRUE(glass_b.anomalies().empty());
}

} // namespace
