// PNG files of what the panel shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Writes an RGB picture (three bytes a pixel, row by row), each pixel
// scaled up `scale` times. Returns an empty string, or what went wrong.
std::string write_png(const std::string& path, int width, int height,
                      const std::vector<uint8_t>& rgb, int scale = 1);

} // namespace sim
