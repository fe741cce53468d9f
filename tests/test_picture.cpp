// The pictures of oled_show (tools/picture.h): decoding and its refusals,
// the boxes of the three fits, area averaging in linear light, the
// exactness of a picture of the screen's size, dithering, the colours.
// Every expected value is worked out by hand from the sRGB curve: light
// L of a value v in 0-1 is v / 12.92 up to 0.04045, else
// ((v + 0.055) / 1.055)^2.4, and back 1.055 L^(1 / 2.4) - 0.055.
#include "picture.h"
#include "picture_files.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using picture::Fit;
using picture::Picture;
using picture::Rgb8;

Picture picture_of(const test::Rgba& rgba) {
    return {rgba.width, rgba.height, rgba.pixels};
}

// The 8-bit sRGB of each channel of a resampled pixel.
std::vector<int> srgb_of(const picture::Linear& light, int x, int y) {
    std::vector<int> out;
    for (size_t c = 0; c < 3; c++) {
        out.push_back(
            picture::srgb8_of(light.rgb[(static_cast<size_t>(y) * static_cast<size_t>(light.width) +
                                         static_cast<size_t>(x)) *
                                            3 +
                                        c]));
    }
    return out;
}

// Half the light of white is L = 0.5, sRGB 1.055 * 0.5^(1 / 2.4) - 0.055 =
// 0.7354, so 187.5 of 255: 188, where averaging the values would give 128.
TEST(PictureLight, BlackAndWhiteAverageToTheGreyOfHalfTheLight) {
    test::Rgba rgba(2, 2);
    rgba.set(0, 0, 0, 0, 0);
    rgba.set(1, 0, 255, 255, 255);
    rgba.set(0, 1, 255, 255, 255);
    rgba.set(1, 1, 0, 0, 0);
    const picture::Linear one = picture::resample(picture_of(rgba), 0, 0, 2, 2, 1, 1, {});
    ASSERT_EQ(one.width, 1);
    EXPECT_EQ(srgb_of(one, 0, 0), (std::vector<int>{188, 188, 188}));
    EXPECT_NEAR(one.rgb[0], 0.5, 1e-6);
}

