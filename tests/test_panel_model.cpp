// The panel model on its own: byte intake, commands, the window address
// counter, the lock and rendering, driven byte by byte as the board would.
#include "panel_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using sim::DisplayMode;
using sim::Panel;
using sim::PanelByte;

// Drives a panel like the driver does: every byte in its own chip-select frame.
class PanelTest : public ::testing::Test {
  protected:
    Panel panel;

    // DC is set before the byte is clocked, as the panel marks the byte with the level it has
    // then. Raising chip select at the end means a later bare clock_byte() is not taken.
    void send(bool dc, uint8_t byte) {
        panel.set_cs(false);
        panel.set_dc(dc);
        panel.clock_byte(byte);
        panel.set_cs(true);
    }
    // The number of parameters is not checked here. Tests pass too few on purpose to see how the
    // panel treats a command that is cut short.
    void cmd(uint8_t command, std::initializer_list<uint8_t> params = {}) {
        send(false, command);
        for (uint8_t p : params) {
            send(true, p);
        }
    }
    void data(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            send(true, b);
        }
    }
    // High byte first: 0x1234 goes out as 0x12, 0x34. This suits the two-byte pixel formats only;
    // the three-byte format is driven through data().
    void pixel(uint16_t value) {
        send(true, static_cast<uint8_t>(value >> 8));
        send(true, static_cast<uint8_t>(value));
    }
    // The low level does the resetting; the return to high lets bytes in again.
    void reset_pulse() {
        panel.set_reset(false);
        panel.set_reset(true);
    }
    // One pixel of memory at (column, row) through a one-pixel window.
    void put(uint8_t column, uint8_t row, uint16_t value) {
        // A window with equal first and last addresses holds one pixel, so the counter comes back
        // to it after the write. The window and the open RAM write stay as they are when put()
        // returns, and later tests depend on that.
        cmd(0x15, {column, column});
        cmd(0x75, {row, row});
        cmd(0x5C);
        pixel(value);
    }
    // The driver's start-up: unlock, configure, clear memory, display on.
    void start_up() {
        cmd(0xFD, {0x12});
        // Has to come before 0xB3, 0xA2, 0xC1, 0xB1, 0xBB and 0xBE, which are restricted and would
        // otherwise be refused, each with an anomaly.
        cmd(0xFD, {0xB1});
        cmd(0xAE);
        cmd(0xA4);
        cmd(0x15, {0x00, 0x7F});
        cmd(0x75, {0x00, 0x7F});
        cmd(0xB3, {0xF1});
        cmd(0xCA, {0x7F});
        cmd(0xA0, {0x74});
        cmd(0xA1, {0x00});
        cmd(0xA2, {0x00});
        cmd(0xAB, {0x01});
        cmd(0xB4, {0xA0, 0xB5, 0x55});
        cmd(0xC1, {0xC8, 0x80, 0xC0});
        cmd(0xC7, {0x0F});
        cmd(0xB1, {0x32});
        cmd(0xB2, {0xA4, 0x00, 0x00});
        cmd(0xBB, {0x17});
        cmd(0xB6, {0x01});
        cmd(0xBE, {0x05});
        cmd(0xA6);
        cmd(0x15, {0x00, 0x7F});
        cmd(0x75, {0x00, 0x7F});
        cmd(0x5C);
        // 16384 pixels replace all the power-on noise, so tests that follow can count lit pixels
        // from zero.
        for (int i = 0; i < Panel::width * Panel::height; ++i) {
            pixel(0x0000);
        }
        cmd(0xAF);
    }

    // A region as ASCII rows, '#' where `on` holds, '.' elsewhere.
    static std::string map(int x0, int y0, int w, int h, const std::function<bool(int, int)>& on) {
        // Each row ends in a newline, so a failed comparison prints as a small picture that can be
        // read against the expected one.
        std::string out;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                out += on(x, y) ? '#' : '.';
            }
            out += '\n';
        }
        return out;
    }
    // Works in memory addresses (column, row), so re-map, start line and offset do not move the
    // result.
    std::string written_map(int c0, int r0, int w, int h) const {
        return map(c0, r0, w, h, [this](int c, int r) { return panel.written(c, r); });
    }
    // Works in screen positions (x, y), after re-map, start line, offset, mode and display on/off
    // have been applied. A pixel written as black counts as dark.
    std::string lit_map(int x0, int y0, int w, int h) const {
        return map(x0, y0, w, h, [this](int x, int y) { return panel.shown(x, y) != 0; });
    }
    int lit_count() const {
        int n = 0;
        for (int y = 0; y < Panel::height; ++y) {
            for (int x = 0; x < Panel::width; ++x) {
                n += panel.shown(x, y) != 0 ? 1 : 0;
            }
        }
        return n;
    }
    int written_count() const {
        int n = 0;
        for (int r = 0; r < Panel::height; ++r) {
            for (int c = 0; c < Panel::width; ++c) {
                n += panel.written(c, r) ? 1 : 0;
            }
        }
        return n;
    }
    // Compares contents only, not which cells were written, so reset memory can be matched against
    // a new panel.
    bool same_memory(const Panel& other) const {
        for (int r = 0; r < Panel::height; ++r) {
            for (int c = 0; c < Panel::width; ++c) {
                if (panel.memory(c, r) != other.memory(c, r)) {
                    return false;
                }
            }
        }
        return true;
    }
    // The offset of 0x60 would shift the picture by 96 rows, so a start-up has to set it to 0, and
    // needs restricted access to do so. The lock and that access both start closed to restricted
    // commands but open to the rest.
    void expect_reset_registers() const {
        EXPECT_FALSE(panel.display_on());
        EXPECT_EQ(panel.mode(), DisplayMode::normal);
        EXPECT_FALSE(panel.locked());
        EXPECT_FALSE(panel.restricted_accessible());
        EXPECT_EQ(panel.remap(), 0x40);
        EXPECT_EQ(panel.start_line(), 0);
        EXPECT_EQ(panel.display_offset(), 0x60);
        EXPECT_EQ(panel.mux_ratio(), 127);
        EXPECT_EQ(panel.column_window(), (std::array<uint8_t, 2>{0, 127}));
        EXPECT_EQ(panel.row_window(), (std::array<uint8_t, 2>{0, 127}));
    }
};

