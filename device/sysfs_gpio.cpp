// GPIO pins through sysfs: export, unexport, direction and value files, and
// the look-up of the number sysfs gives BCM 0.
#include "sysfs_gpio.h"

#include "dev_folder.h"
#include "dev_number.h"
#include "dev_state.h"
#include "gpio_chip_labels.h"
#include "kernel.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>

namespace {

constexpr char direction_words[] = "in\0out";
constexpr char level_chars[] = "01";

constexpr char gpio_folder[] = "/sys/class/gpio";
constexpr char chip_prefix[] = "gpiochip";
constexpr char export_name[] = "export";

// A base no kernel gives: pins on it are refused, none is driven on a
// wrapped number.
constexpr int32_t no_base = -1;

DEV_Sysfs_State& state = dev_state.sysfs;

// Reads a sysfs attribute, one short line of text, into `text` without
// its line feed. False when it cannot be opened or read.
bool read_attribute(const char* path, char* text, size_t size) {
    const int fd = KERNEL_open(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const ssize_t count = KERNEL_read(fd, text, size - 1);
    KERNEL_close(fd);
    if (count < 0) {
        return false;
    }
    auto length = static_cast<size_t>(count);
    if (length > 0 && text[length - 1] == '\n') {
        length--;
    }
    text[length] = '\0';
    return true;
}

// Whether the chip listed as `chip` (gpiochipN) carries the header's
// lines; if so, `base` is its base.
bool header_chip_base(const char* chip, int32_t& base) {
    char path[64];
    char text[40]; // a label has at most 31 characters
    if (snprintf(path, sizeof path, "%s/%s/label", gpio_folder, chip) >=
        static_cast<int>(sizeof path)) {
        return false;
    }
    if (!read_attribute(path, text, sizeof text) || !gpio_is_header_chip_label(text)) {
        return false;
    }
    snprintf(path, sizeof path, "%s/%s/base", gpio_folder, chip);
    if (!read_attribute(path, text, sizeof text)) {
        return false;
    }
    // No kernel prints another base: a sign, a blank, a number that wraps.
    const int64_t number = DEV_Plain_Number(text, INT32_MAX);
    base = number < 0 ? no_base : static_cast<int32_t>(number);
    return true;
}

// Notes what a name listed in /sys/class/gpio says of the tree.
void note_listed(const char* name) {
    if (strcmp(name, export_name) == 0) {
        state.tree_present = true;
    }
}

// The base of the first chip listed under /sys/class/gpio whose label
// names the header's chip; 0 when there is none (or no tree at all). The
// listing also tells whether the tree is there: it has its export file,
// or the header's chip.
int32_t look_up_base() {
    state.tree_known = true;
    DEV_Folder folder;
    if (!DEV_Folder_Open(folder, gpio_folder)) {
        return 0;
    }
    int32_t base = 0;
    bool found = false;
    while (!found) {
        const char* name = DEV_Folder_Next(folder);
        if (name == nullptr) {
            break;
        }
        note_listed(name);
        if (strncmp(name, chip_prefix, sizeof chip_prefix - 1) == 0) {
            found = header_chip_base(name, base);
        }
    }
    DEV_Folder_Close(folder);
    state.tree_present = state.tree_present || found;
    return found ? base : 0;
}

// The sysfs number of BCM 0.
int32_t gpio_base() {
    const int32_t fixed = dev_state.options.gpio_base;
    if (fixed != DEV_GPIO_BASE_AUTO) {
        return fixed;
    }
    if (!state.base_known) {
        state.found_base = look_up_base();
        state.base_known = true;
    }
    return state.found_base;
}

// sysfs numbers the lines from the GPIO chip's base. The sum is taken
// wide: a number past what the kernel's int holds is no line's, and
// nothing is made of it.
std::optional<int32_t> sysfs_number(int32_t pin) {
    const int32_t base = gpio_base();
    if (base == no_base) {
        return std::nullopt;
    }
    const int64_t number = int64_t{pin} + base;
    if (number > INT32_MAX || number < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int32_t>(number);
}

// Writes `number` in decimal at `out`, with a '-' before a negative one;
// returns the characters written (at most 11).
size_t decimal(char* out, int32_t number) {
    size_t at = 0;
    if (number < 0) {
        out[at++] = '-';
    }
    uint32_t magnitude =
        number < 0 ? 0U - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) {
        out[at++] = digits[--count];
    }
    return at;
}

// Writes the pin's number, whole, into the export or unexport file. A
// negative number is no line's: refused before anything is opened.
int32_t write_pin_number(const char* path, int32_t pin) {
    const std::optional<int32_t> number = sysfs_number(pin);
    if (!number || *number < 0) {
        return -1;
    }
    const int fd = KERNEL_open(path, O_WRONLY);
    if (fd < 0) {
        return -1;
    }
    char text[11];
    const size_t length = decimal(text, *number);
    KERNEL_write(fd, text, length);
    KERNEL_close(fd);
    return 0;
}

// The path of a per-pin file, /sys/class/gpio/gpioN/FILE, put together by
// hand, as it is made for every pin write. False when the pin has no
// number on this tree. Any pin number and file name of this unit fit.
using PinPath = char[60];
bool pin_path(PinPath& path, int32_t pin, const char* file) {
    const std::optional<int32_t> number = sysfs_number(pin);
    if (!number) {
        return false;
    }
    constexpr char prefix[] = "/sys/class/gpio/gpio";
    memcpy(path, prefix, sizeof prefix - 1);
    size_t at = sizeof prefix - 1;
    at += decimal(&path[at], *number);
    path[at++] = '/';
    const size_t length = strnlen(file, sizeof path - 1 - at);
    memcpy(&path[at], file, length);
    path[at + length] = '\0';
    return true;
}

// Opens a per-pin file write-only.
int open_pin_file(int32_t pin, const char* file) {
    PinPath path;
    if (!pin_path(path, pin, file)) {
        return -1;
    }
    return KERNEL_open(path, O_WRONLY);
}

// Opens a per-pin file write-only, writes the text and closes it.
int32_t write_pin_file(int32_t pin, const char* file, const char* text, size_t length) {
    const int fd = open_pin_file(pin, file);
    if (fd < 0) {
        return -1;
    }
    if (KERNEL_write(fd, text, length) < 0) {
        KERNEL_close(fd);
        return -1;
    }
    KERNEL_close(fd);
    return 0;
}

} // namespace

int32_t SYSFS_GPIO_Export(int32_t Pin) {
    return write_pin_number("/sys/class/gpio/export", Pin);
}

int32_t SYSFS_GPIO_Unexport(int32_t Pin) {
    // The value file goes with the pin's folder: a descriptor held on it
    // would write to nothing.
    if (Pin >= 0 && Pin < DEV_HELD_PINS) {
        int& held = state.held_values.fd[static_cast<size_t>(Pin)];
        if (held >= 0) {
            KERNEL_close(held);
            held = -1;
        }
    }
    return write_pin_number("/sys/class/gpio/unexport", Pin);
}

int32_t SYSFS_GPIO_Direction(int32_t Pin, int32_t Dir) {
    if (Dir == 0) {
        return write_pin_file(Pin, "direction", &direction_words[0], 2);
    }
    return write_pin_file(Pin, "direction", &direction_words[3], 3);
}

int32_t SYSFS_GPIO_Write(int32_t Pin, int32_t value) {
    return write_pin_file(Pin, "value", &level_chars[value == 0 ? 0 : 1], 1);
}

int32_t SYSFS_GPIO_Read(int32_t Pin) {
    PinPath path;
    if (!pin_path(path, Pin, "value")) {
        return -1;
    }
    const int fd = KERNEL_open(path, O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    char text[4];
    const ssize_t count = KERNEL_read(fd, text, 3);
    if (count < 0) {
        KERNEL_close(fd);
        return -1;
    }
    KERNEL_close(fd);
    text[count] = '\0';
    return atoi(text);
}

int32_t SYSFS_GPIO_Write_Held(int32_t Pin, int32_t value) {
    if (Pin < 0 || Pin >= DEV_HELD_PINS) {
        return SYSFS_GPIO_Write(Pin, value);
    }
    int& held = state.held_values.fd[static_cast<size_t>(Pin)];
    if (held < 0) {
        held = open_pin_file(Pin, "value");
        if (held < 0) {
            held = -1;
            return -1;
        }
    }
    return KERNEL_write(held, &level_chars[value == 0 ? 0 : 1], 1) < 0 ? -1 : 0;
}

void SYSFS_GPIO_Release_Held() {
    for (int& held : state.held_values.fd) {
        if (held >= 0) {
            KERNEL_close(held);
            held = -1;
        }
    }
}

bool SYSFS_GPIO_Present() {
    if (dev_state.options.gpio_base == DEV_GPIO_BASE_AUTO) {
        gpio_base();
    }
    if (!state.tree_known) {
        state.tree_known = true;
        DEV_Folder folder;
        if (DEV_Folder_Open(folder, gpio_folder)) {
            while (!state.tree_present) {
                const char* name = DEV_Folder_Next(folder);
                if (name == nullptr) {
                    break;
                }
                note_listed(name);
            }
            DEV_Folder_Close(folder);
        }
    }
    return state.tree_present;
}
