// The drawing layer: the driver's windows, fills and fast runs, and the
// lines, rectangles, triangles, circles and rounded rectangles built on them.
// Each drawing is checked twice: as the windows the panel receives (the
// primitive calls behind them, in order) and as what the panel shows.
#include "support.h"

#include "OLED_Driver.h"
#include "OLED_GFX.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using sim::PanelByte;
using Point = std::pair<int, int>;         // (x, y)
using Picture = std::map<Point, uint16_t>; // every pixel not black

// Neither byte is zero, so a drawn pixel cannot pass for black, and swapped bytes would arrive as
// 0x1FF8 and fail the byte comparison.
constexpr uint16_t ink = 0xF81F;   // drawing colour: high and low byte differ
// Differs from ink in both bytes (0x07 and 0xE0 against 0xF8 and 0x1F), so a primitive that takes
// the wrong colour is caught whichever byte is looked at.
constexpr uint16_t paint = 0x07E0; // fill colour

// One window as sent (column and row bytes) and the pixels written into it.
struct Window {
    // Both ends are inclusive and hold the byte as sent, which need not be a screen position. A
    // pixel on row 127 has r1 = 134, and a zero-length run ends one below its start, or on 255
    // when it starts at 0.
    int c0, c1, r0, r1;
    // Kept apart from the window's size because the two can differ: a pixel window spans eight
    // rows but receives one pixel, and Set_Coordinate opens a window without writing into it.
    int pixels;
    // Filled by windows() and left empty by win(), px(), hrun() and vrun(). Expected and received
    // windows are therefore compared through text() and the raw bytes, not member by member.
    std::vector<uint16_t> values{}; // decoded only
};

// A Draw_Pixel window: one column, a glyph column's eight rows, one pixel.
bool is_pixel(const Window& w) {
    // The mask follows the byte on the wire: a start on row 250 would end on 257 & 0xFF = 1. The
    // pixel count matters too, since Set_Address opens a window of the same shape that Write_text
    // fills with eight pixels.
    return w.c0 == w.c1 && w.r1 == ((w.r0 + 7) & 0xFF) && w.pixels == 1;
}

// Turns a window into a line that a failed comparison can print. The colour is left out on purpose
// of the wording, so tests that care about it also compare bytes or decoded values.
std::string text(const Window& w) {
    char out[64];
    if (is_pixel(w)) {
        std::snprintf(out, sizeof out, "pixel (%d,%d)", w.c0, w.r0);
    } else {
        std::snprintf(out, sizeof out, "cols %d-%d rows %d-%d, %d px", w.c0, w.c1, w.r0, w.r1,
                      w.pixels);
    }
    return out;
}

std::vector<std::string> texts(const std::vector<Window>& windows) {
    // Keeps the order of the windows, so comparing two results also checks the order in which the
    // primitives were sent.
    std::vector<std::string> out;
    out.reserve(windows.size());
    for (const Window& w : windows) {
        out.push_back(text(w));
    }
    return out;
}

// Notation for expected windows. The run helpers only name runs that lie
// on the screen as given; clipped runs are written out with win().
Window win(int c0, int c1, int r0, int r1, int pixels) {
    // Does no checking, which lets a table spell out windows with an end below the start, such as
    // win(10, 9, 10, 10, 0) for a zero-length run.
    return {c0, c1, r0, r1, pixels};
}
Window px(int x, int y) {
    // Builds the shape that is_pixel() recognises. For y = 125 the rows are 125 to 132; the end is
    // not cut to the screen because the driver sends it uncut.
    return {x, x, y, (y + 7) & 0xFF, 1};
}
Window hrun(int x, int y, int w) {
    // Guards the expected tables against typing errors. EXPECT_TRUE is used because an ASSERT
    // macro returns without a value and would not compile in a function that returns a Window.
    EXPECT_TRUE(x >= 0 && w > 0 && x + w <= 128 && y >= 0 && y < 128) << "not an on-screen run";
    // The end is inclusive, hence the - 1: hrun(3, 0, 6) covers columns 3 to 8.
    return {x, x + w - 1, y, y, w};
}
Window vrun(int x, int y, int h) {
    // The same guard as in hrun() with the axes exchanged: vrun(0, 3, 4) covers rows 3 to 6 of
    // column 0.
    EXPECT_TRUE(y >= 0 && h > 0 && y + h <= 128 && x >= 0 && x < 128) << "not an on-screen run";
    return {x, x, y, y + h - 1, h};
}

// The window bytes as the panel must get them, and the pixels in `colour`.
std::vector<PanelByte> bytes_of(const std::vector<Window>& windows, uint16_t colour) {
    std::vector<PanelByte> out;
    // The flag in a PanelByte is true for data and false for a command, so a right value sent in
    // the wrong mode still fails. The cast narrows the int members to the single byte that goes
    // out.
    const auto d = [&](int v) { out.push_back({static_cast<uint8_t>(v), true}); };
    const auto c = [&](uint8_t v) { out.push_back({v, false}); };
    for (const Window& w : windows) {
        // A window is always spelled in this order: 0x15 with the two columns, 0x75 with the two
        // rows, then 0x5C, after which the pixels follow.
        c(0x15);
        d(w.c0);
        d(w.c1);
        c(0x75);
        d(w.r0);
        d(w.r1);
        c(0x5C);
        // With no pixels the window still ends in 0x5C, which is what zero-length runs and
        // Set_Coordinate are expected to send.
        for (int i = 0; i < w.pixels; i++) {
            // The high byte goes first, so ink is sent as 0xF8, 0x1F.
            d(colour >> 8);
            d(colour & 0xFF);
        }
    }
    return out;
}

// What a list of on-screen windows paints: the pixel windows' one pixel,
// every other window whole.
Picture cover(const std::vector<Window>& windows, uint16_t colour) {
    // Being a map, it holds a point once however often it is painted, so overlapping windows such
    // as the corners of a rectangle need no special care.
    Picture out;
    for (const Window& w : windows) {
        // Must come before the whole-window case: the single pixel lands on the first row of the
        // window, and the seven rows below it stay as they were.
        if (is_pixel(w)) {
            out[{w.c0, w.r0}] = colour;
        } else if (w.pixels > 0) {
            // Windows without pixels have been passed over by now, since they paint nothing and
            // may have an end below their start. What is left must be filled exactly, because the
            // loops below paint the whole area without looking at the pixel count.
            EXPECT_TRUE(w.c0 <= w.c1 && w.c1 < 128 && w.r0 <= w.r1 && w.r1 < 128 &&
                        w.pixels == (w.c1 - w.c0 + 1) * (w.r1 - w.r0 + 1))
                << "not a full on-screen window: " << text(w);
            for (int y = w.r0; y <= w.r1; y++) {
                for (int x = w.c0; x <= w.c1; x++) {
                    out[{x, y}] = colour;
                }
            }
        }
    }
    return out;
}