// --- power-on and reset -------------------------------------------------------

TEST_F(PanelTest, PowerOnLeavesNoiseUnwrittenAndTheDisplayOff) {
    expect_reset_registers();
    EXPECT_EQ(written_count(), 0);
    EXPECT_EQ(lit_count(), 0); // display off
    int black = 0;
    for (int r = 0; r < Panel::height; ++r) {
        for (int c = 0; c < Panel::width; ++c) {
            black += panel.memory(c, r) == 0 ? 1 : 0;
        }
    }
    // Noise may hold a few true zeros: with 16384 values of 16 bits, about 16384 / 65536 = 0.25
    // are to be expected. A limit of 16 leaves room for chance but not for blank memory.
    EXPECT_LT(black, 16);
    EXPECT_TRUE(panel.anomalies().empty());
    EXPECT_EQ(panel.accepted_count(), 0u);
}

TEST(PanelNoise, IsXorshift32OfTheSeedAndReproducible) {
    // Seed 1, one xorshift32 step: 1 -> 0x2001 -> 0x2001 -> 0x42021; upper half 0x0004.
    EXPECT_EQ(Panel(1).memory(0, 0), 0x0004);
    const Panel a(77), b(77), c(78);
    bool ab_same = true, ac_same = true;
    for (int r = 0; r < Panel::height; ++r) {
        for (int col = 0; col < Panel::width; ++col) {
            ab_same = ab_same && a.memory(col, r) == b.memory(col, r);
            // This stays true only while all pixels so far are equal, so one differing pixel is
            // enough to tell the seeds apart.
            ac_same = ac_same && a.memory(col, r) == c.memory(col, r);
        }
    }
    EXPECT_TRUE(ab_same);
    EXPECT_FALSE(ac_same);
    // xorshift32 stays at 0 from 0: a zero seed must still give noise.
    const Panel zero(0);
    // A single zero can be chance, so three neighbouring pixels are combined and only all three
    // being zero fails.
    EXPECT_NE(zero.memory(0, 0) | zero.memory(1, 0) | zero.memory(2, 0), 0);
}

