// The panel driver: byte protocol, start-up, windows and the frame target.
#include "driver.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace oled::panel {

namespace {

using namespace ssd1351;

// The speed the link's default start asks for; the options may ask for
// another after it, at most the 20 MHz of the controller's serial
// interface.
constexpr uint32_t link_default_hz = 2000000;

// One command of the start-up programme and its parameter bytes.
struct InitCommand {
    uint8_t command;
    uint8_t count;
    uint8_t params[3];
};

// Power-on to a blank, configured controller: 21 commands, 26 parameters.
constexpr InitCommand init_programme[] = {
    {COMMAND_LOCK, 1, {0x12}},                    // unlock the command interface
    {COMMAND_LOCK, 1, {0xB1}},                    // make A2, B1, B3, BB, BE, C1 accessible
    {SLEEP_ON, 0, {}},                            // display off
    {DISPLAY_ALL_OFF, 0, {}},                     // all pixels off
    {SET_COLUMN, 2, {0x00, 0x7F}},                // columns 0-127
    {SET_ROW, 2, {0x00, 0x7F}},                   // rows 0-127
    {CLOCK_DIVIDER, 1, {0xF1}},                   // clock divide ratio, oscillator frequency
    {MUX_RATIO, 1, {0x7F}},                       // 128 rows
    {SET_REMAP, 1, {REMAP_UPRIGHT}},              // 65k colours, COM split, C-B-A, row by row
    {START_LINE, 1, {0x00}},                      // line 0
    {DISPLAY_OFFSET, 1, {0x00}},                  // offset 0
    {FUNCTION_SELECT, 1, {0x01}},                 // internal VDD regulator
    {SEGMENT_LOW_VOLTAGE, 3, {0xA0, 0xB5, 0x55}}, // segment low voltage
    {CONTRAST_ABC, 3, {0xC8, 0x80, 0xC0}},        // colours A, B and C
    {MASTER_CONTRAST, 1, {0x0F}},                 // maximum, no reduction
    {PHASE_LENGTH, 1, {0x32}},                    // phase 1 and phase 2 lengths
    {DISPLAY_ENHANCEMENT, 3, {0xA4, 0x00, 0x00}}, // enhancement on
    {PRECHARGE_VOLTAGE, 1, {0x17}},               // pre-charge voltage
    {SECOND_PRECHARGE, 1, {0x01}},                // second pre-charge period
    {VCOMH, 1, {0x05}},                           // VCOMH level
    {DISPLAY_NORMAL, 0, {}},                      // normal display
};

// The bytes of `count` pixels, each its high byte first. On a
// little-endian processor four pixels at a time have their bytes swapped
// in one word.
void wire_bytes(const uint16_t* pixels, size_t count, uint8_t* bytes) {
    size_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t low_bytes = 0x00FF00FF00FF00FFULL;
    for (; i + 4 <= count; i += 4) {
        uint64_t word = 0;
        std::memcpy(&word, &pixels[i], sizeof word);
        word = ((word >> 8) & low_bytes) | ((word & low_bytes) << 8);
        std::memcpy(&bytes[2 * i], &word, sizeof word);
    }
#endif
    for (; i < count; i++) {
        bytes[2 * i] = static_cast<uint8_t>(pixels[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(pixels[i]);
    }
}

} // namespace

Driver::Driver(device::Device& device)
    : device_(device), cs_(chip_select_line(device.options())), dc_(device.options().dc),
      reset_(device.options().reset), spare_(device.options().spare) {}

void Driver::rewire() {
    const Options& options = device_.options();
    cs_ = chip_select_line(options);
    dc_ = options.dc;
    reset_ = options.reset;
    spare_ = options.spare;
}

// The frame of a byte (chip select low, data/command, the byte, chip
// select high) is the device's link's, on either link.
void Driver::command(uint8_t byte) {
    device_.write_marked(dc_, cs_, byte, 0);
}

void Driver::data(uint8_t byte) {
    device_.write_marked(dc_, cs_, byte, 1);
}

void Driver::cs(uint8_t level) {
    if (cs_ != no_line) {
        device_.digital_write(static_cast<uint16_t>(cs_), level);
    }
}

void Driver::dc(uint8_t level) {
    device_.digital_write(static_cast<uint16_t>(dc_), level);
}

void Driver::reset(uint8_t level) {
    device_.digital_write(static_cast<uint16_t>(reset_), level);
}

void Driver::note(int32_t result, int32_t line, const char* job) {
    if (result >= 0 || !line_failure_.empty()) {
        return;
    }
    line_errno_ = errno;
    line_failure_ = "BCM " + std::to_string(line) + " (" + job + ") through " +
                    device_.pins().where(static_cast<uint16_t>(line));
}

Result<void> Driver::start_up(Target& bytes) {
    black_known_ = false;
    line_failure_.clear();
    spi_open_failed_ = false;
    device_.name_lines(dc_, cs_);
    if (spare_ != no_line) {
        device_.gpio_mode(static_cast<uint16_t>(spare_), 1);
    }
    note(device_.gpio_mode(static_cast<uint16_t>(reset_), 1), reset_, "reset");
    note(device_.gpio_mode(static_cast<uint16_t>(dc_), 1), dc_, "data/command");
    if (cs_ != no_line) {
        device_.gpio_mode(static_cast<uint16_t>(cs_), 1);
    }

    note(device_.digital_write(static_cast<uint16_t>(reset_), 1), reset_, "reset");
    note(device_.digital_write(static_cast<uint16_t>(dc_), 1), dc_, "data/command");
    cs(1);

    if (Result<void> opened = open_link(); !opened) {
        return opened;
    }

    cs(0);
    note(device_.digital_write(static_cast<uint16_t>(reset_), 0), reset_, "reset");
    device_.delay_ms(500, false);
    note(device_.digital_write(static_cast<uint16_t>(reset_), 1), reset_, "reset");
    device_.delay_ms(500, false);

    for (const InitCommand& entry : init_programme) {
        bytes.command(entry.command);
        for (size_t i = 0; i < entry.count; i++) {
            bytes.data(entry.params[i]);
        }
    }

    clear_screen(bytes);
    bytes.command(SLEEP_OFF);
    if (!line_failure_.empty()) {
        return Error::from_errno(line_errno_, line_failure_);
    }
    black_known_ = &bytes == this;
    black_at_ = device_.operations();
    return {};
}

Result<void> Driver::open_link() {
    device::SpiLink& spi = device_.spi();
    const std::string& path = device_.options().spi_device;
    if (spi.begin(path.c_str()) < 0) {
        spi_open_failed_ = true;
        return Error::from_errno(errno, path);
    }
    // The link's default start asks for least-significant-bit-first order,
    // but the controller reads each byte most significant bit first.
    spi.set_bit_order(1);
    const uint32_t bus_hz = device_.options().spi_hz;
    if (bus_hz != link_default_hz) {
        spi.set_speed(bus_hz);
    }
    return {};
}

Result<void> Driver::attach() {
    black_known_ = false;
    line_failure_.clear();
    spi_open_failed_ = false;
    device_.name_lines(dc_, cs_);
    note(device_.output_high(static_cast<uint16_t>(reset_)), reset_, "reset");
    note(device_.output_high(static_cast<uint16_t>(dc_)), dc_, "data/command");
    if (cs_ != no_line) {
        device_.output_high(static_cast<uint16_t>(cs_));
    }
    if (Result<void> opened = open_link(); !opened) {
        return opened;
    }
    if (!line_failure_.empty()) {
        return Error::from_errno(line_errno_, line_failure_);
    }
    return {};
}

void Driver::brightness(uint8_t level) {
    command(MASTER_CONTRAST);
    data(static_cast<uint8_t>(level & 0x0F));
}

void Driver::display(bool on) {
    command(on ? SLEEP_OFF : SLEEP_ON);
}

void Driver::set_frame(Frame* frame) {
    frame_ = frame;
    if (frame_ != nullptr) {
        frame_->restart();
    }
}

// A window is seven bytes in six runs of one marking (command, two data,
// command, two data, command), then two data bytes a pixel in the last.
WindowCost Driver::window_cost() {
    const device::LinkCost link = device_.link_cost();
    return {6 * uint64_t{link.run_ns} + 7 * uint64_t{link.byte_ns}, 2 * uint64_t{link.byte_ns}};
}

// The pixels go to the link a row at a time, each pixel its high byte
// first, as the wire takes them.
void Driver::send_window(const Frame& frame, uint8_t first_column, uint8_t last_column,
                         uint8_t first_row, uint8_t last_row) {
    window(*this, first_column, last_column, first_row, last_row);
    const int columns = last_column - first_column + 1;
    const auto count = static_cast<size_t>(columns);
    uint8_t bytes[2 * width];
    for (int row = first_row; row <= last_row; row++) {
        wire_bytes(&frame.pixels[row][first_column], count, bytes);
        device_.write_data(dc_, cs_, bytes, 2 * count);
    }
}

} // namespace oled::panel
