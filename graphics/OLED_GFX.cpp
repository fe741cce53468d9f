// The graphics library over the panel driver's pixels, runs and windows:
// shapes, text in the two fixed fonts, and the stored full-screen images.
#include "OLED_GFX.h"

#include "ASCII_Font.h"
#include "OLED_Driver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

// Lines, rectangles and triangles.

namespace {

constexpr int32_t screen_edge = SSD1351_WIDTH; // columns and rows alike
static_assert(SSD1351_WIDTH == SSD1351_HEIGHT, "rectangles clip both axes alike");

// A straight line's run from `first` to `last` (first <= last) as the start
// and length of a fast run.
struct Extent {
    int16_t start;
    int16_t length;
};

// The length last - first + 1 fits 16 bits for every line of up to 32767
// pixels, and such a run goes out as given. A longer one comes only from
// extreme ends: first <= 0 and last - first >= 32767. Its length cannot be
// passed, so it is cut to the screen here instead (start 0, at most 128
// pixels, nothing when it ends above or left of address 0): the pixels the
// run would have drawn. Nothing outside the screen is ever asked for.
std::optional<Extent> straight_extent(int16_t first, int16_t last) {
    const int32_t length = int32_t{last} - first + 1;
    if (length <= std::numeric_limits<int16_t>::max()) {
        return Extent{first, static_cast<int16_t>(length)};
    }
    if (last < 0) {
        return std::nullopt;
    }
    return Extent{0, static_cast<int16_t>(std::min(int32_t{last} + 1, screen_edge))};
}

} // namespace

void Draw_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    if (x0 == x1) {
        if (y0 > y1) {
            std::swap(y0, y1);
        }
        if (const std::optional<Extent> run = straight_extent(y0, y1)) {
            Draw_FastVLine(x0, run->start, run->length);
        }
    } else if (y0 == y1) {
        if (x0 > x1) {
            std::swap(x0, x1);
        }
        if (const std::optional<Extent> run = straight_extent(x0, x1)) {
            Draw_FastHLine(run->start, y0, run->length);
        }
    } else {
        Write_Line(x0, y0, x1, y1);
    }
}

// Bresenham stepping along the main axis, from the smaller end to the
// larger, so both directions of a line give the same pixels in the same
// order. The differences, the error term and the counter are 32-bit: for
// every line whose ends differ by at most 32766 on each axis and whose main
// axis ends below 32767 all of them fit 16 bits, and the pixels and their
// order are exactly those of 16-bit stepping. Lines with ends further apart
// (where 16-bit differences wrap, or a 16-bit counter could never pass
// 32767) are walked the same way: the loop ends after dx + 1 pixels, the
// pixels are those of the true line, and Draw_Pixel drops the ones off the
// screen.
void Write_Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    int32_t a0 = x0; // main axis
    int32_t b0 = y0; // minor axis
    int32_t a1 = x1;
    int32_t b1 = y1;
    // A 45-degree line is not steep.
    const bool steep = std::abs(b1 - b0) > std::abs(a1 - a0);
    if (steep) {
        std::swap(a0, b0);
        std::swap(a1, b1);
    }
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int32_t da = a1 - a0;
    const int32_t db = std::abs(b1 - b0);
    const int32_t b_step = b0 < b1 ? 1 : -1;
    int32_t error = da / 2;
    int32_t b = b0;
    for (int32_t a = a0; a <= a1; a++) {
        // Both lie between the line's own 16-bit ends: the casts keep them.
        if (steep) {
            Draw_Pixel(static_cast<int16_t>(b), static_cast<int16_t>(a));
        } else {
            Draw_Pixel(static_cast<int16_t>(a), static_cast<int16_t>(b));
        }
        error -= db;
        // On exactly 0 the minor coordinate stays.
        if (error < 0) {
            b += b_step;
            error += da;
        }
    }
}