TEST_F(PanelTest, ResetPulseRestoresThePowerOnState) {
    start_up();
    // These commands move the registers off their reset values first; otherwise the checks after
    // the reset could pass without the reset doing anything.
    cmd(0xA7);
    cmd(0xA1, {5});
    cmd(0xA0, {0x76});
    put(4, 4, 0x1234);
    cmd(0x00); // an anomaly, kept across reset
    const uint64_t count = panel.accepted_count();
    const uint64_t gen = panel.generation();

    panel.set_reset(false);
    // Checked while reset is still low: the state is restored when the line falls, not when it
    // rises again.
    expect_reset_registers();
    // The generation goes on rising through a reset instead of starting over, so a stored older
    // value still shows that the picture has changed.
    EXPECT_GT(panel.generation(), gen);
    EXPECT_TRUE(same_memory(Panel()));
    EXPECT_EQ(written_count(), 0);
    EXPECT_EQ(panel.anomalies().size(), 1u);
    EXPECT_EQ(panel.accepted_count(), count);

    // Held in reset: bytes do not reach the controller.
    cmd(0xAF);
    data({0x00, 0x01});
    EXPECT_EQ(panel.accepted_count(), count);
    panel.set_reset(true);
    // The 0xAF sent during reset must be lost and not held back until the line rises.
    EXPECT_FALSE(panel.display_on());
    // A high level that stays high is no new reset.
    cmd(0xAF);
    panel.set_reset(true);
    EXPECT_TRUE(panel.display_on());
}

TEST_F(PanelTest, ResetDropsAPendingCommandAndEndsARamWrite) {
    cmd(0x15, {0x05}); // one parameter short
    reset_pulse();
    // Had the pending 0x15 survived, 0x06 would complete it and set the window to 5-6. It has to
    // count as a stray byte instead.
    data({0x06});
    EXPECT_EQ(panel.column_window(), (std::array<uint8_t, 2>{0, 127}));
    cmd(0x5C);
    data({0xF8}); // half a pixel
    reset_pulse();
    // With the half pixel still held, the first 0x00 would complete 0xF800. Both bytes are strays
    // here, which with the 0x06 above makes three anomalies; the reset itself adds none.
    data({0x00, 0x00});
    EXPECT_EQ(written_count(), 0);
    ASSERT_EQ(panel.anomalies().size(), 3u);
    EXPECT_EQ(panel.anomalies()[0], "data byte 0x06 with no command expecting it");
    EXPECT_EQ(panel.anomalies()[1], "data byte 0x00 with no command expecting it");
}

// --- byte intake --------------------------------------------------------------

TEST_F(PanelTest, BytesCountOnlyWithChipSelectLow) {
    panel.set_cs(true);
    panel.set_dc(false);
    // Clocked directly, as send() would pull chip select low first. DC stays low from here on, so
    // the second 0xAF is a command as well.
    panel.clock_byte(0xAF);
    EXPECT_FALSE(panel.display_on());
    EXPECT_EQ(panel.accepted_count(), 0u);
    panel.set_cs(false);
    panel.clock_byte(0xAF);
    EXPECT_TRUE(panel.display_on());
    EXPECT_EQ(panel.accepted_count(), 1u);
}

TEST_F(PanelTest, AcceptedBytesCarryTheirDataCommandMarking) {
    send(false, 0xA0); // not recorded: recording is off
    send(true, 0x74);
    panel.record(true);
    send(false, 0x15);
    send(true, 0x02);
    send(true, 0x03);
    panel.set_cs(true);
    panel.clock_byte(0x99); // chip select high: not taken
    send(false, 0xAF);
    const std::vector<PanelByte> expected = {
        {0x15, false}, {0x02, true}, {0x03, true}, {0xAF, false}};
    EXPECT_EQ(panel.accepted(), expected);
    // The count covers bytes taken while recording was off: 2 before record(true) and 4 after it.
    // The 0x99 sent with chip select high is in neither the count nor the list.
    EXPECT_EQ(panel.accepted_count(), 6u);
    EXPECT_EQ(panel.column_window(), (std::array<uint8_t, 2>{2, 3}));
}

TEST_F(PanelTest, StartUpSequenceTurnsTheDisplayOnBlank) {
    start_up();
    EXPECT_TRUE(panel.display_on());
    EXPECT_EQ(panel.mode(), DisplayMode::normal);
    EXPECT_EQ(panel.remap(), 0x74);
    EXPECT_EQ(panel.display_offset(), 0);
    EXPECT_TRUE(panel.anomalies().empty()) << panel.anomalies().front();
    EXPECT_EQ(written_count(), Panel::width * Panel::height);
    EXPECT_EQ(lit_count(), 0);
}

// --- windows and the address counter ------------------------------------------

TEST_F(PanelTest, WindowFillsRowByRowAndWrapsInsideTheWindow) {
    cmd(0x15, {2, 5});
    cmd(0x75, {1, 3});
    cmd(0x5C);
    for (uint16_t v = 1; v <= 14; ++v) { // 12 fit; 13 and 14 wrap to the top
        pixel(v);
    }
    EXPECT_EQ(written_map(0, 0, 8, 5), "........\n"
                                       "..####..\n"
                                       "..####..\n"
                                       "..####..\n"
                                       "........\n");
    // Indexed by row, then column. The window is 4 columns by 3 rows, so 13 and 14 replace 1 and 2
    // at columns 2 and 3 of row 1.
    const uint16_t expected[3][4] = {{13, 14, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(panel.memory(2 + c, 1 + r), expected[r][c]) << c << "," << r;
        }
    }
    EXPECT_TRUE(panel.anomalies().empty());
}

