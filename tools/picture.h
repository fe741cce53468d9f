// Pictures for the panel: a PNG, JPEG, BMP or GIF file decoded (by
// stb_image), placed on the 128 x 128 screen (contain, cover or stretch),
// scaled by area averaging in linear light and brought to RGB565, rounded
// or dithered (Floyd-Steinberg); and the colours oled_show takes.
//
// Linear light: each sRGB value decoded to the light it stands for,
// averaged there (every source pixel weighted by the area it covers of
// the destination pixel), encoded again. So black and white average to
// sRGB 188, the grey that gives off half the light, not to 128.
#pragma once

#include "oled/error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace picture {

constexpr int side = 128; // the screen's columns and rows

// An sRGB colour, 8 bits a channel.
struct Rgb8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb8& other) const {
        return r == other.r && g == other.g && b == other.b;
    }
};

// The RGB565 colour nearest an sRGB one: round(r * 31 / 255) and so on.
uint16_t rgb565_of(Rgb8 colour);
// An RGB565 colour widened to 8 bits a channel by repeating its top bits,
// as the panel's pictures show it.
Rgb8 rgb8_of(uint16_t colour);

// A colour as oled_show takes it: "#RRGGBB" (hex digits of either case)
// or a name of rgb565::names (black, white, red, green, blue, yellow,
// cyan, magenta); nothing for any other word.
std::optional<Rgb8> colour_named(std::string_view word);
// The names there are, as "black, white, ... or magenta".
std::string colour_names();

// A decoded picture: four bytes a pixel (red, green, blue, alpha), row by
// row from the top left.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The most pixels a picture may have (a 64-megapixel picture takes
// 256 MiB decoded): a larger one is refused before it is decoded.
constexpr size_t default_max_pixels = size_t{1} << 26;

// The picture in `bytes` (a whole PNG, JPEG, BMP or GIF file; of a GIF its
// first frame), or why it cannot be had: not one of those four, cut short
// (the file ends before what its own headers announce: stb_image fills
// what is missing of a BMP, a GIF or a JPEG with black), damaged (what
// stb_image says, in its own words in brackets), or larger than
// `max_pixels`. The sentence names no file; the caller puts its name first.
oled::Result<Picture> decode(const uint8_t* bytes, size_t size,
                             size_t max_pixels = default_max_pixels);

// How a picture fills the screen: the whole of it, centred, with bars
// (contain); the screen filled, the picture's middle cropped to it
// (cover); or the whole picture squeezed to the whole screen (stretch).
enum class Fit : uint8_t { contain, cover, stretch };
std::optional<Fit> fit_named(std::string_view word);

// Where a picture goes: the part of it shown (in its own pixels, from its
// top-left corner; fractional where cover crops it) onto a box of whole
// screen pixels.
struct Placement {
    double sx = 0, sy = 0, sw = 0, sh = 0;
    int dx = 0, dy = 0, dw = 0, dh = 0;
};
// Contain scales by the smaller of side / width and side / height and
// rounds the box's size to whole pixels (at least one), centred, the odd
// pixel of the bars on the right or bottom; cover scales by the larger and
// shows the picture's middle; stretch maps the whole onto the whole.
Placement place(int width, int height, Fit fit);

// Linear light: three floats a pixel (red, green, blue), 0 to 1, row by row.
struct Linear {
    int width = 0;
    int height = 0;
    std::vector<float> rgb;
};

// sRGB 0-255 to linear light and back (the standard sRGB curve), the
// second rounded to the nearest 8-bit value.
double linear_of(uint8_t value);
uint8_t srgb8_of(double light);

// The part (sx, sy, sw, sh) of the picture averaged onto dw x dh pixels in
// linear light, each pixel composed over `background` by its alpha first.
Linear resample(const Picture& picture, double sx, double sy, double sw, double sh, int dw, int dh,
                Rgb8 background);

// RGB565 pixels of linear light: each the nearest in sRGB
// (round(srgb * 31) and so on), or dithered (Floyd-Steinberg in linear
// light, left to right, top to bottom, the error left at the edges lost):
// each pixel the RGB565 level nearest its light with the error of those
// before it, so that a patch averages to the light it had.
std::vector<uint16_t> quantise(const Linear& light, bool dither);

// The whole screen, 128 x 128 RGB565 pixels row by row: the picture placed
// by `fit` and scaled, the bars of contain in `background` (its nearest
// RGB565); `dither` dithers the picture's box.
std::vector<uint16_t> render(const Picture& picture, Fit fit, Rgb8 background, bool dither);

} // namespace picture