// Four full-length edges, so each corner is drawn twice.
void Draw_Rect(int16_t x, int16_t y, int16_t w, int16_t h) {
    Draw_FastHLine(x, y, w);
    Draw_FastHLine(x, static_cast<int16_t>(y + h - 1), w);
    Draw_FastVLine(x, y, h);
    Draw_FastVLine(static_cast<int16_t>(x + w - 1), y, h);
}

// In the fill colour, through a window of its own. A rectangle crossing the
// right or bottom edge is cut to end on column or row 127; one starting
// past 127 (any negative start, too, as the values are unsigned) sends
// nothing. A width or height of 0 still opens its window, its last address
// one below the first, and sends no pixel.
void Fill_Rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    if (x >= screen_edge || y >= screen_edge) {
        return;
    }
    // Summed in full: 65535 (a width of -1) is over-long like any other.
    if (int32_t{y} + h > screen_edge) {
        h = static_cast<uint16_t>(screen_edge - y);
    }
    if (int32_t{x} + w > screen_edge) {
        w = static_cast<uint16_t>(screen_edge - x);
    }
    Write_Command(ssd1351::SET_COLUMN);
    Write_Data(static_cast<uint8_t>(x));
    Write_Data(static_cast<uint8_t>(x + w - 1));
    Write_Command(ssd1351::SET_ROW);
    Write_Data(static_cast<uint8_t>(y));
    Write_Data(static_cast<uint8_t>(y + h - 1));
    Write_Command(ssd1351::WRITE_RAM);
    // At most 128 x 128 after the cuts.
    const int32_t pixels = int32_t{w} * h;
    for (int32_t i = 0; i < pixels; i++) {
        Write_Data(color_fill_byte[0]);
        Write_Data(color_fill_byte[1]);
    }
}

void Draw_Triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    Draw_Line(x0, y0, x1, y1);
    Draw_Line(x1, y1, x2, y2);
    Draw_Line(x2, y2, x0, y0);
}

// Circles and rounded rectangles.

namespace {

// DrawCircle_Helper: quarter arcs.
constexpr uint8_t arc_top_left = 0x1;
constexpr uint8_t arc_top_right = 0x2;
constexpr uint8_t arc_bottom_right = 0x4;
constexpr uint8_t arc_bottom_left = 0x8;
// FillCircle_Helper: halves of the disc beside the centre column.
constexpr uint8_t half_right = 0x1;
constexpr uint8_t half_left = 0x2;

// The integer circle walk over one eighth of a circle of radius r, with
// additions only: x is the offset along the walk (from 0), y across it
// (from r), f the decision value, and p = 2x + 1, q = -2y its increments.
// All five are 16-bit and wrap as 16-bit values do. Every user mirrors the
// step's (x, y) into the other octants; the axis points (x = 0) are never
// a step of their own. A radius of 0 or less makes no step.
struct CircleStep {
    explicit CircleStep(int16_t r)
        : f(static_cast<int16_t>(1 - r)), q(static_cast<int16_t>(-2 * r)), y(r) {}

    // One step while x < y; false once the walk is over. The last step can
    // leave x one past y, repeating the step before it mirrored.
    bool step() {
        if (x >= y) {
            return false;
        }
        if (f >= 0) {
            y = static_cast<int16_t>(y - 1);
            q = static_cast<int16_t>(q + 2);
            f = static_cast<int16_t>(f + q);
        }
        x = static_cast<int16_t>(x + 1);
        p = static_cast<int16_t>(p + 2);
        f = static_cast<int16_t>(f + p);
        return true;
    }

    int16_t f;
    int16_t p = 1;
    int16_t q;
    int16_t x = 0;
    int16_t y;
};

} // namespace

