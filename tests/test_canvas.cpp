// oled::Canvas on an opened panel, the colour given on each call: what the
// panel shows after each drawing (small pictures worked out by hand), the
// windows it sent where they matter, and the same pictures through the
// panel's frame.
#include "support.h"

#include "ASCII_Font.h"
#include "oled/oled.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t ink = 0xF81F; // high and low byte differ

// A colour the pictures below name by a letter.
struct Mark {
    char letter;
    uint16_t colour;
};

// The glass from (x0, y0), `width` x `height`: each pixel the letter of its
// colour, '.' for black, '?' for any other.
std::string seen(const sim::Panel& panel, int x0, int y0, int width, int height,
                 std::initializer_list<Mark> marks) {
    std::string out;
    for (int y = y0; y < y0 + height; y++) {
        for (int x = x0; x < x0 + width; x++) {
            const uint16_t v = panel.shown(x, y);
            char letter = v == 0 ? '.' : '?';
            for (const Mark& m : marks) {
                if (v == m.colour) {
                    letter = m.letter;
                }
            }
            out += letter;
        }
        out += '\n';
    }
    return out;
}

// How many pixels of the whole glass are not black.
int lit_pixels(const sim::Panel& panel) {
    int count = 0;
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            count += panel.shown(x, y) != 0;
        }
    }
    return count;
}

// A window as "first-last columns first-last rows xPIXELS", the ends as sent.
std::string window_text(const test::Window& w) {
    return std::to_string(w.first_column) + "-" + std::to_string(w.last_column) + " " +
           std::to_string(w.first_row) + "-" + std::to_string(w.last_row) + " x" +
           std::to_string(w.pixels.size());
}

// Notation for the windows a case expects, joined by ", ".
std::string join(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces) {
        out += (out.empty() ? "" : ", ") + p;
    }
    return out;
}
// pixel() opens a glyph column's window: one column, eight rows.
std::string px(int x, int y) {
    return std::to_string(x) + "-" + std::to_string(x) + " " + std::to_string(y) + "-" +
           std::to_string(y + 7) + " x1";
}
std::string win(int c0, int c1, int r0, int r1, int pixels) {
    return std::to_string(c0) + "-" + std::to_string(c1) + " " + std::to_string(r0) + "-" +
           std::to_string(r1) + " x" + std::to_string(pixels);
}
// Glyph columns x to x + n - 1 at rows y to y + 7, eight pixels each.
std::vector<std::string> glyph_columns(int x, int y, int n) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        out.push_back(win(x + i, x + i, y, y + 7, 8));
    }
    return out;
}

// A fresh board and a panel opened on it, straight or through its frame.
class CanvasTest : public test::BoardTest {
  protected:
    void SetUp() override { open(false); }

    void open(bool framed) {
        panel_.reset();
        use(sim::BoardConfig::of(sim::Profile::free_cs));
        board().keep_log(false);
        auto opened = test::open_panel();
        ASSERT_TRUE(opened) << opened.error().message();
        panel_.emplace(std::move(*opened));
        panel_->set_frame(framed);
        mark();
    }
    oled::Canvas& canvas() { return panel_->canvas(); }
    oled::Panel& panel() { return *panel_; }
    const sim::Panel& glass() { return board().panel(); }