// A started panel (black and switched on) and the bytes it got since.
class Drawing : public test::BoardTest {
  protected:
    // Gives a test that draws directly the same starting state that check() sets up again for each
    // of its cases.
    void SetUp() override { start(); }

    void start() {
        // Chosen anew at each start, so that a case does not inherit pixels, colours or display
        // state from the one before.
        use(sim::BoardConfig::of(sim::Profile::free_cs));
        board().keep_log(false);
        Device_Init();
        // Placed after Device_Init so that the start-up bytes are not counted as drawing.
        // Set_Color and Set_FillColor may follow the mark because they send nothing: cases that
        // expect no windows also expect no bytes.
        mark();
        Set_Color(ink);
        Set_FillColor(paint);
    }
    // Remembers a position in the panel's growing byte list instead of clearing it. Calling it
    // again in mid-test limits sent() and windows() to what follows, while the screen keeps its
    // pixels.
    void mark() { mark_ = board().panel().accepted().size(); }

    std::vector<PanelByte> sent() const {
        // The result is a copy, so it stays as it is when more is drawn afterwards.
        const std::vector<PanelByte>& all = sim::board().panel().accepted();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end()};
    }

    // The bytes since the mark as windows; anything else fails the test.
    std::vector<Window> windows() const {
        std::vector<Window> out;
        for (test::Window& w : test::windows_of(sim::board().panel().accepted(), mark_)) {
            // The count is read before std::move hands the vector over, as the vector may be empty
            // afterwards.
            const int pixels = static_cast<int>(w.pixels.size());
            out.push_back({w.first_column, w.last_column, w.first_row, w.last_row, pixels,
                           std::move(w.pixels)});
        }
        return out;
    }

    // Every pixel of the screen that is not black.
    Picture picture() const {
        Picture out;
        for (int y = 0; y < 128; y++) {
            for (int x = 0; x < 128; x++) {
                // Black pixels are left out so that the result can be compared directly with
                // cover(), which lists painted points alone. A black pixel that was sent is thus
                // visible in the bytes but not here.
                if (const uint16_t v = sim::board().panel().shown(x, y); v != 0) {
                    out[{x, y}] = v;
                }
            }
        }
        return out;
    }

    // One character a pixel, one line a row, both corners included: '#' is the colour in lit, '.'
    // is black and '?' is some other colour. The default suits drawings in ink; pass paint to look
    // at a filled rectangle.
    std::string region(int x0, int y0, int x1, int y1, uint16_t lit = ink) const {
        return test::region(sim::board().panel(), x0, y0, x1, y1, lit);
    }

    // One row of a table for check(). An empty expected list is a strong claim: the call must send
    // no byte at all, not merely leave the screen unchanged.
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::vector<Window> expected;
    };

    // Each case on a fresh screen: the windows in order, the exact bytes,
    // and the picture they leave.
    void check(const std::vector<Case>& cases, uint16_t colour = ink) {
        for (const Case& c : cases) {
            // Adds the case's name to failures reported inside the loop, which otherwise would all
            // point at the same few lines.
            SCOPED_TRACE(c.what);
            start();
            c.draw();
            // The three comparisons catch different things. The texts give a readable difference
            // in windows and order, the bytes add colour and command or data mode, and the picture
            // proves that the panel puts the pixels where the windows say.
            EXPECT_EQ(texts(windows()), texts(c.expected));
            EXPECT_EQ(sent(), bytes_of(c.expected, colour));
            EXPECT_EQ(picture(), cover(c.expected, colour));
            // Holds for the odd windows as well: a pixel window ending on row 134 and a
            // zero-length run from 10 to 9 must not count as anomalies.
            EXPECT_TRUE(board().panel().anomalies().empty());
        }
    }

  private:
    // An index into the accepted bytes; everything from it onwards belongs to the drawing under
    // test.
    size_t mark_ = 0;
};

// ---- The driver's windows and fast primitives ----

class PixelAndRunWindows : public Drawing {};

// Steps just over each of the four edges and then stands on two opposite corners. A refused pixel
// sends nothing, not even an empty window.
TEST_F(PixelAndRunWindows, PixelsAreCheckedAndOpenAGlyphColumnWindow) {
    check({
        {"left of the screen", [] { Draw_Pixel(-1, 5); }, {}},
        {"above", [] { Draw_Pixel(5, -1); }, {}},
        {"right", [] { Draw_Pixel(128, 5); }, {}},
        {"below", [] { Draw_Pixel(5, 128); }, {}},
        {"top left", [] { Draw_Pixel(0, 0); }, {win(0, 0, 0, 7, 1)}},
        {"bottom right", [] { Draw_Pixel(127, 127); }, {win(127, 127, 127, 134, 1)}},
        // Rows 125-132: the window's end goes out past the last row.
        {"near the bottom", [] { Draw_Pixel(10, 125); }, {win(10, 10, 125, 132, 1)}},
    });
}

// A run covers x to x + w - 1 and is cut at both ends: start -3 with length 10 covers -3 to 6, so
// columns 0 to 6 and 7 pixels remain. Zero length on the screen still opens a window, with 0 - 1
// going out as 255, while a negative length sends nothing. The longest lengths make x + w pass
// 32767, so that sum must not be kept in 16 signed bits.
TEST_F(PixelAndRunWindows, HorizontalRunsAreCutToTheScreen) {
    check({
        {"ends on 127", [] { Draw_FastHLine(120, 10, 8); }, {win(120, 127, 10, 10, 8)}},
        {"crosses the edge", [] { Draw_FastHLine(120, 10, 9); }, {win(120, 127, 10, 10, 8)}},
        {"one at 127", [] { Draw_FastHLine(127, 10, 1); }, {win(127, 127, 10, 10, 1)}},
        {"from 127 on", [] { Draw_FastHLine(127, 10, 5); }, {win(127, 127, 10, 10, 1)}},
        {"longest length", [] { Draw_FastHLine(127, 10, 32767); }, {win(127, 127, 10, 10, 1)}},
        {"zero length", [] { Draw_FastHLine(10, 10, 0); }, {win(10, 9, 10, 10, 0)}},
        {"zero length at 0", [] { Draw_FastHLine(0, 10, 0); }, {win(0, 255, 10, 10, 0)}},
        {"negative length", [] { Draw_FastHLine(10, 10, -3); }, {}},
        {"start past 127", [] { Draw_FastHLine(128, 0, 5); }, {}},
        {"row past 127", [] { Draw_FastHLine(0, 128, 5); }, {}},
        {"negative row", [] { Draw_FastHLine(5, -1, 10); }, {}},
        {"negative start", [] { Draw_FastHLine(-3, 10, 10); }, {win(0, 6, 10, 10, 7)}},
        {"across the screen", [] { Draw_FastHLine(-5, 10, 200); }, {win(0, 127, 10, 10, 128)}},
        {"from -1, longest", [] { Draw_FastHLine(-1, 10, 32767); }, {win(0, 127, 10, 10, 128)}},
        {"wholly left", [] { Draw_FastHLine(-10, 10, 5); }, {}},
        {"ends on -1", [] { Draw_FastHLine(-3, 10, 3); }, {}},
        {"zero length left", [] { Draw_FastHLine(-3, 10, 0); }, {}},
        {"lowest start", [] { Draw_FastHLine(-32768, 10, 32767); }, {}},
    });
}