// Pixels that coincide are plotted again; nothing removes duplicates.
void Draw_Circle(int16_t x0, int16_t y0, int16_t r) {
    Draw_Pixel(x0, static_cast<int16_t>(y0 + r));
    Draw_Pixel(x0, static_cast<int16_t>(y0 - r));
    Draw_Pixel(static_cast<int16_t>(x0 + r), y0);
    Draw_Pixel(static_cast<int16_t>(x0 - r), y0);
    for (CircleStep s(r); s.step();) {
        Draw_Pixel(static_cast<int16_t>(x0 + s.x), static_cast<int16_t>(y0 + s.y));
        Draw_Pixel(static_cast<int16_t>(x0 - s.x), static_cast<int16_t>(y0 + s.y));
        Draw_Pixel(static_cast<int16_t>(x0 + s.x), static_cast<int16_t>(y0 - s.y));
        Draw_Pixel(static_cast<int16_t>(x0 - s.x), static_cast<int16_t>(y0 - s.y));
        Draw_Pixel(static_cast<int16_t>(x0 + s.y), static_cast<int16_t>(y0 + s.x));
        Draw_Pixel(static_cast<int16_t>(x0 - s.y), static_cast<int16_t>(y0 + s.x));
        Draw_Pixel(static_cast<int16_t>(x0 + s.y), static_cast<int16_t>(y0 - s.x));
        Draw_Pixel(static_cast<int16_t>(x0 - s.y), static_cast<int16_t>(y0 - s.x));
    }
}

// In the drawing colour, as vertical runs: the centre column, then both
// halves. A negative radius gives a negative centre run: nothing at all.
void Fill_Circle(int16_t x0, int16_t y0, int16_t r) {
    Draw_FastVLine(x0, static_cast<int16_t>(y0 - r), static_cast<int16_t>(2 * r + 1));
    FillCircle_Helper(x0, y0, r, static_cast<uint8_t>(half_right | half_left), 0);
}

// The arcs of the chosen quarters, without the circle's axis points.
void DrawCircle_Helper(int16_t x0, int16_t y0, int16_t r, uint8_t corner) {
    for (CircleStep s(r); s.step();) {
        if ((corner & arc_bottom_right) != 0) {
            Draw_Pixel(static_cast<int16_t>(x0 + s.x), static_cast<int16_t>(y0 + s.y));
            Draw_Pixel(static_cast<int16_t>(x0 + s.y), static_cast<int16_t>(y0 + s.x));
        }
        if ((corner & arc_top_right) != 0) {
            Draw_Pixel(static_cast<int16_t>(x0 + s.x), static_cast<int16_t>(y0 - s.y));
            Draw_Pixel(static_cast<int16_t>(x0 + s.y), static_cast<int16_t>(y0 - s.x));
        }
        if ((corner & arc_bottom_left) != 0) {
            Draw_Pixel(static_cast<int16_t>(x0 - s.y), static_cast<int16_t>(y0 + s.x));
            Draw_Pixel(static_cast<int16_t>(x0 - s.x), static_cast<int16_t>(y0 + s.y));
        }
        if ((corner & arc_top_left) != 0) {
            Draw_Pixel(static_cast<int16_t>(x0 - s.y), static_cast<int16_t>(y0 - s.x));
            Draw_Pixel(static_cast<int16_t>(x0 - s.x), static_cast<int16_t>(y0 - s.y));
        }
    }
}

// Each run goes from its top pixel on the circle down through the centre
// row to the mirrored bottom pixel, and `delta` pixels further.
void FillCircle_Helper(int16_t x0, int16_t y0, int16_t r, uint8_t corner, int16_t delta) {
    for (CircleStep s(r); s.step();) {
        const auto tall = static_cast<int16_t>(2 * s.y + 1 + delta);
        const auto short_run = static_cast<int16_t>(2 * s.x + 1 + delta);
        if ((corner & half_right) != 0) {
            Draw_FastVLine(static_cast<int16_t>(x0 + s.x), static_cast<int16_t>(y0 - s.y), tall);
            Draw_FastVLine(static_cast<int16_t>(x0 + s.y), static_cast<int16_t>(y0 - s.x),
                           short_run);
        }
        if ((corner & half_left) != 0) {
            Draw_FastVLine(static_cast<int16_t>(x0 - s.x), static_cast<int16_t>(y0 - s.y), tall);
            Draw_FastVLine(static_cast<int16_t>(x0 - s.y), static_cast<int16_t>(y0 - s.x),
                           short_run);
        }
    }
}