    // Later checks see only the bytes sent after this.
    void mark() { mark_ = glass().accepted().size(); }
    std::vector<sim::PanelByte> sent() {
        const auto& all = glass().accepted();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end()};
    }
    std::string windows() {
        std::vector<std::string> out;
        for (const test::Window& w : test::windows_of(glass().accepted(), mark_)) {
            out.push_back(window_text(w));
        }
        return join(out);
    }

    struct Case {
        const char* what;
        std::function<void(oled::Canvas&)> draw;
        int x0, y0;          // the picture's top-left corner on the glass
        std::string picture; // '#' ink, '.' black; black all round it
        std::optional<std::string> windows = std::nullopt; // as sent, where it matters
    };

    // Each case on a fresh panel, straight (its windows, its picture) and
    // through the frame (its picture after show()).
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            for (const bool framed : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (framed ? ", through the frame" : ""));
                open(framed);
                c.draw(canvas());
                if (framed) {
                    panel().show();
                } else if (c.windows) {
                    EXPECT_EQ(windows(), *c.windows);
                }
                const int width = static_cast<int>(c.picture.find('\n'));
                const int height = static_cast<int>(c.picture.size()) / (width + 1);
                EXPECT_EQ(seen(glass(), c.x0, c.y0, width, height, {{'#', ink}}), c.picture);
                int marked = 0;
                for (const char p : c.picture) {
                    marked += p == '#';
                }
                EXPECT_EQ(lit_pixels(glass()), marked) << "pixels lit outside the picture";
                EXPECT_TRUE(glass().anomalies().empty());
            }
        }
    }

  private:
    std::optional<oled::Panel> panel_;
    size_t mark_ = 0;
};

using CanvasPixels = CanvasTest;
using CanvasRuns = CanvasTest;
using CanvasLines = CanvasTest;
using CanvasShapes = CanvasTest;
using CanvasCircles = CanvasTest;
using CanvasText = CanvasTest;
using CanvasScreen = CanvasTest;
using CanvasColours = CanvasTest;

TEST_F(CanvasPixels, OneWindowOfAGlyphColumnAndNothingOffTheScreen) {
    using C = oled::Canvas;
    check({
        {"inside", [](C& c) { c.pixel(2, 1, ink); }, 0, 0, "....\n..#.\n....\n", px(2, 1)},
        // The window's rows go on past 127, to 134.
        {"last", [](C& c) { c.pixel(127, 127, ink); }, 125, 125, "...\n...\n..#\n",
         win(127, 127, 127, 134, 1)},
        {"left", [](C& c) { c.pixel(-1, 0, ink); }, 0, 0, "..\n", ""},
        {"above", [](C& c) { c.pixel(0, -1, ink); }, 0, 0, "..\n", ""},
        {"right", [](C& c) { c.pixel(128, 5, ink); }, 126, 5, "..\n", ""},
        {"below", [](C& c) { c.pixel(5, 128, ink); }, 5, 126, "..\n..\n", ""},
    });
}

TEST_F(CanvasRuns, AreCutToTheScreen) {
    using C = oled::Canvas;
    check({
        {"hline", [](C& c) { c.hline(1, 1, 3, ink); }, 0, 0, ".....\n.###.\n.....\n",
         win(1, 3, 1, 1, 3)},
        {"hline from -3", [](C& c) { c.hline(-3, 1, 6, ink); }, 0, 0, ".....\n###..\n.....\n",
         win(0, 2, 1, 1, 3)},
        {"hline across 127", [](C& c) { c.hline(124, 0, 9, ink); }, 122, 0, "..####\n......\n",
         win(124, 127, 0, 0, 4)},
        {"hline ending on -1", [](C& c) { c.hline(-5, 2, 5, ink); }, 0, 2, "...\n", ""},
        {"hline from 128", [](C& c) { c.hline(128, 0, 3, ink); }, 125, 0, "...\n", ""},
        {"hline on row 128", [](C& c) { c.hline(0, 128, 3, ink); }, 0, 127, "...\n", ""},
        {"hline on row -1", [](C& c) { c.hline(0, -1, 3, ink); }, 0, 0, "...\n", ""},
        {"vline", [](C& c) { c.vline(1, 1, 2, ink); }, 0, 0, "...\n.#.\n.#.\n...\n",
         win(1, 1, 1, 2, 2)},
        {"vline from -2", [](C& c) { c.vline(1, -2, 5, ink); }, 0, 0, ".#.\n.#.\n.#.\n...\n",
         win(1, 1, 0, 2, 3)},
        {"vline across 127", [](C& c) { c.vline(0, 125, 9, ink); }, 0, 124, "..\n#.\n#.\n#.\n",
         win(0, 0, 125, 127, 3)},
        {"vline ending on -1", [](C& c) { c.vline(0, -5, 5, ink); }, 0, 0, "..\n", ""},
        {"vline in column -1", [](C& c) { c.vline(-1, 0, 5, ink); }, 0, 0, "..\n..\n", ""},
        {"vline from 128", [](C& c) { c.vline(3, 128, 5, ink); }, 2, 126, "...\n...\n", ""},
    });
}

