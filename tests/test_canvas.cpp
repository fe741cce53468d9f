// oled::Canvas on an opened panel, the colour given on each call: what the
// panel shows after each drawing (small pictures worked out by hand), the
// windows it sent where they matter, and the same pictures through the
// panel's frame.
#include "support.h"

#include "ASCII_Font.h"
#include "fonts.h"
#include "oled/oled.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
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
using CanvasWrite = CanvasTest;
using CanvasImage = CanvasTest;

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

// 'L' in each font, as the tables hold it: a bar of one or two columns
// down to a foot along its last row. The column fonts a byte a column,
// bit 0 the top row (5 x 8: 7F 40 40 40 40; 8 x 16: FC FC over rows 0-7,
// 0F 0F 08 08 08 08 08 over rows 8-15); the row fonts a row at a time,
// (width + 7) / 8 bytes, the leftmost pixel the first byte's top bit
// (12: 40 over rows 2-7, 7C in row 8; 24: 18 00 00 over rows 4-17, 1F F8
// 00 in row 18).
struct LGlyph {
    oled::Font font;
    int width, height; // the cell
    int bar0, bar1;    // the bar's columns
    int top, foot;     // its first and last rows, the foot along the last
    int foot_end;      // the foot's last column
};

const LGlyph l_glyphs[] = {
    {oled::Font::f5x8, 6, 8, 0, 0, 0, 6, 4},    {oled::Font::f8x16, 8, 16, 0, 1, 2, 11, 6},
    {oled::Font::f8, 5, 8, 0, 0, 1, 6, 3},      {oled::Font::f12, 7, 12, 1, 1, 2, 8, 5},
    {oled::Font::f16, 11, 16, 2, 3, 2, 11, 8},  {oled::Font::f20, 14, 20, 3, 4, 3, 15, 10},
    {oled::Font::f24, 17, 24, 3, 4, 4, 18, 12},
};

bool l_ink(const LGlyph& g, int gx, int gy) {
    return (gy >= g.top && gy <= g.foot && gx >= g.bar0 && gx <= g.bar1) ||
           (gy == g.foot && gx >= g.bar0 && gx <= g.foot_end);
}

// The glass around a glyph at (x, y): its ink '#', the rest of its cell
// '.' (opaque on black) or 'o' (transparent, the blue below), 'o' round it.
std::string l_picture(const LGlyph& g, int x, int y, bool opaque, int x0, int y0, int w, int h) {
    std::string out;
    for (int sy = y0; sy < y0 + h; sy++) {
        for (int sx = x0; sx < x0 + w; sx++) {
            const int gx = sx - x;
            const int gy = sy - y;
            const bool in_cell = gx >= 0 && gx < g.width && gy >= 0 && gy < g.height;
            out += in_cell && l_ink(g, gx, gy) ? '#' : (in_cell && opaque ? '.' : 'o');
        }
        out += '\n';
    }
    return out;
}

TEST_F(CanvasText, EachFontOpaqueAWindowACellTransparentARunARowOfInk) {
    ASSERT_EQ(ascii_table_5x8[size_t{5} * ('L' - 32)], 0x7F);
    ASSERT_EQ(ascii_table_8x16[size_t{16} * ('L' - 32) + 8], 0x0F);
    ASSERT_EQ(Font12_Table[size_t{12} * ('L' - 32) + 2], 0x40);
    ASSERT_EQ(Font12_Table[size_t{12} * ('L' - 32) + 8], 0x7C);
    ASSERT_EQ(Font24_Table[(size_t{24} * ('L' - 32) + 18) * 3], 0x1F);
    ASSERT_EQ(Font24_Table[(size_t{24} * ('L' - 32) + 18) * 3 + 1], 0xF8);
    for (const LGlyph& g : l_glyphs) {
        const oled::Cell cell = oled::cell_of(g.font);
        EXPECT_EQ(cell.width, g.width);
        EXPECT_EQ(cell.height, g.height);
        for (const bool opaque : {true, false}) {
            for (const bool framed : {false, true}) {
                SCOPED_TRACE("font of " + std::to_string(g.width) + " x " +
                             std::to_string(g.height) + (opaque ? ", opaque" : ", transparent") +
                             (framed ? ", through the frame" : ""));
                open(framed);
                canvas().fill(rgb565::BLUE);
                panel().show();
                mark();
                const std::optional<uint16_t> under =
                    opaque ? std::optional<uint16_t>(uint16_t{0}) : oled::transparent;
                canvas().text(3, 2, "L", g.font, ink, under);
                panel().show();
                EXPECT_EQ(seen(glass(), 2, 1, g.width + 2, g.height + 2,
                               {{'#', ink}, {'o', rgb565::BLUE}}),
                          l_picture(g, 3, 2, opaque, 2, 1, g.width + 2, g.height + 2));
                if (framed) {
                    continue;
                }
                std::vector<std::string> runs;
                if (opaque) {
                    runs.push_back(win(3, 2 + g.width, 2, 1 + g.height, g.width * g.height));
                } else {
                    for (int r = g.top; r < g.foot; r++) {
                        runs.push_back(
                            win(3 + g.bar0, 3 + g.bar1, 2 + r, 2 + r, g.bar1 - g.bar0 + 1));
                    }
                    runs.push_back(win(3 + g.bar0, 3 + g.foot_end, 2 + g.foot, 2 + g.foot,
                                       g.foot_end - g.bar0 + 1));
                }
                EXPECT_EQ(windows(), join(runs));
            }
        }
    }
}

