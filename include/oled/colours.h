// The plain RGB565 colours the programs and the examples draw with
// (red in bits 15-11, green 10-5, blue 4-0), and the names a listing of
// the panel's bytes gives them.
#pragma once

#include <cstdint>

namespace rgb565 {
inline constexpr uint16_t RED = 0xF800;
inline constexpr uint16_t YELLOW = 0xFFE0;
inline constexpr uint16_t GREEN = 0x07E0;
inline constexpr uint16_t CYAN = 0x07FF;
inline constexpr uint16_t BLUE = 0x001F;
inline constexpr uint16_t MAGENTA = 0xF81F;
inline constexpr uint16_t BLACK = 0x0000;
inline constexpr uint16_t WHITE = 0xFFFF;

struct Named {
    uint16_t value;
    const char* name;
};

inline constexpr Named names[] = {
    {BLACK, "black"}, {WHITE, "white"},   {RED, "red"},   {GREEN, "green"},
    {BLUE, "blue"},   {YELLOW, "yellow"}, {CYAN, "cyan"}, {MAGENTA, "magenta"},
};
} // namespace rgb565