TEST_F(CanvasLines, StraightOnesAreOneRunTheOthersStepPixelByPixel) {
    using C = oled::Canvas;
    const std::string shallow = "##...\n..##.\n....#\n";
    const std::string shallow_windows = join({px(0, 0), px(1, 0), px(2, 1), px(3, 1), px(4, 2)});
    check({
        {"vertical", [](C& c) { c.line(1, 3, 1, 0, ink); }, 0, 0, ".#.\n.#.\n.#.\n.#.\n...\n",
         win(1, 1, 0, 3, 4)},
        {"horizontal", [](C& c) { c.line(3, 0, 0, 0, ink); }, 0, 0, "####.\n.....\n",
         win(0, 3, 0, 0, 4)},
        {"shallow", [](C& c) { c.line(0, 0, 4, 2, ink); }, 0, 0, shallow, shallow_windows},
        {"shallow, from its other end", [](C& c) { c.line(4, 2, 0, 0, ink); }, 0, 0, shallow,
         shallow_windows},
        {"steep", [](C& c) { c.line(0, 0, 1, 3, ink); }, 0, 0, "#.\n#.\n.#\n.#\n",
         join({px(0, 0), px(0, 1), px(1, 2), px(1, 3)})},
        {"partly off the screen", [](C& c) { c.line(-2, -1, 2, 1, ink); }, 0, 0, "##.\n..#\n",
         join({px(0, 0), px(1, 0), px(2, 1)})},
        {"stepped, though horizontal", [](C& c) { c.stepped_line(0, 0, 2, 0, ink); }, 0, 0,
         "###.\n", join({px(0, 0), px(1, 0), px(2, 0)})},
    });
}

TEST_F(CanvasShapes, RectanglesAndTriangles) {
    using C = oled::Canvas;
    check({
        {"rect", [](C& c) { c.rect(0, 0, 4, 3, ink); }, 0, 0, "####.\n#..#.\n####.\n.....\n",
         join({win(0, 3, 0, 0, 4), win(0, 3, 2, 2, 4), win(0, 0, 0, 2, 3), win(3, 3, 0, 2, 3)})},
        // The right edge, at column 129, is off the screen.
        {"rect across 127", [](C& c) { c.rect(125, 0, 5, 3, ink); }, 124, 0, ".###\n.#..\n.###\n",
         join({win(125, 127, 0, 0, 3), win(125, 127, 2, 2, 3), win(125, 125, 0, 2, 3)})},
        {"fill_rect", [](C& c) { c.fill_rect(1, 1, 2, 2, ink); }, 0, 0, "....\n.##.\n.##.\n....\n",
         win(1, 2, 1, 2, 4)},
        {"fill_rect across the corner", [](C& c) { c.fill_rect(126, 126, 5, 5, ink); }, 125, 125,
         "...\n.##\n.##\n", win(126, 127, 126, 127, 4)},
        {"fill_rect from column 128", [](C& c) { c.fill_rect(128, 0, 1, 1, ink); }, 126, 0, "..\n",
         ""},
        {"fill_rect from row 128", [](C& c) { c.fill_rect(0, 128, 1, 1, ink); }, 0, 126, "..\n..\n",
         ""},
        // Its sides in order: the top, the slope from its lower end, the left.
        {"triangle", [](C& c) { c.triangle(0, 0, 4, 0, 0, 4, ink); }, 0, 0,
         "#####.\n"
         "#..#..\n"
         "#.#...\n"
         "##....\n"
         "#.....\n"
         "......\n",
         join({win(0, 4, 0, 0, 5), px(0, 4), px(1, 3), px(2, 2), px(3, 1), px(4, 0),
               win(0, 0, 0, 4, 5)})},
        // Corners of radius 2: edges from column 2 to 5 and row 2 to 3, the
        // arcs one diagonal pixel each side of every corner.
        {"round_rect", [](C& c) { c.round_rect(0, 0, 8, 6, 2, ink); }, 0, 0,
         ".######.\n"
         "#......#\n"
         "#......#\n"
         "#......#\n"
         "#......#\n"
         ".######.\n"},
    });
}

