// The clock frame_rate times its frames by, in nanoseconds from an
// arbitrary start. Two implementations: frame_clock_board.cpp, the
// system's monotonic clock (the board), and frame_clock_sim.cpp, the
// emulated board's virtual clock. The program is linked with one of them.
#pragma once

#include <cstdint>

uint64_t frame_clock_ns();