// Three pixels onto two: each destination pixel covers one and a half,
// the whole of an end one and half of the middle one, weighing 2/3 and
// 1/3. Black, white, black: L = 1/3 each, sRGB 0.6125, 156 of 255. White,
// black, white: L = 2/3, 0.8360, 213.
TEST(PictureLight, EachSourcePixelWeighsTheAreaItCoversOfTheDestinationPixel) {
    test::Rgba rgba(3, 2);
    for (int x = 0; x < 3; x++) {
        const uint8_t v = x == 1 ? 255 : 0;
        rgba.set(x, 0, v, v, v);
        rgba.set(x, 1, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(255 - v),
                 static_cast<uint8_t>(255 - v));
    }
    const picture::Linear two = picture::resample(picture_of(rgba), 0, 0, 3, 2, 2, 2, {});
    EXPECT_EQ(srgb_of(two, 0, 0), (std::vector<int>{156, 156, 156}));
    EXPECT_EQ(srgb_of(two, 1, 0), (std::vector<int>{156, 156, 156}));
    EXPECT_EQ(srgb_of(two, 0, 1), (std::vector<int>{213, 213, 213}));
    EXPECT_EQ(srgb_of(two, 1, 1), (std::vector<int>{213, 213, 213}));
    // A part from half a pixel in, as cover takes it: [0.5, 2.5) of the
    // middle row onto one pixel, half of each end and the whole middle.
    const picture::Linear middle = picture::resample(picture_of(rgba), 0.5, 0, 2, 1, 1, 1, {});
    EXPECT_EQ(srgb_of(middle, 0, 0), (std::vector<int>{188, 188, 188}));
    // Enlarged, each pixel keeps its value exactly.
    const picture::Linear big = picture::resample(picture_of(rgba), 0, 0, 3, 2, 6, 4, {});
    EXPECT_EQ(srgb_of(big, 2, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(srgb_of(big, 5, 3), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(srgb_of(big, 0, 3), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(srgb_of(big, 3, 2), (std::vector<int>{0, 0, 0}));
}

// Alpha 128 is 128/255 of the pixel's light and the rest of the
// background's: red over white has green and blue L = 127/255 = 0.498,
// sRGB 187.2; over black, red L = 0.502, 187.8.
TEST(PictureLight, AlphaComposesEachPixelOverTheBackgroundInLinearLight) {
    test::Rgba rgba(1, 1);
    rgba.set(0, 0, 255, 0, 0, 128);
    const Picture red = picture_of(rgba);
    EXPECT_EQ(srgb_of(picture::resample(red, 0, 0, 1, 1, 1, 1, {255, 255, 255}), 0, 0),
              (std::vector<int>{255, 187, 187}));
    EXPECT_EQ(srgb_of(picture::resample(red, 0, 0, 1, 1, 1, 1, {0, 0, 0}), 0, 0),
              (std::vector<int>{188, 0, 0}));
    rgba.set(0, 0, 255, 0, 0, 0);
    EXPECT_EQ(srgb_of(picture::resample(picture_of(rgba), 0, 0, 1, 1, 1, 1, {0, 0, 255}), 0, 0),
              (std::vector<int>{0, 0, 255}));
}

TEST(PicturePlace, TheBoxesOfContainCoverAndStretch) {
    struct Case {
        int width, height;
        Fit fit;
        double sx, sy, sw, sh;
        int dx, dy, dw, dh;
    };
    const Case cases[] = {
        // Twice as wide: contain halves it, 128 x 64 from row 32; cover
        // takes its middle square, columns 64-191.
        {256, 128, Fit::contain, 0, 0, 256, 128, 0, 32, 128, 64},
        {256, 128, Fit::cover, 64, 0, 128, 128, 0, 0, 128, 128},
        {256, 128, Fit::stretch, 0, 0, 256, 128, 0, 0, 128, 128},
        // Half as wide: 64 x 128 from column 32; the middle rows 32-95.
        {64, 128, Fit::contain, 0, 0, 64, 128, 32, 0, 64, 128},
        {64, 128, Fit::cover, 0, 32, 64, 64, 0, 0, 128, 128},
        {64, 128, Fit::stretch, 0, 0, 64, 128, 0, 0, 128, 128},
        // 30 * 128 / 100 = 38.4 rows, 38, from (128 - 38) / 2 = 45; the
        // odd pixel of a bar goes to the right.
        {100, 30, Fit::contain, 0, 0, 100, 30, 0, 45, 128, 38},
        {3, 200, Fit::contain, 0, 0, 3, 200, 63, 0, 2, 128},
        // Never less than a pixel.
        {1000, 1, Fit::contain, 0, 0, 1000, 1, 0, 63, 128, 1},
        // An odd difference crops half a pixel each side.
        {3, 2, Fit::cover, 0.5, 0, 2, 2, 0, 0, 128, 128},
        {128, 128, Fit::contain, 0, 0, 128, 128, 0, 0, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " fit " +
                     std::to_string(static_cast<int>(c.fit)));
        const picture::Placement p = picture::place(c.width, c.height, c.fit);
        EXPECT_EQ(p.sx, c.sx);
        EXPECT_EQ(p.sy, c.sy);
        EXPECT_EQ(p.sw, c.sw);
        EXPECT_EQ(p.sh, c.sh);
        EXPECT_EQ(p.dx, c.dx);
        EXPECT_EQ(p.dy, c.dy);
        EXPECT_EQ(p.dw, c.dw);
        EXPECT_EQ(p.dh, c.dh);
    }
}

// A picture of the screen's size, contained and not dithered: each pixel
// its own colour rounded to RGB565, round(r * 31 / 255), round(g * 63 /
// 255), round(b * 31 / 255); its alpha composed over the background.
TEST(PictureRender, APictureOfTheScreensSizeComesOutExactlyRounded) {
    test::Rgba rgba = test::noise(128, 128, 12345);
    // 31 and 31.6 -> 32 and 0: 0xF800 | 32 << 5; 12.2, 49.4, 6.1 -> 12, 49, 6.
    rgba.set(0, 0, 255, 128, 0);
    rgba.set(127, 127, 100, 200, 50);
    rgba.set(5, 0, 255, 0, 0, 0); // wholly transparent: the background's blue
    const std::vector<uint16_t> screen =
        picture::render(picture_of(rgba), Fit::contain, {0, 0, 255}, false);
    ASSERT_EQ(screen.size(), 16384u);
    EXPECT_EQ(screen[0], 0xFC00);
    EXPECT_EQ(screen[16383], 0x6626);
    EXPECT_EQ(screen[5], 0x001F);
    int wrong = 0;
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            if (x == 5 && y == 0) {
                continue;
            }
            const uint8_t* p = &rgba.pixels[test::pixel_index(x, y, 128) * 4];
            const auto r = static_cast<unsigned>(std::lround(p[0] * 31 / 255.0));
            const auto g = static_cast<unsigned>(std::lround(p[1] * 63 / 255.0));
            const auto b = static_cast<unsigned>(std::lround(p[2] * 31 / 255.0));
            const auto want = static_cast<uint16_t>(r << 11 | g << 5 | b);
            if (screen[test::pixel_index(x, y, 128)] != want && wrong++ < 5) {
                ADD_FAILURE() << x << "," << y << ": " << screen[test::pixel_index(x, y, 128)]
                              << ", not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// sRGB 128 is L = 0.21586. Red's levels either side are 15/31 (L 0.19941)
// and 16/31 (0.22927), green's 31/63 (0.20677) and 32/63 (0.22146): about
// 55 % of the pixels take the upper red level and 62 % the upper green.
// Rounded, every pixel is 16, 32, 16 (0x8410): L 0.229 and 0.221, too
// bright. Dithered, the pattern gives off the grey's own light.
TEST(PictureDither, AFlatMidGreyBecomesAPatternOfItsTwoNearestLevelsThatAveragesToIt) {
    test::Rgba rgba(128, 128);
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            rgba.set(x, y, 128, 128, 128);
        }
    }
    const Picture grey = picture_of(rgba);
    const std::vector<uint16_t> rounded = picture::render(grey, Fit::contain, {}, false);
    EXPECT_EQ(rounded, std::vector<uint16_t>(16384, 0x8410));

    const std::vector<uint16_t> dithered = picture::render(grey, Fit::contain, {}, true);
    const double red_levels[2] = {0.19941489, 0.22927477};
    const double green_levels[2] = {0.20676863, 0.22146071};
    double red = 0;
    double green = 0;
    double blue = 0;
    int upper_red = 0;
    for (const uint16_t v : dithered) {
        const unsigned r = v >> 11;
        const unsigned g = (v >> 5) & 0x3F;
        const unsigned b = v & 0x1F;
        ASSERT_TRUE(r == 15 || r == 16) << v;
        ASSERT_TRUE(g == 31 || g == 32) << v;
        ASSERT_TRUE(b == 15 || b == 16) << v;
        red += red_levels[r - 15];
        green += green_levels[g - 31];
        blue += red_levels[b - 15];
        upper_red += r == 16;
    }
    EXPECT_NEAR(red / 16384, 0.21586050, 1e-3);
    EXPECT_NEAR(green / 16384, 0.21586050, 1e-3);
    EXPECT_NEAR(blue / 16384, 0.21586050, 1e-3);
    EXPECT_NEAR(upper_red / 16384.0, 0.55, 0.03);
    // A pattern, not bands: both levels in the first row and column.
    EXPECT_NE(dithered[0] >> 11, dithered[1] >> 11);
}

// No error, nothing spread: a colour on the levels themselves (255, 170,
// 0 is 31/31, 42/63 and 0/31 exactly: 0xFD40) stays as it is, and so do
// the bars of contain.
TEST(PictureDither, AColourOnThePanelsLevelsAndTheBarsStayAsTheyAre) {
    test::Rgba rgba(128, 64);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 128; x++) {
            rgba.set(x, y, 255, 170, 0);
        }
    }
    const std::vector<uint16_t> screen =
        picture::render(picture_of(rgba), Fit::contain, {0, 0, 255}, true);
    for (int y = 0; y < 128; y++) {
        const uint16_t want = y >= 32 && y < 96 ? 0xFD40 : 0x001F;
        for (int x = 0; x < 128; x++) {
            ASSERT_EQ(screen[test::pixel_index(x, y, 128)], want) << x << "," << y;
        }
    }
}

// ---- decoding

test::Rgba four_colours() {
    test::Rgba rgba(2, 2);
    rgba.set(0, 0, 255, 0, 0);
    rgba.set(1, 0, 0, 255, 0);
    rgba.set(0, 1, 0, 0, 255);
    rgba.set(1, 1, 255, 255, 255, 100);
    return rgba;
}

oled::Result<Picture> decode(const std::string& bytes, size_t max = picture::default_max_pixels) {
    return picture::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), max);
}

