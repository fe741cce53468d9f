// The frame through the object interface: drawing kept in memory until
// show(), what show() sends and returns, the panel mounted turned (the
// picture its viewer sees), and switching the frame off, which must keep
// the viewer's picture at every rotation.
#include "support.h"

#include "oled/oled.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Picture = std::vector<uint8_t>; // sim::Panel::picture: RGB888, row by row

constexpr int rotations[] = {0, 90, 180, 270};

struct Mark {
    char letter;
    uint16_t colour;
};

// What the viewer of the panel mounted turned `degrees` sees from (x0, y0),
// `width` x `height`: each pixel the letter of its colour, '.' for black,
// '?' for any other.
std::string viewed(const sim::Panel& glass, int degrees, int x0, int y0, int width, int height,
                   std::initializer_list<Mark> marks) {
    std::string out;
    for (int y = y0; y < y0 + height; y++) {
        for (int x = x0; x < x0 + width; x++) {
            const std::array<uint8_t, 3> seen = glass.rgb_seen(x, y, degrees);
            const std::array<int, 3> rgb = {seen[0], seen[1], seen[2]};
            char letter = rgb == std::array<int, 3>{0, 0, 0} ? '.' : '?';
            for (const Mark& m : marks) {
                if (rgb == test::rgb_of(m.colour)) {
                    letter = m.letter;
                }
            }
            out += letter;
        }
        out += '\n';
    }
    return out;
}