// The circle walk of radius 3 steps through (1, 3) and (2, 2).
TEST_F(CanvasCircles, OutlinesDiscsArcsAndHalves) {
    using C = oled::Canvas;
    check({
        {"circle", [](C& c) { c.circle(4, 4, 3, ink); }, 0, 0,
         ".........\n"
         "...###...\n"
         "..#...#..\n"
         ".#.....#.\n"
         ".#.....#.\n"
         ".#.....#.\n"
         "..#...#..\n"
         "...###...\n"
         ".........\n"},
        {"circle at the corner: only its pixels on the screen",
         [](C& c) { c.circle(0, 0, 2, ink); }, 0, 0,
         "..#.\n"
         "..#.\n"
         "##..\n"
         "....\n",
         join({px(0, 2), px(2, 0), px(1, 2), px(2, 1), px(2, 1), px(1, 2)})},
        {"fill_circle", [](C& c) { c.fill_circle(4, 4, 3, ink); }, 0, 0,
         ".........\n"
         "...###...\n"
         "..#####..\n"
         ".#######.\n"
         ".#######.\n"
         ".#######.\n"
         "..#####..\n"
         "...###...\n"
         ".........\n"},
        // The top right quarter without its axis points (4, 1) and (7, 4).
        {"quarter_arcs, top right", [](C& c) { c.quarter_arcs(4, 4, 3, 0x2, ink); }, 4, 0,
         ".....\n"
         ".#...\n"
         "..#..\n"
         "...#.\n"
         ".....\n",
         join({px(5, 1), px(7, 3), px(6, 2), px(6, 2)})},
        {"quarter_arcs, bottom left", [](C& c) { c.quarter_arcs(4, 4, 3, 0x8, ink); }, 0, 4,
         ".....\n"
         ".#...\n"
         "..#..\n"
         "...#.\n"
         ".....\n"},
        // Right of the centre column 4, which it leaves out.
        {"half_discs, right", [](C& c) { c.half_discs(4, 4, 3, 0x1, 0, ink); }, 3, 0,
         "......\n"
         "..#...\n"
         "..##..\n"
         "..###.\n"
         "..###.\n"
         "..###.\n"
         "..##..\n"
         "..#...\n"
         "......\n",
         join({win(5, 5, 1, 7, 7), win(7, 7, 3, 5, 3), win(6, 6, 2, 6, 5), win(6, 6, 2, 6, 5)})},
        // Each run two pixels longer, downwards.
        {"half_discs, left, 2 longer", [](C& c) { c.half_discs(4, 4, 3, 0x2, 2, ink); }, 0, 0,
         "......\n"
         "...#..\n"
         "..##..\n"
         ".###..\n"
         ".###..\n"
         ".###..\n"
         ".###..\n"
         ".###..\n"
         "..##..\n"
         "...#..\n"
         "......\n"},
    });
}

