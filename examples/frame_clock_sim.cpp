// Linked into frame_rate_sim only: the frames are timed on the emulated
// board's virtual clock, and the board charges every kernel call what it
// costs on a Raspberry Pi 3 (the pi3 cost model), so that the frame rate
// printed is the model's estimate for that board. The program's own
// source knows nothing of the emulator.
#include "board.h"
#include "frame_clock.h"

namespace {

// Before main: the board the program's calls reach from the first on.
const bool board_ready = [] {
    sim::BoardConfig config;
    config.cost = sim::CostModel::pi3;
    sim::reset_board(config);
    return true;
}();

} // namespace

uint64_t frame_clock_ns() {
    return sim::board().now_ns();
}
