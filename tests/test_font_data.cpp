// Checks of the generated font and picture tables (graphics/ASCII_Font.cpp,
// graphics/font*.cpp): the glyphs the drawing code relies on byte for byte,
// the cell rules of every glyph, and the layout rules of the pictures.
#include "ASCII_Font.h"
#include "fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int glyph_count = 95; // codes 0x20..0x7E
constexpr int first_code = 0x20;

int glyph_of(char c) {
    return static_cast<int>(c) - first_code;
}

std::string label(int glyph) {
    return "glyph for '" + std::string(1, static_cast<char>(glyph + first_code)) + "'";
}

// ---------------------------------------------------------------------------
// Pixel access to each table layout, so that the shape checks below apply to
// every font in the same way.

bool ink_5x8(int glyph, int x, int y) {
    return (ascii_table_5x8[5 * glyph + x] >> y & 1) != 0;
}

bool ink_8x16(int glyph, int x, int y) {
    const int half = y < 8 ? 0 : 8;
    return (ascii_table_8x16[16 * glyph + half + x] >> (y - half) & 1) != 0;
}

bool ink_rows(const sFONT& font, int glyph, int x, int y) {
    const int row_bytes = (font.Width + 7) / 8;
    const uint8_t byte = font.table[(glyph * font.Height + y) * row_bytes + x / 8];
    return (byte >> (7 - x % 8) & 1) != 0;
}

struct GlyphFont {
    const char* name;
    int width;
    int height;
    std::function<bool(int, int, int)> ink;
};

std::vector<GlyphFont> all_fonts() {
    std::vector<GlyphFont> fonts = {{"ascii_table_5x8", 5, 8, ink_5x8},
                                    {"ascii_table_8x16", 8, 16, ink_8x16}};
    for (const auto& [name, font] : {std::pair<const char*, const sFONT*>{"Font8", &Font8},
                                     {"Font12", &Font12},
                                     {"Font16", &Font16},
                                     {"Font20", &Font20},
                                     {"Font24", &Font24}}) {
        const sFONT* f = font;
        fonts.push_back({name, f->Width, f->Height,
                         [f](int g, int x, int y) { return ink_rows(*f, g, x, y); }});
    }
    return fonts;
}

struct Extent {
    int top = -1, bottom = -1, left = -1, right = -1;
    bool empty() const { return top < 0; }
};

Extent extent(const GlyphFont& font, int glyph) {
    Extent e;
    for (int y = 0; y < font.height; ++y) {
        for (int x = 0; x < font.width; ++x) {
            if (!font.ink(glyph, x, y)) {
                continue;
            }
            if (e.empty()) {
                e = {y, y, x, x};
            }
            e.bottom = y;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
        }
    }
    return e;
}

// Leftmost ink column of one row, -1 if the row is blank.
int first_ink(const GlyphFont& font, int glyph, int y) {
    for (int x = 0; x < font.width; ++x) {
        if (font.ink(glyph, x, y)) {
            return x;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The five glyphs the text drawing is checked against, exactly.

struct TellingGlyph {
    char c;
    std::array<uint8_t, 5> small;
    std::array<uint8_t, 16> big;
};

const TellingGlyph telling_glyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00}, {}},
    {'!',
     {0x00, 0x00, 0x4F, 0x00, 0x00},
     {0x00, 0x00, 0x38, 0xFC, 0xFC, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x0D, 0x00, 0x00,
      0x00}},
    {'0',
     {0x3E, 0x51, 0x49, 0x45, 0x3E},
     {0xF8, 0xF8, 0x0C, 0xC4, 0x0C, 0xF8, 0xF0, 0x00, 0x03, 0x07, 0x0C, 0x08, 0x0C, 0x07, 0x03,
      0x00}},
    {'A',
     {0x7E, 0x11, 0x11, 0x11, 0x7E},
     {0xE0, 0xF0, 0x98, 0x8C, 0x98, 0xF0, 0xE0, 0x00, 0x0F, 0x0F, 0x00, 0x00, 0x00, 0x0F, 0x0F,
      0x00}},
    {'g',
     {0x48, 0x54, 0x54, 0x54, 0x3C},
     {0xC0, 0xE0, 0x20, 0x20, 0xC0, 0xE0, 0x20, 0x00, 0x27, 0x6F, 0x48, 0x48, 0x7F, 0x3F, 0x00,
      0x00}},
};

