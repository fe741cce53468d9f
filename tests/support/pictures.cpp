/*
 * Compares screens with each other and with PNG files. The screen checks go through violations(),
 * which takes a rule for each pixel and words the result, "" meaning a match. Pictures are read
 * into 8-bit RGB, then either compared with a screen widened by rgb_of() or cut down to a screen
 * by screen_of().
 */
#include "pictures.h"

#include <png.h>

#include <cstdio>

namespace test {

size_t screen_index(int x, int y) {
    // Nothing is checked: x = 128 on row 0 gives the index of (0, 1).
    return static_cast<size_t>(y) * side + static_cast<size_t>(x);
}

Screen black_screen() {
    return Screen(size_t{side} * side, 0x0000);
}

std::string violations(const Screen& screen, const std::function<bool(int, int, uint16_t)>& ok) {
    int count = 0;
    std::string first;
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            if (ok(x, y, screen[screen_index(x, y)])) {
                continue;
            }
            // Every failing pixel is counted, but only the first four are spelled out, which keeps
            // the message short.
            if (count++ < 4) {
                char text[40];
                std::snprintf(text, sizeof text, " (%d,%d)=0x%04X", x, y,
                              screen[screen_index(x, y)]);
                first += text;
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels wrong:" + first;
}

std::string difference(const Screen& shown, const Screen& expected) {
    return violations(shown,
                      [&](int x, int y, uint16_t v) { return v == expected[screen_index(x, y)]; });
}

std::array<int, 3> Image::at(int x, int y) const {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Image read_png(const std::string& path) {
    png_image image = {};
    // libpng refuses the image unless the version is set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    Image out;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return out;
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds to three
    // bytes a pixel, the layout at() relies on.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(size_t{image.width} * image.height * 3);
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        out.rgb.clear();
        return out;
    }
    // The size is filled in only after a full read, so a failed one stays 0 x 0 and is turned down
    // by the size checks below.
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

std::array<int, 3> rgb_of(uint16_t colour) {
    const int r5 = colour >> 11;
    const int g6 = (colour >> 5) & 0x3F;
    const int b5 = colour & 0x1F;
    // Repeating the top bits makes the ends meet: 31 gives 248 | 7 = 255 and 0 stays 0, while 16
    // gives 128 | 4 = 132.
    return {r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2};
}

std::string image_difference(const Image& image, const Screen& screen, int scale) {
    if (image.width != side * scale || image.height != side * scale) {
        return "a picture of " + std::to_string(image.width) + " x " +
               std::to_string(image.height) + ", not " + std::to_string(side * scale) + " x " +
               std::to_string(side * scale);
    }
    int count = 0;
    std::string first;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            // Whole division sends a block to one panel pixel: at scale 3, picture columns 3 to 5
            // all belong to column 1.
            const uint16_t colour = screen[screen_index(x / scale, y / scale)];
            const std::array<int, 3> shown = image.at(x, y);
            if (shown == rgb_of(colour)) {
                continue;
            }
            if (count++ < 4) {
                char text[64];
                std::snprintf(text, sizeof text, " (%d,%d)=#%02x%02x%02x for 0x%04X", x, y,
                              shown[0], shown[1], shown[2], colour);
                first += text;
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " picture pixels wrong:" + first;
}

std::optional<Screen> screen_of(const Image& image, int scale) {
    if (image.width != side * scale || image.height != side * scale) {
        return std::nullopt;
    }
    Screen s = black_screen();
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            const std::array<int, 3> rgb = image.at(x * scale, y * scale);
            // Dropping the low bits undoes rgb_of() exactly: 132 >> 3 is 16 again.
            s[screen_index(x, y)] =
                static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
        }
    }
    return s;
}

} // namespace test
