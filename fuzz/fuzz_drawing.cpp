// Fuzz target: the drawing operations of oled::Canvas with arbitrary
// arguments against the emulated panel.
//
// Every input opens a panel of its own (oled::Panel with sysfs and the
// stock wiring, on the burst link, whose start-up clears the screen in a
// few transfers where the byte link makes 33,000 of them) on a fresh
// board with a free chip select, draws through its canvas with the colour
// given on each call, the link flushed after each, and ends it: nothing
// carries from one input to the next, and a single input file replays
// exactly what the fuzzer ran. An input is a few calls (the format is in
// fuzz/README.md): pixels, runs, lines, rectangles, triangles, circles and
// their quarter arcs and half discs, rounded rectangles, display
// inversion, text, glyph columns and windows to the corner. Most shapes
// are small and near the screen, some lie at the extremes of position; the
// sizes that make a call's panel bytes grow without bound (filled circles,
// filled rectangles) are bounded, so that no input takes long. The calls
// without coordinates (the full-screen fill and the stored images, 32,775
// panel bytes each) are left to the tests: one of them costs as much as a
// hundred inputs and would take over the run.
//
// After every call the bytes the panel accepted are read back as windows and
// pixels by the emulator's window decoder, placed with the controller's
// addressing (each window fills row by row from its top-left corner), and
// checked:
//  - only window, Write RAM and (for invert) display mode commands are sent,
//    and no pixel goes out before the call's own window;
//  - a run, a filled rectangle or a window to the corner that gets pixels
//    lies inside 0-127, and a run or a rectangle gets exactly as many as it
//    holds; a pixel window starts on the screen and gets one pixel; a glyph
//    column gets eight;
//  - every pixel lies inside the shape's bounding box and has the colour
//    the call gave (black too for text);
//  - the flat interface's colour registers, set apart from the call's
//    colours, were neither read (the pixels say) nor changed, and chip
//    select is high again once the call's bytes are flushed;
//  - the panel saw nothing a correct driver never does.
// The pixels placed this way are kept in a copy of the screen, compared with
// what the panel holds at the end of the input, so the panel itself agrees.
// Only text can send windows whose addresses pass 127 (its windows are not
// checked): after such a call the screen is read in full instead, and every
// pixel that changed must lie in the text's rows. A failed check prints the
// input's calls and aborts, which libFuzzer reports.
#include "OLED_Driver.h"
#include "board.h"
#include "oled/panel.h"
#include "window_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

constexpr int32_t screen_size = 128; // columns and rows alike
constexpr int32_t last_address = screen_size - 1;
using Screen = std::array<uint16_t, size_t{screen_size} * screen_size>;

// Calls per input, and the panel bytes after which no further call is made:
// a typical input sends a few hundred. Few calls an input keep the fuzzer's
// changes on the call that found something new.
constexpr int max_calls = 4;
constexpr size_t panel_byte_budget = 4096;
constexpr size_t max_text = 4;

constexpr size_t at(int32_t x, int32_t y) {
    return static_cast<size_t>(y) * screen_size + static_cast<size_t>(x);
}

constexpr int16_t wrap16(int32_t v) {
    return static_cast<int16_t>(v);
}

constexpr bool fits16(int32_t v) {
    return v >= -32768 && v <= 32767;
}

// ---- The input ----

// How a number is drawn from the input: its first byte makes it near (9 in
// 10, from that byte), wide (from two bytes more) or, where the cost allows,
// any 16-bit value (about 1 in 40, from two bytes more). A shape of four numbers
// is thus near the screen and small two times in three.
struct Scale {
    int16_t near_first;
    uint16_t near_count; // at most near_below
    int16_t wide_first;
    uint16_t wide_count;
    bool any = true; // extremes allowed; otherwise that class is wide too
};

constexpr uint8_t near_below = 232;
constexpr uint8_t wide_below = 250;

constexpr Scale position{-16, 160, -512, 1152};
constexpr Scale length{-3, 16, -300, 700};
// The far ends of lines and triangles, from the first end: any value added
// to it, wrapping in 16 bits, reaches every line there is.
constexpr Scale span{-12, 25, -400, 800};
// A filled circle costs its area in panel bytes: radius at most 40, and the
// extra run length of the half fills any only below radius 16 (a near
// length above it).
constexpr Scale fill_radius{-2, 12, -40, 81, false};
constexpr int16_t small_fill_radius = 15;
// Filled rectangles: one side may be anything, the other then stays short
// (a height longer than this one is cut to it).
constexpr uint16_t short_side = 16;