// The straight edges run between the corner circles' centres, both
// included, in place of the axis points the arcs leave out. Nothing is
// checked: edges of length 0 or less are left to the runs, and the arcs
// are drawn all the same.
void Draw_RoundRect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t r) {
    const auto edge_w = static_cast<int16_t>(w - 2 * r);
    const auto edge_h = static_cast<int16_t>(h - 2 * r);
    const auto left = static_cast<int16_t>(x + r);
    const auto right = static_cast<int16_t>(x + w - r - 1);
    const auto top = static_cast<int16_t>(y + r);
    const auto bottom = static_cast<int16_t>(y + h - r - 1);
    Draw_FastHLine(left, y, edge_w);
    Draw_FastHLine(left, static_cast<int16_t>(y + h - 1), edge_w);
    Draw_FastVLine(x, top, edge_h);
    Draw_FastVLine(static_cast<int16_t>(x + w - 1), top, edge_h);
    DrawCircle_Helper(left, top, r, arc_top_left);
    DrawCircle_Helper(right, top, r, arc_top_right);
    DrawCircle_Helper(right, bottom, r, arc_bottom_right);
    DrawCircle_Helper(left, bottom, r, arc_bottom_left);
}

// Text in the two fixed fonts, the text settings, and the stored images.

namespace {
GFX_State gfx_state = {};
} // namespace

int32_t& Font_Size = gfx_state.font_size;
uint8_t& Row = gfx_state.row;
uint8_t& Column = gfx_state.column;

void Reset_GFX_State() {
    gfx_state = {};
    Set_Frame_Target(nullptr);
}

namespace {

// The fonts hold the printable ASCII codes, space to tilde, in code order.
constexpr uint8_t first_code = 32;
constexpr uint8_t last_code = 126;

constexpr bool printable(uint8_t code) {
    return code >= first_code && code <= last_code;
}

constexpr size_t glyph_number(uint8_t code) {
    return static_cast<size_t>(code - first_code);
}

// Cell sizes: the 5 x 8 cell gets one blank column after its five glyph
// columns; the 8 x 16 glyphs are drawn as two halves of eight rows.
constexpr uint8_t columns_5x8 = 5;
constexpr uint8_t cell_5x8 = 6;
constexpr uint8_t columns_8x16 = 8;
constexpr size_t bytes_8x16 = 16;
constexpr uint8_t half_rows = 8;

// A 5 x 8 text that reaches past the right edge goes on at column 1.
constexpr uint8_t text_wrap_column = 1;
// The last 8 x 16 start column whose first character ends on column 127.
constexpr uint8_t last_start_8x16 = 120;

// One glyph column: a window one column wide and eight rows tall, filled
// from the top with the column's bits, ink in the drawing colour, the rest black.
void glyph_column(uint8_t x, uint8_t y, uint8_t bits) {
    Set_Address(x, y);
    Write_text(bits);
}

// The start screen: the mask covers screen rows 0-62 (one row fewer than it
// holds), the picture rows 63-126.
constexpr uint16_t mask_pixels = 63 * 128;
constexpr uint16_t picture_bytes = 64 * 128 * 2;
constexpr uint16_t bitmap_bytes_last = 128 * 128 * 2 - 2; // the bitmap's last pixel

// Ends of the mask's three colour bands, as pixel numbers.
constexpr uint16_t top_band_end = 1536;     // rows 0-11
constexpr uint16_t middle_band_end = 5120;  // rows 12-39
constexpr uint16_t bottom_band_zero = 7168; // where the bottom band's ramp passes 0

// The colour of a lit mask pixel, from its pixel number alone: a green-to-
// yellow ramp repeating every 32 columns, then cyan, then a rising ramp that
// wraps from white to black at row 56.
constexpr uint16_t band_colour(uint16_t n) {
    if (n < top_band_end) {
        return static_cast<uint16_t>(n * 2048u + 0x07E0u);
    }
    if (n < middle_band_end) {
        return 0x07FF;
    }
    return static_cast<uint16_t>(n - bottom_band_zero);
}

bool mask_lit(uint16_t n) {
    const unsigned byte = interface_1[n / 8u];
    return ((byte >> (n % 8u)) & 1u) != 0;
}

void send_drawing_colour() {
    Write_Data(color_byte[0]);
    Write_Data(color_byte[1]);
}

} // namespace

