// The clock oled_show times and paces a raw stream by, in nanoseconds from
// an arbitrary start: the system's monotonic clock on the board
// (show_clock.cpp), the emulated board's virtual clock in oled_show_sim
// (show_clock_sim.cpp), which the panel's pauses advance too.
#pragma once

#include <cstdint>

uint64_t show_clock_ns();