// The same rules with the axes exchanged. Start -5 with length 200 covers rows -5 to 194 and is
// cut at both ends to 0 to 127, and start -3 with length 3 ends on row -1, so nothing is left to
// send.
TEST_F(PixelAndRunWindows, VerticalRunsAreCutToTheScreen) {
    check({
        {"crosses the edge", [] { Draw_FastVLine(5, 120, 9); }, {win(5, 5, 120, 127, 8)}},
        {"ends on 127", [] { Draw_FastVLine(5, 120, 8); }, {win(5, 5, 120, 127, 8)}},
        {"one at 127", [] { Draw_FastVLine(5, 127, 1); }, {win(5, 5, 127, 127, 1)}},
        {"from 127 on", [] { Draw_FastVLine(5, 127, 5); }, {win(5, 5, 127, 127, 1)}},
        {"zero length", [] { Draw_FastVLine(5, 10, 0); }, {win(5, 5, 10, 9, 0)}},
        {"zero length at 0", [] { Draw_FastVLine(5, 0, 0); }, {win(5, 5, 0, 255, 0)}},
        {"negative length", [] { Draw_FastVLine(5, 10, -3); }, {}},
        {"start past 127", [] { Draw_FastVLine(0, 128, 5); }, {}},
        {"column past 127", [] { Draw_FastVLine(128, 0, 5); }, {}},
        {"negative column", [] { Draw_FastVLine(-1, 5, 10); }, {}},
        {"negative start", [] { Draw_FastVLine(5, -3, 10); }, {win(5, 5, 0, 6, 7)}},
        {"across the screen", [] { Draw_FastVLine(5, -5, 200); }, {win(5, 5, 0, 127, 128)}},
        {"wholly above", [] { Draw_FastVLine(5, -10, 5); }, {}},
        {"ends on -1", [] { Draw_FastVLine(5, -3, 3); }, {}},
    });
}

// Here -1 arrives as 65535 and is refused by the same upper limit as 128. An accepted point
// becomes the window's first corner, and the second is fixed at (127, 127).
TEST_F(PixelAndRunWindows, SetCoordinateOpensToTheCornerAndSendsNoPixel) {
    check({
        {"column past 127", [] { Set_Coordinate(128, 0); }, {}},
        {"row past 127", [] { Set_Coordinate(0, 128); }, {}},
        {"negative, converted", [] { Set_Coordinate(static_cast<uint16_t>(-1), 0); }, {}},
        {"whole screen", [] { Set_Coordinate(0, 0); }, {win(0, 127, 0, 127, 0)}},
        {"from a point", [] { Set_Coordinate(5, 9); }, {win(5, 127, 9, 127, 0)}},
        {"last pixel", [] { Set_Coordinate(127, 127); }, {win(127, 127, 127, 127, 0)}},
    });
}

// The window from (126, 126) is two by two pixels and fills row by row. Three pixels therefore
// take (126, 126), (127, 126) and (126, 127), and the fourth place stays black.
TEST_F(PixelAndRunWindows, SetCoordinateLeavesTheWriteOpenForTheCaller) {
    Set_Coordinate(126, 126);
    for (int i = 0; i < 3; i++) {
        Write_Data(0xF8);
        Write_Data(0x1F);
    }
    EXPECT_EQ(region(125, 125, 127, 127), "...\n.##\n.#.\n");
}

class TextColumnWindow : public Drawing {
  protected:
    // The window of Set_Address (x, y) and the 16 bytes of one Write_text.
    std::vector<PanelByte> column_bytes(uint8_t x, uint8_t y, const std::vector<bool>& lit) {
        // The column is sent twice, as first and last, making the window one pixel wide. The cast
        // lets y + 7 wrap as the byte on the wire does.
        std::vector<PanelByte> out = {{0x15, false}, {x, true}, {x, true},
                                      {0x75, false}, {y, true}, {static_cast<uint8_t>(y + 7), true},
                                      {0x5C, false}};
        // Goes from the top pixel down. A clear bit has its own two zero bytes, because leaving
        // them out would move the following pixels up a row.
        for (const bool on : lit) {
            out.push_back({static_cast<uint8_t>(on ? 0xF8 : 0x00), true});
            out.push_back({static_cast<uint8_t>(on ? 0x1F : 0x00), true});
        }
        return out;
    }
};

TEST_F(TextColumnWindow, BitZeroIsTheTopPixelAndClearBitsAreBlack) {
    // Short names that let the lists below read like the column itself, top pixel on the left:
    // 0x01 lights the first place and 0x80 the last.
    const bool o = true;
    const bool _ = false;
    Set_Address(3, 4);
    Write_text(0x01);
    EXPECT_EQ(sent(), column_bytes(3, 4, {o, _, _, _, _, _, _, _}));
    // Drops the bytes already checked, so that the next comparison sees one Set_Address and one
    // Write_text again.
    mark();
    Set_Address(3, 4);
    Write_text(0x80);
    EXPECT_EQ(sent(), column_bytes(3, 4, {_, _, _, _, _, _, _, o}));
    mark();
    Set_Address(3, 4);
    Write_text(0x00);
    EXPECT_EQ(sent(), column_bytes(3, 4, {_, _, _, _, _, _, _, _}));
}

TEST_F(TextColumnWindow, ClearBitsPaintOverWhatWasThere) {
    Fill_Color(0xFFFF);
    // Needed after Fill_Color, which also makes its colour the drawing colour; without it the set
    // bits would be white like the background.
    Set_Color(ink);
    Set_Address(3, 4);
    Write_text(0xA5); // bits 0, 2, 5, 7: rows 4, 6, 9, 11
    // The '?' marks are the white background, still there beside, above and below the column.
    // Between them the '.' marks show that clear bits were painted black and not skipped.
    EXPECT_EQ(region(2, 3, 4, 12), "???\n?#?\n?.?\n?#?\n?.?\n?.?\n?#?\n?.?\n?#?\n???\n");
}

