// PNG output through libpng.
#include "png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace sim {

// Writes the picture as an 8-bit RGB PNG, building one widened row at a time and handing it to
// libpng once per scaled line. The caller must supply at least width * height * 3 bytes in rgb.
// Each failure path returns a message starting with the path.
std::string write_png(const std::string& path, int width, int height,
                      const std::vector<uint8_t>& rgb, int scale) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return path + ": " + std::strerror(errno);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A null info covers both failed allocations, since it stays null when png is.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return path + ": out of memory";
    }
    const auto out_width = static_cast<size_t>(width * scale);
    std::vector<uint8_t> row(out_width * 3);
    // libpng reports errors by longjmp; nothing with a destructor is
    // created between here and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return path + ": PNG write failed";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(out_width),
                 static_cast<png_uint_32>(height * scale), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        for (size_t x = 0; x < out_width; x++) {
            // Integer division repeats each source pixel: with width 4 and scale 2, x = 5 in row 1
            // reads pixel 4 + 2 = 6, at byte 18.
            const size_t from =
                (static_cast<size_t>(y * width) + x / static_cast<size_t>(scale)) * 3;
            std::memcpy(&row[x * 3], &rgb[from], 3);
        }
        for (int i = 0; i < scale; i++) {
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    if (std::fclose(file) != 0) {
        return path + ": " + std::strerror(errno);
    }
    return "";
}

} // namespace sim