// Cut at the edges: from (-2, -3) the 11 x 16 cell shows its columns 2-10
// and rows 3-15; from column 120 the 17-column cell shows 8 columns and the
// next character none.
TEST_F(CanvasText, CutAtTheEdgesOfTheScreen) {
    const LGlyph& f16 = l_glyphs[4];
    const LGlyph& f24 = l_glyphs[6];
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        const std::optional<uint16_t> under =
            opaque ? std::optional<uint16_t>(uint16_t{0}) : oled::transparent;
        open(false);
        canvas().fill(rgb565::BLUE);
        mark();
        canvas().text(-2, -3, "L", oled::Font::f16, ink, under);
        EXPECT_EQ(seen(glass(), 0, 0, 11, 15, {{'#', ink}, {'o', rgb565::BLUE}}),
                  l_picture(f16, -2, -3, opaque, 0, 0, 11, 15));
        if (opaque) {
            EXPECT_EQ(windows(), win(0, 8, 0, 12, 9 * 13));
        } else {
            // Rows 3-10 of the bar, then the foot; row 2 lies above the screen.
            std::vector<std::string> runs;
            runs.reserve(9);
            for (int r = 0; r < 8; r++) {
                runs.push_back(win(0, 1, r, r, 2));
            }
            runs.push_back(win(0, 6, 8, 8, 7));
            EXPECT_EQ(windows(), join(runs));
        }
        mark();
        canvas().text(120, 100, "LL", oled::Font::f24, ink, under);
        EXPECT_EQ(seen(glass(), 118, 100, 10, 24, {{'#', ink}, {'o', rgb565::BLUE}}),
                  l_picture(f24, 120, 100, opaque, 118, 100, 10, 24));
        if (opaque) {
            EXPECT_EQ(windows(), win(120, 127, 100, 123, 8 * 24));
        } else {
            std::vector<std::string> runs;
            for (int r = 4; r < 18; r++) {
                runs.push_back(win(123, 124, 100 + r, 100 + r, 2));
            }
            runs.push_back(win(123, 127, 118, 118, 5)); // the foot to column 12, cut at 127
            EXPECT_EQ(windows(), join(runs));
        }
    }
}

