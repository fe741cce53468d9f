// One byte of the panel's serial stream as the controller took it: its
// value, and whether the data/command line marked it data. The panel model
// records these, the trace holds them one a line, and the window decoder
// reads them back.
#pragma once

#include <cstdint>

namespace sim {

struct PanelByte {
    uint8_t value;
    bool data; // false: a command byte (data/command low)
    bool operator==(const PanelByte& o) const { return value == o.value && data == o.data; }
};

} // namespace sim