// Looks at bytes alone, as column 200 lies off the screen: it goes out unchanged, and the last
// row, 250 + 7 = 257, goes out as 1. Keeping the position on the screen is left to the caller.
TEST_F(TextColumnWindow, SetAddressChecksNothingAndWrapsItsLastRow) {
    Set_Address(200, 250);
    EXPECT_EQ(sent(), (std::vector<PanelByte>{{0x15, false},
                                              {200, true},
                                              {200, true},
                                              {0x75, false},
                                              {250, true},
                                              {1, true},
                                              {0x5C, false}}));
}

class InvertDisplay : public Drawing {};

TEST_F(InvertDisplay, SwitchesBetweenInverseAndNormalWithOneCommand) {
    Draw_Pixel(1, 1);
    mark();
    Invert(1);
    EXPECT_EQ(sent(), (std::vector<PanelByte>{{0xA7, false}}));
    // Inverting changes what is shown, not the stored pixels, so no pixel data is sent. The cast
    // is needed because ~ works on an int: ~0xF81F cut to 16 bits is 0x07E0, and black shows as
    // 0xFFFF.
    EXPECT_EQ(board().panel().shown(1, 1), static_cast<uint16_t>(~ink));
    EXPECT_EQ(board().panel().shown(0, 0), 0xFFFF);
    EXPECT_EQ(board().panel().shown(127, 127), 0xFFFF);
    mark();
    Invert(0);
    EXPECT_EQ(sent(), (std::vector<PanelByte>{{0xA6, false}}));
    EXPECT_EQ(board().panel().shown(1, 1), ink);
    EXPECT_EQ(board().panel().shown(0, 0), 0x0000);
    mark();
    // Bit 0 of 0x80 is clear, so a driver that tested that bit alone would switch to normal here.
    Invert(0x80); // any non-zero flag
    EXPECT_EQ(sent(), (std::vector<PanelByte>{{0xA7, false}}));
}

class FillColorScreen : public Drawing {};

TEST_F(FillColorScreen, PaintsTheWholeScreenAndKeepsTheColour) {
    Fill_Color(0x07E0);
    EXPECT_EQ(color_byte[0], 0x07);
    EXPECT_EQ(color_byte[1], 0xE0);
    EXPECT_EQ(color_fill_byte[0], paint >> 8); // untouched
    EXPECT_EQ(color_fill_byte[1], paint & 0xFF);
    // The whole screen is one window of 128 * 128 = 16384 pixels, not a series of runs.
    EXPECT_EQ(texts(windows()), texts({win(0, 127, 0, 127, 16384)}));
    EXPECT_EQ(sent(), bytes_of({win(0, 127, 0, 127, 16384)}, 0x07E0));
    const Picture p = picture();
    EXPECT_EQ(p.size(), 16384u);
    // Points sort by x and then y, so the first and last entries are (0, 0) and (127, 127), the
    // two ends of the fill.
    EXPECT_EQ(p.begin()->second, 0x07E0);
    EXPECT_EQ(p.rbegin()->second, 0x07E0);
}

// ---- Lines, rectangles and triangles ----

class DrawLines : public Drawing {};

// The longer axis advances by one each pixel, and its smaller end comes first. The lists fit an
// error term that starts at half the longer side: for (0, 0)-(4, 2) it runs 2, 0, -2, and going
// below zero moves y to 1 at x = 2 and adds 4 again. Write_Line stays pixel by pixel on a vertical
// pair, where Draw_Line would send a run.
TEST_F(DrawLines, SlopedLinesStepPixelByPixelFromTheSmallerEnd) {
    // Shared by the forward and reversed cases, so swapping the ends must give the same windows in
    // the same order.
    const std::vector<Window> shallow = {px(0, 0), px(1, 0), px(2, 1), px(3, 1), px(4, 2)};
    const std::vector<Window> steep = {px(0, 0), px(0, 1), px(1, 2), px(1, 3), px(2, 4)};
    check({
        {"shallow", [] { Draw_Line(0, 0, 4, 2); }, shallow},
        {"shallow reversed", [] { Draw_Line(4, 2, 0, 0); }, shallow},
        // An error term of exactly 0 does not step the minor coordinate.
        {"error term 0",
         [] { Draw_Line(0, 0, 6, 3); },
         {px(0, 0), px(1, 0), px(2, 1), px(3, 1), px(4, 2), px(5, 2), px(6, 3)}},
        {"steep", [] { Draw_Line(0, 0, 2, 4); }, steep},
        {"steep reversed", [] { Draw_Line(2, 4, 0, 0); }, steep},
        {"45 degrees", [] { Draw_Line(0, 0, 3, 3); }, {px(0, 0), px(1, 1), px(2, 2), px(3, 3)}},
        {"45 degrees rising",
         [] { Draw_Line(3, 0, 0, 3); },
         {px(0, 3), px(1, 2), px(2, 1), px(3, 0)}},
        // Only the pixels off the screen are lost.
        {"partly off the screen", [] { Draw_Line(-2, -1, 2, 1); }, {px(0, 0), px(1, 0), px(2, 1)}},
        {"Write_Line with a vertical pair",
         [] { Write_Line(5, 9, 5, 2); },
         {px(5, 2), px(5, 3), px(5, 4), px(5, 5), px(5, 6), px(5, 7), px(5, 8), px(5, 9)}},
    });
}

// Equal x or equal y turns the line into a single fast run, with the ends put in order first.
// Cutting is that of the runs: rows -4 to 130 become 0 to 127, and a line wholly to the right
// sends nothing.
TEST_F(DrawLines, StraightLinesAreOneRun) {
    check({
        {"single point", [] { Draw_Line(5, 5, 5, 5); }, {vrun(5, 5, 1)}},
        {"vertical upwards", [] { Draw_Line(5, 9, 5, 2); }, {vrun(5, 2, 8)}},
        {"horizontal leftwards", [] { Draw_Line(9, 4, 2, 4); }, {hrun(2, 4, 8)}},
        {"past the right edge", [] { Draw_Line(120, 3, 200, 3); }, {win(120, 127, 3, 3, 8)}},
        {"through the screen", [] { Draw_Line(5, 130, 5, -4); }, {win(5, 5, 0, 127, 128)}},
        {"off the screen", [] { Draw_Line(130, 3, 200, 3); }, {}},
    });
}

