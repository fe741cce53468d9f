// Picture files the tests of oled_show make: PNG by libpng, BMP and GIF
// byte by byte, as their formats lay them out; and a picture of flat
// colours in stripes.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace test {

// Pixel (x, y) of a picture `width` pixels wide, counted row by row.
inline size_t pixel_index(int x, int y, int width) {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

// An RGBA picture, four bytes a pixel, row by row.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Rgba(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h * 4)) {}
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        uint8_t* p = &pixels[pixel_index(x, y, width) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
};

// A picture of opaque pixels of every kind of colour, the same for the
// same seed: each channel the high byte of a linear congruential sequence.
inline Rgba noise(int width, int height, uint32_t seed) {
    Rgba picture(width, height);
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const uint8_t r = next();
            const uint8_t g = next();
            picture.set(x, y, r, g, next());
        }
    }
    return picture;
}

// The picture as a PNG file (RGBA, 8 bits a channel).
inline std::string png_file(const Rgba& picture) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr) ==
        0) {
        return {};
    }
    std::string out(size, '\0');
    if (png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0,
                                  nullptr) == 0) {
        return {};
    }
    out.resize(size);
    return out;
}

inline void put_le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The picture as a 24-bit BMP: a 14-byte file header, the 40-byte bitmap
// header, then the rows, each blue, green, red a pixel and padded to four
// bytes, from the bottom row up (from the top with `top_down`, a negative
// height).
inline std::string bmp_file(const Rgba& picture, bool top_down = false) {
    const int w = picture.width;
    const int h = picture.height;
    const int stride = (w * 3 + 3) / 4 * 4;
    std::string rows;
    for (int i = 0; i < h; i++) {
        const int y = top_down ? i : h - 1 - i;
        for (int x = 0; x < w; x++) {
            const uint8_t* p = &picture.pixels[pixel_index(x, y, w) * 4];
            rows += static_cast<char>(p[2]);
            rows += static_cast<char>(p[1]);
            rows += static_cast<char>(p[0]);
        }
        rows.append(static_cast<size_t>(stride - w * 3), '\0');
    }
    std::string out = "BM";
    put_le(out, static_cast<uint32_t>(54 + rows.size()), 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4); // where the rows begin
    put_le(out, 40, 4);
    put_le(out, static_cast<uint32_t>(w), 4);
    put_le(out, static_cast<uint32_t>(top_down ? -h : h), 4);
    put_le(out, 1, 2);  // planes
    put_le(out, 24, 2); // bits a pixel
    put_le(out, 0, 4);  // no compression
    put_le(out, static_cast<uint32_t>(rows.size()), 4);
    put_le(out, 2835, 4); // 72 dpi
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    return out + rows;
}

// A GIF89a of one pixel a frame: a two-colour global palette (`first`,
// `second`, three bytes each), then one frame for each palette index of
// `frames`. Its image data: LZW with a minimum code size of 2, so codes of
// 3 bits, least significant bit first: clear (4), the index, end (5) -
// 4 | index << 3 | 5 << 6 over two bytes.
inline std::string gif_file(const uint8_t first[3], const uint8_t second[3],
                            std::initializer_list<int> frames) {
    std::string out = "GIF89a";
    put_le(out, 1, 2); // the screen: 1 x 1
    put_le(out, 1, 2);
    out += '\x80'; // a global palette of 2 colours
    out += '\0';   // background index
    out += '\0';   // aspect
    out.append(reinterpret_cast<const char*>(first), 3);
    out.append(reinterpret_cast<const char*>(second), 3);
    for (const int index : frames) {
        out += '\x2C';     // an image descriptor
        put_le(out, 0, 4); // at 0, 0
        put_le(out, 1, 2); // 1 x 1
        put_le(out, 1, 2);
        out += '\0'; // no local palette
        out += '\x02';
        const uint32_t codes = 4u | static_cast<uint32_t>(index) << 3 | 5u << 6;
        out += '\x02'; // one sub-block of two bytes
        out += static_cast<char>(codes & 0xFF);
        out += static_cast<char>(codes >> 8);
        out += '\0';
    }
    return out + '\x3B';
}

} // namespace test
