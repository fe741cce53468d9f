// Drawing on a target: windows, fills and fast runs; lines, rectangles and
// triangles; circles and rounded rectangles; text in the two fixed fonts;
// the stored pictures.
#include "oled/canvas.h"

#include "ASCII_Font.h"
#include "fonts.h"
#include "ssd1351.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace oled {

using namespace ssd1351;

namespace {

// Columns and rows alike: the runs and rectangles clip both axes against
// the same edge.
static_assert(width == height, "runs clip both axes alike");
constexpr int32_t screen_edge = width; // first address past the screen
constexpr int32_t last_address = screen_edge - 1;
constexpr int32_t screen_pixels = int32_t{width} * height;

// Every address goes to the panel as the low byte of its value.
constexpr uint8_t low_byte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

constexpr uint8_t high_of(uint16_t colour) {
    return static_cast<uint8_t>(colour >> 8);
}
constexpr uint8_t low_of(uint16_t colour) {
    return static_cast<uint8_t>(colour);
}

// The part of a run that goes to the panel: its first address and length
// along the run.
struct Span {
    int32_t first;
    int32_t length;
};

// Bounds of a horizontal or vertical run: `across` is its row (or column),
// `start` and `length` lie along it. Sums are taken in 32 bits, so no start
// and length can wrap past the checks.
//  - A row (column) outside 0-127, a start past 127 or a negative length:
//    nothing is sent.
//  - A negative start is cut at the edge, the length shrinking by the part
//    off the screen. A run that then has no pixel left (it ends left of /
//    above address 0) lies wholly off the screen and sends nothing; a run
//    of length 0 given with a negative start is one of these.
//  - A run crossing the far edge is cut to end on address 127, length
//    128 - start. So a start of 127 with any length of 1 or more gives one
//    pixel at 127; a run ending on 127 or before is left whole.
//  - A length of 0 with a start inside the screen still opens its window,
//    last address = first - 1 (0xFF for a start of 0), with no pixel.
// Every address a run sends thus lies in 0-127, save that last one of an
// empty window at address 0.
std::optional<Span> clip_run(int16_t across, int16_t start, int16_t length) {
    if (across < 0 || across > last_address || start > last_address || length < 0) {
        return std::nullopt;
    }
    Span span{start, length};
    if (span.first < 0) {
        span.length += span.first;
        span.first = 0;
        if (span.length <= 0) {
            return std::nullopt;
        }
    }
    if (span.first + span.length > screen_edge) {
        span.length = screen_edge - span.first;
    }
    return span;
}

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

// quarter_arcs: the quarters.
constexpr uint8_t arc_top_left = 0x1;
constexpr uint8_t arc_top_right = 0x2;
constexpr uint8_t arc_bottom_right = 0x4;
constexpr uint8_t arc_bottom_left = 0x8;
// half_discs: the halves beside the centre column.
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

constexpr int16_t sum(int16_t a, int16_t b) {
    return static_cast<int16_t>(a + b);
}
constexpr int16_t difference(int16_t a, int16_t b) {
    return static_cast<int16_t>(a - b);
}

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

void send_pixel(Target& target, uint8_t high, uint8_t low) {
    target.data(high);
    target.data(low);
}

} // namespace

// ------------------------------------------- windows, fills, fast runs

void Canvas::pixels(uint16_t colour, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        send_pixel(*target_, high_of(colour), low_of(colour));
    }
}

void Canvas::fill(uint16_t colour) {
    ram_address(*target_);
    target_->command(WRITE_RAM);
    pixels(colour, screen_pixels);
}

void Canvas::clear() {
    clear_screen(*target_);
}

void Canvas::window_from(uint16_t x, uint16_t y) {
    if (x > last_address || y > last_address) {
        return;
    }
    window(*target_, low_byte(x), low_byte(last_address), low_byte(y), low_byte(last_address));
}

void Canvas::stream(uint16_t colour) {
    send_pixel(*target_, high_of(colour), low_of(colour));
}

void Canvas::invert(bool on) {
    target_->command(on ? DISPLAY_INVERSE : DISPLAY_NORMAL);
}

// The window is a glyph column's, rows y to y + 7, even where those pass
// row 127; only its top pixel is written.
void Canvas::pixel(int16_t x, int16_t y, uint16_t colour) {
    if (x < 0 || x > last_address || y < 0 || y > last_address) {
        return;
    }
    window(*target_, low_byte(x), low_byte(x), low_byte(y), low_byte(y + 7));
    pixels(colour, 1);
}

