// The board check behind oled_check: what a run of oled_demo with these
// options would meet on this board, one line an item on standard output.
#pragma once

#include "DEV_Config.h"
#include "oled/options.h"

// 0 when all is well, 1 when it found a problem.
int board_check(const DEV_Options& options);
