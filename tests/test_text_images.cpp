// Text in the two fixed fonts and the stored full-screen images, checked on
// the bytes the panel receives and on what the emulated panel shows.
#include "support.h"

#include "ASCII_Font.h"
#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "png_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Colours are 16-bit RGB565 words, red in the top five bits, green in the middle six and blue in
// the lowest five, so 0xF800 is full red and 0x001F full blue.
constexpr uint16_t black = 0x0000;
constexpr uint16_t white = 0xFFFF;
constexpr uint16_t red = 0xF800;
constexpr uint16_t blue = 0x001F;

using test::Window;

// The eight pixels of a glyph column as bits, bit 0 the top pixel;
// -1 unless there are eight and each is `ink` or black.
int column_bits(const Window& w, uint16_t ink) {
    // The error value -1 lies outside the 0 to 255 that eight pixels can give, so a window of the
    // wrong size or with a stray colour fails the caller's comparison whatever the glyph.
    if (w.pixels.size() != 8) {
        return -1;
    }
    int bits = 0;
    for (size_t r = 0; r < 8; r++) {
        // The ink is tested first and a zero bit must be true black: a pixel still in the
        // background colour ends in -1 instead of passing for an unlit one.
        if (w.pixels[r] == ink) {
            bits |= 1 << r;
        } else if (w.pixels[r] != black) {
            return -1;
        }
    }
    return bits;
}

// A glyph column window at column x, rows y to y + 7, every end modulo 256.
void expect_column_window(const Window& w, int x, int y) {
    // Callers pass x and y without reducing them. With y = 250 the lower half of an 8 x 16 cell
    // starts at 258, which is row 2, and ends at 265, which is row 9.
    EXPECT_EQ(w.first_column, x % 256);
    EXPECT_EQ(w.last_column, x % 256);
    EXPECT_EQ(w.first_row, y % 256);
    EXPECT_EQ(w.last_row, (y + 7) % 256);
}

// Glyph numbers count from the space, the first glyph of both tables: '!' is 1 and 'A' is 65 - 32
// = 33. The cast keeps a byte above 0x7F from turning negative where char is signed.
int glyph(char c) {
    return static_cast<unsigned char>(c) - 32;
}

// Byte j (0-4) of a 5 x 8 glyph; the sixth, blank column is 0.
int bits_5x8(char c, int j) {
    // Five bytes a glyph, one for each column: 'A' takes bytes 165 to 169. The sixth column has no
    // byte in the table, so j = 5 must not index it; it would read the next glyph's first column.
    return j < 5 ? ascii_table_5x8[5 * glyph(c) + j] : 0;
}
// Column k (0-7) of the upper (half 0) or lower (half 1) half of an 8 x 16 glyph.
int bits_8x16(char c, int half, int k) {
    // Sixteen bytes a glyph, the upper half's eight columns before the lower half's: 'A' has its
    // upper half at 528 to 535 and its lower half at 536 to 543.
    return ascii_table_8x16[16 * glyph(c) + 8 * half + k];
}

// Checks the six windows of each 5 x 8 cell: cell k of `cells` at column
// cell_column(k), rows y to y + 7, carrying the glyph's bits in `ink`.
template <typename Columns>
void expect_cells_5x8(const std::vector<Window>& ws, const std::string& cells, int y, uint16_t ink,
                      Columns cell_column) {
    // This guards the indexing below. A failed ASSERT returns from this helper only, not from the
    // calling test, so a test that goes on to index its windows needs a size check of its own.
    // Empty `cells` demand that no window was sent.
    ASSERT_EQ(ws.size(), 6 * cells.size());
    for (size_t k = 0; k < cells.size(); k++) {
        SCOPED_TRACE("cell " + std::to_string(k));
        for (int j = 0; j < 6; j++) {
            // Windows are expected in drawing order, cell by cell and left to right: glyph column
            // 3 of cell 2 is window 15.
            const Window& w = ws[6 * k + static_cast<size_t>(j)];
            expect_column_window(w, cell_column(k) + j, y);
            EXPECT_EQ(column_bits(w, ink), bits_5x8(cells[k], j)) << "glyph column " << j;
        }
    }
}

// The same for 8 x 16 cells: eight upper windows, then eight lower ones.
template <typename Columns>
void expect_cells_8x16(const std::vector<Window>& ws, const std::string& cells, int y, uint16_t ink,
                       Columns cell_column) {
    // Two halves of eight columns make sixteen windows a cell. As in the 5 x 8 check, a wrong
    // count leaves only this helper.
    ASSERT_EQ(ws.size(), 16 * cells.size());
    for (size_t k = 0; k < cells.size(); k++) {
        SCOPED_TRACE("cell " + std::to_string(k));
        for (int half = 0; half < 2; half++) {
            for (int c = 0; c < 8; c++) {
                // The lower half's windows follow all eight upper ones: for cell 1 the upper half
                // is windows 16 to 23 and the lower half 24 to 31.
                const Window& w =
                    ws[16 * k + 8 * static_cast<size_t>(half) + static_cast<size_t>(c)];
                // The lower half sits eight rows further down at the same columns. The sum may
                // pass 255; the window check reduces it.
                expect_column_window(w, cell_column(k) + c, y + 8 * half);
                EXPECT_EQ(column_bits(w, ink), bits_8x16(cells[k], half, c))
                    << "half " << half << " column " << c;
            }
        }
    }
}