TEST_F(PanelTest, VerticalIncrementFillsColumnByColumn) {
    // Bit 0 of the re-map selects vertical increment: the row moves first, and the column steps on
    // when the last row is passed. Values 1 and 2 go down column 2, 3 and 4 down column 3.
    cmd(0xA0, {0x41});
    cmd(0x15, {2, 4});
    cmd(0x75, {1, 2});
    cmd(0x5C);
    for (uint16_t v = 1; v <= 7; ++v) { // 6 fit; 7 wraps to the first pixel
        pixel(v);
    }
    const uint16_t expected[2][3] = {{7, 3, 5}, {2, 4, 6}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(panel.memory(2 + c, 1 + r), expected[r][c]) << c << "," << r;
        }
    }
    EXPECT_EQ(written_count(), 6);
}

TEST_F(PanelTest, AddressesKeepSevenBits) {
    // The top bit is dropped: 130 becomes 2, 131 becomes 3 and 0x81 becomes 1. That leaves a
    // window of two pixels, so the third value lands on the first.
    cmd(0x15, {130, 131});
    cmd(0x75, {0x81, 0x81});
    EXPECT_EQ(panel.column_window(), (std::array<uint8_t, 2>{2, 3}));
    EXPECT_EQ(panel.row_window(), (std::array<uint8_t, 2>{1, 1}));
    cmd(0x5C);
    pixel(1);
    pixel(2);
    pixel(3);
    EXPECT_EQ(written_map(0, 0, 6, 3), "......\n"
                                       "..##..\n"
                                       "......\n");
    EXPECT_EQ(panel.memory(2, 1), 3);
    EXPECT_EQ(panel.memory(3, 1), 2);
}

struct WrapCase {
    const char* name;
    uint8_t remap;
    uint8_t col_first, col_last, row_first, row_last;
    int pixels;                             // sent with values 1, 2, 3, ...
    // Holds the final values, after any overwriting: with 5 pixels in a window of 4, the first
    // address ends up with 5 and not 1.
    std::vector<std::array<int, 3>> expect; // column, row, value
    std::vector<std::array<int, 2>> untouched;
};

// The counter runs from the first address up through 127, on to 0 and up to the last. Columns
// 126..1 are thus 4 wide (126, 127, 0, 1), and 127..126 cover all 128, so pixel 129 is back at
// column 127.
TEST_F(PanelTest, WindowWhoseFirstAddressLiesPastItsLastWrapsThroughZero) {
    const std::vector<WrapCase> cases = {
        {"columns 126..1",
         0x40,
         126,
         1,
         5,
         5,
         5,
         {{126, 5, 5}, {127, 5, 2}, {0, 5, 3}, {1, 5, 4}},
         {{125, 5}, {2, 5}}},
        {"columns 127..126 are 128 wide",
         0x40,
         127,
         126,
         0,
         0,
         129,
         {{127, 0, 129}, {0, 0, 2}, {126, 0, 128}},
         {{0, 1}, {127, 1}}},
        {"rows 127..0, vertical",
         0x41,
         10,
         10,
         127,
         0,
         3,
         {{10, 127, 3}, {10, 0, 2}},
         {{10, 126}, {10, 1}}},
        {"rows 127..0, horizontal",
         0x40,
         10,
         10,
         127,
         0,
         3,
         {{10, 127, 3}, {10, 0, 2}},
         {{10, 126}, {10, 1}}},
    };
    for (const WrapCase& t : cases) {
        SCOPED_TRACE(t.name);
        // The reset also clears the written marks, without which the untouched cells of one case
        // could have been written by the one before.
        reset_pulse();
        cmd(0xA0, {t.remap});
        cmd(0x15, {t.col_first, t.col_last});
        cmd(0x75, {t.row_first, t.row_last});
        cmd(0x5C);
        for (int v = 1; v <= t.pixels; ++v) {
            pixel(static_cast<uint16_t>(v));
        }
        for (const auto& e : t.expect) {
            EXPECT_TRUE(panel.written(e[0], e[1])) << e[0] << "," << e[1];
            EXPECT_EQ(panel.memory(e[0], e[1]), e[2]) << e[0] << "," << e[1];
        }
        for (const auto& u : t.untouched) {
            EXPECT_FALSE(panel.written(u[0], u[1])) << u[0] << "," << u[1];
        }
    }
}

