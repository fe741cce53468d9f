// oled_show_sim's clock: the emulated board's virtual clock, which every
// kernel call advances by what it costs (OLED_SIM_COST) and every pause by
// its length, so that a stream's frames a second are the board's.
#include "board.h"
#include "show_clock.h"

uint64_t show_clock_ns() {
    return sim::board().now_ns();
}