// A switched-on, black panel; the text settings at their program-start values.
class Screen : public test::BoardTest {
  protected:
    // The order matters: the base class sets up the board before it is used here, and the mark
    // comes last so that the bytes of Device_Init are not counted as a test's own. The text
    // settings are globals that outlive a test in the same process, so each test has to reset
    // them.
    void SetUp() override {
        BoardTest::SetUp();
        board().keep_log(false);
        Device_Init();
        Font_Size = 0;
        Row = 0;
        Column = 0;
        mark();
    }

    sim::Panel& panel() { return board().panel(); }
    // Later checks see only the bytes sent after this.
    void mark() { mark_ = panel().accepted().size(); }
    // Counts command and data bytes alike, so a test that expects 0 here also rules out a window
    // that was set but never filled.
    size_t sent() { return panel().accepted().size() - mark_; }
    // Decodes from the mark without moving it: a second call returns the same windows plus
    // whatever was sent in between.
    std::vector<Window> windows() { return test::windows_of(panel().accepted(), mark_); }

    // Streams one colour per pixel into the full-screen window, row by row.
    template <typename Colour> void paint(Colour colour_at) {
        // The window has to be set before the write command, and the pixels follow as 2 x 16384 =
        // 32768 data bytes. These count as sent, so a test that paints a background and then looks
        // at windows or byte counts must call mark() afterwards.
        RAM_Address();
        Write_Command(ssd1351::WRITE_RAM);
        for (int y = 0; y < 128; y++) {
            for (int x = 0; x < 128; x++) {
                const uint16_t c = colour_at(x, y);
                // High byte first, the order in which the panel takes a 16-bit pixel.
                Write_Data(static_cast<uint8_t>(c >> 8));
                Write_Data(static_cast<uint8_t>(c));
            }
        }
    }
    void paint_all(uint16_t colour) {
        paint([colour](int, int) { return colour; });
    }

  private:
    // Index into the panel's accepted bytes of the first one that belongs to the current check.
    size_t mark_ = 0;
};

using TextSettings = Screen;
using String5x8 = Screen;
using String8x16 = Screen;
using TextCells = Screen;
using DisplayInterface = Screen;
using DisplayBmp = Screen;
using ImagePictures = Screen;

// ---------------------------------------------------------------- settings

TEST_F(TextSettings, StoringOperationsKeepTheirValuesAndSendNothing) {
    // The column comes first and the row second; two different values would show them swapped.
    Set_TextCoordinate(5, 9);
    EXPECT_EQ(Column, 5);
    EXPECT_EQ(Row, 9);
    Set_FontSize(1);
    EXPECT_EQ(Font_Size, 1);
    Set_FontSize(-7);
    EXPECT_EQ(Font_Size, -7);
    // 70000 does not fit in 16 bits: a narrower setting would read back as 4464. The setter does
    // not limit the value either, as -7 shows.
    Set_FontSize(70000);
    EXPECT_EQ(Font_Size, 70000);
    EXPECT_EQ(sent(), 0u);

    // All three settings hold something other than 0 at this point, so the zeros below can only
    // come from this call.
    OLED_GFX();
    EXPECT_EQ(Row, 0);
    EXPECT_EQ(Column, 0);
    EXPECT_EQ(Font_Size, 0);
    EXPECT_EQ(sent(), 0u);
}

TEST_F(TextSettings, PrintStringTakesItsOwnPositionAndFont) {
    Set_TextCoordinate(5, 9);
    Set_FontSize(1);
    Set_Color(white);
    // Every argument differs from the stored settings. The selector replaces Font_Size, but the
    // position is used for this call alone: the cells start at column 0 while Column and Row still
    // read 5 and 9.
    print_String(0, 0, "Hi", 0);
    EXPECT_EQ(Font_Size, 0);
    EXPECT_EQ(Column, 5);
    EXPECT_EQ(Row, 9);
    expect_cells_5x8(windows(), "Hi", 0, white, [](size_t k) { return 6 * static_cast<int>(k); });

    OLED_GFX();
    EXPECT_EQ(Row, 0);
    EXPECT_EQ(Column, 0);
    EXPECT_EQ(Font_Size, 0);
}

// A selector that picks no font is still stored in Font_Size, though nothing is sent. 256 is among
// them because cut down to a byte it would be 0 and draw in the 5 x 8 font.
TEST_F(TextSettings, SelectorPicksTheFontAndAnyOtherDrawsNothing) {
    // From column 130 the 5 x 8 font starts where it is told, the 8 x 16
    // font at column 1.
    struct Case {
        // One character gives 6 windows in the 5 x 8 font and 16 in the 8 x 16 font, so the count
        // alone tells which font was used.
        size_t windows;
        int32_t selector;
        int first_column;
    };
    const Case cases[] = {
        {6, 0, 130}, {16, 1, 1}, {0, 2, 0}, {0, -1, 0}, {0, 256, 0}, {0, INT32_MIN, 0},
    };
    Set_Color(white);
    for (const Case& c : cases) {
        SCOPED_TRACE("selector " + std::to_string(c.selector));
        // Without a new mark, the windows of earlier cases would be counted again.
        mark();
        print_String(130, 20, "A", c.selector);
        EXPECT_EQ(Font_Size, c.selector);
        const std::vector<Window> ws = windows();
        ASSERT_EQ(ws.size(), c.windows);
        // Selectors that draw nothing leave no window to look at, and their first_column of 0 is
        // only a filler.
        if (!ws.empty()) {
            EXPECT_EQ(ws[0].first_column, c.first_column);
            EXPECT_EQ(ws[0].first_row, 20);
        }
    }
}