// "" when the two pictures are the same; else how many pixels differ and
// the first of them.
std::string difference(const Picture& shown, const Picture& expected) {
    if (shown.size() != expected.size()) {
        return "sizes differ";
    }
    int count = 0;
    std::string first;
    for (size_t i = 0; i < shown.size(); i += 3) {
        if (shown[i] != expected[i] || shown[i + 1] != expected[i + 1] ||
            shown[i + 2] != expected[i + 2]) {
            if (count++ == 0) {
                const size_t n = i / 3;
                first =
                    " first at (" + std::to_string(n % 128) + "," + std::to_string(n / 128) + ")";
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ;" + first;
}

// A drawing of many shapes and colours over the whole screen, lopsided so
// that every turn of it differs.
void drawing(oled::Canvas& c) {
    c.fill_rect(0, 0, 3, 2, rgb565::RED);
    c.vline(4, 0, 4, rgb565::BLUE);
    c.circle(90, 30, 20, rgb565::YELLOW);
    c.fill_circle(30, 95, 12, rgb565::CYAN);
    c.line(0, 127, 127, 60, rgb565::WHITE);
    c.text_5x8(40, 60, "Frame", rgb565::MAGENTA);
    c.text_8x16(70, 100, "R9", rgb565::GREEN);
    c.round_rect(100, 70, 25, 20, 5, 0x1234);
    c.pixel(127, 127, rgb565::WHITE);
}

// Its top-left corner, as the viewer must see it whatever the mounting.
const char* const corner = "RRR.B.\n"
                           "RRR.B.\n"
                           "....B.\n"
                           "....B.\n"
                           "......\n";

class FrameTest : public test::BoardTest {
  protected:
    // A fresh board and a panel opened on it with `options`.
    oled::Panel& open(const oled::Options& options = test::defined_options()) {
        panel_.reset();
        use(sim::BoardConfig::of(sim::Profile::free_cs));
        board().keep_log(false);
        auto opened = test::open_panel(options);
        EXPECT_TRUE(opened) << opened.error().message();
        panel_.emplace(std::move(*opened));
        return *panel_;
    }
    oled::Panel& open_framed(uint16_t degrees) {
        oled::Options options = test::defined_options();
        options.frame = true;
        options.rotate = degrees;
        return open(options);
    }
    const sim::Panel& glass() { return board().panel(); }
    size_t accepted() { return glass().accepted().size(); }
    std::vector<test::Window> windows_since(size_t from) {
        return test::windows_of(glass().accepted(), from);
    }

    // What `draw` shows drawn straight on an upright panel.
    Picture straight(const std::function<void(oled::Canvas&)>& draw) {
        draw(open().canvas());
        return glass().picture(0);
    }

  private:
    std::optional<oled::Panel> panel_;
};

using FrameShow = FrameTest;
using FrameRotation = FrameTest;
using FrameOff = FrameTest;

TEST_F(FrameShow, DrawingSendsNothingUntilShowThenThePanelShowsIt) {
    const Picture expected = straight(drawing);
    oled::Panel& panel = open();
    const size_t before = accepted();
    panel.set_frame(true);
    EXPECT_TRUE(panel.frame_on());
    drawing(panel.canvas());
    EXPECT_EQ(accepted(), before) << "bytes sent before show()";
    EXPECT_EQ(glass().shown(0, 0), 0x0000);

    EXPECT_GT(panel.show(), 0);
    EXPECT_EQ(viewed(glass(), 0, 0, 0, 6, 5, {{'R', rgb565::RED}, {'B', rgb565::BLUE}}), corner);
    EXPECT_EQ(difference(glass().picture(0), expected), "");
    EXPECT_TRUE(glass().anomalies().empty());
}

TEST_F(FrameShow, ReturnsTheWindowsSentNoneWhenNothingChangedAndMinusOneWhenOff) {
    oled::Panel& panel = open();
    size_t mark = accepted();
    EXPECT_EQ(panel.show(), -1);
    EXPECT_EQ(accepted(), mark);

    // Right after the start-up's clear the panel is black: the frame's
    // first show has nothing to send.
    panel.set_frame(true);
    EXPECT_EQ(panel.show(), 0);
    EXPECT_EQ(accepted(), mark);

    // Once the panel has taken other bytes, the frame starts black with
    // every pixel to be sent: one window, and the pixel drawn straight on
    // the panel is black again.
    panel.set_frame(false);
    panel.canvas().pixel(3, 3, rgb565::RED);
    EXPECT_EQ(glass().shown(3, 3), rgb565::RED);
    mark = accepted();
    panel.set_frame(true);
    EXPECT_EQ(panel.show(), 1);
    EXPECT_EQ(glass().shown(3, 3), 0x0000);
    auto sent = windows_since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first_column, 0);
    EXPECT_EQ(sent[0].last_column, 127);
    EXPECT_EQ(sent[0].first_row, 0);
    EXPECT_EQ(sent[0].last_row, 127);

    mark = accepted();
    EXPECT_EQ(panel.show(), 0);
    EXPECT_EQ(accepted(), mark);

    // One changed pixel: a window of that pixel alone.
    panel.canvas().pixel(5, 9, rgb565::RED);
    EXPECT_EQ(panel.show(), 1);
    sent = windows_since(mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first_column, 5);
    EXPECT_EQ(sent[0].last_column, 5);
    EXPECT_EQ(sent[0].first_row, 9);
    EXPECT_EQ(sent[0].last_row, 9);
    EXPECT_EQ(sent[0].pixels, std::vector<uint16_t>{rgb565::RED});
    EXPECT_EQ(glass().shown(5, 9), rgb565::RED);

    // The same pixel drawn again in its colour changes nothing.
    mark = accepted();
    panel.canvas().pixel(5, 9, rgb565::RED);
    EXPECT_EQ(panel.show(), 0);
    EXPECT_EQ(accepted(), mark);

    // Two changes far apart: the count is that of the windows on the wire.
    panel.canvas().pixel(0, 0, rgb565::GREEN);
    panel.canvas().pixel(127, 127, rgb565::BLUE);
    const int shown = panel.show();
    EXPECT_EQ(shown, static_cast<int>(windows_since(mark).size()));
    EXPECT_GE(shown, 1);
    EXPECT_EQ(glass().shown(0, 0), rgb565::GREEN);
    EXPECT_EQ(glass().shown(127, 127), rgb565::BLUE);
    EXPECT_EQ(glass().shown(5, 9), rgb565::RED);

    panel.set_frame(false);
    mark = accepted();
    EXPECT_EQ(panel.show(), -1);
    EXPECT_EQ(accepted(), mark);
    EXPECT_TRUE(glass().anomalies().empty());
}

// The viewer of a panel mounted turned sees the drawing as drawn; the glass
// itself holds it turned back: the viewer's top-left pixel is the glass's
// bottom-left at 90 degrees, bottom-right at 180 and top-right at 270.
TEST_F(FrameRotation, TheViewerSeesTheDrawingInTheViewersCoordinates) {
    const Picture expected = straight(drawing);
    struct Turn {
        uint16_t degrees;
        int glass_x, glass_y; // where the viewer's (0, 0) lies on the glass
    };
    const Turn turns[] = {{0, 0, 0}, {90, 0, 127}, {180, 127, 127}, {270, 127, 0}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(std::to_string(t.degrees) + " degrees");
        oled::Panel& panel = open_framed(t.degrees);
        EXPECT_TRUE(panel.frame_on());
        EXPECT_EQ(panel.rotation(), t.degrees);
        drawing(panel.canvas());
        EXPECT_GT(panel.show(), 0);
        EXPECT_EQ(viewed(glass(), t.degrees, 0, 0, 6, 5, {{'R', rgb565::RED}, {'B', rgb565::BLUE}}),
                  corner);
        EXPECT_EQ(glass().shown(t.glass_x, t.glass_y), rgb565::RED);
        EXPECT_EQ(difference(glass().picture(t.degrees), expected), "");
        EXPECT_TRUE(glass().anomalies().empty());
    }
}

// Turning the mounting while the frame is on keeps the viewer's picture:
// the frame is re-laid and sent whole.
TEST_F(FrameRotation, ChangingItWithTheFrameOnKeepsTheViewersPicture) {
    const Picture expected = straight(drawing);
    oled::Panel& panel = open_framed(0);
    drawing(panel.canvas());
    panel.show();
    for (const uint16_t degrees : std::initializer_list<uint16_t>{90, 180, 270, 0, 180, 90}) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        ASSERT_TRUE(panel.set_rotation(degrees));
        EXPECT_GT(panel.show(), 0);
        EXPECT_EQ(difference(glass().picture(degrees), expected), "");
    }
    const auto refused = panel.set_rotation(45);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "rotation 45: use 0, 90, 180 or 270");
    EXPECT_EQ(panel.rotation(), 90);
    EXPECT_TRUE(glass().anomalies().empty());
}