std::string jpeg_file(int width, int height, Rgb8 colour) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; i++) {
        rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
    std::string out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<size_t>(size));
        },
        &out, width, height, 3, rgb.data(), 95);
    return out;
}

TEST(PictureDecode, EachOfTheFourKindsGivesItsPixels) {
    const test::Rgba rgba = four_colours();
    const oled::Result<Picture> png = decode(test::png_file(rgba));
    ASSERT_TRUE(png) << png.error().message();
    EXPECT_EQ(png->width, 2);
    EXPECT_EQ(png->height, 2);
    EXPECT_EQ(png->rgba, rgba.pixels);

    // No alpha in a 24-bit BMP: the last pixel opaque.
    std::vector<uint8_t> opaque = rgba.pixels;
    opaque[15] = 255;
    for (const bool top_down : {false, true}) {
        const oled::Result<Picture> bmp = decode(test::bmp_file(rgba, top_down));
        ASSERT_TRUE(bmp) << bmp.error().message();
        EXPECT_EQ(bmp->rgba, opaque) << (top_down ? "top down" : "bottom up");
    }

    const uint8_t teal[3] = {0, 128, 128};
    const uint8_t orange[3] = {255, 128, 0};
    const oled::Result<Picture> gif = decode(test::gif_file(teal, orange, {1, 0}));
    ASSERT_TRUE(gif) << gif.error().message();
    EXPECT_EQ(gif->rgba, (std::vector<uint8_t>{255, 128, 0, 255})) << "the first frame";

    // Lossy, but a flat colour comes back within a step or two.
    const oled::Result<Picture> jpeg = decode(jpeg_file(16, 8, {200, 100, 50}));
    ASSERT_TRUE(jpeg) << jpeg.error().message();
    ASSERT_EQ(jpeg->width, 16);
    ASSERT_EQ(jpeg->height, 8);
    for (size_t i = 0; i < jpeg->rgba.size(); i += 4) {
        EXPECT_NEAR(jpeg->rgba[i], 200, 2);
        EXPECT_NEAR(jpeg->rgba[i + 1], 100, 2);
        EXPECT_NEAR(jpeg->rgba[i + 2], 50, 2);
        EXPECT_EQ(jpeg->rgba[i + 3], 255);
    }
}