TEST_F(DrawLines, ShowTheirPixels) {
    Draw_Line(0, 0, 6, 3);
    // The steep line of the earlier test moved down five rows, giving two pixels in column 0, two
    // in column 1 and one in column 2.
    Draw_Line(0, 5, 2, 9);
    EXPECT_EQ(region(0, 0, 7, 10), "##......\n"
                                   "..##....\n"
                                   "....##..\n"
                                   "......#.\n"
                                   "........\n"
                                   "#.......\n"
                                   "#.......\n"
                                   ".#......\n"
                                   ".#......\n"
                                   "..#.....\n"
                                   "........\n");
}

class DrawRect : public Drawing {};

// The order is top, bottom, left, right, and the far edges lie at x + w - 1 and y + h - 1.
// Full-length edges overlap, so corners are painted twice. With width and height 0 at (5, 5) those
// far edges move to row 4 and column 4, and with width -2 at column 3 the right edge lands on 3 -
// 2 - 1 = 0.
TEST_F(DrawRect, DrawsFourFullLengthEdges) {
    check({
        {"small",
         [] { Draw_Rect(10, 20, 5, 3); },
         {hrun(10, 20, 5), hrun(10, 22, 5), vrun(10, 20, 3), vrun(14, 20, 3)}},
        {"screen outline",
         [] { Draw_Rect(0, 0, 128, 128); },
         {hrun(0, 0, 128), hrun(0, 127, 128), vrun(0, 0, 128), vrun(127, 0, 128)}},
        {"one pixel four times",
         [] { Draw_Rect(5, 5, 1, 1); },
         {hrun(5, 5, 1), hrun(5, 5, 1), vrun(5, 5, 1), vrun(5, 5, 1)}},
        // Zero-length edges still open their windows.
        {"empty",
         [] { Draw_Rect(5, 5, 0, 0); },
         {win(5, 4, 5, 5, 0), win(5, 4, 4, 4, 0), win(5, 5, 5, 4, 0), win(4, 4, 5, 4, 0)}},
        {"negative width", [] { Draw_Rect(3, 3, -2, 4); }, {vrun(3, 3, 4), vrun(0, 3, 4)}},
        // The right edge at column 139 is off the screen.
        {"past the right edge",
         [] { Draw_Rect(120, 0, 20, 5); },
         {win(120, 127, 0, 0, 8), win(120, 127, 4, 4, 8), vrun(120, 0, 5)}},
    });
}

TEST_F(DrawRect, OutlinesTheWholeScreen) {
    Draw_Rect(0, 0, 128, 128);
    const Picture p = picture();
    // Four edges of 128 pixels share four corners: 512 - 4 = 508. As the loop below finds all 508
    // edge points, the count proves that nothing was drawn inside.
    EXPECT_EQ(p.size(), 4u * 127u);
    for (int i = 0; i < 128; i++) {
        EXPECT_EQ(p.count({i, 0}), 1u) << i;
        EXPECT_EQ(p.count({i, 127}), 1u) << i;
        EXPECT_EQ(p.count({0, i}), 1u) << i;
        EXPECT_EQ(p.count({127, i}), 1u) << i;
    }
}

class FillRect : public Drawing {};

// Sizes are cut at the right and bottom: from column 10, 118 columns remain, so 5 rows make 590
// pixels and 3 rows make 354. The arguments are unsigned, so -1 means 65535. As a size it reaches
// the edge even though 10 + 65535 does not fit 16 bits; as a position it is refused, whereas the
// runs cut a negative start.
TEST_F(FillRect, FillsItsWindowCutToTheScreenInTheFillColour) {
    check(
        {
            {"whole screen", [] { Fill_Rect(0, 0, 128, 128); }, {win(0, 127, 0, 127, 16384)}},
            {"small", [] { Fill_Rect(3, 4, 2, 3); }, {win(3, 4, 4, 6, 6)}},
            {"ends on the corner",
             [] { Fill_Rect(120, 120, 8, 8); },
             {win(120, 127, 120, 127, 64)}},
            {"too wide", [] { Fill_Rect(10, 10, 200, 5); }, {win(10, 127, 10, 14, 590)}},
            {"too tall", [] { Fill_Rect(0, 120, 10, 10); }, {win(0, 9, 120, 127, 80)}},
            {"width -1", [] { Fill_Rect(10, 10, 65535, 3); }, {win(10, 127, 10, 12, 354)}},
            {"from column 127", [] { Fill_Rect(127, 0, 5, 5); }, {win(127, 127, 0, 4, 5)}},
            {"both too long",
             [] { Fill_Rect(5, 5, 65535, 65535); },
             {win(5, 127, 5, 127, 123 * 123)}},
            {"zero width", [] { Fill_Rect(10, 10, 0, 5); }, {win(10, 9, 10, 14, 0)}},
            {"zero at the origin", [] { Fill_Rect(0, 0, 0, 0); }, {win(0, 255, 0, 255, 0)}},
            {"column 128", [] { Fill_Rect(128, 0, 1, 1); }, {}},
            {"row 128", [] { Fill_Rect(0, 128, 1, 1); }, {}},
            {"negative column", [] { Fill_Rect(static_cast<uint16_t>(-1), 0, 5, 5); }, {}},
            {"negative row", [] { Fill_Rect(0, static_cast<uint16_t>(-5), 5, 5); }, {}},
        },
        paint);
}

class DrawTriangle : public Drawing {};

// The sides go first to second, second to third, third to first. The slanted side from (4, 0) to
// (0, 4) is still drawn from its smaller x, which is why it begins at (0, 4). Corners belong to
// two sides and are painted twice.
TEST_F(DrawTriangle, DrawsItsThreeSidesInOrder) {
    check({
        {"one point",
         [] { Draw_Triangle(5, 5, 5, 5, 5, 5); },
         {vrun(5, 5, 1), vrun(5, 5, 1), vrun(5, 5, 1)}},
        {"right angle",
         [] { Draw_Triangle(0, 0, 4, 0, 0, 4); },
         {hrun(0, 0, 5), px(0, 4), px(1, 3), px(2, 2), px(3, 1), px(4, 0), vrun(0, 0, 5)}},
    });
}

// ---- Circles and rounded rectangles ----

class DrawCircles : public Drawing {};