// From the font tables: 5 x 8 'A' is 7E 11 11 11 7E, a byte a column,
// bit 0 the top row, and a blank sixth column; 8 x 16 'T' is 04 04 04 FC
// FC 04 04 00 over rows 0-7, then 00 00 00 0F 0F 00 00 00 over rows 8-15.
TEST_F(CanvasText, GlyphsInBothFonts) {
    using C = oled::Canvas;
    const std::string a_5x8 = ".###...\n"
                              "#...#..\n"
                              "#...#..\n"
                              "#...#..\n"
                              "#####..\n"
                              "#...#..\n"
                              "#...#..\n"
                              ".......\n"
                              ".......\n";
    ASSERT_EQ(ascii_table_5x8[size_t{5} * ('A' - 32)], 0x7E);
    ASSERT_EQ(ascii_table_8x16[size_t{16} * ('T' - 32) + 3], 0xFC);
    check({
        {"5 x 8", [](C& c) { c.text_5x8(0, 0, "A", ink); }, 0, 0, a_5x8,
         join(glyph_columns(0, 0, 6))},
        {"5 x 8, codes outside space to tilde skipped",
         [](C& c) { c.text_5x8(0, 0, "\nA\x7f\xc8", ink); }, 0, 0, a_5x8,
         join(glyph_columns(0, 0, 6))},
        {"5 x 8, two cells", [](C& c) { c.text_5x8(10, 20, "LI", ink); }, 10, 20,
         "#......###..\n"
         "#.......#...\n"
         "#.......#...\n"
         "#.......#...\n"
         "#.......#...\n"
         "#.......#...\n"
         "#####..###..\n"
         "............\n"},
        {"8 x 16", [](C& c) { c.text_8x16(0, 0, "T", ink); }, 0, 0,
         "........\n"
         "........\n"
         "#######.\n"
         "...##...\n"
         "...##...\n"
         "...##...\n"
         "...##...\n"
         "...##...\n"
         "...##...\n"
         "...##...\n"
         "...##...\n"
         "...##...\n"
         "........\n"
         "........\n"
         "........\n"
         "........\n",
         join([] {
             auto upper = glyph_columns(0, 0, 8);
             const auto lower = glyph_columns(0, 8, 8);
             upper.insert(upper.end(), lower.begin(), lower.end());
             return upper;
         }())},
    });
}

// A glyph's cell is opaque: its clear bits paint black over what was there.
TEST_F(CanvasText, CellsPaintBlackOverTheBackground) {
    canvas().fill(rgb565::BLUE);
    canvas().text_5x8(1, 1, "A", ink);
    EXPECT_EQ(seen(glass(), 0, 0, 8, 10, {{'#', ink}, {'o', rgb565::BLUE}}), "oooooooo\n"
                                                                             "o.###..o\n"
                                                                             "o#...#.o\n"
                                                                             "o#...#.o\n"
                                                                             "o#...#.o\n"
                                                                             "o#####.o\n"
                                                                             "o#...#.o\n"
                                                                             "o#...#.o\n"
                                                                             "o......o\n"
                                                                             "oooooooo\n");
}

TEST_F(CanvasScreen, FillPaintsEveryPixelAndClearMakesThemBlack) {
    canvas().fill(rgb565::GREEN);
    EXPECT_EQ(windows(), win(0, 127, 0, 127, 16384));
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            ASSERT_EQ(glass().shown(x, y), rgb565::GREEN) << x << "," << y;
        }
    }
    mark();
    canvas().clear();
    EXPECT_EQ(windows(), win(0, 127, 0, 127, 16384));
    EXPECT_EQ(lit_pixels(glass()), 0);
}

TEST_F(CanvasScreen, InvertIsOneCommandEachWay) {
    canvas().pixel(1, 1, ink);
    mark();
    canvas().invert(true);
    EXPECT_EQ(sent(), (std::vector<sim::PanelByte>{{0xA7, false}}));
    EXPECT_EQ(glass().shown(1, 1), static_cast<uint16_t>(~ink));
    EXPECT_EQ(glass().shown(0, 0), 0xFFFF);
    mark();
    canvas().invert(false);
    EXPECT_EQ(sent(), (std::vector<sim::PanelByte>{{0xA6, false}}));
    EXPECT_EQ(glass().shown(1, 1), ink);
    EXPECT_EQ(glass().shown(0, 0), 0x0000);
}