// Bytes replaced from `at` on.
std::string patched(std::string bytes, size_t at, const std::string& with) {
    return bytes.replace(at, with.size(), with);
}

TEST(PictureDecode, WhatCannotBeShownIsRefusedInASentenceWithStbImagesReason) {
    const std::string png = test::png_file(four_colours());
    const size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const std::string bmp = test::bmp_file(four_colours()); // 54 + 2 rows of 8 bytes
    ASSERT_EQ(bmp.size(), 70u);
    const uint8_t black[3] = {0, 0, 0};
    const std::string gif = test::gif_file(black, black, {0}); // 35 bytes, the frame from 19
    ASSERT_EQ(gif.size(), 35u);
    const std::string jpeg = jpeg_file(8, 8, {10, 20, 30});
    struct Case {
        const char* what;
        std::string bytes;
        std::string says;
        size_t max = picture::default_max_pixels;
    };
    const std::vector<Case> cases = {
        {"empty", "", "empty: no picture in it"},
        {"text", "hello, panel\n", "not a PNG, JPEG, BMP or GIF picture"},
        {"a TGA's first bytes", std::string("\0\0\2\0\0\0\0\0", 8),
         "not a PNG, JPEG, BMP or GIF picture"},
        {"PNG cut in its data", png.substr(0, idat + 10),
         "a PNG picture cut short: it ends before its IEND chunk"},
        {"PNG cut before IEND", png.substr(0, png.size() - 12),
         "a PNG picture cut short: it ends before its IEND chunk"},
        {"PNG whose first chunk is no header", patched(png, 12, "IHDX"),
         "a damaged PNG picture: its first chunk is not the header"},
        {"PNG of no width", patched(png, 16, std::string(4, '\0')),
         "a PNG picture of 0 x 2 pixels: no pixels"},
        {"PNG with a broken zlib stream", patched(png, idat + 4, "\xFF\xFF"),
         "a damaged PNG picture (stb_image: bad zlib header)"},
        {"PNG larger than the limit", png,
         "a PNG picture of 2 x 2 pixels, more than the 3 a "
         "picture may have",
         3},
        {"BMP cut", bmp.substr(0, 67),
         "a BMP picture cut short: it holds 67 bytes of the 70 its headers announce"},
        {"BMP cut in its headers", bmp.substr(0, 30),
         "a BMP picture cut short: it ends inside its headers"},
        {"BMP of a header size there is none of", patched(bmp, 14, std::string("\x14\0\0\0", 4)),
         "a damaged BMP picture: its bitmap header is of a size no BMP has (20 bytes)"},
        {"GIF cut in its frame", gif.substr(0, 32),
         "a GIF picture cut short: it ends before its first frame is whole"},
        {"GIF cut in its palette", gif.substr(0, 16),
         "a GIF picture cut short: it ends before its first frame is whole"},
        {"GIF without a frame", gif.substr(0, 19) + ";",
         "a damaged GIF picture: it ends with no frame"},
        {"JPEG cut", jpeg.substr(0, jpeg.size() - 40),
         "a JPEG picture cut short: it ends before its end marker"},
        {"JPEG of its first bytes only", jpeg.substr(0, 3),
         "a JPEG picture cut short: it ends before its end marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const oled::Result<Picture> decoded = decode(c.bytes, c.max);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message(), c.says);
    }
}

TEST(PictureColours, HexAndTheNamedColours) {
    EXPECT_EQ(picture::colour_named("#FF8000"), (Rgb8{255, 128, 0}));
    EXPECT_EQ(picture::colour_named("#0a0B0c"), (Rgb8{10, 11, 12}));
    EXPECT_EQ(picture::colour_named("Red"), (Rgb8{255, 0, 0}));
    EXPECT_EQ(picture::colour_named("cyan"), (Rgb8{0, 255, 255}));
    EXPECT_EQ(picture::colour_named("black"), (Rgb8{0, 0, 0}));
    for (const char* bad : {"#12345", "#1234567", "#GG0000", "FF8000", "orange", ""}) {
        EXPECT_FALSE(picture::colour_named(bad)) << bad;
    }
    EXPECT_EQ(picture::colour_names(), "black, white, red, green, blue, yellow, cyan or magenta");
    EXPECT_EQ(picture::rgb565_of({255, 128, 0}), 0xFC00);
    EXPECT_EQ(picture::rgb565_of({100, 200, 50}), 0x6626);
    EXPECT_EQ(picture::rgb8_of(0x8410), (Rgb8{132, 130, 132}));
    EXPECT_EQ(picture::rgb8_of(0xFFFF), (Rgb8{255, 255, 255}));
}

} // namespace
