// GPIO pins through the GPIO character device: the chip found by its
// label, one held line per pin, values set and read on the held lines.
#include "gpio_chardev.h"

#include "dev_folder.h"
#include "dev_state.h"
#include "gpio_chip_labels.h"
#include "kernel.h"

#include <linux/gpio.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// Drives GPIO lines through descriptors the kernel hands out, one per pin, kept in a table indexed
// by pin. Mode must come first: it opens the chip if needed, requests the line and stores its
// descriptor. Write and Read look only at that table, so a pin without a held line gives -1 and no
// request. Release empties the table and closes the chip, after which Mode can request lines
// again.
constexpr char dev_folder[] = "/dev";
constexpr char chip_prefix[] = "gpiochip";
constexpr char consumer[] = "oled128";

DEV_Chardev_State& state = dev_state.chardev;
using Chip = DEV_Chardev_State::Chip;

bool carries_header_lines(int fd) {
    gpiochip_info info{};
    if (KERNEL_ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) < 0) {
        return false;
    }
    // The comparison that follows uses strcmp, which needs a terminator inside the array.
    info.label[sizeof info.label - 1] = '\0';
    return gpio_is_header_chip_label(info.label);
}

// Opens each /dev/gpiochip* entry in turn and keeps the first that
// carries the header's lines open; every other one is closed again.
void find_chip() {
    // Set before the search, so that every way out without a match leaves it so and no later call
    // searches again.
    state.chip = Chip::missing;
    DEV_Folder folder;
    if (!DEV_Folder_Open(folder, dev_folder)) {
        return;
    }
    while (state.chip_fd < 0) {
        const char* name = DEV_Folder_Next(folder);
        if (name == nullptr) {
            break;
        }
        if (strncmp(name, chip_prefix, sizeof chip_prefix - 1) != 0) {
            continue;
        }
        // The path is built in the state itself, so a rejected entry's path may stay there; it
        // counts only once chip is found. A name of 34 characters fills 39 bytes plus the
        // terminator; one of 35 is skipped.
        if (snprintf(state.chip_path, sizeof state.chip_path, "%s/%s", dev_folder, name) >=
            static_cast<int>(sizeof state.chip_path)) {
            continue;
        }
        const int fd = KERNEL_open(state.chip_path, O_RDWR);
        if (fd < 0) {
            continue;
        }
        if (carries_header_lines(fd)) {
            state.chip_fd = fd;
            state.chip = Chip::found;
        } else {
            KERNEL_close(fd);
        }
    }
    DEV_Folder_Close(folder);
}

bool chip_open() {
    if (state.chip_fd >= 0) {
        return true;
    }
    if (state.chip == Chip::not_looked_for) {
        find_chip();
    } else if (state.chip == Chip::found) {
        // A failed reopening leaves chip as found, so the next call tries again.
        state.chip_fd = KERNEL_open(state.chip_path, O_RDWR);
    }
    return state.chip_fd >= 0;
}

uint64_t direction_flag(int32_t dir) {
    return dir == 0 ? GPIO_V2_LINE_FLAG_INPUT : GPIO_V2_LINE_FLAG_OUTPUT;
}

// The held line of `pin`, or -1.
int held_line(int32_t pin) {
    return pin >= 0 && pin < DEV_HELD_PINS ? state.line_fds.fd[static_cast<size_t>(pin)] : -1;
}

} // namespace

int32_t GPIO_CHARDEV_Mode(int32_t Pin, int32_t Dir) {
    if (Pin < 0 || Pin >= DEV_HELD_PINS) {
        return -1;
    }
    int& line = state.line_fds.fd[static_cast<size_t>(Pin)];
    if (line >= 0) {
        // The line stays held while its direction changes.
        gpio_v2_line_config config{};
        // The zeroed config carries no output values, so a held line switched to output goes low.
        config.flags = direction_flag(Dir);
        return KERNEL_ioctl(line, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) < 0 ? -1 : 0;
    }
    if (!chip_open()) {
        return -1;
    }
    gpio_v2_line_request request{};
    request.offsets[0] = static_cast<uint32_t>(Pin);
    // The size takes in the terminator.
    memcpy(request.consumer, consumer, sizeof consumer);
    request.config.flags = direction_flag(Dir);
    request.num_lines = 1;
    if (KERNEL_ioctl(state.chip_fd, GPIO_V2_GET_LINE_IOCTL, &request) < 0) {
        return -1;
    }
    // line refers to the table entry, so this is what makes the pin held.
    line = request.fd;
    return 0;
}

int32_t GPIO_CHARDEV_Write(int32_t Pin, int32_t value) {
    const int line = held_line(Pin);
    if (line < 0) {
        return -1;
    }
    gpio_v2_line_values values{};
    // Bits count the lines of the request, not the chip's: each request has one line, so pin 25
    // too is bit 0.
    values.bits = value != 0 ? 1 : 0;
    values.mask = 1;
    return KERNEL_ioctl(line, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) < 0 ? -1 : 0;
}

int32_t GPIO_CHARDEV_Read(int32_t Pin) {
    const int line = held_line(Pin);
    if (line < 0) {
        return -1;
    }
    gpio_v2_line_values values{};
    values.mask = 1;
    if (KERNEL_ioctl(line, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) {
        return -1;
    }
    return static_cast<int32_t>(values.bits & 1);
}

void GPIO_CHARDEV_Release() {
    for (int& line : state.line_fds.fd) {
        if (line >= 0) {
            KERNEL_close(line);
            // Without the reset a second release would close a number that may by then belong to
            // another file.
            line = -1;
        }
    }
    if (state.chip_fd >= 0) {
        KERNEL_close(state.chip_fd);
        state.chip_fd = -1;
    }
}