// Where write() puts each character: the bar's top-left pixel of each 'L'
// (its cell's column + bar0, row + top) is lit; the row it gives back is
// the one below its last line.
TEST_F(CanvasWrite, BreaksAtLineFeedsAndWrapsBeforeACharacterThatWouldPassTheEdge) {
    struct WriteCase {
        const char* what;
        int16_t x, y;
        std::string text;
        oled::Font font;
        std::vector<std::pair<int, int>> cells; // the top-left corner of each 'L'
        int16_t below;
    };
    std::vector<std::pair<int, int>> nineteen_and_one;
    nineteen_and_one.reserve(20);
    for (int k = 0; k < 19; k++) {
        nineteen_and_one.emplace_back(10 + 6 * k, 5);
    }
    nineteen_and_one.emplace_back(10, 13);
    const std::vector<WriteCase> cases = {
        {"a line feed", 0, 0, "L\nLL", oled::Font::f8, {{0, 0}, {0, 8}, {5, 8}}, 16},
        // Seven cells of 17 end on column 118; the eighth would end on 135.
        {"wrapped",
         0,
         0,
         "LLLLLLLL",
         oled::Font::f24,
         {{0, 0}, {17, 0}, {34, 0}, {51, 0}, {68, 0}, {85, 0}, {102, 0}, {0, 24}},
         48},
        // From column 10 in cells of 6: 19 fit (to column 123), the 20th
        // goes to column 10 of the next line.
        {"wrapped to the first column", 10, 5, std::string(20, 'L'), oled::Font::f5x8,
         nineteen_and_one, 21},
        // Codes outside the font take no cell; a line feed at the end
        // starts no line; an empty line takes its height.
        {"skipped codes, an empty line",
         2,
         1,
         "L\x01\tL\n\nL\n",
         oled::Font::f12,
         {{2, 1}, {9, 1}, {2, 25}},
         37},
        // The first character of a line is never moved on, however wide.
        {"one cell too wide", 120, 0, "L", oled::Font::f24, {{120, 0}}, 24},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LGlyph& g = *std::find_if(std::begin(l_glyphs), std::end(l_glyphs),
                                        [&c](const LGlyph& l) { return l.font == c.font; });
        open(false);
        EXPECT_EQ(canvas().write(c.x, c.y, c.text, c.font, ink), c.below);
        int marked = 0;
        for (const auto& [cx, cy] : c.cells) {
            EXPECT_EQ(glass().shown(cx + g.bar0, cy + g.top), ink) << cx << "," << cy;
            // The foot's last pixel, where it is on the screen.
            if (cx + g.foot_end < 128) {
                EXPECT_EQ(glass().shown(cx + g.foot_end, cy + g.foot), ink) << cx << "," << cy;
            }
            for (int gy = 0; gy < g.height; gy++) {
                for (int gx = 0; gx < g.width && cx + gx < 128; gx++) {
                    marked += l_ink(g, gx, gy);
                }
            }
        }
        EXPECT_EQ(lit_pixels(glass()), marked) << "ink outside the cells";
    }
}

// A picture row by row in one window, cut to the screen: pixel k of a
// 3 x 3 picture is 0x1000 + k.
TEST_F(CanvasImage, OneWindowOfThePartOnTheScreen) {
    std::vector<uint16_t> pixels;
    for (uint16_t k = 0; k < 9; k++) {
        pixels.push_back(static_cast<uint16_t>(0x1000 + k));
    }
    struct ImageCase {
        const char* what;
        std::array<int16_t, 4> box;            // x, y, w, h
        std::string window;                    // as sent; "" for none
        std::vector<std::array<int, 3>> shown; // x, y and the pixel k there
        int lit;                               // pixels of the picture on the glass
    };
    const std::vector<ImageCase> cases = {
        {"inside",
         {5, 6, 3, 3},
         win(5, 7, 6, 8, 9),
         {{5, 6, 0}, {7, 6, 2}, {6, 7, 4}, {7, 8, 8}},
         9},
        {"over the top-left corner",
         {-1, -1, 3, 3},
         win(0, 1, 0, 1, 4),
         {{0, 0, 4}, {1, 0, 5}, {0, 1, 7}, {1, 1, 8}},
         4},
        {"over the bottom-right corner",
         {126, 126, 3, 3},
         win(126, 127, 126, 127, 4),
         {{126, 126, 0}, {127, 126, 1}, {126, 127, 3}, {127, 127, 4}},
         4},
        {"its first row on the last",
         {0, 127, 3, 3},
         win(0, 2, 127, 127, 3),
         {{0, 127, 0}, {2, 127, 2}},
         3},
        {"off the right", {128, 0, 3, 3}, "", {}, 0},
        {"above", {0, -3, 3, 3}, "", {}, 0},
        {"no width", {0, 0, 0, 3}, "", {}, 0},
        {"a negative height", {0, 0, 3, -1}, "", {}, 0},
    };
    for (const ImageCase& c : cases) {
        for (const bool framed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (framed ? ", through the frame" : ""));
            open(framed);
            canvas().image(c.box[0], c.box[1], c.box[2], c.box[3], pixels.data());
            panel().show();
            if (!framed) {
                EXPECT_EQ(windows(), c.window);
            }
            for (const auto& [x, y, k] : c.shown) {
                EXPECT_EQ(glass().shown(x, y), 0x1000 + k) << x << "," << y;
            }
            EXPECT_EQ(lit_pixels(glass()), c.lit);
        }
    }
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