void OLED_GFX() {
    Row = 0;
    Column = 0;
    Font_Size = 0;
}

void Set_FontSize(int32_t size) {
    Font_Size = size;
}

void Set_TextCoordinate(uint8_t x, uint8_t y) {
    Column = x;
    Row = y;
}

void print_String(uint8_t x, uint8_t y, const char* text, int32_t size) {
    Font_Size = size;
    if (Font_Size == 0) {
        Display_String_5x8(x, y, text);
    } else if (Font_Size == 1) {
        Display_String_8x16(x, y, text);
    }
}

void Display_String_5x8(uint8_t x, uint8_t y, const char* text) {
    // The text is walked by pointer, so a text of any length is drawn whole.
    for (const char* p = text; *p != '\0'; ++p) {
        const auto code = static_cast<uint8_t>(*p);
        if (!printable(code)) {
            continue;
        }
        const size_t glyph = glyph_number(code) * columns_5x8;
        for (uint8_t j = 0; j < columns_5x8; j++) {
            glyph_column(static_cast<uint8_t>(x + j), y, ascii_table_5x8[glyph + j]);
        }
        glyph_column(static_cast<uint8_t>(x + columns_5x8), y, 0);
        x = static_cast<uint8_t>(x + cell_5x8);
        if (x >= SSD1351_WIDTH) {
            x = text_wrap_column;
        }
    }
}

void Display_String_8x16(uint8_t x, uint8_t y, const char* text) {
    // Tested once: later characters go on past column 127 as computed.
    if (x > last_start_8x16) {
        x = text_wrap_column;
    }
    const auto lower = static_cast<uint8_t>(y + half_rows);
    for (const char* p = text; *p != '\0'; ++p) {
        const auto code = static_cast<uint8_t>(*p);
        if (!printable(code)) {
            continue;
        }
        const size_t glyph = glyph_number(code) * bytes_8x16;
        for (uint8_t k = 0; k < columns_8x16; k++) {
            glyph_column(static_cast<uint8_t>(x + k), y, ascii_table_8x16[glyph + k]);
        }
        for (uint8_t k = 0; k < columns_8x16; k++) {
            glyph_column(static_cast<uint8_t>(x + k), lower,
                         ascii_table_8x16[glyph + columns_8x16 + k]);
        }
        x = static_cast<uint8_t>(x + columns_8x16);
    }
}

void Display_Interface() {
    RAM_Address();
    Write_Command(ssd1351::WRITE_RAM);
    for (uint16_t n = 0; n < mask_pixels; n++) {
        Set_Color(mask_lit(n) ? band_colour(n) : 0x0000);
        send_drawing_colour();
    }
    // Where the high byte is non-zero the low byte becomes 0xE0: red and the
    // top green bits stay, the low green bits are set and blue is cleared.
    // Row 127 receives nothing and keeps what it showed.
    for (uint16_t k = 0; k < picture_bytes; k = static_cast<uint16_t>(k + 2)) {
        const uint8_t high = interface_2[k];
        color_byte[0] = high;
        color_byte[1] = high != 0 ? 0xE0 : interface_2[k + 1];
        send_drawing_colour();
    }
}

void Display_bmp() {
    RAM_Address();
    Write_Command(ssd1351::WRITE_RAM);
    for (uint16_t k = 0; k <= bitmap_bytes_last; k = static_cast<uint16_t>(k + 2)) {
        color_byte[0] = gImage_bmp2[k];
        color_byte[1] = gImage_bmp2[k + 1];
        send_drawing_colour();
    }
}