// Reads the input front to back; past its end every byte is 0.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool done() const { return next_ >= size_; }
    uint8_t byte() { return next_ < size_ ? data_[next_++] : 0; }
    uint16_t word() {
        const unsigned low = byte();
        return static_cast<uint16_t>(low | unsigned{byte()} << 8);
    }
    int16_t number(const Scale& s) {
        const uint8_t kind = byte();
        if (kind < near_below) {
            return wrap16(s.near_first + kind % s.near_count);
        }
        if (kind < wide_below || !s.any) {
            return wrap16(s.wide_first + word() % s.wide_count);
        }
        return static_cast<int16_t>(word());
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
};

// ---- The calls ----

enum class Call : uint8_t {
    pixel,
    hline,
    vline,
    line,
    stepped_line,
    rect,
    fill_rect,
    triangle,
    circle,
    fill_circle,
    quarter_arcs,
    half_discs,
    round_rect,
    invert,
    text_5x8,
    text_8x16,
    text_of_size, // size 0: the 5 x 8 font, 1: the 8 x 16, any other: none
    window_from,  // and that many pixels streamed into it
    glyph_column,
    count,
};

constexpr const char* call_names[] = {
    "pixel",        "hline",    "vline",    "line",        "stepped_line", "rect",
    "fill_rect",    "triangle", "circle",   "fill_circle", "quarter_arcs", "half_discs",
    "round_rect",   "invert",   "text_5x8", "text_8x16",   "text_of_size", "window_from+stream",
    "glyph_column",
};
static_assert(std::size(call_names) == static_cast<size_t>(Call::count), "a name for every call");

// One call as drawn from the input, kept for the failure report.
struct Drawn {
    Call call = Call::pixel;
    std::array<int32_t, 7> args{};
    int arg_count = 0;
    bool has_text = false;
    std::array<char, max_text + 1> text{};
    uint16_t colour = 0; // fill_rect's colour is its complement
};

std::array<Drawn, max_calls> drawn;
int drawn_count = 0;