TEST(TellingGlyphs, AreStoredByteForByte) {
    for (const TellingGlyph& t : telling_glyphs) {
        SCOPED_TRACE(std::string("char '") + t.c + "'");
        const int g = glyph_of(t.c);
        for (std::size_t i = 0; i < t.small.size(); ++i) {
            EXPECT_EQ(ascii_table_5x8[5 * g + static_cast<int>(i)], t.small[i]) << "5x8 byte " << i;
        }
        for (std::size_t i = 0; i < t.big.size(); ++i) {
            EXPECT_EQ(ascii_table_8x16[16 * g + static_cast<int>(i)], t.big[i])
                << "8x16 byte " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Dots and commas, from their shapes: a dot is a solid block of at most 2 x 2
// pixels, a comma a stroke whose lowest row lies left of its highest, and
// the period, the lower dot of the colon and the comma sit on the baseline
// (the row where capitals and digits end: 6 in the 5 x 8 font, 11 in the
// 8 x 16 font). A dot drawn as a little plus sign fails them all.

// One 8-connected piece of a glyph's ink.
struct Piece {
    int top = 0, bottom = 0, left = 0, right = 0;
    int pixels = 0;
    int top_left = 0;    // leftmost ink column of the top row
    int bottom_left = 0; // leftmost ink column of the bottom row
    bool is_dot() const {
        const int w = right - left + 1;
        const int h = bottom - top + 1;
        return w <= 2 && h <= 2 && pixels == w * h;
    }
    bool is_comma() const { return !is_dot() && pixels >= 3 && bottom_left < top_left; }
};

// The pieces of a glyph, in the order of their first pixel (top row first).
std::vector<Piece> pieces(const GlyphFont& font, int glyph) {
    std::set<std::pair<int, int>> seen;
    const auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < font.width && y < font.height && font.ink(glyph, x, y);
    };
    std::vector<Piece> out;
    for (int y = 0; y < font.height; ++y) {
        for (int x = 0; x < font.width; ++x) {
            if (!ink(x, y) || !seen.insert({x, y}).second) {
                continue;
            }
            // Gather the piece, then measure it.
            std::vector<std::pair<int, int>> cells = {{x, y}};
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const auto [cx, cy] = cells[i];
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (ink(cx + dx, cy + dy) && seen.insert({cx + dx, cy + dy}).second) {
                            cells.emplace_back(cx + dx, cy + dy);
                        }
                    }
                }
            }
            Piece p{font.height, -1, font.width, -1, 0, font.width, font.width};
            for (const auto& [cx, cy] : cells) {
                p.top = std::min(p.top, cy);
                p.bottom = std::max(p.bottom, cy);
                p.left = std::min(p.left, cx);
                p.right = std::max(p.right, cx);
            }
            for (const auto& [cx, cy] : cells) {
                if (cy == p.top) {
                    p.top_left = std::min(p.top_left, cx);
                }
                if (cy == p.bottom) {
                    p.bottom_left = std::min(p.bottom_left, cx);
                }
            }
            p.pixels = static_cast<int>(cells.size());
            out.push_back(p);
        }
    }
    return out;
}

enum class Kind { dot, comma, stroke }; // a stroke: anything but a dot

struct Expected {
    Kind kind;
    bool on_baseline; // the piece's rows include the baseline row
};