// ---------------------------------------------------------------- 5 x 8

TEST_F(String5x8, GreetingCoversThirteenOpaqueCells) {
    // On white, all three outcomes can be told apart: red ink, the black that a cell paints for
    // its zero bits, and pixels that no cell touched.
    paint_all(white);
    mark();
    Set_Color(red);
    const std::string text = "Hello World !";
    print_String(0, 0, text.c_str(), 0);

    const std::vector<Window> ws = windows();
    expect_cells_5x8(ws, text, 0, red, [](size_t k) { return 6 * static_cast<int>(k); });
    // A column costs 3 bytes for the column range, 3 for the row range, 1 for the write command
    // and 16 for eight pixels. Thirteen cells make 78 windows and 1794 bytes.
    EXPECT_EQ(sent(), 23u * ws.size()); // 23 bytes every glyph column

    // Columns 0-77, rows 0-7: ink where the glyph has it, black everywhere else.
    for (size_t k = 0; k < text.size(); k++) {
        SCOPED_TRACE("cell " + std::to_string(k));
        int ink = 0;
        for (int j = 0; j < 6; j++) {
            const int x = 6 * static_cast<int>(k) + j;
            for (int r = 0; r < 8; r++) {
                const bool lit = ((bits_5x8(text[k], j) >> r) & 1) != 0;
                EXPECT_EQ(panel().shown(x, r), lit ? red : black) << "at " << x << ", " << r;
                ink += lit;
                // The blank sixth column and the bottom row keep neighbouring characters apart.
                // This is checked apart from the table, since a table with ink in row 7 would
                // satisfy the comparison above.
                if (j == 5 || r == 7) {
                    EXPECT_EQ(panel().shown(x, r), black) << "at " << x << ", " << r;
                }
            }
        }
        // A glyph whose table bytes were all zero would match its blank picture, so ink is
        // demanded for everything but the space.
        if (text[k] != ' ') {
            EXPECT_GT(ink, 0);
        }
    }
    // Nothing beyond the cells.
    for (int y = 0; y <= 8; y++) {
        EXPECT_EQ(panel().shown(78, y), white) << "row " << y;
    }
    for (int x = 0; x <= 78; x++) {
        EXPECT_EQ(panel().shown(x, 8), white) << "column " << x;
    }
}

TEST_F(String5x8, GlyphBitsGoDownEachColumnFromTheTop) {
    // "A" is 7E 11 11 11 7E and "!" is 00 00 4F 00 00, bit 0 the top row.
    Set_Color(white);
    Display_String_5x8(0, 0, "A!");
    // The far ends are included, so the region is 13 x 9 and its last column and row lie outside
    // both cells. In the first column 0x7E has bits 1 to 6 set, which lights rows 1 to 6; 0x11
    // beside it lights rows 0 and 4.
    EXPECT_EQ(test::region(panel(), 0, 0, 12, 8), ".###....#....\n"
                                                  "#...#...#....\n"
                                                  "#...#...#....\n"
                                                  "#...#...#....\n"
                                                  "#####........\n"
                                                  "#...#........\n"
                                                  "#...#...#....\n"
                                                  ".............\n"
                                                  ".............\n");
}

TEST_F(String5x8, SkipsBytesOutsideSpaceToTilde) {
    struct Case {
        const char* text;
        std::string cells; // what is drawn, cell after cell from column 0
    };
    // A literal is split wherever a hex escape comes before a letter from A to F, which the
    // compiler would otherwise take as another digit of the escape. The cases cover both ends of
    // the range: 0x1F and 0x7F are skipped, space and '~' are drawn. A skipped byte uses up no
    // cell, so in the first case "B" follows "A" directly at column 6.
    const Case cases[] = {
        {"A\nB", "AB"},
        {"A\x7f"
         "B",
         "AB"},
        {"A\xc8"
         "B",
         "AB"},
        {"\x1f A\x80\xff~", " A~"},
        {"\x01\x7f\xc8", ""},
    };
    Set_Color(white);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells);
        mark();
        Display_String_5x8(0, 0, c.text);
        expect_cells_5x8(windows(), c.cells, 0, white,
                         [](size_t k) { return 6 * static_cast<int>(k); });
    }
}

TEST_F(String5x8, NextCellStartsAtColumnOneOncePastColumn127) {
    struct Case {
        int start;
        int second; // column of the second cell
    };
    // 122 + 6 = 128 is past the edge; 250 + 6 and 252 + 6 wrap to 0 and 2,
    // which are not.
    const Case cases[] = {{0, 6},   {121, 127}, {122, 1}, {125, 1},
                          {127, 1}, {200, 1},   {250, 0}, {252, 2}};
    Set_Color(white);
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start));
        mark();
        // The first cell is drawn where it is told, even at 200 or 252; only the step to the next
        // cell is adjusted. The sum is taken modulo 256 before it is compared with 127, so 200 + 6
        // = 206 becomes 1 but 250 + 6 becomes 0 and stays there.
        Display_String_5x8(static_cast<uint8_t>(c.start), 30, "AB");
        expect_cells_5x8(windows(), "AB", 30, white,
                         [&c](size_t k) { return k == 0 ? c.start : c.second; });
    }
}

