// PNG files of what the panel shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// An RGB picture (three bytes a pixel, row by row), each pixel scaled up
// `scale` times, encoded as a PNG file's bytes. Empty, with `error` set,
// when it cannot be.
std::string png_bytes(int width, int height, const std::vector<uint8_t>& rgb, int scale,
                      std::string& error);

// Writes such a picture to a file, whole or not at all (output_file.h).
// Returns an empty string, or what went wrong: "cannot write PATH: ...".
std::string write_png(const std::string& path, int width, int height,
                      const std::vector<uint8_t>& rgb, int scale = 1);

} // namespace sim