TEST(ColumnFonts, DotsAndCommasReadAsThemselves) {
    struct Case {
        char c;
        std::vector<Expected> parts; // from the top down
    };
    const std::vector<Case> cases = {
        {'.', {{Kind::dot, true}}},
        {':', {{Kind::dot, false}, {Kind::dot, true}}},
        {';', {{Kind::dot, false}, {Kind::comma, true}}},
        {',', {{Kind::comma, true}}},
        {'!', {{Kind::stroke, false}, {Kind::dot, true}}},
        {'?', {{Kind::stroke, false}, {Kind::dot, true}}},
        {'i', {{Kind::dot, false}, {Kind::stroke, true}}},
        {'j', {{Kind::dot, false}, {Kind::stroke, true}}},
    };
    struct Font {
        GlyphFont font;
        int baseline;
    };
    const std::vector<Font> fonts = {{{"ascii_table_5x8", 5, 8, ink_5x8}, 6},
                                     {{"ascii_table_8x16", 8, 16, ink_8x16}, 11}};
    for (const Font& f : fonts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.font.name) + " '" + c.c + "'");
            const std::vector<Piece> found = pieces(f.font, glyph_of(c.c));
            ASSERT_EQ(found.size(), c.parts.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                SCOPED_TRACE("piece " + std::to_string(i));
                const Piece& p = found[i];
                switch (c.parts[i].kind) {
                case Kind::dot:
                    EXPECT_TRUE(p.is_dot()) << p.pixels << " pixels in rows " << p.top << "-"
                                            << p.bottom << ", columns " << p.left << "-" << p.right;
                    break;
                case Kind::comma:
                    EXPECT_TRUE(p.is_comma());
                    break;
                case Kind::stroke:
                    EXPECT_FALSE(p.is_dot());
                    break;
                }
                EXPECT_EQ(p.top <= f.baseline && p.bottom >= f.baseline, c.parts[i].on_baseline)
                    << "rows " << p.top << "-" << p.bottom;
                if (c.parts[i].kind == Kind::dot && c.parts[i].on_baseline) {
                    EXPECT_EQ(p.bottom, f.baseline); // on it, not hanging below it
                }
            }
            if (c.c == ':') {
                // One dot above the other, in the same columns.
                EXPECT_EQ(found[0].left, found[1].left);
                EXPECT_EQ(found[0].right, found[1].right);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Cell rules of the two column fonts.

TEST(Font5x8, GlyphsKeepToRowsZeroToSix) {
    for (int g = 0; g < glyph_count; ++g) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(ascii_table_5x8[5 * g + x] & 0x80, 0) << label(g) << ", column " << x;
        }
    }
}

TEST(Font8x16, BottomRowAndGapColumnStayBlank) {
    for (int g = 0; g < glyph_count; ++g) {
        const char c = static_cast<char>(g + first_code);
        for (int x = 0; x < 8; ++x) {
            EXPECT_FALSE(ink_8x16(g, x, 15)) << label(g) << ", column " << x;
        }
        if (c != '*' && c != '_') {
            for (int y = 0; y < 16; ++y) {
                EXPECT_FALSE(ink_8x16(g, 7, y)) << label(g) << ", row " << y;
            }
        }
    }
}

TEST(Font8x16, CapitalsAndDigitsStandInRowsTwoToEleven) {
    std::string body;
    for (char c = 'A'; c <= 'Z'; ++c) {
        body += c;
    }
    body += "0123456789";
    for (const char c : body) {
        const int g = glyph_of(c);
        // Upper half: rows 0 and 1 are bits 0 and 1; lower half: rows 12-15 are bits 4-7.
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(ascii_table_8x16[16 * g + x] & 0x03, 0) << label(g) << ", column " << x;
            EXPECT_EQ(ascii_table_8x16[16 * g + 8 + x] & 0xF0, 0) << label(g) << ", column " << x;
        }
    }
}

TEST(Font8x16, DescendersReachBelowTheBaseline) {
    // 'g', 'p' and 'y' hang below row 11, but not past row 14.
    const GlyphFont font{"ascii_table_8x16", 8, 16, ink_8x16};
    for (const char c : std::string("gpy")) {
        const Extent e = extent(font, glyph_of(c));
        EXPECT_GT(e.bottom, 11) << label(glyph_of(c));
        EXPECT_LE(e.bottom, 14) << label(glyph_of(c));
    }
}

