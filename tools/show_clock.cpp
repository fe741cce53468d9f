// oled_show's clock on the board: CLOCK_MONOTONIC.
#include "show_clock.h"

#include <ctime>

uint64_t show_clock_ns() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