void Canvas::hline(int16_t x, int16_t y, int16_t length, uint16_t colour) {
    const std::optional<Span> run = clip_run(y, x, length);
    if (!run) {
        return;
    }
    window(*target_, low_byte(run->first), low_byte(run->first + run->length - 1), low_byte(y),
           low_byte(y));
    pixels(colour, run->length);
}

void Canvas::vline(int16_t x, int16_t y, int16_t length, uint16_t colour) {
    const std::optional<Span> run = clip_run(x, y, length);
    if (!run) {
        return;
    }
    window(*target_, low_byte(x), low_byte(x), low_byte(run->first),
           low_byte(run->first + run->length - 1));
    pixels(colour, run->length);
}

// Nothing is checked. Bit 0 is the top pixel; a clear bit is black, never
// the old content.
void Canvas::glyph_column(uint8_t column, uint8_t row, uint8_t bits, uint16_t colour) {
    window(*target_, column, column, row, low_byte(row + 7));
    for (int bit = 0; bit < 8; bit++) {
        if ((bits & 0x01) != 0) {
            send_pixel(*target_, high_of(colour), low_of(colour));
        } else {
            send_pixel(*target_, 0x00, 0x00);
        }
        bits = static_cast<uint8_t>(bits >> 1);
    }
}

// ---------------------------------------- lines, rectangles, triangles