TEST_F(String5x8, TwentySecondCellCrossesTheEdgeAndTheNextGoesOnAtColumnOne) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVW";
    Set_Color(white);
    Display_String_5x8(0, 40, text.c_str());
    // Cells at 0, 6, ..., 126; "V" is sent to columns 126-131 and "W" starts at 1.
    expect_cells_5x8(windows(), text, 40, white,
                     [](size_t k) { return k < 22 ? 6 * static_cast<int>(k) : 1; });
    // On screen: V's first two columns at 126-127, W at 1-6, on the same rows.
    for (int r = 0; r < 8; r++) {
        // Only two of V's six columns can be seen, since 126 + 2 is already past the last column
        // of the panel.
        for (int j = 0; j < 2; j++) {
            const bool lit = ((bits_5x8('V', j) >> r) & 1) != 0;
            EXPECT_EQ(panel().shown(126 + j, 40 + r), lit ? white : black);
        }
        // W lands on columns where the first cells of the same text were drawn. As cells are
        // opaque, its zero bits must have blacked out what was there.
        for (int j = 0; j < 6; j++) {
            const bool lit = ((bits_5x8('W', j) >> r) & 1) != 0;
            EXPECT_EQ(panel().shown(1 + j, 40 + r), lit ? white : black);
        }
    }
}

TEST_F(String5x8, TextLongerThan255BytesIsDrawnWhole) {
    // Three hundred characters are more than an 8-bit index can count: it would come back to 0
    // after byte 255 and never reach the end of the text.
    const std::string text(300, 'A');
    Set_Color(white);
    Display_String_5x8(0, 0, text.c_str());
    // 22 cells fit from column 0 (0-126), then 22 from column 1 (1-127), again and again.
    expect_cells_5x8(windows(), text, 0, white, [](size_t k) {
        const int i = static_cast<int>(k);
        // From column 1 the 22nd cell starts at 1 + 6 x 21 = 127, which still counts as on the
        // panel; the one after it would be at 133 and goes back to 1. Cell 255 is number (255 -
        // 22) mod 22 = 13 of its round, at column 79.
        return i < 22 ? 6 * i : 1 + 6 * ((i - 22) % 22);
    });
    const std::vector<Window> ws = windows();
    // Needed although the helper has checked the same count, because its failure would not stop
    // this test before the indexing below.
    ASSERT_EQ(ws.size(), 1800u);
    EXPECT_EQ(ws[size_t{6} * 255].first_column, 79);
    EXPECT_EQ(ws[size_t{6} * 256].first_column, 85);
    EXPECT_EQ(ws[size_t{6} * 299].first_column, 79);
}

// ---------------------------------------------------------------- 8 x 16

TEST_F(String8x16, GreetingCoversFifteenOpaqueCells) {
    paint_all(white);
    mark();
    Set_Color(blue);
    const std::string text = "Hello Tarvelune";
    // Drawn from row 8, so that there are rows above the text as well as below it in which a stray
    // pixel would show.
    print_String(0, 8, text.c_str(), 1);
    EXPECT_EQ(Font_Size, 1);

    const std::vector<Window> ws = windows();
    expect_cells_8x16(ws, text, 8, blue, [](size_t k) { return 8 * static_cast<int>(k); });
    EXPECT_EQ(sent(), 23u * ws.size());

    // Columns 0-119, rows 8-23.
    for (size_t k = 0; k < text.size(); k++) {
        SCOPED_TRACE("cell " + std::to_string(k));
        int ink = 0;
        for (int c = 0; c < 8; c++) {
            const int x = 8 * static_cast<int>(k) + c;
            for (int r = 0; r < 16; r++) {
                // The row picks the half and the bit: row 11 of the cell is bit 3 of the lower
                // half's byte.
                const bool lit = ((bits_8x16(text[k], r / 8, c) >> (r % 8)) & 1) != 0;
                EXPECT_EQ(panel().shown(x, 8 + r), lit ? blue : black)
                    << "at " << x << ", " << 8 + r;
                ink += lit;
            }
        }
        if (text[k] != ' ') {
            EXPECT_GT(ink, 0);
        }
    }
    // Fifteen cells of eight columns end at column 119 and the rows end at 23, so column 120 and
    // rows 7 and 24 form the frame that has to stay white.
    for (int y = 7; y <= 24; y++) {
        EXPECT_EQ(panel().shown(120, y), white) << "row " << y;
    }
    for (int x = 0; x <= 120; x++) {
        EXPECT_EQ(panel().shown(x, 7), white) << "column " << x;
        EXPECT_EQ(panel().shown(x, 24), white) << "column " << x;
    }
}

TEST_F(String8x16, UpperThenLowerHalfGoDownEachColumn) {
    // "A": upper half E0 F0 98 8C 98 F0 E0 00, lower half 0F 0F 00 00 00 0F 0F 00.
    Set_Color(white);
    Display_String_8x16(0, 0, "A");
    // Bit 0 is the top row of each half. The first column is 0xE0 above and 0x0F below: bits 5 to
    // 7 light rows 5 to 7, bits 0 to 3 light rows 8 to 11, and the two halves join into one
    // stroke.
    EXPECT_EQ(test::region(panel(), 0, 0, 8, 16), ".........\n"
                                                  ".........\n"
                                                  "...#.....\n"
                                                  "..###....\n"
                                                  ".##.##...\n"
                                                  "##...##..\n"
                                                  "##...##..\n"
                                                  "#######..\n"
                                                  "##...##..\n"
                                                  "##...##..\n"
                                                  "##...##..\n"
                                                  "##...##..\n"
                                                  ".........\n"
                                                  ".........\n"
                                                  ".........\n"
                                                  ".........\n"
                                                  ".........\n");
}