// The axis points come as bottom, top, right, left. A step (x, y) then plots the four sign pairs
// of (x, y) followed by those of (y, x). Steps run while x < y, so radius 3 takes (1, 3) and (2,
// 2), and 4 + 2 * 8 = 20 windows. Radius 0 or less takes no step, and a negative radius merely
// swaps opposite axis points.
TEST_F(DrawCircles, PlotAxisPointsThenEightPixelsAStep) {
    check({
        {"radius 0",
         [] { Draw_Circle(10, 10, 0); },
         {px(10, 10), px(10, 10), px(10, 10), px(10, 10)}},
        // One step, x = 1 and y = 0: the axis points again.
        {"radius 1",
         [] { Draw_Circle(10, 10, 1); },
         {px(10, 11), px(10, 9), px(11, 10), px(9, 10), px(11, 10), px(9, 10), px(11, 10),
          px(9, 10), px(10, 11), px(10, 11), px(10, 9), px(10, 9)}},
        // Steps (1, 2) and (2, 1): the same eight pixels twice.
        {"radius 2",
         [] { Draw_Circle(10, 10, 2); },
         {px(10, 12), px(10, 8),  px(12, 10), px(8, 10), px(11, 12), px(9, 12),  px(11, 8),
          px(9, 8),   px(12, 11), px(8, 11),  px(12, 9), px(8, 9),   px(12, 11), px(8, 11),
          px(12, 9),  px(8, 9),   px(11, 12), px(9, 12), px(11, 8),  px(9, 8)}},
        // Steps (1, 3) and (2, 2).
        {"radius 3",
         [] { Draw_Circle(10, 10, 3); },
         {px(10, 13), px(10, 7),  px(13, 10), px(7, 10), px(11, 13), px(9, 13),  px(11, 7),
          px(9, 7),   px(13, 11), px(7, 11),  px(13, 9), px(7, 9),   px(12, 12), px(8, 12),
          px(12, 8),  px(8, 8),   px(12, 12), px(8, 12), px(12, 8),  px(8, 8)}},
        {"negative radius",
         [] { Draw_Circle(10, 10, -2); },
         {px(10, 8), px(10, 12), px(8, 10), px(12, 10)}},
        // Pixels off the screen are dropped, nothing else.
        {"at the corner",
         [] { Draw_Circle(0, 0, 2); },
         {px(0, 2), px(2, 0), px(1, 2), px(2, 1), px(2, 1), px(1, 2)}},
    });
}

// The 20 windows leave 16 pixels, because in the last step, (2, 2), both halves of the eight fall
// on the same four points.
TEST_F(DrawCircles, ShowsARoundOutline) {
    Draw_Circle(10, 10, 3);
    EXPECT_EQ(region(6, 6, 14, 14), ".........\n"
                                    "...###...\n"
                                    "..#...#..\n"
                                    ".#.....#.\n"
                                    ".#.....#.\n"
                                    ".#.....#.\n"
                                    "..#...#..\n"
                                    "...###...\n"
                                    ".........\n");
}

class FillCircles : public Drawing {};

// The centre column is 2r + 1 long. A step (x, y) then draws, on each side, column x with 2y + 1
// pixels and column y with 2x + 1: for (1, 3) that is 7 at distance 1 and 3 at distance 3. The
// helper's last argument lengthens runs downwards, 7 + 4 = 11 from the same top row. Radius -1
// gives a centre length of -1, which sends nothing.
TEST_F(FillCircles, DrawTheCentreColumnThenBothHalvesAsRuns) {
    check({
        {"radius 0", [] { Fill_Circle(10, 10, 0); }, {vrun(10, 10, 1)}},
        {"negative radius", [] { Fill_Circle(10, 10, -1); }, {}},
        {"radius 3",
         [] { Fill_Circle(10, 10, 3); },
         {vrun(10, 7, 7), vrun(11, 7, 7), vrun(13, 9, 3), vrun(9, 7, 7), vrun(7, 9, 3),
          vrun(12, 8, 5), vrun(12, 8, 5), vrun(8, 8, 5), vrun(8, 8, 5)}},
        {"right half, helper",
         [] { FillCircle_Helper(10, 10, 3, 0x1, 0); },
         {vrun(11, 7, 7), vrun(13, 9, 3), vrun(12, 8, 5), vrun(12, 8, 5)}},
        {"left half, 4 longer",
         [] { FillCircle_Helper(10, 10, 3, 0x2, 4); },
         {vrun(9, 7, 11), vrun(7, 9, 7), vrun(8, 8, 9), vrun(8, 8, 9)}},
        {"bits 0x4 and 0x8 draw nothing", [] { FillCircle_Helper(10, 10, 3, 0xFC, 0); }, {}},
    });
}

TEST_F(FillCircles, ShowADiscOf37Pixels) {
    Fill_Circle(10, 10, 3);
    EXPECT_EQ(region(6, 6, 14, 14), ".........\n"
                                    "...###...\n"
                                    "..#####..\n"
                                    ".#######.\n"
                                    ".#######.\n"
                                    ".#######.\n"
                                    "..#####..\n"
                                    "...###...\n"
                                    ".........\n");
    // By columns from the left: 3 + 5 + 7 + 7 + 7 + 5 + 3 = 37. Columns drawn twice count once.
    EXPECT_EQ(picture().size(), 37u);
}

TEST_F(FillCircles, LargestCircleCoversColumnsAndRowsOneTo127) {
    // With its centre on 64, radius 63 spans 1 to 127; one more would reach 128 and be cut.
    Fill_Circle(64, 64, 63);
    const Picture p = picture();
    // The limits start at the opposite ends of the screen, so the first pixel found replaces them.
    int left = 127, right = 0, top = 127, bottom = 0;
    for (const auto& [at, value] : p) {
        EXPECT_EQ(value, ink);
        left = std::min(left, at.first);
        right = std::max(right, at.first);
        top = std::min(top, at.second);
        bottom = std::max(bottom, at.second);
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 127);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 127);
    for (int i = 1; i < 128; i++) {
        EXPECT_EQ(p.count({64, i}), 1u) << "centre column, row " << i;
        EXPECT_EQ(p.count({i, 64}), 1u) << "centre row, column " << i;
    }
    // Checks that no run ended beyond the screen, which the picture alone could not show.
    for (const Window& w : windows()) {
        EXPECT_TRUE(w.c0 == w.c1 && w.c0 < 128 && w.r0 <= w.r1 && w.r1 < 128) << text(w);
    }
}

class CircleHelpers : public Drawing {};