void Canvas::line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour) {
    if (x0 == x1) {
        if (y0 > y1) {
            std::swap(y0, y1);
        }
        if (const std::optional<Extent> run = straight_extent(y0, y1)) {
            vline(x0, run->start, run->length, colour);
        }
    } else if (y0 == y1) {
        if (x0 > x1) {
            std::swap(x0, x1);
        }
        if (const std::optional<Extent> run = straight_extent(x0, x1)) {
            hline(run->start, y0, run->length, colour);
        }
    } else {
        stepped_line(x0, y0, x1, y1, colour);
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
// pixels are those of the true line, and pixel() drops the ones off the
// screen.
void Canvas::stepped_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour) {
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
            pixel(static_cast<int16_t>(b), static_cast<int16_t>(a), colour);
        } else {
            pixel(static_cast<int16_t>(a), static_cast<int16_t>(b), colour);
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
void Canvas::rect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t colour) {
    hline(x, y, w, colour);
    hline(x, static_cast<int16_t>(y + h - 1), w, colour);
    vline(x, y, h, colour);
    vline(static_cast<int16_t>(x + w - 1), y, h, colour);
}

// A rectangle crossing the right or bottom edge is cut to end on column or
// row 127; one starting past 127 (any negative start, too, as the values
// are unsigned) sends nothing. A width or height of 0 still opens its
// window, its last address one below the first, and sends no pixel.
void Canvas::fill_rect(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint16_t colour) {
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
    window(*target_, static_cast<uint8_t>(x), static_cast<uint8_t>(x + w - 1),
           static_cast<uint8_t>(y), static_cast<uint8_t>(y + h - 1));
    // At most 128 x 128 after the cuts.
    pixels(colour, int32_t{w} * h);
}

void Canvas::triangle(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                      uint16_t colour) {
    line(x0, y0, x1, y1, colour);
    line(x1, y1, x2, y2, colour);
    line(x2, y2, x0, y0, colour);
}

// -------------------------------------- circles and rounded rectangles

// Pixels that coincide are plotted again; nothing removes duplicates.
void Canvas::circle(int16_t x0, int16_t y0, int16_t r, uint16_t colour) {
    pixel(x0, sum(y0, r), colour);
    pixel(x0, difference(y0, r), colour);
    pixel(sum(x0, r), y0, colour);
    pixel(difference(x0, r), y0, colour);
    for (CircleStep s(r); s.step();) {
        pixel(sum(x0, s.x), sum(y0, s.y), colour);
        pixel(difference(x0, s.x), sum(y0, s.y), colour);
        pixel(sum(x0, s.x), difference(y0, s.y), colour);
        pixel(difference(x0, s.x), difference(y0, s.y), colour);
        pixel(sum(x0, s.y), sum(y0, s.x), colour);
        pixel(difference(x0, s.y), sum(y0, s.x), colour);
        pixel(sum(x0, s.y), difference(y0, s.x), colour);
        pixel(difference(x0, s.y), difference(y0, s.x), colour);
    }
}

// As vertical runs: the centre column, then both halves. A negative radius
// gives a negative centre run: nothing at all.
void Canvas::fill_circle(int16_t x0, int16_t y0, int16_t r, uint16_t colour) {
    vline(x0, difference(y0, r), static_cast<int16_t>(2 * r + 1), colour);
    half_discs(x0, y0, r, static_cast<uint8_t>(half_right | half_left), 0, colour);
}

void Canvas::quarter_arcs(int16_t x0, int16_t y0, int16_t r, uint8_t quarters, uint16_t colour) {
    for (CircleStep s(r); s.step();) {
        if ((quarters & arc_bottom_right) != 0) {
            pixel(sum(x0, s.x), sum(y0, s.y), colour);
            pixel(sum(x0, s.y), sum(y0, s.x), colour);
        }
        if ((quarters & arc_top_right) != 0) {
            pixel(sum(x0, s.x), difference(y0, s.y), colour);
            pixel(sum(x0, s.y), difference(y0, s.x), colour);
        }
        if ((quarters & arc_bottom_left) != 0) {
            pixel(difference(x0, s.y), sum(y0, s.x), colour);
            pixel(difference(x0, s.x), sum(y0, s.y), colour);
        }
        if ((quarters & arc_top_left) != 0) {
            pixel(difference(x0, s.y), difference(y0, s.x), colour);
            pixel(difference(x0, s.x), difference(y0, s.y), colour);
        }
    }
}

// Each run goes from its top pixel on the circle down through the centre
// row to the mirrored bottom pixel, and `delta` pixels further.
void Canvas::half_discs(int16_t x0, int16_t y0, int16_t r, uint8_t halves, int16_t delta,
                        uint16_t colour) {
    for (CircleStep s(r); s.step();) {
        const auto tall = static_cast<int16_t>(2 * s.y + 1 + delta);
        const auto short_run = static_cast<int16_t>(2 * s.x + 1 + delta);
        if ((halves & half_right) != 0) {
            vline(sum(x0, s.x), difference(y0, s.y), tall, colour);
            vline(sum(x0, s.y), difference(y0, s.x), short_run, colour);
        }
        if ((halves & half_left) != 0) {
            vline(difference(x0, s.x), difference(y0, s.y), tall, colour);
            vline(difference(x0, s.y), difference(y0, s.x), short_run, colour);
        }
    }
}

// The straight edges run between the corner circles' centres, both
// included, in place of the axis points the arcs leave out. Nothing is
// checked: edges of length 0 or less are left to the runs, and the arcs
// are drawn all the same.
void Canvas::round_rect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t r, uint16_t colour) {
    const auto edge_w = static_cast<int16_t>(w - 2 * r);
    const auto edge_h = static_cast<int16_t>(h - 2 * r);
    const auto left = static_cast<int16_t>(x + r);
    const auto right = static_cast<int16_t>(x + w - r - 1);
    const auto top = static_cast<int16_t>(y + r);
    const auto bottom = static_cast<int16_t>(y + h - r - 1);
    hline(left, y, edge_w, colour);
    hline(left, static_cast<int16_t>(y + h - 1), edge_w, colour);
    vline(x, top, edge_h, colour);
    vline(static_cast<int16_t>(x + w - 1), top, edge_h, colour);
    quarter_arcs(left, top, r, arc_top_left, colour);
    quarter_arcs(right, top, r, arc_top_right, colour);
    quarter_arcs(right, bottom, r, arc_bottom_right, colour);
    quarter_arcs(left, bottom, r, arc_bottom_left, colour);
}

// ---------------------------------------------------------------- text

void Canvas::text_5x8(uint8_t x, uint8_t y, const char* text, uint16_t colour) {
    // The text is walked by pointer, so a text of any length is drawn whole.
    for (const char* p = text; *p != '\0'; ++p) {
        const auto code = static_cast<uint8_t>(*p);
        if (!printable(code)) {
            continue;
        }
        const size_t glyph = glyph_number(code) * columns_5x8;
        for (uint8_t j = 0; j < columns_5x8; j++) {
            glyph_column(static_cast<uint8_t>(x + j), y, ascii_table_5x8[glyph + j], colour);
        }
        glyph_column(static_cast<uint8_t>(x + columns_5x8), y, 0, colour);
        x = static_cast<uint8_t>(x + cell_5x8);
        if (x >= width) {
            x = text_wrap_column;
        }
    }
}