// ---------------------------------------------------------------------------
// Row-ordered fonts: sizes and records.

struct RowFontCase {
    const char* name;
    const sFONT& font;
    const uint8_t* table;
    std::size_t table_size;
    uint16_t width;
    uint16_t height;
};

TEST(RowFonts, RecordsPointAtTablesOfTheirSize) {
    const RowFontCase cases[] = {
        {"Font8", Font8, Font8_Table, sizeof(Font8_Table), 5, 8},
        {"Font12", Font12, Font12_Table, sizeof(Font12_Table), 7, 12},
        {"Font16", Font16, Font16_Table, sizeof(Font16_Table), 11, 16},
        {"Font20", Font20, Font20_Table, sizeof(Font20_Table), 14, 20},
        {"Font24", Font24, Font24_Table, sizeof(Font24_Table), 17, 24},
    };
    // 95 glyphs x height x bytes a row.
    const std::size_t expected_sizes[] = {760, 1140, 3040, 3800, 6840};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const RowFontCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.font.table, c.table);
        EXPECT_EQ(c.font.Width, c.width);
        EXPECT_EQ(c.font.Height, c.height);
        EXPECT_EQ(c.table_size, expected_sizes[i]);
    }
}

TEST(RowFonts, BitsPastTheCellWidthAreClear) {
    // Font12 (7 wide), Font16 (11), Font20 (14) and Font24 (17) pad each row.
    for (const sFONT* f : {&Font12, &Font16, &Font20, &Font24}) {
        const int row_bytes = (f->Width + 7) / 8;
        for (int g = 0; g < glyph_count; ++g) {
            for (int y = 0; y < f->Height; ++y) {
                for (int x = f->Width; x < 8 * row_bytes; ++x) {
                    EXPECT_FALSE(ink_rows(*f, g, x, y))
                        << f->Width << "x" << f->Height << " " << label(g) << ", row " << y;
                }
            }
        }
    }
}

TEST(ColumnFonts, TableSizes) {
    EXPECT_EQ(sizeof(ascii_table_5x8), 95u * 5u);
    EXPECT_EQ(sizeof(ascii_table_8x16), 95u * 16u);
}

// ---------------------------------------------------------------------------
// Every font: the glyph order, the orientation and some ink where it belongs.

TEST(AllFonts, SpaceIsBlankAndEveryOtherGlyphHasInk) {
    for (const GlyphFont& font : all_fonts()) {
        SCOPED_TRACE(font.name);
        EXPECT_TRUE(extent(font, glyph_of(' ')).empty());
        for (int g = 1; g < glyph_count; ++g) {
            EXPECT_FALSE(extent(font, g).empty()) << label(g);
        }
    }
}

TEST(AllFonts, GlyphsAreUprightAndInCodeOrder) {
    for (const GlyphFont& font : all_fonts()) {
        SCOPED_TRACE(font.name);
        const Extent underscore = extent(font, glyph_of('_'));
        const Extent dash = extent(font, glyph_of('-'));
        const Extent quote = extent(font, glyph_of('"'));
        const Extent dot = extent(font, glyph_of('.'));
        // '_' lies lowest, '"' highest; '-' is a bar between them.
        EXPECT_GT(underscore.top, dash.bottom);
        EXPECT_LT(quote.bottom, dash.top);
        EXPECT_EQ(dash.top, dash.bottom);
        EXPECT_GE(dash.right - dash.left, 3);
        EXPECT_GT(dot.top, dash.bottom);
        // '/' climbs to the right: its top row starts right of its bottom row.
        const Extent slash = extent(font, glyph_of('/'));
        EXPECT_GT(first_ink(font, glyph_of('/'), slash.top),
                  first_ink(font, glyph_of('/'), slash.bottom));
        // 'L' has its foot on the right of its stem, so its bottom row is the wide one.
        const Extent l = extent(font, glyph_of('L'));
        EXPECT_EQ(first_ink(font, glyph_of('L'), l.top), l.left);
        EXPECT_TRUE(font.ink(glyph_of('L'), l.right, l.bottom));
        EXPECT_FALSE(font.ink(glyph_of('L'), l.right, l.top));
    }
}