TEST_F(String8x16, FirstCellMovesToColumnOneFromPastColumn120) {
    struct Case {
        int start;
        int first;
    };
    // The limit is 120 because 120 + 7 = 127 is the last start at which the whole cell fits. The 5
    // x 8 font has no such rule for its first cell.
    const Case cases[] = {{0, 0}, {120, 120}, {121, 1}, {128, 1}, {200, 1}, {255, 1}};
    Set_Color(white);
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start));
        mark();
        Display_String_8x16(static_cast<uint8_t>(c.start), 0, "A");
        expect_cells_8x16(windows(), "A", 0, white, [&c](size_t) { return c.first; });
    }
    // From 120 the cell ends on the last column.
    mark();
    Display_String_8x16(120, 0, "A");
    // Window 7 is the last column of the upper half. Using at() makes a missing window an
    // exception instead of a read past the end.
    EXPECT_EQ(windows().at(7).first_column, 127);
}

TEST_F(String8x16, LaterCellsRunPastColumn127AndWrapAt256) {
    const std::string text = "0123456789ABCDEFGHIJKLMNOPQRSTUVW"; // 33 characters
    Set_Color(white);
    Display_String_8x16(0, 0, text.c_str());
    const std::vector<Window> ws = windows();
    // After the first cell this font just adds 8 modulo 256 and never returns to column 1.
    // Characters 17 to 32 are therefore sent to columns 128 to 255, beyond the edge of the panel.
    expect_cells_8x16(ws, text, 0, white, [](size_t k) { return (8 * static_cast<int>(k)) % 256; });
    ASSERT_EQ(ws.size(), 33u * 16u);
    struct Spot {
        size_t nth;
        int column;
    };
    // Characters are counted from 1 here, hence the nth - 1. Each one is checked at the first
    // window of its upper half and, eight windows later, of its lower half.
    for (const Spot& s : {Spot{16, 120}, Spot{17, 128}, Spot{32, 248}, Spot{33, 0}}) {
        EXPECT_EQ(ws[16 * (s.nth - 1)].first_column, s.column) << "character " << s.nth;
        EXPECT_EQ(ws[16 * (s.nth - 1) + 8].first_column, s.column) << "character " << s.nth;
    }
    // The 33rd, drawn last, shows at columns 0-7.
    for (int c = 0; c < 8; c++) {
        for (int r = 0; r < 16; r++) {
            const bool lit = ((bits_8x16('W', r / 8, c) >> (r % 8)) & 1) != 0;
            EXPECT_EQ(panel().shown(c, r), lit ? white : black) << "at " << c << ", " << r;
        }
    }
}

TEST_F(String8x16, RowsAreAddressedModulo256) {
    struct Case {
        int y;
        int upper_first, upper_last, lower_first, lower_last;
    };
    // From row 250 the upper half runs to 257, which is row 1, and the lower half from 258 to 265,
    // which is rows 2 to 9.
    const Case cases[] = {{120, 120, 127, 128, 135}, {250, 250, 1, 2, 9}, {255, 255, 6, 7, 14}};
    Set_Color(white);
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.y));
        mark();
        Display_String_8x16(0, static_cast<uint8_t>(c.y), "A");
        const std::vector<Window> ws = windows();
        ASSERT_EQ(ws.size(), 16u);
        for (size_t k = 0; k < 8; k++) {
            EXPECT_EQ(ws[k].first_row, c.upper_first);
            EXPECT_EQ(ws[k].last_row, c.upper_last);
            EXPECT_EQ(ws[8 + k].first_row, c.lower_first);
            EXPECT_EQ(ws[8 + k].last_row, c.lower_last);
        }
    }
}

TEST_F(String8x16, SkipsBytesOutsideSpaceToTilde) {
    Set_Color(white);
    // The literal is split after 0x1F and 0xFF because "A" and "B" are hex digits and would
    // otherwise be read as part of the escapes.
    Display_String_8x16(0, 0,
                        "\x1f"
                        "A\n\x7f\xc8\xff"
                        "B");
    expect_cells_8x16(windows(), "AB", 0, white, [](size_t k) { return 8 * static_cast<int>(k); });
}