void Canvas::text_8x16(uint8_t x, uint8_t y, const char* text, uint16_t colour) {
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
            glyph_column(static_cast<uint8_t>(x + k), y, ascii_table_8x16[glyph + k], colour);
        }
        for (uint8_t k = 0; k < columns_8x16; k++) {
            glyph_column(static_cast<uint8_t>(x + k), lower,
                         ascii_table_8x16[glyph + columns_8x16 + k], colour);
        }
        x = static_cast<uint8_t>(x + columns_8x16);
    }
}

// ---------------------------------------------------- text in any font

namespace {

struct FontInfo {
    const sFONT* rows; // a row font's table; nullptr for the column fonts
    const char* name;
    Cell cell;
    Font font;
};

const FontInfo fonts[] = {
    {nullptr, "5x8", {cell_5x8, 8}, Font::f5x8},
    {nullptr, "8x16", {columns_8x16, 16}, Font::f8x16},
    {&Font8, "8", {5, 8}, Font::f8},
    {&Font12, "12", {7, 12}, Font::f12},
    {&Font16, "16", {11, 16}, Font::f16},
    {&Font20, "20", {14, 20}, Font::f20},
    {&Font24, "24", {17, 24}, Font::f24},
};

const FontInfo& info(Font font) {
    for (const FontInfo& each : fonts) {
        if (each.font == font) {
            return each;
        }
    }
    return fonts[0];
}

// Whether the glyph of `code` has ink at column gx, row gy of its cell,
// as each font's table lays it out.
bool ink(const FontInfo& font, uint8_t code, int gx, int gy) {
    const size_t glyph = glyph_number(code);
    if (font.rows != nullptr) {
        const size_t row_bytes = (font.rows->Width + 7u) / 8u;
        const uint8_t byte =
            font.rows->table[(glyph * font.rows->Height + static_cast<size_t>(gy)) * row_bytes +
                             static_cast<size_t>(gx) / 8u];
        return ((byte >> (7 - gx % 8)) & 1) != 0;
    }
    if (font.font == Font::f5x8) {
        // The sixth column is the cell's blank one.
        return gx < columns_5x8 &&
               ((ascii_table_5x8[glyph * columns_5x8 + static_cast<size_t>(gx)] >> gy) & 1) != 0;
    }
    const size_t half = gy < half_rows ? 0 : columns_8x16;
    const uint8_t byte = ascii_table_8x16[glyph * bytes_8x16 + half + static_cast<size_t>(gx)];
    return ((byte >> (gy % half_rows)) & 1) != 0;
}

} // namespace

Cell cell_of(Font font) {
    return info(font).cell;
}

std::optional<Font> font_named(std::string_view name) {
    for (const FontInfo& each : fonts) {
        if (name == each.name) {
            return each.font;
        }
    }
    return std::nullopt;
}

void Canvas::text(int16_t x, int16_t y, std::string_view text, Font font, uint16_t colour,
                  std::optional<uint16_t> background) {
    const FontInfo& f = info(font);
    const int cell_width = f.cell.width;
    const int cell_height = f.cell.height;
    int32_t left = x;
    for (const char c : text) {
        const auto code = static_cast<uint8_t>(c);
        if (!printable(code)) {
            continue;
        }
        if (left > last_address) {
            return; // the rest lies past the right edge
        }
        if (background) {
            // The part of the cell on the screen, in one window.
            const int32_t c0 = std::max<int32_t>(left, 0);
            const int32_t c1 = std::min<int32_t>(left + cell_width - 1, last_address);
            const int32_t r0 = std::max<int32_t>(y, 0);
            const int32_t r1 = std::min<int32_t>(int32_t{y} + cell_height - 1, last_address);
            if (c0 <= c1 && r0 <= r1) {
                window(*target_, low_byte(c0), low_byte(c1), low_byte(r0), low_byte(r1));
                for (int32_t r = r0; r <= r1; r++) {
                    for (int32_t column = c0; column <= c1; column++) {
                        const uint16_t shade =
                            ink(f, code, static_cast<int>(column - left), static_cast<int>(r - y))
                                ? colour
                                : *background;
                        send_pixel(*target_, high_of(shade), low_of(shade));
                    }
                }
            }
        } else {
            // Each row's runs of lit pixels; the runs cut what lies off the screen.
            for (int gy = 0; gy < cell_height; gy++) {
                int gx = 0;
                while (gx < cell_width) {
                    if (!ink(f, code, gx, gy)) {
                        gx++;
                        continue;
                    }
                    const int start = gx;
                    while (gx < cell_width && ink(f, code, gx, gy)) {
                        gx++;
                    }
                    hline(static_cast<int16_t>(left + start), static_cast<int16_t>(y + gy),
                          static_cast<int16_t>(gx - start), colour);
                }
            }
        }
        left += cell_width;
    }
}

