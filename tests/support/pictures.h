// Pictures of the panel: screens as the tests work them out (RGB565, row
// by row) and PNG files read back, compared pixel by pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

constexpr int side = 128; // the panel's columns and rows

// A whole screen as the panel shows it, row by row, RGB565.
using Screen = std::vector<uint16_t>;

size_t screen_index(int x, int y);
Screen black_screen();

// "" when every pixel passes, else how many fail and the first few.
std::string violations(const Screen& screen, const std::function<bool(int, int, uint16_t)>& ok);
std::string difference(const Screen& shown, const Screen& expected);

// A PNG file read back: its size and three bytes a pixel, row by row;
// no pixels when it cannot be read.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    std::array<int, 3> at(int x, int y) const;
};

Image read_png(const std::string& path);

// A panel colour as the pictures show it: each RGB565 field widened to
// 8 bits by repeating its top bits.
std::array<int, 3> rgb_of(uint16_t colour);

// "" when IMAGE shows SCREEN, each panel pixel a block of SCALE x SCALE
// picture pixels; else its size or how many pixels differ, and the first few.
std::string image_difference(const Image& image, const Screen& screen, int scale = 1);

// The screen a picture shows at SCALE picture pixels a panel pixel, the
// top-left pixel of each block read, each colour's top bits taken as its
// RGB565 fields; nothing for a picture of another size. (Whether every
// block is whole and its colour one the panel shows, image_difference
// against this screen says.)
std::optional<Screen> screen_of(const Image& image, int scale = 1);

} // namespace test