// Bits 0x1, 0x2, 0x4 and 0x8 choose top left, top right, bottom right and bottom left. Steps begin
// at x = 1, so the points straight above, below and beside the centre are missing; Draw_RoundRect
// supplies them with its edges. A chosen corner gets two pixels a step, which coincide at (2, 2).
TEST_F(CircleHelpers, ArcsLeaveOutTheAxisPoints) {
    check({
        {"radius 0", [] { DrawCircle_Helper(10, 10, 0, 0xF); }, {}},
        {"top left",
         [] { DrawCircle_Helper(10, 10, 3, 0x1); },
         {px(7, 9), px(9, 7), px(8, 8), px(8, 8)}},
        {"top right",
         [] { DrawCircle_Helper(10, 10, 3, 0x2); },
         {px(11, 7), px(13, 9), px(12, 8), px(12, 8)}},
        {"bottom right",
         [] { DrawCircle_Helper(10, 10, 3, 0x4); },
         {px(11, 13), px(13, 11), px(12, 12), px(12, 12)}},
        {"bottom left",
         [] { DrawCircle_Helper(10, 10, 3, 0x8); },
         {px(7, 11), px(9, 13), px(8, 12), px(8, 12)}},
        // Per step: bottom right, top right, bottom left, top left.
        {"all four",
         [] { DrawCircle_Helper(10, 10, 3, 0xF); },
         {px(11, 13), px(13, 11), px(11, 7), px(13, 9), px(7, 11), px(9, 13), px(7, 9), px(9, 7),
          px(12, 12), px(12, 12), px(12, 8), px(12, 8), px(8, 12), px(8, 12), px(8, 8), px(8, 8)}},
    });
}

class DrawRoundRect : public Drawing {};

// Edges are shortened by the radius at both ends: 12 - 6 = 6 wide and 10 - 6 = 4 high. The arc
// centres lie r inside the corners, at (3, 3), (8, 3), (8, 6) and (3, 6), and are visited
// clockwise from the top left. When the rectangle is too small, these centres cross over and the
// arcs are still drawn.
TEST_F(DrawRoundRect, DrawsFourEdgesThenFourArcs) {
    check({
        {"radius 3",
         [] { Draw_RoundRect(0, 0, 12, 10, 3); },
         {hrun(3, 0, 6), hrun(3, 9, 6), vrun(0, 3, 4), vrun(11, 3, 4), px(0, 2),
          px(2, 0),      px(1, 1),      px(1, 1),      px(9, 0),       px(11, 2),
          px(10, 1),     px(10, 1),     px(9, 9),      px(11, 7),      px(10, 8),
          px(10, 8),     px(0, 7),      px(2, 9),      px(1, 8),       px(1, 8)}},
        {"radius 0",
         [] { Draw_RoundRect(2, 3, 5, 4, 0); },
         {hrun(2, 3, 5), hrun(2, 6, 5), vrun(2, 3, 4), vrun(6, 3, 4)}},
        // Every edge is -2 long: arcs only.
        {"too small for its corners",
         [] { Draw_RoundRect(0, 0, 4, 4, 3); },
         {px(0, 2), px(2, 0), px(1, 1), px(1, 1), px(1, 0), px(3, 2), px(2, 1), px(2, 1), px(1, 3),
          px(3, 1), px(2, 2), px(2, 2), px(0, 1), px(2, 3), px(1, 2), px(1, 2)}},
    });
}

// The arcs must meet the edges without a gap: on row 0 the edge covers columns 3 to 8, and the
// arcs add 2 and 9.
TEST_F(DrawRoundRect, ShowsRoundedCorners) {
    Draw_RoundRect(0, 0, 12, 10, 3);
    EXPECT_EQ(region(0, 0, 11, 9), "..########..\n"
                                   ".#........#.\n"
                                   "#..........#\n"
                                   "#..........#\n"
                                   "#..........#\n"
                                   "#..........#\n"
                                   "#..........#\n"
                                   "#..........#\n"
                                   ".#........#.\n"
                                   "..########..\n");
}

// ---- Colours ----

class DrawingColours : public Drawing {};

TEST_F(DrawingColours, OnlyTheFilledRectangleTakesTheFillColour) {
    struct Op {
        const char* what;
        std::function<void()> draw;
        uint16_t colour;
        // Set to false for Invert, whose single command is not a window and would make windows()
        // fail the test.
        bool pixels = true; // sends windows and pixels
    };
    const Op ops[] = {
        {"Draw_Pixel", [] { Draw_Pixel(1, 1); }, ink},
        {"Draw_FastHLine", [] { Draw_FastHLine(1, 2, 5); }, ink},
        {"Draw_FastVLine", [] { Draw_FastVLine(1, 2, 5); }, ink},
        {"Write_text",
         [] {
             Set_Address(1, 1);
             // All bits are set because a clear bit sends black, which would fail the colour check
             // below.
             Write_text(0xFF);
         },
         ink},
        {"Set_Coordinate", [] { Set_Coordinate(1, 1); }, ink},
        {"Invert",
         [] {
             Invert(1);
             // Returns to the normal display before the next entry.
             Invert(0);
         },
         ink, false},
        {"Draw_Line", [] { Draw_Line(1, 1, 9, 4); }, ink},
        {"Write_Line", [] { Write_Line(1, 1, 1, 4); }, ink},
        {"Draw_Rect", [] { Draw_Rect(1, 1, 9, 4); }, ink},
        {"Draw_Triangle", [] { Draw_Triangle(1, 1, 9, 4, 3, 8); }, ink},
        {"Draw_Circle", [] { Draw_Circle(20, 20, 6); }, ink},
        {"Fill_Circle", [] { Fill_Circle(20, 20, 6); }, ink},
        {"Draw_RoundRect", [] { Draw_RoundRect(1, 1, 20, 12, 4); }, ink},
        {"DrawCircle_Helper", [] { DrawCircle_Helper(20, 20, 6, 0xF); }, ink},
        {"FillCircle_Helper", [] { FillCircle_Helper(20, 20, 6, 0x3, 2); }, ink},
        {"Fill_Rect", [] { Fill_Rect(1, 1, 9, 4); }, paint},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.what);
        // Separates the windows of one entry from the last. The colours are not set again in
        // between, so they must survive the whole sequence, and the first primitive to change them
        // is named by the trace.
        mark();
        op.draw();
        EXPECT_EQ(color_byte[0], ink >> 8);
        EXPECT_EQ(color_byte[1], ink & 0xFF);
        EXPECT_EQ(color_fill_byte[0], paint >> 8);
        EXPECT_EQ(color_fill_byte[1], paint & 0xFF);
        if (!op.pixels) {
            continue;
        }
        for (const Window& w : windows()) {
            // Looks at the pixels as sent, so a wrong colour is found even where a later pixel
            // covers it. Set_Coordinate writes none and passes through with its colours alone
            // checked.
            for (const uint16_t v : w.values) {
                EXPECT_EQ(v, op.colour) << text(w);
            }
        }
    }
    // Fill_Color alone changes the drawing colour, and not the fill colour.
    Fill_Color(0x001F);
    EXPECT_EQ(color_byte[0], 0x00);
    EXPECT_EQ(color_byte[1], 0x1F);
    EXPECT_EQ(color_fill_byte[0], paint >> 8);
    EXPECT_EQ(color_fill_byte[1], paint & 0xFF);
}