TEST_F(String8x16, TextLongerThan65535BytesIsDrawnWhole) {
    // 70000 bytes on the heap. Every 64th byte and the last one are drawn,
    // the others are line feeds, skipped: a long text that is quick to send.
    // Byte 65536 is "B", byte 69952 "C" and byte 69999 "D".
    std::vector<char> text(70001, '\n');
    // The multiples of 64 below 70000 are 0 to 69952, that is 1093 x 64, so this loop places 1094
    // letters.
    for (size_t i = 0; i < 70000; i += 64) {
        text[i] = 'A';
    }
    // 65536 = 1024 x 64 replaces an "A" that the loop placed. A 16-bit index would be back at 0
    // there and draw "A" again, so the letter tells the two apart.
    text[65536] = 'B';
    text[69952] = 'C';
    // 69999 is not a multiple of 64: this letter is an additional cell, number 1094, and brings
    // the total to 1095.
    text[69999] = 'D';
    text[70000] = '\0';
    Set_Color(white);
    Display_String_8x16(0, 0, text.data());

    std::string cells(1094, 'A');
    cells[1024] = 'B';
    cells[1093] = 'C';
    cells += 'D';
    const std::vector<Window> ws = windows();
    ASSERT_EQ(ws.size(), 1095u * 16u);
    expect_cells_8x16(ws, cells, 0, white,
                      [](size_t k) { return (8 * static_cast<int>(k)) % 256; });
    // Cell 1024 starts at 8 x 1024 mod 256 = 0, cell 1094 at 8752 mod 256 = 48.
    EXPECT_EQ(ws[size_t{16} * 1024].first_column, 0);
    EXPECT_EQ(ws[size_t{16} * 1094].first_column, 48);
}

// ---------------------------------------------------------------- both fonts

TEST_F(TextCells, EmptyTextDrawsNothing) {
    // Starts past 120 are included because the 8 x 16 font corrects its first column there;
    // without a character to draw, that must not send anything either. The mark stays where SetUp
    // put it, so the count covers all calls so far.
    for (const int x : {0, 121, 200, 255}) {
        SCOPED_TRACE("x " + std::to_string(x));
        const auto column = static_cast<uint8_t>(x);
        Display_String_5x8(column, 0, "");
        Display_String_8x16(column, 0, "");
        print_String(column, 0, "", 0);
        print_String(column, 0, "", 1);
        EXPECT_EQ(sent(), 0u);
    }
}

TEST_F(TextCells, SpacePaintsABlackCell) {
    paint_all(white);
    Set_Color(red);
    Display_String_5x8(10, 10, " ");
    Display_String_8x16(40, 40, " ");
    // The region reaches one pixel beyond the cell on every side. With white given as the colour
    // to look for, '#' is the untouched background and the dots are the 6 x 8 pixels that the
    // space painted.
    EXPECT_EQ(test::region(panel(), 9, 9, 16, 18, white), "########\n"
                                                          "#......#\n"
                                                          "#......#\n"
                                                          "#......#\n"
                                                          "#......#\n"
                                                          "#......#\n"
                                                          "#......#\n"
                                                          "#......#\n"
                                                          "#......#\n"
                                                          "########\n");
    EXPECT_EQ(test::region(panel(), 39, 39, 48, 56, white), "##########\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "#........#\n"
                                                            "##########\n");
}

TEST_F(TextCells, ZeroBitsPaintBlackOverAnyBackground) {
    // A background of a different colour in every pixel.
    paint([](int x, int y) { return static_cast<uint16_t>(0x1000 + 128 * y + x); });
    // The background runs from 0x1000 to 0x4FFF, so it contains neither black nor white. A pixel
    // that the text failed to paint is wrong whichever of the two is expected.
    Set_Color(white);
    Display_String_5x8(0, 0, "0");
    Display_String_8x16(20, 20, "g");
    for (int j = 0; j < 6; j++) {
        for (int r = 0; r < 8; r++) {
            const bool lit = ((bits_5x8('0', j) >> r) & 1) != 0;
            EXPECT_EQ(panel().shown(j, r), lit ? white : black) << "at " << j << ", " << r;
        }
    }
    for (int c = 0; c < 8; c++) {
        for (int r = 0; r < 16; r++) {
            const bool lit = ((bits_8x16('g', r / 8, c) >> (r % 8)) & 1) != 0;
            EXPECT_EQ(panel().shown(20 + c, 20 + r), lit ? white : black)
                << "at " << 20 + c << ", " << 20 + r;
        }
    }
}

