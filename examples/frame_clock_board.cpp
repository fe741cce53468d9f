// The board's clock for frame_rate: CLOCK_MONOTONIC.
#include "frame_clock.h"

#include <ctime>

uint64_t frame_clock_ns() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
