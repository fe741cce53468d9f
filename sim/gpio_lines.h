// The board's GPIO lines by BCM number, as the pins see them whichever
// kernel interface drives them: whether a line is taken, its direction
// and its level.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct GpioLine {
    bool exported = false; // taken through sysfs
    bool output = false;
    bool level = false;
};

class GpioLines {
  public:
    // Lines BCM 0 .. count - 1, each at its power-on pull.
    explicit GpioLines(int count) : lines_(static_cast<size_t>(std::max(count, 0))) {
        for (size_t bcm = 0; bcm < lines_.size(); bcm++) {
            lines_[bcm].level = pull_level(static_cast<int64_t>(bcm));
        }
    }

    // Lines BCM 0-8 are pulled up at power-on, the rest pulled down.
    static bool pull_level(int64_t bcm) { return bcm >= 0 && bcm <= 8; }

    bool known(int64_t bcm) const { return bcm >= 0 && bcm < static_cast<int64_t>(lines_.size()); }
    // `bcm` is known.
    GpioLine& operator[](int64_t bcm) { return lines_[static_cast<size_t>(bcm)]; }
    const GpioLine* find(int64_t bcm) const {
        return known(bcm) ? &lines_[static_cast<size_t>(bcm)] : nullptr;
    }
    // What the line carries; a line the board lacks sits at its pull.
    bool level(int64_t bcm) const {
        const GpioLine* line = find(bcm);
        return line != nullptr ? line->level : pull_level(bcm);
    }

  private:
    std::vector<GpioLine> lines_;
};

} // namespace sim