// A small generator of its own (xorshift32), so the sequences are the same
// with every standard library.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(seed) {}
    // 0 to n - 1.
    int below(int n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int>(state_ % static_cast<uint32_t>(n));
    }
    int16_t position() { return static_cast<int16_t>(below(150) - 10); } // a little off the screen
    int16_t length() { return static_cast<int16_t>(below(60)); }
    uint16_t colour() {
        constexpr uint16_t plain[] = {rgb565::RED,   rgb565::GREEN,   rgb565::BLUE,
                                      rgb565::CYAN,  rgb565::MAGENTA, rgb565::YELLOW,
                                      rgb565::WHITE, rgb565::BLACK};
        return below(3) == 0 ? static_cast<uint16_t>(below(65536)) : plain[below(8)];
    }

  private:
    uint32_t state_;
};

// One shape of any kind, anywhere, in any colour.
void random_shape(oled::Canvas& c, Random& r) {
    const uint16_t colour = r.colour();
    const int16_t x = r.position();
    const int16_t y = r.position();
    switch (r.below(12)) {
    case 0:
        c.pixel(x, y, colour);
        break;
    case 1:
        c.hline(x, y, r.length(), colour);
        break;
    case 2:
        c.vline(x, y, r.length(), colour);
        break;
    case 3:
        c.line(x, y, r.position(), r.position(), colour);
        break;
    case 4:
        c.rect(x, y, r.length(), r.length(), colour);
        break;
    case 5:
        c.fill_rect(static_cast<uint16_t>(r.below(128)), static_cast<uint16_t>(r.below(128)),
                    static_cast<uint16_t>(r.length()), static_cast<uint16_t>(r.length()), colour);
        break;
    case 6:
        c.triangle(x, y, r.position(), r.position(), r.position(), r.position(), colour);
        break;
    case 7:
        c.circle(x, y, static_cast<int16_t>(r.below(40)), colour);
        break;
    case 8:
        c.fill_circle(x, y, static_cast<int16_t>(r.below(30)), colour);
        break;
    case 9:
        c.round_rect(x, y, r.length(), r.length(), static_cast<int16_t>(r.below(8)), colour);
        break;
    case 10:
        c.text_5x8(static_cast<uint8_t>(r.below(122)), static_cast<uint8_t>(r.below(120)), "Ab7?",
                   colour);
        break;
    default:
        c.text_8x16(static_cast<uint8_t>(r.below(120)), static_cast<uint8_t>(r.below(112)), "Zq",
                    colour);
        break;
    }
}