// --- display on/off and modes -------------------------------------------------

TEST_F(PanelTest, DisplayModesAndSleep) {
    start_up();
    put(0, 0, 0x1234);
    struct Case {
        uint8_t command;
        DisplayMode mode;
        uint16_t at_pixel, elsewhere;
    };
    // Inverse flips all 16 bits, so 0x1234 shows as 0xEDCB and black as 0xFFFF. The all-off and
    // all-on modes ignore memory, yet the later rounds still find 0x1234 there.
    const Case cases[] = {
        {0xA4, DisplayMode::all_off, 0x0000, 0x0000},
        {0xA5, DisplayMode::all_on, 0xFFFF, 0xFFFF},
        {0xA6, DisplayMode::normal, 0x1234, 0x0000},
        {0xA7, DisplayMode::inverse, 0xEDCB, 0xFFFF},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "mode command " << int{t.command});
        // The round before ended asleep, so the display is switched on again before the mode is
        // looked at.
        cmd(0xAF);
        cmd(t.command);
        EXPECT_EQ(panel.mode(), t.mode);
        EXPECT_EQ(panel.shown(0, 0), t.at_pixel);
        EXPECT_EQ(panel.shown(1, 0), t.elsewhere);
        EXPECT_EQ(panel.shown(127, 127), t.elsewhere);
        cmd(0xAE); // sleep wins over every mode
        EXPECT_FALSE(panel.display_on());
        EXPECT_EQ(lit_count(), 0);
        EXPECT_EQ(panel.mode(), t.mode);
    }
}

// --- lock and restricted commands ---------------------------------------------

TEST_F(PanelTest, LockIgnoresEverythingButTheUnlock) {
    start_up();
    put(0, 0, 0xF800);
    const size_t anomalies_before = panel.anomalies().size();
    // Recording starts just before the lock command, so index 0 of the accepted list is that 0xFD.
    panel.record(true);
    cmd(0xFD, {0x16});
    EXPECT_TRUE(panel.locked());

    cmd(0xA0, {0x76});
    cmd(0xAE);
    cmd(0x15, {1, 2});
    cmd(0x5C);
    // put() left a window of one pixel at (0, 0). If this pixel got through, it would replace the
    // 0xF800 checked below.
    pixel(0x07E0);
    cmd(0xFD, {0xB0}); // opening or closing needs the unlocked interface

    EXPECT_EQ(panel.remap(), 0x74);
    EXPECT_TRUE(panel.display_on());
    EXPECT_EQ(panel.column_window(), (std::array<uint8_t, 2>{0, 0}));
    EXPECT_EQ(panel.shown(0, 0), 0xF800);
    EXPECT_EQ(written_count(), Panel::width * Panel::height);
    EXPECT_TRUE(panel.restricted_accessible());
    // One line for each refused command and one for the refused 0xFD 0xB0.
    EXPECT_EQ(panel.anomalies().size() - anomalies_before, 5u);
    // Refused bytes still reached the controller.
    EXPECT_EQ(panel.accepted().size(), 13u);
    EXPECT_EQ(panel.accepted()[4], (PanelByte{0xAE, false}));
    EXPECT_EQ(panel.accepted()[9], (PanelByte{0x07, true}));

    cmd(0xFD, {0x12});
    EXPECT_FALSE(panel.locked());
    cmd(0xAE);
    EXPECT_FALSE(panel.display_on());
}

TEST_F(PanelTest, RestrictedCommandsNeedTheAccessCommand) {
    struct Case {
        uint8_t command;
        std::initializer_list<uint8_t> params;
    };
    const Case cases[] = {{0xA2, {0x10}}, {0xB1, {0x32}}, {0xB3, {0xF1}},
                          {0xBB, {0x17}}, {0xBE, {0x05}}, {0xC1, {0xC8, 0x80, 0xC0}}};
    // Each case starts from a new panel, where restricted access is closed. Only one anomaly is
    // allowed, so a parameter that was not swallowed would show up as an extra stray-byte line.
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int{t.command});
        panel = Panel();
        cmd(t.command, t.params);
        cmd(0xA0, {0x75}); // taken: the refused command's parameters were swallowed
        EXPECT_EQ(panel.remap(), 0x75);
        ASSERT_EQ(panel.anomalies().size(), 1u);
        EXPECT_NE(panel.anomalies()[0].find("restricted"), std::string::npos);
    }
}