int16_t Canvas::write(int16_t x, int16_t y, std::string_view text, Font font, uint16_t colour,
                      std::optional<uint16_t> background) {
    const Cell cell = cell_of(font);
    int32_t row = y;
    int32_t column = x;
    size_t line_start = 0;
    // Draws the characters from line_start to `end`, then starts a line.
    const auto line_to = [&](size_t end) {
        this->text(x, static_cast<int16_t>(row), text.substr(line_start, end - line_start), font,
                   colour, background);
        row += cell.height;
        column = x;
    };
    for (size_t i = 0; i < text.size(); i++) {
        const auto code = static_cast<uint8_t>(text[i]);
        if (text[i] == '\n') {
            line_to(i);
            line_start = i + 1;
            continue;
        }
        if (!printable(code)) {
            continue;
        }
        if (column + cell.width > screen_edge && column > x) {
            line_to(i);
            line_start = i;
        }
        column += cell.width;
    }
    if (line_start < text.size()) {
        line_to(text.size());
    }
    return static_cast<int16_t>(std::min<int32_t>(row, INT16_MAX));
}

void Canvas::image(int16_t x, int16_t y, int16_t w, int16_t h, const uint16_t* pixels) {
    const int32_t c0 = std::max<int32_t>(x, 0);
    const int32_t c1 = std::min<int32_t>(int32_t{x} + w - 1, last_address);
    const int32_t r0 = std::max<int32_t>(y, 0);
    const int32_t r1 = std::min<int32_t>(int32_t{y} + h - 1, last_address);
    if (w <= 0 || h <= 0 || c0 > c1 || r0 > r1) {
        return;
    }
    window(*target_, low_byte(c0), low_byte(c1), low_byte(r0), low_byte(r1));
    for (int32_t r = r0; r <= r1; r++) {
        const uint16_t* row = pixels + static_cast<size_t>(r - y) * static_cast<size_t>(w);
        for (int32_t column = c0; column <= c1; column++) {
            const uint16_t pixel = row[column - x];
            send_pixel(*target_, high_of(pixel), low_of(pixel));
        }
    }
}

// -------------------------------------------------------------- images

void Canvas::start_screen(uint8_t* last) {
    ram_address(*target_);
    target_->command(WRITE_RAM);
    for (uint16_t n = 0; n < mask_pixels; n++) {
        const uint16_t colour = mask_lit(n) ? band_colour(n) : 0x0000;
        send_pixel(*target_, high_of(colour), low_of(colour));
    }
    // Where the high byte is non-zero the low byte becomes 0xE0: red and the
    // top green bits stay, the low green bits are set and blue is cleared.
    // Row 127 receives nothing and keeps what it showed.
    uint8_t high = 0;
    uint8_t low = 0;
    for (uint16_t k = 0; k < picture_bytes; k = static_cast<uint16_t>(k + 2)) {
        high = interface_2[k];
        low = high != 0 ? 0xE0 : interface_2[k + 1];
        send_pixel(*target_, high, low);
    }
    if (last != nullptr) {
        last[0] = high;
        last[1] = low;
    }
}

void Canvas::bitmap(uint8_t* last) {
    ram_address(*target_);
    target_->command(WRITE_RAM);
    for (uint16_t k = 0; k <= bitmap_bytes_last; k = static_cast<uint16_t>(k + 2)) {
        send_pixel(*target_, gImage_bmp2[k], gImage_bmp2[k + 1]);
    }
    if (last != nullptr) {
        last[0] = gImage_bmp2[bitmap_bytes_last];
        last[1] = gImage_bmp2[bitmap_bytes_last + 1];
    }
}

} // namespace oled