// ---------------------------------------------------------------------------
// Start screen and pictures.

bool mask_lit(int row, int column) {
    const int n = 128 * row + column;
    return (interface_1[n / 8] >> (n % 8) & 1) != 0;
}

TEST(Interface1, LettersOnlyInTheThreeStrips) {
    const auto in_strip = [](int row) {
        return (row >= 1 && row <= 8) || (row >= 15 && row <= 36) || (row >= 45 && row <= 53);
    };
    std::set<int> lit_strips;
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 128; ++column) {
            if (mask_lit(row, column)) {
                EXPECT_TRUE(in_strip(row)) << "row " << row << ", column " << column;
                lit_strips.insert(row < 12 ? 0 : row < 40 ? 1 : 2);
            }
        }
    }
    EXPECT_EQ(lit_strips.size(), 3u) << "each strip holds some lettering";
    for (int i = 1008; i < 1024; ++i) {
        EXPECT_EQ(interface_1[i], 0) << "row 63, byte " << i;
    }
}

TEST(Interface2, HoldsBlackNearBlackAndGreysOnly) {
    int black = 0;
    int near_black = 0;
    int grey = 0;
    for (std::size_t i = 0; i < std::size_t{128} * 64; ++i) {
        const uint8_t high = interface_2[2 * i];
        const uint8_t low = interface_2[2 * i + 1];
        if (high == 0) {
            if (low == 0) {
                ++black;
            } else {
                ++near_black;
            }
            continue;
        }
        // The screen shows a grey pixel with 0xE0 as its low byte; one that has it
        // already would be indistinguishable from it.
        EXPECT_NE(low, 0xE0) << "pixel " << i;
        const int value = high << 8 | low;
        const int r5 = value >> 11;
        const int g6 = value >> 5 & 0x3F;
        const int b5 = value & 0x1F;
        EXPECT_EQ(r5, b5) << "pixel " << i;
        EXPECT_LE(std::abs(g6 - 2 * r5), 1) << "pixel " << i;
        ++grey;
    }
    EXPECT_GT(black, 0);
    EXPECT_GT(near_black, 0);
    EXPECT_GT(grey, 0);
}

TEST(Bitmaps, ThreeDifferentFullColourPictures) {
    const uint8_t* pictures[] = {gImage_bmp1, gImage_bmp2, gImage_bmp3};
    EXPECT_EQ(sizeof(gImage_bmp1), 128u * 128u * 2u);
    EXPECT_EQ(sizeof(interface_2), 128u * 64u * 2u);
    EXPECT_EQ(sizeof(interface_1), 128u * 64u / 8u);
    EXPECT_NE(std::memcmp(gImage_bmp1, gImage_bmp2, sizeof(gImage_bmp1)), 0);
    EXPECT_NE(std::memcmp(gImage_bmp1, gImage_bmp3, sizeof(gImage_bmp1)), 0);
    EXPECT_NE(std::memcmp(gImage_bmp2, gImage_bmp3, sizeof(gImage_bmp1)), 0);
    for (const uint8_t* p : pictures) {
        std::set<int> colours;
        std::set<int> reds;
        std::set<int> blues;
        for (std::size_t i = 0; i < std::size_t{128} * 128; ++i) {
            const int v = p[2 * i] << 8 | p[2 * i + 1];
            colours.insert(v);
            reds.insert(v >> 11);
            blues.insert(v & 0x1F);
        }
        // A picture, not a fill: many colours, spanning most of red and blue.
        EXPECT_GT(colours.size(), 1000u);
        EXPECT_GT(reds.size(), 20u);
        EXPECT_GT(blues.size(), 20u);
    }
}

} // namespace