// The frame in memory, and the windows it is sent in.

namespace {

constexpr int frame_rows = SSD1351_HEIGHT;
constexpr int frame_columns = SSD1351_WIDTH;

OLED_Frame frame;

// The rows with a change, as a 128-bit mask of columns.
struct Columns {
    uint64_t word[2];
};

bool any(const Columns& c) {
    return (c.word[0] | c.word[1]) != 0;
}

// The first column at or after `from` whose bit is `set`; 128 where none is.
int next_column(const Columns& c, int from, bool set) {
    while (from < frame_columns) {
        const int w = from / 64;
        uint64_t bits = set ? c.word[w] : ~c.word[w];
        bits &= ~uint64_t{0} << (from % 64);
        if (bits != 0) {
            return w * 64 + __builtin_ctzll(bits);
        }
        from = (w + 1) * 64;
    }
    return frame_columns;
}

// The windows of a band of `height` rows whose changed columns are `c`:
// each run of changed columns, two runs joined where the pixels of the gap
// cost less than a window of its own. Calls `each(first, last)` a window,
// left to right, and returns what they cost.
template <typename Each>
uint64_t band_windows(const Columns& c, int height, const OLED_Window_Cost& cost, Each each) {
    uint64_t total = 0;
    int first = next_column(c, 0, true);
    while (first < frame_columns) {
        int end = next_column(c, first, false); // one past the run
        for (;;) {
            const int next = next_column(c, end, true);
            const auto gap = static_cast<uint64_t>(next - end);
            if (next >= frame_columns ||
                cost.pixel_ns * gap * static_cast<uint64_t>(height) >= cost.fixed_ns) {
                break;
            }
            end = next_column(c, next, false);
        }
        total += cost.fixed_ns +
                 cost.pixel_ns * static_cast<uint64_t>(end - first) * static_cast<uint64_t>(height);
        each(first, end - 1);
        first = next_column(c, end, true);
    }
    return total;
}

// The quarter turns a drawing takes in memory: a half turn is the re-map's.
constexpr int memory_turns(uint16_t degrees) {
    return degrees == 90 ? 1 : degrees == 270 ? 3 : 0;
}

// Moves the pixel at memory (column c, row r) to (r, 127 - c), in place:
// the picture in memory turned a quarter, each pixel on a cycle of four.
void turn_memory() {
    constexpr int n = frame_columns;
    for (int r = 0; r < n / 2; r++) {
        for (int c = r; c < n - 1 - r; c++) {
            // (c, r) -> (r, n-1-c) -> (n-1-c, n-1-r) -> (n-1-r, c) -> (c, r)
            uint16_t& a = frame.pixels[r][c];
            uint16_t& b = frame.pixels[n - 1 - c][r];
            uint16_t& d = frame.pixels[n - 1 - r][n - 1 - c];
            uint16_t& e = frame.pixels[c][n - 1 - r];
            const uint16_t held = e;
            e = d;
            d = b;
            b = a;
            a = held;
        }
    }
}

void set_remap(uint8_t remap) {
    Write_Command(ssd1351::SET_REMAP);
    Write_Data(remap);
}

void mark_all_changed() {
    for (auto& row : frame.changed) {
        row[0] = row[1] = ~uint64_t{0};
    }
}

} // namespace

void Set_Frame(uint8_t on) {
    if ((on != 0) == gfx_state.frame_on) {
        return;
    }
    if (on != 0) {
        for (auto& row : frame.pixels) {
            for (uint16_t& pixel : row) {
                pixel = 0x0000;
            }
        }
        mark_all_changed();
        frame.quarter_turns = static_cast<uint8_t>(memory_turns(gfx_state.rotation));
        if (gfx_state.rotation == 180) {
            set_remap(OLED_REMAP_HALF_TURN);
        }
        Set_Frame_Target(&frame);
        gfx_state.frame_on = true;
        return;
    }
    Show_Frame();
    Set_Frame_Target(nullptr);
    gfx_state.frame_on = false;
    if (gfx_state.rotation == 180) {
        set_remap(OLED_REMAP_UPRIGHT);
        Flush_Link();
    }
}

