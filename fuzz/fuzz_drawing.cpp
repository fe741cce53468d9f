// Fuzz target: every drawing operation with arbitrary arguments against
// the emulated panel. After each call it checks that no run or filled
// rectangle sent a window address outside 0-127 for the pixels it wrote,
// and that no pixel outside the shape's own bounding box (clipped to the
// screen) changed. A failed check aborts, which libFuzzer reports.
#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "board.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

struct Box {
    int32_t x0, y0, x1, y1; // inclusive, unclipped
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

int16_t wrap(int32_t v) {
    return static_cast<int16_t>(v);
}
bool fits(int32_t v) {
    return v >= -32768 && v <= 32767;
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

// The box of everything a circle of radius r about (x0, y0) can touch,
// or the whole plane (nullopt plus `unknown`) when its 16-bit arithmetic
// wraps and the pixels may land anywhere.
std::optional<Box> circle(int32_t x0, int32_t y0, int32_t r, int32_t extra, bool& unknown) {
    const int32_t a = r < 0 ? -r : r;
    if (!fits(x0 - a) || !fits(x0 + a) || !fits(y0 - a) || !fits(y0 + a + std::max(extra, 0)) ||
        !fits(2 * a + 1 + extra)) {
        unknown = true;
        return std::nullopt;
    }
    return Box{x0 - a, y0 - a, x0 + a, y0 + a + std::max(extra, 0)};
}

std::array<uint16_t, 128 * 128> snapshot(const sim::Panel& panel) {
    std::array<uint16_t, 128 * 128> out{};
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            out[static_cast<size_t>(y * 128 + x)] = panel.memory(x, y);
        }
    }
    return out;
}

[[noreturn]] void fail(const char* what, int op, int x, int y) {
    std::fprintf(stderr, "fuzz_drawing: op %d: %s at %d,%d\n", op, what, x, y);
    std::abort();
}

// Windows the operation opened that received pixels must lie on the screen.
// A one-pixel Draw_Pixel window may run past the bottom row.
void check_windows(const std::vector<sim::PanelByte>& bytes, size_t from, int op, bool pixel_op) {
    std::array<int, 4> window{0, 0, 0, 0};
    size_t pixels = 0;
    bool open = false;
    auto close_window = [&] {
        if (open && pixels > 0) {
            const bool pixel_window = pixel_op && window[0] == window[1] && pixels == 2;
            const int row_end_limit = pixel_window ? 255 : 127;
            if (window[0] > 127 || window[1] > 127 || window[2] > 127 ||
                window[3] > row_end_limit) {
                fail("window address outside the screen", op, window[0], window[2]);
            }
        }
        open = false;
        pixels = 0;
    };
    for (size_t i = from; i < bytes.size(); i++) {
        if (!bytes[i].data) {
            const uint8_t command = bytes[i].value;
            if (command == 0x15 && i + 2 < bytes.size()) {
                close_window();
                window[0] = bytes[i + 1].value;
                window[1] = bytes[i + 2].value;
                i += 2;
            } else if (command == 0x75 && i + 2 < bytes.size()) {
                window[2] = bytes[i + 1].value;
                window[3] = bytes[i + 2].value;
                i += 2;
            } else if (command == 0x5C) {
                open = true;
            } else {
                close_window();
            }
        } else if (open) {
            pixels++;
        }
    }
    close_window();
}