// "3.14" must not read "3+14", nor "12:30" "12+30": each dot of a period or
// colon shows on the panel as a solid block of at most 2 x 2 pixels, with
// a blank row between the colon's two, the lower one ending on the
// baseline, the row where the digits end (6 rows below the top of a 5 x 8
// cell, 11 below that of an 8 x 16 cell).
TEST_F(TextCells, PeriodAndColonShowAsDotsOnTheBaseline) {
    struct Case {
        const char* name;
        void (*draw)(uint8_t, uint8_t, const char*);
        const char* text;
        int cell_x; // the punctuation's cell, from a text drawn at (0, 20)
        int width;
        int height;
        int baseline;
        int dots;
    };
    // The cell column is the character's place in the text times the cell width: the colon of
    // "12:30" is character 2, at column 12 in the 5 x 8 font and 16 in the 8 x 16 font.
    const std::vector<Case> cases = {
        {"5x8 period", Display_String_5x8, "3.14", 6, 6, 8, 6, 1},
        {"5x8 colon", Display_String_5x8, "12:30", 12, 6, 8, 6, 2},
        {"8x16 period", Display_String_8x16, "3.14", 8, 8, 16, 11, 1},
        {"8x16 colon", Display_String_8x16, "12:30", 16, 8, 16, 11, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paint_all(black);
        Set_Color(white);
        constexpr int top = 20;
        c.draw(0, top, c.text);
        // The lit rows of the cell, in runs separated by blank rows.
        struct Run {
            // The first lit pixel replaces these starting values, since any column is below 1000
            // and above -1. Rows are counted from the top of the cell, columns from the left of
            // the panel.
            int top = -1, bottom = -1, left = 1000, right = -1, lit = 0;
        };
        std::vector<Run> runs;
        bool in_run = false;
        for (int r = 0; r < c.height; r++) {
            int lit_in_row = 0;
            for (int x = c.cell_x; x < c.cell_x + c.width; x++) {
                if (panel().shown(x, top + r) != white) {
                    continue;
                }
                // A run opens at the first lit pixel after a blank row or at the top of the cell;
                // further lit pixels in the same row join it.
                if (!in_run) {
                    runs.emplace_back();
                    runs.back().top = r;
                    in_run = true;
                }
                // Taken only after a possible emplace_back, which may move the vector's elements
                // and leave an older reference dangling.
                Run& run = runs.back();
                run.bottom = r;
                run.left = std::min(run.left, x);
                run.right = std::max(run.right, x);
                run.lit++;
                lit_in_row++;
            }
            // A row without a lit pixel closes the run. Lit rows 2, 3, 5 and 6 would count as two
            // dots, but 3, 4, 5 and 6 as a single one, which is how a missing gap in the colon is
            // noticed.
            in_run = lit_in_row > 0;
        }
        // Stops the test before runs[0] and runs.back() are used, as an empty list has neither.
        // The message shows the cell as it was drawn.
        ASSERT_EQ(runs.size(), static_cast<size_t>(c.dots))
            << test::region(panel(), c.cell_x, top, c.cell_x + c.width - 1, top + c.height - 1);
        for (const Run& run : runs) {
            const int w = run.right - run.left + 1;
            const int h = run.bottom - run.top + 1;
            EXPECT_LE(w, 2);
            EXPECT_LE(h, 2);
            // The number of lit pixels must fill the box around them: an L of three pixels has a 2
            // x 2 box and fails with 3 against 4.
            EXPECT_EQ(run.lit, w * h) << "a solid block";
            // A colon's two dots must stand exactly above each other; for a period this compares
            // the run with itself.
            EXPECT_EQ(run.left, runs[0].left);
            EXPECT_EQ(run.right, runs[0].right);
        }
        EXPECT_EQ(runs.back().bottom, c.baseline);
    }
}

// ---------------------------------------------------------------- start screen

// The start screen's rules (support/demo_screens.h), checked on values
// worked out by hand.
using test::band_colour;
using test::mask_lit;
using test::picture_colour;
using test::stored_pixel;

TEST(DisplayInterfaceRules, WorkedValues) {
    struct Band {
        int n;
        uint16_t colour;
    };
    // The values sit at the edges of the three bands, which change at 1536 = 12 x 128 and 5120 =
    // 40 x 128, so at the start of a row. In the last band the colour is 0xF800 plus the distance
    // from 5120, kept to 16 bits: 7167 gives 0xFFFF, 7168 overflows to 0, and 8063 gives 0x037F.
    const Band bands[] = {{0, 0x07E0},    {31, 0xFFE0},   {32, 0x07E0},   {1535, 0xFFE0},
                          {1536, 0x07FF}, {5119, 0x07FF}, {5120, 0xF800}, {7167, 0xFFFF},
                          {7168, 0x0000}, {8063, 0x037F}};
    for (const Band& b : bands) {
        EXPECT_EQ(band_colour(b.n), b.colour) << "n " << b.n;
    }
    EXPECT_EQ(picture_colour(0x00A5), 0x00A5);
    // In this case and the next the high byte is not 0 and the low byte comes out as 0xE0; 0x00A5
    // above, with a high byte of 0, is kept.
    EXPECT_EQ(picture_colour(0x0100), 0x01E0);
    EXPECT_EQ(picture_colour(0xFFFF), 0xFFE0);
}

TEST_F(DisplayInterface, StreamsTheBandColouredMaskThenTheRecolouredPicture) {
    // Set to a value of its own so that the end of the test can tell that drawing the start screen
    // leaves the fill colour alone.
    Set_FillColor(0x1234);
    mark();
    Display_Interface();
    const std::vector<Window> ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    const Window& w = ws[0];
    EXPECT_EQ(w.first_column, 0);
    EXPECT_EQ(w.last_column, 127);
    EXPECT_EQ(w.first_row, 0);
    EXPECT_EQ(w.last_row, 127);
    // The window covers 128 rows but only 127 are sent: 63 x 128 = 8064 mask pixels and 64 x 128 =
    // 8192 picture pixels.
    ASSERT_EQ(w.pixels.size(), 16256u); // rows 0-126
    EXPECT_EQ(sent(), 7u + 2u * 16256u);

    // Mask rows 0-62: lit pixels in their band's colour, the rest black.
    int lit_in_band[3] = {};
    for (int n = 0; n < 8064; n++) {
        const bool lit = mask_lit(n);
        // Counted because a mask with nothing lit in a band would pass the comparison below
        // without ever trying that band's colours.
        lit_in_band[n < 1536 ? 0 : n < 5120 ? 1 : 2] += lit;
        ASSERT_EQ(w.pixels[static_cast<size_t>(n)], lit ? band_colour(n) : black) << "pixel " << n;
    }
    for (int band = 0; band < 3; band++) {
        EXPECT_GT(lit_in_band[band], 0) << "band " << band;
    }
    // Picture rows 63-126.
    for (size_t i = 0; i < 8192; i++) {
        ASSERT_EQ(w.pixels[8064 + i], picture_colour(stored_pixel(interface_2, i)))
            << "picture pixel " << i;
    }
    // The driver's colour bytes are left at the last pixel streamed, high byte first.
    const uint16_t last = picture_colour(stored_pixel(interface_2, 8191));
    EXPECT_EQ(color_byte[0], last >> 8);
    EXPECT_EQ(color_byte[1], last & 0xFF);
    EXPECT_EQ(color_fill_byte[0], 0x12);
    EXPECT_EQ(color_fill_byte[1], 0x34);
}

TEST_F(DisplayInterface, ShowsRowsZeroTo126AndLeavesRow127) {
    // Row 127 white first.
    Write_Command(ssd1351::SET_COLUMN);
    // A window of a single row, so the 128 white pixels below fill row 127 and nothing else.
    Write_Data(0);
    Write_Data(127);
    Write_Command(ssd1351::SET_ROW);
    Write_Data(127);
    Write_Data(127);
    Write_Command(ssd1351::WRITE_RAM);
    for (int x = 0; x < 128; x++) {
        Write_Data(0xFF);
        Write_Data(0xFF);
    }
    Display_Interface();
    for (int y = 0; y < 127; y++) {
        for (int x = 0; x < 128; x++) {
            const int n = 128 * y + x;
            // The picture starts at row 63, where n is 8064 and the index 0. The test on y also
            // keeps n - 8064 from going negative before it is cast to an unsigned type.
            const uint16_t expected =
                y < 63 ? (mask_lit(n) ? band_colour(n) : black)
                       : picture_colour(stored_pixel(interface_2, static_cast<size_t>(n - 8064)));
            ASSERT_EQ(panel().shown(x, y), expected) << "at " << x << ", " << y;
        }
    }
    for (int x = 0; x < 128; x++) {
        EXPECT_EQ(panel().shown(x, 127), white) << "column " << x;
    }
}

// ---------------------------------------------------------------- bitmap

TEST_F(DisplayBmp, WritesEveryPixelOfTheBitmap) {
    // Start from the bitmap's complement, so any pixel left out shows.
    paint([](int x, int y) {
        const size_t n = 128u * static_cast<size_t>(y) + static_cast<size_t>(x);
        // No value equals its own complement, so each pixel differs from the bitmap before the
        // call.
        return static_cast<uint16_t>(~stored_pixel(gImage_bmp2, n));
    });
    Set_FillColor(0x4321);
    mark();
    Display_bmp();
    const std::vector<Window> ws = windows();
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0].first_column, 0);
    EXPECT_EQ(ws[0].last_column, 127);
    EXPECT_EQ(ws[0].first_row, 0);
    EXPECT_EQ(ws[0].last_row, 127);
    ASSERT_EQ(ws[0].pixels.size(), 16384u);
    EXPECT_EQ(sent(), 7u + 32768u);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            const size_t n = 128u * static_cast<size_t>(y) + static_cast<size_t>(x);
            // Checked twice on purpose: the first line compares the bytes sent, the second what
            // the panel shows at that place, which also depends on the window and the panel's
            // settings.
            ASSERT_EQ(ws[0].pixels[n], stored_pixel(gImage_bmp2, n)) << "pixel " << n;
            ASSERT_EQ(panel().shown(x, y), stored_pixel(gImage_bmp2, n)) << "at " << x << ", " << y;
        }
    }
    // Pixel 16383 is the last one and lies in bytes 32766 and 32767 of the image, high byte first.
    EXPECT_EQ(color_byte[0], gImage_bmp2[32766]);
    EXPECT_EQ(color_byte[1], gImage_bmp2[32767]);
    EXPECT_EQ(color_fill_byte[0], 0x43);
    EXPECT_EQ(color_fill_byte[1], 0x21);
}