int Set_Rotation(uint16_t degrees) {
    if (degrees % 90 != 0 || degrees > 270) {
        return -1;
    }
    const uint16_t before = gfx_state.rotation;
    gfx_state.rotation = degrees;
    if (!gfx_state.frame_on || degrees == before) {
        return 0;
    }
    // The viewer's picture stays; its pixels move to their new places.
    const int new_turns = memory_turns(degrees);
    for (int k = (new_turns - memory_turns(before) + 4) % 4; k > 0; k--) {
        turn_memory();
    }
    frame.quarter_turns = static_cast<uint8_t>(new_turns);
    mark_all_changed();
    if ((before == 180) != (degrees == 180)) {
        Set_Frame_Target(nullptr);
        set_remap(degrees == 180 ? OLED_REMAP_HALF_TURN : OLED_REMAP_UPRIGHT);
        Set_Frame_Target(&frame);
    }
    return 0;
}

// The bands are chosen row by row: the least cost of rows 0 to j - 1 is
// that of the rows before a band ending on row j - 1 plus the band's, over
// every band's first row (a changed one), or that of rows 0 to j - 2 when
// row j - 1 did not change.
int Show_Frame() {
    if (!gfx_state.frame_on) {
        return -1;
    }
    const OLED_Window_Cost cost = Window_Cost();
    Columns rows[frame_rows];
    bool changed = false;
    for (int r = 0; r < frame_rows; r++) {
        rows[r] = {{frame.changed[r][0], frame.changed[r][1]}};
        changed = changed || any(rows[r]);
    }
    if (!changed) {
        return 0;
    }
    uint64_t best[frame_rows + 1];
    int band_start[frame_rows + 1];
    best[0] = 0;
    for (int j = 1; j <= frame_rows; j++) {
        const int last_row = j - 1;
        band_start[j] = j;
        best[j] = best[j - 1];
        if (!any(rows[last_row])) {
            continue;
        }
        best[j] = UINT64_MAX;
        Columns band = {{0, 0}};
        for (int i = last_row; i >= 0; i--) {
            band.word[0] |= rows[i].word[0];
            band.word[1] |= rows[i].word[1];
            if (!any(rows[i])) {
                continue;
            }
            const uint64_t total =
                best[i] + band_windows(band, j - i, cost, [](int /*first*/, int /*last*/) {});
            if (total < best[j]) {
                best[j] = total;
                band_start[j] = i;
            }
        }
    }
    // The bands from the bottom up, then sent from the top down.
    int starts[2 * frame_rows]; // first and last row of each band: at most a band a row
    int count = 0;
    for (int j = frame_rows; j > 0;) {
        if (band_start[j] == j) {
            j--;
            continue;
        }
        starts[count++] = band_start[j];
        starts[count++] = j - 1;
        j = band_start[j];
    }
    int windows = 0;
    for (int k = count - 2; k >= 0; k -= 2) {
        const int first_row = starts[k];
        const int last_row = starts[k + 1];
        Columns band = {{0, 0}};
        for (int r = first_row; r <= last_row; r++) {
            band.word[0] |= rows[r].word[0];
            band.word[1] |= rows[r].word[1];
        }
        band_windows(band, last_row - first_row + 1, cost, [&](int first, int last) {
            Send_Frame_Window(frame, static_cast<uint8_t>(first), static_cast<uint8_t>(last),
                              static_cast<uint8_t>(first_row), static_cast<uint8_t>(last_row));
            windows++;
        });
    }
    for (auto& row : frame.changed) {
        row[0] = row[1] = 0;
    }
    Flush_Link();
    return windows;
}