bool initialised = false;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Board& board = sim::board();
    if (!initialised) {
        sim::reset_board(sim::BoardConfig::of(sim::Profile::free_cs));
        Device_Init();
        initialised = true;
    }
    sim::board().panel().record(true);
    FuzzedDataProvider input(data, size);
    int steps = 0;
    while (input.remaining_bytes() > 0 && steps++ < 16) {
        const int op = input.ConsumeIntegralInRange<int>(0, 15);
        auto s = [&] { return input.ConsumeIntegral<int16_t>(); };
        // Small coordinates are the interesting ones; mix them in.
        auto c = [&] {
            return input.ConsumeBool()
                       ? static_cast<int16_t>(input.ConsumeIntegralInRange<int>(-8, 140))
                       : s();
        };
        const int16_t a = c(), b = c(), d = c(), e = c(), f = c(), g = c();
        const uint16_t colour = input.ConsumeIntegral<uint16_t>();
        const uint8_t mask = input.ConsumeIntegral<uint8_t>();
        Set_Color(colour);
        Set_FillColor(static_cast<uint16_t>(~colour));
        const uint8_t before_colour[2] = {color_byte[0], color_byte[1]};
        const uint8_t before_fill[2] = {color_fill_byte[0], color_fill_byte[1]};

        const auto before = snapshot(board.panel());
        const size_t from = board.panel().accepted().size();
        std::optional<Box> box;
        bool unknown = false;
        bool pixel_op = false;
        bool whole_screen = false;
        switch (op) {
        case 0:
            Draw_Pixel(a, b);
            box = Box{a, b, a, b};
            pixel_op = true;
            break;
        case 1:
            Draw_FastHLine(a, b, d);
            box = hrun(a, b, d);
            break;
        case 2:
            Draw_FastVLine(a, b, d);
            box = vrun(a, b, d);
            break;
        case 3:
            Draw_Line(a, b, d, e);
            box = points(a, b, d, e);
            pixel_op = true;
            break;
        case 4:
            Write_Line(a, b, d, e);
            box = points(a, b, d, e);
            pixel_op = true;
            break;
        case 5:
            Draw_Rect(a, b, d, e);
            box = unite(unite(hrun(a, b, d), hrun(a, wrap(b + e - 1), d)),
                        unite(vrun(a, b, e), vrun(wrap(a + d - 1), b, e)));
            break;
        case 6: {
            const auto ux = static_cast<uint16_t>(a), uy = static_cast<uint16_t>(b);
            const auto uw = static_cast<uint16_t>(d), uh = static_cast<uint16_t>(e);
            Fill_Rect(ux, uy, uw, uh);
            if (uw > 0 && uh > 0) {
                box = Box{ux, uy, ux + uw - 1, uy + uh - 1};
            }
            break;
        }
        case 7:
            Draw_Triangle(a, b, d, e, f, g);
            box = unite(unite(points(a, b, d, e), points(d, e, f, g)), points(f, g, a, b));
            pixel_op = true;
            break;
        case 8:
            Draw_Circle(a, b, d);
            box = circle(a, b, d, 0, unknown);
            pixel_op = true;
            break;
        case 9:
            Fill_Circle(a, b, d);
            box = circle(a, b, d, 0, unknown);
            break;
        case 10:
            DrawCircle_Helper(a, b, d, mask);
            box = circle(a, b, d, 0, unknown);
            pixel_op = true;
            break;
        case 11:
            FillCircle_Helper(a, b, d, mask, e);
            box = circle(a, b, d, e, unknown);
            break;
        case 12: {
            Draw_RoundRect(a, b, d, e, f);
            const int32_t r = f;
            box = unite(unite(hrun(a + r, b, d - 2 * r), hrun(a + r, b + e - 1, d - 2 * r)),
                        unite(vrun(a, b + r, e - 2 * r), vrun(a + d - 1, b + r, e - 2 * r)));
            for (const auto& [cx, cy] : {std::pair<int32_t, int32_t>{a + r, b + r},
                                         {a + d - r - 1, b + r},
                                         {a + d - r - 1, b + e - r - 1},
                                         {a + r, b + e - r - 1}}) {
                if (!fits(cx) || !fits(cy)) {
                    unknown = true;
                } else {
                    box = unite(box, circle(cx, cy, r, 0, unknown));
                }
            }
            if (!fits(a + r) || !fits(b + r) || !fits(d - 2 * r) || !fits(e - 2 * r) ||
                !fits(a + d - 1) || !fits(b + e - 1)) {
                unknown = true;
            }
            pixel_op = true;
            break;
        }
        case 13:
            Fill_Color(colour);
            whole_screen = true;
            break;
        case 14:
            Invert(mask);
            break;
        default:
            Draw_FastHLine(a, b, static_cast<int16_t>(mask));
            box = hrun(a, b, mask);
            break;
        }

        check_windows(board.panel().accepted(), from, op, pixel_op);
        if (op != 13 && (color_byte[0] != before_colour[0] || color_byte[1] != before_colour[1])) {
            fail("drawing colour register changed", op, 0, 0);
        }
        if (color_fill_byte[0] != before_fill[0] || color_fill_byte[1] != before_fill[1]) {
            fail("fill colour register changed", op, 0, 0);
        }
        if (!whole_screen && !unknown) {
            const auto after = snapshot(board.panel());
            for (int y = 0; y < 128; y++) {
                for (int x = 0; x < 128; x++) {
                    const size_t i = static_cast<size_t>(y * 128 + x);
                    if (after[i] == before[i]) {
                        continue;
                    }
                    if (!box || x < box->x0 || x > box->x1 || y < box->y0 || y > box->y1) {
                        fail("pixel changed outside the shape's box", op, x, y);
                    }
                }
            }
        }
        board.panel().clear_accepted();
    }
    return 0;
}
