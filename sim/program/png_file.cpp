// PNG output through libpng, encoded in memory and written as one file.
#include "png_file.h"

#include "output_file.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace sim {

namespace {

// Called by libpng with each piece of encoded output. The I/O pointer it reads back is the string
// that png_bytes registers through png_set_write_fn.
void append_bytes(png_structp png, png_bytep bytes, png_size_t count) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(bytes), count);
}

// Memory needs no flushing, but a null here would make libpng fall back to its default flush,
// which treats the I/O pointer as a FILE.
void no_flush(png_structp /*png*/) {}

} // namespace

std::string png_bytes(int width, int height, const std::vector<uint8_t>& rgb, int scale,
                      std::string& error) {
    // The signs are tested first, so the casts to size_t cannot turn a negative size into a huge
    // one. A 2 x 2 picture must bring exactly 12 bytes.
    if (width <= 0 || height <= 0 || scale <= 0 ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        error = "not a picture of " + std::to_string(width) + " x " + std::to_string(height);
        return "";
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return "";
    }
    std::string out;
    const auto out_width = static_cast<size_t>(width) * static_cast<size_t>(scale);
    std::vector<uint8_t> row(out_width * 3);
    // libpng reports errors by longjmp; nothing with a destructor is
    // created between here and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG encoding failed";
        return "";
    }
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(out_width),
                 static_cast<png_uint_32>(height * scale), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        for (size_t x = 0; x < out_width; x++) {
            // Dividing by the scale repeats each source pixel across the row. With width 2 and
            // scale 3, x = 4 in row y = 1 reads from (1 * 2 + 1) * 3 = 9, the fourth pixel.
            const size_t from = (static_cast<size_t>(y) * static_cast<size_t>(width) +
                                 x / static_cast<size_t>(scale)) *
                                3;
            std::memcpy(&row[x * 3], &rgb[from], 3);
        }
        // The same row goes out once per scale step, which makes up the height * scale rows
        // announced in the header.
        for (int i = 0; i < scale; i++) {
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string write_png(const std::string& path, int width, int height,
                      const std::vector<uint8_t>& rgb, int scale) {
    std::string error;
    const std::string bytes = png_bytes(width, height, rgb, scale, error);
    // Success leaves the error string untouched, so it has to start empty. Encoding ends before
    // write_file is called, so a failed picture never touches the target.
    if (!error.empty()) {
        return "cannot write " + path + ": " + error;
    }
    return write_file(path, bytes);
}

} // namespace sim