// One line a call, as fuzz/encode_input.py reads them back.
void print_calls() {
    for (int i = 0; i < drawn_count; i++) {
        const Drawn& d = drawn[static_cast<size_t>(i)];
        std::fprintf(stderr, "  %s", call_names[static_cast<size_t>(d.call)]);
        for (int k = 0; k < d.arg_count; k++) {
            std::fprintf(stderr, " %d", d.args[static_cast<size_t>(k)]);
        }
        if (d.has_text) {
            std::fprintf(stderr, " \"");
            for (const char c : d.text) {
                if (c == '\0') {
                    break;
                }
                std::fprintf(stderr, "\\x%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
            }
            std::fprintf(stderr, "\"");
        }
        std::fprintf(stderr, " colour=0x%04X\n", d.colour);
    }
}

[[noreturn]] void fail(const char* what, int32_t x = -1, int32_t y = -1) {
    std::fprintf(stderr, "fuzz_drawing: call %d: %s", drawn_count - 1, what);
    if (x >= 0 || y >= 0) {
        std::fprintf(stderr, " (at %d, %d)", x, y);
    }
    std::fprintf(stderr, "\nthe input's calls, from the first:\n");
    print_calls();
    std::abort();
}

// ---- The flat interface's colour registers ----

// Set before every call to values apart from the call's colour, its
// complement and black, so that a pixel in a register's colour shows the
// canvas read it; and looked at after it, to show it did not change them.
struct Registers {
    uint16_t colour;
    uint16_t fill;
};

Registers registers_apart_from(uint16_t colour) {
    const auto apart = [colour](uint16_t v) {
        return v != colour && v != static_cast<uint16_t>(~colour) && v != 0;
    };
    uint16_t first = 0x5A5A;
    while (!apart(first)) {
        first = static_cast<uint16_t>(first + 0x0101);
    }
    auto second = static_cast<uint16_t>(first + 0x0101);
    while (!apart(second)) {
        second = static_cast<uint16_t>(second + 0x0101);
    }
    return {first, second};
}

void set_registers(const Registers& r) {
    color_byte[0] = static_cast<uint8_t>(r.colour >> 8);
    color_byte[1] = static_cast<uint8_t>(r.colour & 0xFF);
    color_fill_byte[0] = static_cast<uint8_t>(r.fill >> 8);
    color_fill_byte[1] = static_cast<uint8_t>(r.fill & 0xFF);
}

void check_registers(const Registers& r) {
    if (color_byte[0] != r.colour >> 8 || color_byte[1] != (r.colour & 0xFF)) {
        fail("drawing colour register changed");
    }
    if (color_fill_byte[0] != r.fill >> 8 || color_fill_byte[1] != (r.fill & 0xFF)) {
        fail("fill colour register changed");
    }
}

// ---- What a call may do ----

struct Box {
    int32_t x0, y0, x1, y1; // inclusive, in the plane (not clipped)
    bool holds(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

std::optional<Box> unite(std::optional<Box> a, std::optional<Box> b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return Box{std::min(a->x0, b->x0), std::min(a->y0, b->y0), std::max(a->x1, b->x1),
               std::max(a->y1, b->y1)};
}

Box points(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    return Box{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
}

std::optional<Box> hrun(int32_t x, int32_t y, int32_t w) {
    if (w <= 0) {
        return std::nullopt;
    }
    return Box{x, y, x + w - 1, y};
}

std::optional<Box> vrun(int32_t x, int32_t y, int32_t h) {
    if (h <= 0) {
        return std::nullopt;
    }
    return Box{x, y, x, y + h - 1};
}

// The windows a call may send.
enum class Windows {
    shapes,  // runs and rectangles (on the screen, filled exactly) and pixel windows
    text,    // glyph columns of eight pixels, addresses unchecked
    corner,  // one window from a point to the bottom-right corner, any number of pixels
    display, // no window: one display mode command
};

struct Expect {
    Windows windows = Windows::shapes;
    std::optional<Box> box; // where pixels may go; none: nowhere
    bool anywhere = false;  // the shape's 16-bit sums wrap: its pixels may land anywhere
    uint16_t colour = 0;    // the value of every pixel
    bool black_too = false; // text: its background is black
    uint8_t display_command = 0;
    Registers registers{}; // the flat interface's, as set before the call
};

// Everything a circle of radius r about (cx, cy) can reach: its steps keep
// both offsets between 0 and |r|, and runs reach `below` rows further down.
// When a sum of the centre and the radius does not fit 16 bits the wrapped
// coordinates may land anywhere. (A run length that wraps only shortens
// the run or drops it.)
void circle_box(Expect& e, int32_t cx, int32_t cy, int32_t r, int32_t below = 0) {
    const int32_t a = r < 0 ? -r : r;
    if (!fits16(cx - a) || !fits16(cx + a) || !fits16(cy - a) || !fits16(cy + a)) {
        e.anywhere = true;
        return;
    }
    e.box = unite(e.box, Box{cx - a, cy - a, cx + a, cy + a + std::max(below, 0)});
}

// ---- Reading the panel's bytes back ----

// The screen as the bytes sent so far place their pixels, from the start.
Screen expected_screen;

// The loops over the whole screen are the same for every input: they are
// kept out of the coverage, whose compare hooks would cost a tenth of the
// run and fill the fuzzer's table of compared values with pixels.
[[clang::no_sanitize("coverage")]] void read_screen(const sim::Panel& panel, Screen& out) {
    for (int32_t y = 0; y < screen_size; y++) {
        for (int32_t x = 0; x < screen_size; x++) {
            out[at(x, y)] = panel.memory(x, y);
        }
    }
}

// A Draw_Pixel window and a text glyph column alike: one column, eight rows.
bool glyph_column(const sim::PanelWindow& w) {
    return w.first_column == w.last_column && w.last_row == static_cast<uint8_t>(w.first_row + 7);
}

// Checks one call's panel bytes, as the window decoder reads them, against
// what the call may do, and places its pixels in the expected screen.
class CallBytes final : public sim::WindowDecoder::Reader {
  public:
    explicit CallBytes(const Expect& e) : e_(e) {}

    // True when some pixel's place is unknown (text past the last
    // address): the caller then reads the screen.
    bool unplaced() const { return unplaced_; }
    // At the end of the call's bytes.
    void finish() const {
        if (e_.windows == Windows::display && !display_sent_) {
            fail("Invert sent no display mode command");
        }
    }

    void command(uint64_t /*at*/, const sim::ssd1351::Command& command,
                 const std::vector<uint8_t>& params) override {
        switch (command.code) {
        case ssd1351::SET_COLUMN:
        case ssd1351::SET_ROW:
            // The decoder keeps the window they set.
            if (params.size() < 2) {
                fail("window command without its two addresses");
            }
            break;
        case ssd1351::DISPLAY_NORMAL:
        case ssd1351::DISPLAY_INVERSE:
            if (e_.windows != Windows::display || command.code != e_.display_command ||
                display_sent_) {
                fail("display mode command not asked for");
            }
            display_sent_ = true;
            break;
        default:
            fail("command no drawing call sends");
        }
    }
    void unknown_command(uint64_t /*at*/, uint8_t /*code*/) override {
        fail("command no drawing call sends");
    }
    void stray_data(uint64_t /*at*/, uint8_t /*byte*/) override {
        fail("data byte outside a window's write");
    }
    void write_begins(const sim::RamWrite& write) override {
        // The columns and rows must have come in this call's bytes.
        if (!write.window) {
            fail("Write RAM without a window of the call's own");
        }
    }
    void pixel(const sim::RamWrite& write, uint16_t value) override;
    void write_ends(const sim::RamWrite& write) override;

  private:
    const Expect& e_;
    bool unplaced_ = false;
    bool display_sent_ = false;
};

// With the controller's addressing: a window fills row by row from its
// top-left corner.
void CallBytes::pixel(const sim::RamWrite& write, uint16_t value) {
    if (value != e_.colour && !(e_.black_too && value == 0)) {
        fail("pixel not in the shape's colour");
    }
    const sim::PanelWindow& w = *write.window;
    const auto n = static_cast<int32_t>(write.pixels);
    int32_t x = -1;
    int32_t y = -1;
    if (w.on_screen()) {
        x = w.first_column + n % w.width();
        y = w.first_row + n / w.width() % w.height();
    } else if (n == 0 && w.first_column <= last_address && w.first_row <= last_address) {
        x = w.first_column; // the first pixel of any window goes to its first address
        y = w.first_row;
    }
    if (x < 0) {
        if (e_.windows != Windows::text) {
            fail("pixel sent where the window has no address on the screen", w.first_column,
                 w.first_row);
        }
        unplaced_ = true;
        return;
    }
    if (!e_.anywhere && (!e_.box || !e_.box->holds(x, y))) {
        fail("pixel outside the shape's bounding box", x, y);
    }
    expected_screen[at(x, y)] = value;
}

void CallBytes::write_ends(const sim::RamWrite& write) {
    if (write.odd_byte) {
        fail("half a pixel");
    }
    const sim::PanelWindow& w = *write.window;
    const auto pixels = static_cast<int32_t>(write.pixels);
    if (pixels == 0) {
        // An empty window (a run or a side of length 0) still starts on the screen.
        if (e_.windows != Windows::text &&
            (w.first_column > last_address || w.first_row > last_address)) {
            fail("empty window starts off the screen", w.first_column, w.first_row);
        }
        return;
    }
    switch (e_.windows) {
    case Windows::shapes:
        if (w.on_screen() && pixels == w.area()) {
            return;
        }
        if (glyph_column(w) && pixels == 1) {
            return;
        }
        fail(w.on_screen() || glyph_column(w) ? "window got a number of pixels other than it holds"
                                              : "window with pixels has an address outside 0-127",
             w.first_column, w.first_row);
    case Windows::text:
        if (!glyph_column(w) || pixels != 8) {
            fail("glyph column is not one column of eight pixels", w.first_column, w.first_row);
        }
        return;
    case Windows::corner:
        if (w.last_column != last_address || w.last_row != last_address ||
            w.first_column > last_address || w.first_row > last_address) {
            fail("window does not run from its point to the corner", w.first_column, w.first_row);
        }
        return;
    case Windows::display:
        fail("pixels from a call that draws none");
    }
}

// Checks a call's bytes; true when the screen must be read (above).
bool check_bytes(const std::vector<sim::PanelByte>& bytes, const Expect& e) {
    CallBytes checks(e);
    sim::decode_windows(bytes, checks);
    checks.finish();
    return checks.unplaced();
}

// ---- Drawing one call ----

Drawn& note(Call call, std::initializer_list<int32_t> args, uint16_t colour) {
    Drawn& d = drawn[static_cast<size_t>(drawn_count++)];
    d = Drawn{};
    d.call = call;
    d.colour = colour;
    for (const int32_t a : args) {
        d.args[static_cast<size_t>(d.arg_count++)] = a;
    }
    return d;
}

// A short text: a length byte, then up to four bytes of any value.
void read_text(Input& in, Drawn& d) {
    const size_t n = in.byte() % (max_text + 1);
    for (size_t i = 0; i < n; i++) {
        d.text[i] = static_cast<char>(in.byte());
    }
    d.text[n] = '\0';
    d.has_text = true;
}

// Draws one call from the input on `canvas` and returns what it may do.
Expect draw(Input& in, oled::Canvas& canvas) {
    const auto call = static_cast<Call>(in.byte() % static_cast<uint8_t>(Call::count));
    const uint16_t colour = in.word();
    Expect e;
    e.colour = colour;
    e.registers = registers_apart_from(colour);
    set_registers(e.registers);

    switch (call) {
    case Call::pixel: {
        const int16_t x = in.number(position), y = in.number(position);
        note(call, {x, y}, colour);
        canvas.pixel(x, y, colour);
        e.box = Box{x, y, x, y};
        break;
    }
    case Call::hline:
    case Call::vline: {
        const int16_t x = in.number(position), y = in.number(position), n = in.number(length);
        note(call, {x, y, n}, colour);
        if (call == Call::hline) {
            canvas.hline(x, y, n, colour);
            e.box = hrun(x, y, n);
        } else {
            canvas.vline(x, y, n, colour);
            e.box = vrun(x, y, n);
        }
        break;
    }
    case Call::line:
    case Call::stepped_line: {
        const int16_t x0 = in.number(position), y0 = in.number(position);
        const int16_t x1 = wrap16(x0 + in.number(span)), y1 = wrap16(y0 + in.number(span));
        note(call, {x0, y0, x1, y1}, colour);
        if (call == Call::line) {
            canvas.line(x0, y0, x1, y1, colour);
        } else {
            canvas.stepped_line(x0, y0, x1, y1, colour);
        }
        e.box = points(x0, y0, x1, y1);
        break;
    }
    case Call::rect: {
        const int16_t x = in.number(position), y = in.number(position);
        const int16_t w = in.number(length), h = in.number(length);
        note(call, {x, y, w, h}, colour);
        canvas.rect(x, y, w, h, colour);
        e.box = unite(unite(hrun(x, y, w), hrun(x, wrap16(y + h - 1), w)),
                      unite(vrun(x, y, h), vrun(wrap16(x + w - 1), y, h)));
        break;
    }
    case Call::fill_rect: {
        const auto x = static_cast<uint16_t>(in.number(position));
        const auto y = static_cast<uint16_t>(in.number(position));
        const auto w = static_cast<uint16_t>(in.number(length));
        auto h = static_cast<uint16_t>(in.number(length));
        if (w > short_side && h > short_side) {
            h = short_side;
        }
        note(call, {x, y, w, h}, colour);
        e.colour = static_cast<uint16_t>(~colour);
        canvas.fill_rect(x, y, w, h, e.colour);
        if (w > 0 && h > 0) {
            e.box = Box{x, y, x + w - 1, y + h - 1};
        }
        break;
    }
    case Call::triangle: {
        std::array<int16_t, 6> v{};
        v[0] = in.number(position);
        v[1] = in.number(position);
        for (size_t i = 2; i < v.size(); i++) {
            v[i] = wrap16(v[i % 2] + in.number(span));
        }
        note(call, {v[0], v[1], v[2], v[3], v[4], v[5]}, colour);
        canvas.triangle(v[0], v[1], v[2], v[3], v[4], v[5], colour);
        e.box = unite(unite(points(v[0], v[1], v[2], v[3]), points(v[2], v[3], v[4], v[5])),
                      points(v[4], v[5], v[0], v[1]));
        break;
    }
    case Call::circle:
    case Call::quarter_arcs: {
        const int16_t x = in.number(position), y = in.number(position), r = in.number(length);
        if (call == Call::circle) {
            note(call, {x, y, r}, colour);
            canvas.circle(x, y, r, colour);
        } else {
            const uint8_t quarters = in.byte();
            note(call, {x, y, r, quarters}, colour);
            canvas.quarter_arcs(x, y, r, quarters, colour);
        }
        circle_box(e, x, y, r);
        break;
    }
    case Call::fill_circle: {
        const int16_t x = in.number(position), y = in.number(position);
        const int16_t r = in.number(fill_radius);
        note(call, {x, y, r}, colour);
        canvas.fill_circle(x, y, r, colour);
        circle_box(e, x, y, r);
        break;
    }
    case Call::half_discs: {
        const int16_t x = in.number(position), y = in.number(position);
        const int16_t r = in.number(fill_radius);
        const uint8_t halves = in.byte();
        auto delta = in.number(length);
        if (r > small_fill_radius || r < -small_fill_radius) {
            delta = std::clamp(delta, length.near_first,
                               wrap16(length.near_first + length.near_count - 1));
        }
        note(call, {x, y, r, halves, delta}, colour);
        canvas.half_discs(x, y, r, halves, delta, colour);
        circle_box(e, x, y, r, delta);
        break;
    }
    case Call::round_rect: {
        const int16_t x = in.number(position), y = in.number(position);
        const int16_t w = in.number(length), h = in.number(length), r = in.number(length);
        note(call, {x, y, w, h, r}, colour);
        canvas.round_rect(x, y, w, h, r, colour);
        // Four edges between the corner centres, then a quarter arc about
        // each centre, every value taken in 16 bits.
        const int16_t left = wrap16(x + r), right = wrap16(x + w - r - 1);
        const int16_t top = wrap16(y + r), bottom = wrap16(y + h - r - 1);
        const int16_t across = wrap16(w - 2 * r), down = wrap16(h - 2 * r);
        e.box = unite(unite(hrun(left, y, across), hrun(left, wrap16(y + h - 1), across)),
                      unite(vrun(x, top, down), vrun(wrap16(x + w - 1), top, down)));
        circle_box(e, left, top, r);
        circle_box(e, right, top, r);
        circle_box(e, right, bottom, r);
        circle_box(e, left, bottom, r);
        break;
    }
    case Call::invert: {
        const uint8_t flag = in.byte();
        note(call, {flag}, colour);
        canvas.invert(flag != 0);
        e.windows = Windows::display;
        e.display_command = flag != 0 ? ssd1351::DISPLAY_INVERSE : ssd1351::DISPLAY_NORMAL;
        break;
    }
    case Call::text_5x8:
    case Call::text_8x16:
    case Call::text_of_size: {
        const uint8_t x = in.byte(), y = in.byte();
        int32_t size = call == Call::text_5x8 ? 0 : 1;
        if (call == Call::text_of_size) {
            const int32_t b = in.byte();
            size = b < 128 ? b : b - 256; // a signed byte
        }
        Drawn& d = call == Call::text_of_size ? note(call, {x, y, size}, colour)
                                              : note(call, {x, y}, colour);
        read_text(in, d);
        if (size == 0) {
            canvas.text_5x8(x, y, d.text.data(), colour);
        } else if (size == 1) {
            canvas.text_8x16(x, y, d.text.data(), colour);
        }
        // Columns wrap and may pass 127; the rows are the text's own,
        // unless they pass the last row.
        const int32_t rows = size == 0 ? 8 : 16;
        e.windows = Windows::text;
        e.black_too = true;
        if (size == 0 || size == 1) {
            if (y + rows <= screen_size) {
                e.box = Box{0, y, last_address, y + rows - 1};
            } else {
                e.anywhere = true;
            }
        }
        break;
    }
    case Call::window_from: {
        const auto x = static_cast<uint16_t>(in.number(position));
        const auto y = static_cast<uint16_t>(in.number(position));
        const uint8_t count = in.byte();
        note(call, {x, y, count}, colour);
        canvas.window_from(x, y);
        if (x <= last_address && y <= last_address) {
            for (int i = 0; i < count; i++) {
                canvas.stream(colour);
            }
            e.box = Box{x, y, last_address, last_address};
        }
        e.windows = Windows::corner;
        break;
    }
    case Call::glyph_column: {
        const uint8_t x = in.byte(), y = in.byte(), bits = in.byte();
        note(call, {x, y, bits}, colour);
        canvas.glyph_column(x, y, bits, colour);
        e.windows = Windows::text;
        e.black_too = true;
        if (x <= last_address && y + 8 <= screen_size) {
            e.box = Box{x, y, x, y + 7};
        } else {
            e.anywhere = true;
        }
        break;
    }
    case Call::count:
        break;
    }
    return e;
}

// After a call whose pixels could not all be placed: every pixel that
// changed lies in the call's box, and the screen is taken as it is.
[[clang::no_sanitize("coverage")]] void take_screen(const sim::Panel& panel, const Expect& e) {
    Screen now{};
    read_screen(panel, now);
    for (int32_t y = 0; y < screen_size; y++) {
        for (int32_t x = 0; x < screen_size; x++) {
            if (now[at(x, y)] != expected_screen[at(x, y)] && !e.anywhere &&
                (!e.box || !e.box->holds(x, y))) {
                fail("pixel changed outside the text's rows", x, y);
            }
        }
    }
    expected_screen = now;
}

// The panel holds what the bytes sent put there.
[[clang::no_sanitize("coverage")]] void check_screen(const sim::Panel& panel) {
    Screen shown{};
    read_screen(panel, shown);
    for (int32_t y = 0; y < screen_size; y++) {
        for (int32_t x = 0; x < screen_size; x++) {
            if (shown[at(x, y)] != expected_screen[at(x, y)]) {
                fail("the panel holds another pixel than the bytes sent put there", x, y);
            }
        }
    }
}

// What the run has drawn, for FUZZ_DRAWING_COUNT=1: printed at exit, so a
// campaign can say how many drawing calls it made, not only inputs.
struct Tally {
    uint64_t inputs = 0;
    uint64_t calls = 0;
    uint64_t panel_bytes = 0;
};
Tally tally;

void print_tally() {
    std::fprintf(stderr, "fuzz_drawing: %llu inputs, %llu drawing calls, %llu panel bytes\n",
                 static_cast<unsigned long long>(tally.inputs),
                 static_cast<unsigned long long>(tally.calls),
                 static_cast<unsigned long long>(tally.panel_bytes));
}

} // namespace

// The emulated board allocates a little for every kernel call, and every
// input makes a board of its own; the address sanitizer's default
// quarantine of freed blocks (256 MB) then fills within a minute and the
// process grows past 350 MB. A smaller one still holds the last few
// hundred thousand frees.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer's own hook
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool counted = [] {
        const char* const count = std::getenv("FUZZ_DRAWING_COUNT");
        return count != nullptr && count[0] != '\0' && std::atexit(print_tally) == 0;
    }();
    // A fresh board and a panel of its own, started up and flushed; the
    // screen it leaves is where the input's pixels go.
    sim::Board& board = sim::reset_board(sim::BoardConfig::of(sim::Profile::free_cs));
    oled::Options options;
    options.link = oled::Link::burst;
    oled::Result<oled::Panel> opened = oled::Panel::open(options);
    if (!opened) {
        std::fprintf(stderr, "fuzz_drawing: %s\n", opened.error().message().c_str());
        std::abort();
    }
    opened->flush();
    oled::Canvas& canvas = opened->canvas();
    const int32_t cs = oled::chip_select_line(options);
    sim::Panel& panel = board.panel();
    panel.record(true);
    panel.clear_accepted();
    read_screen(panel, expected_screen);
    drawn_count = 0;

    Input in(data, size);
    size_t sent = 0;
    bool drew = false;
    while (!in.done() && drawn_count < max_calls && sent <= panel_byte_budget) {
        const Expect e = draw(in, canvas);
        opened->flush();
        check_registers(e.registers);
        // Flushed, the call's bytes are out and their frame ended.
        if (!board.line_level(cs)) {
            fail("chip select left low");
        }
        if (!panel.anomalies().empty()) {
            std::fprintf(stderr, "panel: %s\n", panel.anomalies().front().c_str());
            fail("the panel saw something a correct driver never sends");
        }
        if (check_bytes(panel.accepted(), e)) {
            take_screen(panel, e);
        }
        drew = drew || !panel.accepted().empty();
        sent += panel.accepted().size();
        panel.clear_accepted();
    }
    if (counted) {
        tally.inputs++;
        tally.calls += static_cast<uint64_t>(drawn_count);
        tally.panel_bytes += sent;
    }

    // FUZZ_DRAWING_SHOW=1 lists the calls of every input run, to read a finding.
    static const bool show = std::getenv("FUZZ_DRAWING_SHOW") != nullptr;
    if (show) {
        print_calls();
    }

    // The panel holds what the bytes sent put there (nothing to see when
    // nothing was sent).
    if (drew) {
        check_screen(panel);
    }
    return 0;
}