TEST_F(DrawingColours, FilledCircleShowsTheDrawingColourFilledRectangleTheFillColour) {
    Fill_Circle(10, 10, 2);
    Fill_Rect(20, 20, 2, 2);
    // In each region the other colour would appear as '?', so '#' confirms the colour as well as
    // the shape.
    EXPECT_EQ(region(8, 8, 12, 12, ink), ".###.\n#####\n#####\n#####\n.###.\n");
    EXPECT_EQ(region(19, 19, 22, 22, paint), "....\n.##.\n.##.\n....\n");
}

// ---- Lines with extreme ends ----

class ExtremeLines : public Drawing {};

// Lengths here reach 65535, beyond a signed 16-bit value. An end on 32767 is a trap of its own: a
// 16-bit counter cannot exceed it, so a loop that runs while x <= 32767 would not finish.
TEST_F(ExtremeLines, EndAndDrawOnlyTheirPartOnTheScreen) {
    // Where the true line crosses the screen, worked out from the stepping:
    // (-32768, 0)-(32767, 5) has its minor coordinate at 3 from x = 0 to
    // x = 13106; (3, -32768)-(4, 32767) steps to column 4 at row 0;
    // (0, 0)-(32767, 1) steps to row 1 only at x = 16384.
    std::vector<Window> row3, row0, diagonal, column4, column5;
    // Lines that cross the whole screen leave 128 pixel windows, one for each column or row, and
    // the steps taken off the screen send nothing.
    for (int i = 0; i < 128; i++) {
        column5.push_back(px(5, i));
        row3.push_back(px(i, 3));
        row0.push_back(px(i, 0));
        diagonal.push_back(px(i, i));
        column4.push_back(px(4, i));
    }
    // At x = 0 the widest shallow line has taken 32768 of its 65535 steps, and 5 * 32768 / 65535
    // is just over 2.5, hence row 3. The line that passes far away keeps x + y = 32667, while on
    // the screen that sum is at most 254.
    check({
        {"widest shallow", [] { Draw_Line(-32768, 0, 32767, 5); }, row3},
        {"widest diagonal", [] { Draw_Line(32767, 32767, -32768, -32768); }, diagonal},
        {"widest steep", [] { Draw_Line(3, -32768, 4, 32767); }, column4},
        {"ends on 32767", [] { Draw_Line(0, 0, 32767, 1); }, row0},
        {"ends on 32767, reversed", [] { Draw_Line(32767, 1, 0, 0); }, row0},
        {"tallest vertical", [] { Draw_Line(0, -32768, 0, 32767); }, {vrun(0, 0, 128)}},
        {"widest horizontal", [] { Draw_Line(-32768, 5, 32767, 5); }, {hrun(0, 5, 128)}},
        {"vertical wholly above", [] { Draw_Line(0, -32768, 0, -1); }, {}},
        {"vertical off to the left", [] { Draw_Line(-32768, -32768, -32768, 32767); }, {}},
        {"passes far from the screen", [] { Draw_Line(-100, 32767, 32767, -100); }, {}},
        {"Write_Line to 32767", [] { Write_Line(5, 32767, 5, 0); }, column5},
    });
}

// ---- Filled circles far larger than the screen ----

// A radius above 16383 wraps the 16-bit values of the circle stepping; such
// a call is legal and sends hundreds of thousands of panel bytes, so the
// fuzzer bounds its radii and these are checked here. Whatever the wrapped
// steps draw, both offsets stay between 0 and r, so every pixel lies in the
// circle's box, x0 - r to x0 + r by y0 - r to y0 + r; where a sum of the
// centre and the radius passes -32768 or 32767, the wrapped coordinates
// come out above 31000, far from the screen.
class HugeFilledCircles : public Drawing {};

TEST_F(HugeFilledCircles, StayInsideTheirBoxAndTheScreenInTheDrawingColour) {
    struct Circle {
        const char* what;
        int16_t x0, y0, r;
    };
    // The radius is above 16383, where 2r no longer fits a signed 16-bit value. In the first case
    // x0 - r = -33990 wraps to 31546 while the right side is 196, so the box spans all columns of
    // the screen. The third wraps on the other side: 17180 + 17093 = 34273.
    const Circle cases[] = {
        {"the screen inside the box (x0 - r wraps)", -16897, 98, 17093},
        {"box ending on column 10 (x0 - r wraps)", -17083, 98, 17093},
        {"box starting on column 87 (x0 + r wraps)", 17180, 60, 17093},
    };
    for (const Circle& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh screen for each circle; pixels left by the one before could lie outside the next
        // box.
        start();
        Fill_Circle(c.x0, c.y0, c.r);
        // The int16_t operands are widened to int before the subtraction, so these are the true
        // limits of the box, without the wrap that is being tested.
        const int left = c.x0 - c.r;
        const int right = c.x0 + c.r;
        const int top = c.y0 - c.r;
        const int bottom = c.y0 + c.r;
        const auto in_box = [&](int x, int y) {
            return x >= left && x <= right && y >= top && y <= bottom;
        };
        // Vertical runs only: one column on the screen, filled whole.
        for (const Window& w : windows()) {
            // The rules are checked here in place of a list of windows, which would be far too
            // long to write out.
            EXPECT_TRUE(w.c0 == w.c1 && w.c0 < 128 && w.r0 <= w.r1 && w.r1 < 128 &&
                        w.pixels == w.r1 - w.r0 + 1)
                << text(w);
            // Testing both ends is enough: the run is a straight column, so the rows between them
            // lie inside the box as well.
            EXPECT_TRUE(in_box(w.c0, w.r0) && in_box(w.c0, w.r1)) << text(w);
            // Equal counts mean that all pixels of the run were sent in ink.
            EXPECT_EQ(std::count(w.values.begin(), w.values.end(), ink), w.pixels) << text(w);
        }
        // Repeats the check on what the panel ended up showing: columns 0 to 10 at most in the
        // second case, and 87 to 127 in the third.
        for (const auto& [at, value] : picture()) {
            EXPECT_TRUE(in_box(at.first, at.second)) << at.first << "," << at.second;
            EXPECT_EQ(value, ink) << at.first << "," << at.second;
        }
        EXPECT_EQ(color_byte[0], ink >> 8);
        EXPECT_EQ(color_byte[1], ink & 0xFF);
        EXPECT_EQ(color_fill_byte[0], paint >> 8);
        EXPECT_EQ(color_fill_byte[1], paint & 0xFF);
        EXPECT_TRUE(board().panel().anomalies().empty());
    }
}

} // namespace
