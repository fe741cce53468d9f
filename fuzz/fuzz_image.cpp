// Fuzz target: oled_show's picture path (tools/picture.h) with arbitrary
// bytes as the file: the look at the headers, stb_image's decoding behind
// it, the placing, the averaging in linear light and the rounding or
// dithering to RGB565. No panel: the screen it would show is checked.
//
// An input is the whole file. How it is shown follows from its length,
// so that an input file replays exactly what the fuzzer ran: the fit
// (length % 3: contain, cover, stretch), dithering ((length / 3) % 2) and
// one of four backgrounds ((length / 6) % 4). A picture may have at most
// 512 x 512 pixels (larger ones are refused by their headers' size, before
// any decoding), so that no input takes long. Checks:
//  - a refusal says why, in a sentence;
//  - a decoded picture holds four bytes for each of its pixels;
//  - the screen is 128 x 128 pixels, the box of the fit on it and at least
//    a pixel, and outside the box every pixel is the background's RGB565;
//  - not dithered, no channel of a pixel lies outside the range of what it
//    averages (the picture's pixels, and the background where one is not
//    wholly opaque), rounded as the screen rounds: an average in linear
//    light stays between the lightest and darkest of its parts.
// A failed check prints what failed and aborts, which libFuzzer reports.
#include "picture.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t max_pixels = size_t{512} * 512;

constexpr picture::Rgb8 backgrounds[4] = {{0, 0, 0}, {255, 255, 255}, {18, 52, 86}, {200, 7, 99}};

[[noreturn]] void fail(const char* what, size_t size) {
    std::fprintf(stderr, "fuzz_image: %s (an input of %zu bytes)\n", what, size);
    std::abort();
}

// The channel levels of an RGB565 colour: red and blue of 31, green of 63.
std::array<unsigned, 3> levels_of(uint16_t v) {
    return {static_cast<unsigned>(v >> 11), static_cast<unsigned>((v >> 5) & 0x3F),
            static_cast<unsigned>(v & 0x1F)};
}

// What the run has seen, for FUZZ_IMAGE_COUNT=1: printed at exit.
struct Tally {
    unsigned long long inputs = 0;
    unsigned long long decoded = 0;
};
Tally tally;

void print_tally() {
    std::fprintf(stderr, "fuzz_image: %llu inputs, %llu decoded, %llu refused\n", tally.inputs,
                 tally.decoded, tally.inputs - tally.decoded);
}

} // namespace

// A small quarantine of freed blocks, as for fuzz_drawing: every input
// decodes into blocks of its own, and the default 256 MB would soon fill.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer's own hook
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool counted = [] {
        const char* const count = std::getenv("FUZZ_IMAGE_COUNT");
        return count != nullptr && count[0] != '\0' && std::atexit(print_tally) == 0;
    }();
    (void)counted;
    tally.inputs++;
    const oled::Result<picture::Picture> decoded = picture::decode(data, size, max_pixels);
    if (!decoded) {
        if (decoded.error().message().empty()) {
            fail("a refusal without a reason", size);
        }
        return 0;
    }
    tally.decoded++;
    const picture::Picture& p = *decoded;
    if (p.width <= 0 || p.height <= 0 ||
        static_cast<size_t>(p.width) * static_cast<size_t>(p.height) > max_pixels ||
        p.rgba.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4) {
        fail("a picture whose bytes are not its size", size);
    }

    const auto fit = static_cast<picture::Fit>(size % 3);
    const bool dither = (size / 3) % 2 == 1;
    const picture::Rgb8 background = backgrounds[(size / 6) % 4];
    const std::vector<uint16_t> screen = picture::render(p, fit, background, dither);
    if (screen.size() != size_t{picture::side} * picture::side) {
        fail("a screen of another size", size);
    }
    const picture::Placement box = picture::place(p.width, p.height, fit);
    if (box.dw < 1 || box.dh < 1 || box.dx < 0 || box.dy < 0 || box.dx + box.dw > picture::side ||
        box.dy + box.dh > picture::side) {
        fail("a box off the screen", size);
    }
    const uint16_t bar = picture::rgb565_of(background);

    // The range of each channel over what the box averages.
    std::array<int, 3> low = {255, 255, 255};
    std::array<int, 3> high = {0, 0, 0};
    const auto take = [&low, &high](const uint8_t* rgb) {
        for (size_t c = 0; c < 3; c++) {
            low[c] = std::min<int>(low[c], rgb[c]);
            high[c] = std::max<int>(high[c], rgb[c]);
        }
    };
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        if (p.rgba[i + 3] != 0) {
            take(&p.rgba[i]);
        }
        if (p.rgba[i + 3] != 255) {
            const uint8_t under[3] = {background.r, background.g, background.b};
            take(under);
        }
    }
    constexpr std::array<int, 3> top = {31, 63, 31};
    constexpr size_t side = picture::side;
    for (size_t i = 0; i < screen.size(); i++) {
        const int x = static_cast<int>(i % side);
        const int y = static_cast<int>(i / side);
        const uint16_t v = screen[i];
        const bool in_box =
            x >= box.dx && x < box.dx + box.dw && y >= box.dy && y < box.dy + box.dh;
        if (!in_box) {
            if (v != bar) {
                fail("a pixel outside the box not the background", size);
            }
            continue;
        }
        if (dither) {
            continue;
        }
        const std::array<unsigned, 3> level = levels_of(v);
        for (size_t c = 0; c < 3; c++) {
            const auto lowest = static_cast<unsigned>((low[c] * top[c] + 127) / 255);
            const auto highest = static_cast<unsigned>((high[c] * top[c] + 127) / 255);
            if (level[c] < lowest || level[c] > highest) {
                fail("a pixel outside the range of what it averages", size);
            }
        }
    }
    return 0;
}