// Switching the frame off leaves the viewer's picture as it was, whatever
// was drawn and however the panel is mounted; drawing then goes straight
// to the glass, unturned.
TEST_F(FrameOff, KeepsTheViewersPictureAtEveryRotation) {
    Random random(0x5EED1234u);
    for (const int degrees : rotations) {
        for (int sequence = 0; sequence < 30; sequence++) {
            SCOPED_TRACE(std::to_string(degrees) + " degrees, sequence " +
                         std::to_string(sequence));
            oled::Panel& panel = open_framed(static_cast<uint16_t>(degrees));
            const int shapes = 1 + random.below(10);
            for (int i = 0; i < shapes; i++) {
                random_shape(panel.canvas(), random);
                if (random.below(4) == 0) {
                    panel.show();
                }
            }
            panel.show();
            const Picture before = glass().picture(degrees);
            panel.set_frame(false);
            ASSERT_EQ(difference(glass().picture(degrees), before), "");
            EXPECT_FALSE(panel.frame_on());
            EXPECT_EQ(glass().remap(), 0x74);
            ASSERT_TRUE(glass().anomalies().empty()) << glass().anomalies().front();
        }
    }
}

TEST_F(FrameOff, ShowsWhatChangedFirstThenDrawsStraightOnTheGlass) {
    for (const int degrees : rotations) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        oled::Panel& panel = open_framed(static_cast<uint16_t>(degrees));
        panel.canvas().fill_rect(0, 0, 3, 2, rgb565::RED);
        panel.canvas().vline(4, 0, 4, rgb565::BLUE);
        panel.set_frame(false); // no show() before it
        EXPECT_EQ(viewed(glass(), degrees, 0, 0, 6, 5, {{'R', rgb565::RED}, {'B', rgb565::BLUE}}),
                  corner);

        // Straight on the glass, at the glass's own (10, 20) to (12, 20).
        const size_t mark = accepted();
        panel.canvas().hline(10, 20, 3, rgb565::GREEN);
        EXPECT_EQ(test::region(glass(), 9, 19, 13, 21, rgb565::GREEN), ".....\n.###.\n.....\n");
        const auto sent = windows_since(mark);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first_column, 10);
        EXPECT_EQ(sent[0].last_column, 12);
        EXPECT_EQ(sent[0].first_row, 20);
        EXPECT_EQ(panel.rotation(), degrees); // kept for the next time the frame is on
        EXPECT_TRUE(glass().anomalies().empty());
    }
}

} // namespace

namespace {

// A panel opened with a rotation and no frame keeps the rotation for the
// frame it switches on later.
class FrameLater : public test::BoardTest {};

TEST_F(FrameLater, ARotationOpenedWithoutTheFrameHoldsWhenItComesOn) {
    oled::Options options = test::defined_options();
    options.rotate = 90;
    oled::Result<oled::Panel> panel = test::open_panel(options);
    ASSERT_TRUE(panel) << panel.error().message();
    EXPECT_EQ(panel->rotation(), 90);
    panel->set_frame(true);
    panel->canvas().pixel(0, 0, 0xFFFF);
    panel->show();
    // The viewer's top-left corner of a panel turned a quarter clockwise is
    // the glass's bottom-left one.
    EXPECT_EQ(board().panel().shown(0, 127), 0xFFFF);
    EXPECT_EQ(board().panel().shown(0, 0), 0x0000);
}

} // namespace

namespace {

// A show with nothing to send still leaves the panel as the commands sent
// before it made it: on the burst link they wait in the queue until then.
TEST_F(FrameLater, AShowWithNothingChangedStillSendsTheCommandsThatWait) {
    oled::Options options = test::defined_options();
    options.link = oled::Link::burst;
    options.frame = true;
    oled::Result<oled::Panel> panel = test::open_panel(options);
    ASSERT_TRUE(panel) << panel.error().message();
    panel->show();
    panel->canvas().invert(true);
    EXPECT_EQ(panel->show(), 0);
    EXPECT_EQ(board().panel().mode(), sim::DisplayMode::inverse);
}

} // namespace
