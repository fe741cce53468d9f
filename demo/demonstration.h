// The demonstration's sequence, on the default panel of the flat
// interface, with the options the device layer was given: the start-up,
// the stages and their pauses, the frame's last show. With `frame` the
// stages draw into the frame in memory, turned by `rotation`. A
// process runs it once.
#pragma once

#include <cstdint>

void run_demonstration(bool frame, uint16_t rotation);