TEST_F(PanelTest, RestrictedAccessOpensAndCloses) {
    cmd(0xA2, {0x10});
    EXPECT_EQ(panel.display_offset(), 0x60);
    cmd(0xFD, {0xB1});
    cmd(0xA2, {0x10});
    EXPECT_EQ(panel.display_offset(), 0x10);
    // Closing access does not undo what was set while it was open: the offset stays 0x10, and only
    // the later change to 0x20 is refused.
    cmd(0xFD, {0xB0});
    cmd(0xA2, {0x20});
    EXPECT_EQ(panel.display_offset(), 0x10);
    EXPECT_EQ(panel.anomalies().size(), 2u);
}

// --- parameter counts ---------------------------------------------------------

TEST_F(PanelTest, EveryCommandTakesItsParameterCount) {
    struct Case {
        uint8_t command;
        int params;
    };
    // The count decides how many data bytes the panel takes before a command is complete. A wrong
    // entry fails either way: too few taken leaves a stray byte, too many makes the next command
    // cut it short.
    const Case cases[] = {
        {0x15, 2}, {0x75, 2},  {0x5C, 0}, {0x5D, 0}, {0xA0, 1}, {0xA1, 1}, {0xA2, 1},
        {0xA4, 0}, {0xA5, 0},  {0xA6, 0}, {0xA7, 0}, {0xAB, 1}, {0xAD, 1}, {0xAE, 0},
        {0xAF, 0}, {0xB0, 1},  {0xB1, 1}, {0xB2, 3}, {0xB3, 1}, {0xB4, 3}, {0xB5, 1},
        {0xB6, 1}, {0xB8, 63}, {0xB9, 0}, {0xBB, 1}, {0xBE, 1}, {0xC1, 3}, {0xC7, 1},
        {0xCA, 1}, {0xFD, 1},  {0x96, 5}, {0x9E, 0}, {0x9F, 0},
    };
    // Restricted access is opened for each case, so that restricted commands in the table are
    // judged by their parameters and not refused. The value 0x12 is also the unlock key of 0xFD,
    // so that case does not lock the panel.
    auto send_command = [this](const Case& t, int params) {
        panel = Panel();
        cmd(0xFD, {0xB1});
        cmd(t.command);
        for (int i = 0; i < params; ++i) {
            data({0x12});
        }
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int{t.command});
        // Exactly its count: a following command is neither cutting it short
        // nor preceded by a stray data byte.
        send_command(t, t.params);
        cmd(0xA0, {0x75});
        EXPECT_EQ(panel.remap(), 0x75);
        EXPECT_TRUE(panel.anomalies().empty()) << panel.anomalies().front();
        if (t.params > 0) {
            // One parameter short: for 0xB8 that is 62 of 63. Commands without parameters cannot
            // be cut short, hence the condition above.
            send_command(t, t.params - 1);
            cmd(0xAF); // still takes effect itself
            EXPECT_TRUE(panel.display_on());
            ASSERT_EQ(panel.anomalies().size(), 1u);
            char text[96];
            std::snprintf(text, sizeof text, "command 0x%02X cut short after %d of %d parameters",
                          t.command, t.params - 1, t.params);
            EXPECT_EQ(panel.anomalies()[0], text);
        }
    }
}

TEST_F(PanelTest, ACommandCutShortDoesNotTakeEffect) {
    cmd(0x15, {5});
    cmd(0x75, {1, 2});
    // The window stays 0-127 and not 5-127: parameters take effect together once the last has
    // arrived, not one by one.
    EXPECT_EQ(panel.column_window(), (std::array<uint8_t, 2>{0, 127}));
    EXPECT_EQ(panel.row_window(), (std::array<uint8_t, 2>{1, 2}));
    cmd(0xA0);
    cmd(0xAF);
    EXPECT_EQ(panel.remap(), 0x40);
    EXPECT_TRUE(panel.display_on());
    EXPECT_EQ(panel.anomalies(),
              (std::vector<std::string>{"command 0x15 cut short after 1 of 2 parameters",
                                        "command 0xA0 cut short after 0 of 1 parameters"}));
}