// ---------------------------------------------------------------- pictures

// Pictures of the panel for a look by eye, four times enlarged, left in
// the test's scratch folder: the start screen, the bitmap and the two
// greeting lines. Each is read back and must show, block by block, the
// picture worked out from the stored images and the glyph tables.
TEST_F(ImagePictures, WritesPngsOfTheStartScreenBitmapAndGreeting) {
    // A failed ASSERT leaves only this lambda, so the remaining pictures are still drawn and
    // saved. The factor 4 must be the same for writing and comparing; it makes each file 512 x 512
    // pixels.
    const auto save_and_check = [this](const std::string& name, const test::Screen& expected) {
        const std::string path = test::scratch_dir() + "/" + name;
        ASSERT_EQ(sim::write_png(path, 128, 128, panel().picture(), 4), "") << path;
        EXPECT_EQ(test::image_difference(test::read_png(path), expected, 4), "") << path;
    };
    // The start screen has to come first. It does not write row 127, which after the bitmap would
    // still show the bitmap's last row.
    Display_Interface();
    save_and_check("start_screen.png", test::start_screen());
    Display_bmp();
    save_and_check("bitmap.png", test::stored_bitmap());
    // The two lines cover only rows 0 to 23 in part, so the bitmap has to be cleared away before
    // they are drawn.
    paint_all(black);
    Set_Color(red);
    print_String(0, 0, "Hello World !", 0);
    Set_Color(blue);
    print_String(0, 8, "Hello Tarvelune", 1);
    save_and_check("greeting.png", test::greetings());
}

} // namespace