// Pixels read from the tables. The start screen: mask pixel n = 128 y + x
// lit where bit n % 8 of interface_1[n / 8] is set (byte 17 is 0x38, byte
// 260 0xF8, byte 723 0xC0), in its band's colour: rows 0-11 green with
// the red of the column mod 32, rows 12-39 cyan, then n - 7168. Below,
// interface_2 from row 63, the low byte 0xE0 where the high byte is not 0.
// Row 127 keeps what it showed.
struct Spot {
    int x, y;
    uint16_t colour;
};

TEST_F(CanvasScreen, StartScreenShowsTheMaskInItsBandsAndThePicture) {
    const Spot spots[] = {
        {11, 1, 0x5FE0},    // n 139, bit 3 of 0x38: red 11, green full
        {10, 1, 0x0000},    // n 138, bit 2 of 0x38: unlit
        {35, 16, 0x07FF},   // n 2083, bit 3 of 0xF8: cyan
        {30, 45, 0xFA9E},   // n 5790, bit 6 of 0xC0: 5790 - 7168 = -1378
        {0, 63, 0x08E0},    // stored 08 41: high byte not 0
        {126, 93, 0x0041},  // stored 00 41: kept
        {127, 126, 0x4AE0}, // the last, stored 4A 49
        {64, 127, 0xFFFF},  // row 127 as it was
    };
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "through the frame" : "straight");
        open(framed);
        canvas().fill_rect(0, 127, 128, 1, rgb565::WHITE);
        uint8_t last[2] = {};
        canvas().start_screen(last);
        panel().show();
        for (const Spot& s : spots) {
            EXPECT_EQ(glass().shown(s.x, s.y), s.colour) << s.x << "," << s.y;
        }
        EXPECT_EQ(last[0], 0x4A);
        EXPECT_EQ(last[1], 0xE0);
    }
}

TEST_F(CanvasScreen, BitmapShowsTheStoredPixels) {
    const Spot spots[] = {
        {0, 0, 0xFCD3},   {127, 0, 0xC352}, {64, 64, 0x1907},
        {37, 81, 0x1184}, {0, 127, 0x296A}, {127, 127, 0xD615},
    };
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "through the frame" : "straight");
        open(framed);
        uint8_t last[2] = {};
        canvas().bitmap(last);
        panel().show();
        for (const Spot& s : spots) {
            EXPECT_EQ(glass().shown(s.x, s.y), s.colour) << s.x << "," << s.y;
        }
        EXPECT_EQ(last[0], 0xD6);
        EXPECT_EQ(last[1], 0x15);
    }
}

// The colour is the call's: a later drawing in another colour takes only
// its own pixels, and the pixel's eight-row window writes one pixel.
TEST_F(CanvasColours, DrawingsInDifferentColoursKeepEachOthersPixels) {
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "through the frame" : "straight");
        open(framed);
        canvas().fill_rect(0, 0, 6, 6, rgb565::RED);
        canvas().pixel(2, 1, rgb565::BLUE);
        canvas().hline(3, 3, 6, rgb565::GREEN);
        canvas().vline(8, 0, 3, rgb565::BLUE);
        panel().show();
        EXPECT_EQ(seen(glass(), 0, 0, 10, 7,
                       {{'R', rgb565::RED}, {'G', rgb565::GREEN}, {'B', rgb565::BLUE}}),
                  "RRRRRR..B.\n"
                  "RRBRRR..B.\n"
                  "RRRRRR..B.\n"
                  "RRRGGGGGG.\n"
                  "RRRRRR....\n"
                  "RRRRRR....\n"
                  "..........\n");
        EXPECT_EQ(lit_pixels(glass()), 36 + 3 + 3);
    }
}

} // namespace