TEST_F(PanelTest, UnknownCommandsAndStrayDataAreAnomalies) {
    data({0x12});
    cmd(0x15, {1});
    // One byte gives two anomalies here, in this order: the pending 0x15 is cut short, then 0x02
    // itself is unknown.
    cmd(0x02);
    data({0x03});
    cmd(0x5C);
    pixel(0xF800);
    cmd(0x01); // ends the RAM write
    pixel(0x07E0);
    EXPECT_EQ(panel.anomalies(),
              (std::vector<std::string>{
                  "data byte 0x12 with no command expecting it",
                  "command 0x15 cut short after 1 of 2 parameters", "unknown command 0x02 ignored",
                  "data byte 0x03 with no command expecting it", "unknown command 0x01 ignored",
                  "data byte 0x07 with no command expecting it",
                  "data byte 0xE0 with no command expecting it"}));
    EXPECT_EQ(written_count(), 1);
    EXPECT_EQ(panel.memory(0, 0), 0xF800);
}

TEST_F(PanelTest, ACommandInTheMiddleOfAPixelDropsItAndIsAnAnomaly) {
    cmd(0x5C);
    data({0xF8});
    // The 0xF8 is thrown away and nothing is written, so the pixel under the counter keeps its old
    // value. The dropped half is reported once.
    cmd(0xAF);
    EXPECT_EQ(written_count(), 0);
    ASSERT_EQ(panel.anomalies().size(), 1u);
    EXPECT_NE(panel.anomalies()[0].find("RAM write ended"), std::string::npos);
}

TEST_F(PanelTest, DeepColourPixelsTakeThreeBytesAndBecomeRgb565) {
    // Six bits a channel arrive in the order red, green, blue. Red and blue lose their lowest bit
    // to fit five bits, while green keeps all six: 63 stays 63 and gives 0x07E0.
    cmd(0xA0, {0xB4}); // 262k colours
    cmd(0x5C);
    data({0x3F, 0x00, 0x21}); // red 63 -> 31, blue 33 -> 16
    data({0xFF, 0x80, 0x01}); // top two bits dropped: 63, 0, 1 -> 31, 0, 0
    data({0x00, 0x3F, 0x00});
    EXPECT_EQ(panel.memory(0, 0), 0xF810);
    EXPECT_EQ(panel.memory(1, 0), 0xF800);
    EXPECT_EQ(panel.memory(2, 0), 0x07E0);
    EXPECT_EQ(written_count(), 3);
}

// --- rendering ----------------------------------------------------------------

TEST_F(PanelTest, RemapStartLineOffsetAndMuxPlaceThePicture) {
    struct Case {
        const char* name;
        uint8_t remap, start, offset;
        uint8_t column, row;
        uint16_t value;
        int x, y;
        uint16_t shows;
    };
    // With bit 4 and bit 5 set, a row appears at (row - start + offset) mod 128: row 10 with start
    // 5 and offset 3 shows at 8, and row 125 with offset 3 wraps to 0. With bit 5 clear, rows 0-63
    // go to even screen rows and 64-127 to odd ones, so 65 shows at 3. Swapping the 5-bit fields
    // turns 0x1234 (2, 17, 20) into 0xA222 (20, 17, 2).
    const Case cases[] = {
        {"upright", 0x74, 0, 0, 3, 1, 0xF800, 3, 1, 0xF800},
        {"increment and depth bits change nothing", 0x35, 0, 0, 3, 1, 0xF800, 3, 1, 0xF800},
        {"bit 1: mirrored", 0x76, 0, 0, 3, 1, 0xF800, 124, 1, 0xF800},
        {"bit 4: flipped", 0x64, 0, 0, 3, 1, 0xF800, 3, 126, 0xF800},
        {"bits 1 and 4: turned", 0x66, 0, 0, 3, 1, 0xF800, 124, 126, 0xF800},
        {"bit 2: red shows blue", 0x70, 0, 0, 3, 1, 0xF800, 3, 1, 0x001F},
        {"bit 2: fields swap", 0x70, 0, 0, 3, 1, 0x1234, 3, 1, 0xA222},
        {"bit 5: even screen rows", 0x54, 0, 0, 3, 1, 0xF800, 3, 2, 0xF800},
        {"bit 5: odd screen rows", 0x54, 0, 0, 3, 65, 0xF800, 3, 3, 0xF800},
        {"start line", 0x74, 5, 0, 3, 6, 0xF800, 3, 1, 0xF800},
        {"offset", 0x74, 0, 3, 3, 1, 0xF800, 3, 4, 0xF800},
        {"offset wraps", 0x74, 0, 3, 3, 125, 0xF800, 3, 0, 0xF800},
        {"start line and offset", 0x74, 5, 3, 3, 10, 0xF800, 3, 8, 0xF800},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        panel = Panel();
        // Besides blanking memory, this opens restricted access, which the offset command 0xA2
        // needs.
        start_up();
        cmd(0xA0, {t.remap});
        cmd(0xA1, {t.start});
        cmd(0xA2, {t.offset});
        put(t.column, t.row, t.value);
        EXPECT_EQ(panel.shown(t.x, t.y), t.shows);
        // Exactly one lit pixel proves that the picture moved, and was not also left at its old
        // place.
        EXPECT_EQ(lit_count(), 1);
    }
}

