// The board's GPIO chips and their lines, as every kernel interface sees
// them: sysfs and the character device take and drive the very same lines,
// and the panel reads the header chip's, whichever interface drives them.
// A line is held by one user at a time: a kernel driver (the SPI
// controller's chip select), a sysfs export or a character-device request.
#pragma once

#include "board_config.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct GpioLine {
    enum class Holder : uint8_t { none, kernel, sysfs, request };

    Holder holder = Holder::none;
    std::string consumer; // who holds it, as line info names them
    bool output = false;
    bool level = false;         // what the line carries
    bool active_low = false;    // as the holder asked for it
    std::optional<bool> bias;   // a pull its holder set: up (true) or down
    uint64_t request_flags = 0; // the character-device flags it was configured with

    bool exported() const { return holder == Holder::sysfs; }
    bool held() const { return holder != Holder::none; }
};

// One chip's lines, by offset.
class GpioLines {
  public:
    // `count` lines, each at its power-on pull; `header` lines follow the
    // BCM pulls.
    explicit GpioLines(int count, bool header = true)
        : lines_(static_cast<size_t>(std::max(count, 0))), header_(header) {
        for (size_t offset = 0; offset < lines_.size(); offset++) {
            lines_[offset].level = pull(static_cast<int64_t>(offset));
        }
    }

    // Lines BCM 0-8 are pulled up at power-on, the rest pulled down.
    static bool pull_level(int64_t bcm) { return bcm >= 0 && bcm <= 8; }

    int count() const { return static_cast<int>(lines_.size()); }
    bool known(int64_t offset) const {
        return offset >= 0 && offset < static_cast<int64_t>(lines_.size());
    }
    // `offset` is known.
    GpioLine& operator[](int64_t offset) { return lines_[static_cast<size_t>(offset)]; }
    const GpioLine& operator[](int64_t offset) const { return lines_[static_cast<size_t>(offset)]; }
    const GpioLine* find(int64_t offset) const {
        return known(offset) ? &lines_[static_cast<size_t>(offset)] : nullptr;
    }
    // What the line carries; a line the board lacks sits at its pull.
    bool level(int64_t offset) const {
        const GpioLine* line = find(offset);
        return line != nullptr ? line->level : pull(offset);
    }
    // The level an input settles at: its holder's bias, else the pull.
    bool input_level(int64_t offset) const {
        const GpioLine* line = find(offset);
        return line != nullptr && line->bias ? *line->bias : pull(offset);
    }

  private:
    bool pull(int64_t offset) const { return header_ ? pull_level(offset) : false; }

    std::vector<GpioLine> lines_;
    bool header_;
};

struct GpioChip {
    std::string label;
    int base; // sysfs number of line 0
    GpioLines lines;
    std::string base_text;  // what the base file reads: the number, or a test's text
    std::string ngpio_text; // likewise for ngpio
};

// The chips in the order the kernel lists them: chip N is /dev/gpiochipN
// and, in sysfs, gpiochipBASE.
class GpioChips {
  public:
    explicit GpioChips(const BoardConfig& config) : header_(config.header_chip) {
        for (size_t i = 0; i < config.gpio_chips.size(); i++) {
            const GpioChipConfig& chip = config.gpio_chips[i];
            chips_.push_back(
                {chip.label, chip.base, GpioLines(chip.lines, i == header_),
                 chip.base_text.empty() ? std::to_string(chip.base) : chip.base_text,
                 chip.ngpio_text.empty() ? std::to_string(chip.lines) : chip.ngpio_text});
        }
        if (header_ >= chips_.size()) {
            chips_.push_back(
                {"", config.gpio_base(), GpioLines(0), std::to_string(config.gpio_base()), "0"});
            header_ = chips_.size() - 1;
        }
        // The SPI controller drives the chip select of each panel's device
        // (CE0 on BCM 8; CE1 on BCM 7 where a second panel hangs on it) as
        // an active-low output, idle high.
        GpioLines& lines = header().lines;
        const size_t panels = std::min(config.panels, max_panels);
        for (size_t panel = 0; config.cs_owned_by_spi && panel < panels; panel++) {
            const int bcm = panel_wirings[panel].cs_bcm;
            if (!lines.known(bcm)) {
                continue;
            }
            GpioLine& cs = lines[bcm];
            cs.holder = GpioLine::Holder::kernel;
            cs.consumer = "spi0 CS" + std::to_string(panel);
            cs.output = true;
            cs.active_low = true;
            cs.level = true;
        }
    }

    size_t size() const { return chips_.size(); }
    GpioChip& operator[](size_t index) { return chips_[index]; }
    const GpioChip& operator[](size_t index) const { return chips_[index]; }
    GpioChip& header() { return chips_[header_]; }
    const GpioChip& header() const { return chips_[header_]; }
    size_t header_index() const { return header_; }

    // The chip with sysfs number `number` among its lines, and the line's
    // offset on it; nothing when no chip has it.
    std::optional<std::pair<size_t, int64_t>> by_number(int64_t number) const {
        for (size_t i = 0; i < chips_.size(); i++) {
            const int64_t offset = number - chips_[i].base;
            if (chips_[i].lines.known(offset)) {
                return std::make_pair(i, offset);
            }
        }
        return std::nullopt;
    }

  private:
    std::vector<GpioChip> chips_;
    size_t header_;
};

} // namespace sim