TEST_F(PanelTest, RowsPastTheMuxRatioStayDark) {
    start_up();
    put(0, 100, 0xFFFF);
    // The parameter is the last row driven, so 63 gives 64 rows, 0 to 63. The map below starts at
    // row 62 to show both sides of that edge.
    cmd(0xCA, {63});
    EXPECT_EQ(panel.shown(0, 100), 0);
    cmd(0xA5); // not even all on lights them
    EXPECT_EQ(lit_map(0, 62, 2, 4), "##\n"
                                    "##\n"
                                    "..\n"
                                    "..\n");
    cmd(0xA6);
    cmd(0xCA, {127});
    // The dark rows kept their memory, so raising the ratio brings the pixel back without a new
    // write.
    EXPECT_EQ(panel.shown(0, 100), 0xFFFF);
}

TEST_F(PanelTest, RgbExpandsByBitReplication) {
    start_up();
    struct Case {
        uint16_t value;
        std::array<uint8_t, 3> rgb;
    };
    // The top bits of a field are repeated below it to reach eight bits. In 0x0C30 the fields are
    // 1, 33 and 16: red 1 << 3 | 1 >> 2 = 8, green 33 << 2 | 33 >> 4 = 134, blue 16 << 3 | 16 >> 2
    // = 132.
    const Case cases[] = {
        {0x0000, {0, 0, 0}},       {0xFFFF, {255, 255, 255}}, {0xF800, {255, 0, 0}},
        {0x07E0, {0, 255, 0}},     {0x001F, {0, 0, 255}},     {0x0C30, {8, 134, 132}},
        {0x8410, {132, 130, 132}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "value " << t.value);
        put(7, 9, t.value);
        EXPECT_EQ(panel.rgb(7, 9), t.rgb);
    }
}

TEST_F(PanelTest, PictureIsRowByRowThreeBytesAPixel) {
    start_up();
    put(5, 2, 0x0C30);
    const std::vector<uint8_t> picture = panel.picture();
    ASSERT_EQ(picture.size(), 128u * 128u * 3u);
    // Row 2, column 5 is pixel 261, so its three bytes start at 783.
    const size_t at = (size_t{2} * 128 + 5) * 3;
    EXPECT_EQ(picture[at], 8);
    EXPECT_EQ(picture[at + 1], 134);
    EXPECT_EQ(picture[at + 2], 132);
    unsigned rest = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
        // Adding up all other bytes checks that the pixel left no trace elsewhere in the picture.
        rest += (i < at || i >= at + 3) ? picture[i] : 0u;
    }
    EXPECT_EQ(rest, 0u);
}

TEST_F(PanelTest, GenerationMovesWithEverythingThatChangesThePicture) {
    start_up();
    // Opens a RAM write for the first event; without it the two pixel bytes would be strays and
    // the picture would not change.
    cmd(0x5C);
    // The order counts: the panel carries its state from one event to the next, so "display on" is
    // a change only because "display off" came before. The values also differ from those of
    // start_up(), for example 0x76 against 0x74.
    const std::vector<std::pair<const char*, std::function<void()>>> events = {
        {"pixel", [this] { pixel(0x1234); }},      {"display off", [this] { cmd(0xAE); }},
        {"display on", [this] { cmd(0xAF); }},     {"inverse", [this] { cmd(0xA7); }},
        {"re-map", [this] { cmd(0xA0, {0x76}); }}, {"start line", [this] { cmd(0xA1, {1}); }},
        {"offset", [this] { cmd(0xA2, {1}); }},    {"mux", [this] { cmd(0xCA, {63}); }},
        {"reset", [this] { reset_pulse(); }},
    };
    for (const auto& [name, event] : events) {
        SCOPED_TRACE(name);
        const uint64_t before = panel.generation();
        event();
        EXPECT_GT(panel.generation(), before);
    }
}

// Both ends are covered: 128 is the first position past the edge, and -1 would reach outside the
// memory if it were used as an index.
TEST_F(PanelTest, PositionsOutsideThePanelAreRefused) {
    EXPECT_THROW(panel.shown(128, 0), std::out_of_range);
    EXPECT_THROW(panel.memory(0, -1), std::out_of_range);
    EXPECT_THROW(panel.written(-1, 5), std::out_of_range);
}

} // namespace
