// GPIO pins through sysfs: export, unexport, direction and value files, and
// the look-up of the number sysfs gives BCM 0.
#include "sysfs.h"

#include "chip_attribute.h"
#include "folder.h"
#include "oled/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace oled::device {

namespace {

constexpr char direction_words[] = "in\0out";
constexpr char level_chars[] = "01";

constexpr char gpio_folder[] = "/sys/class/gpio";
constexpr char chip_prefix[] = "gpiochip";
constexpr char export_name[] = "export";

// A base no kernel gives: pins on it are refused, none is driven on a
// wrapped number.
constexpr int32_t no_base = -1;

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

// The path of a per-pin file, /sys/class/gpio/gpioN/FILE, put together by
// hand, as it is made for every pin write. Any pin number and file name
// of this unit fit.
using PinPath = char[60];
void pin_path(PinPath& path, int32_t number, const char* file) {
    constexpr char prefix[] = "/sys/class/gpio/gpio";
    memcpy(path, prefix, sizeof prefix - 1);
    size_t at = sizeof prefix - 1;
    at += decimal(&path[at], number);
    path[at++] = '/';
    const size_t length = strnlen(file, sizeof path - 1 - at);
    memcpy(&path[at], file, length);
    path[at + length] = '\0';
}

} // namespace

// Whether the chip listed as `chip` (gpiochipN) carries the header's
// lines, by its label; if so, `base` is its base, or no_base where its
// base does not read as a number the kernel gives (unreadable, not a file,
// too long, a NUL inside, not a number): no pin is driven on a base that
// is not known.
bool SysfsGpio::header_chip_base(const char* chip, int32_t& base) {
    if (!read_chip_attribute(calls_, chip, "label").header_label()) {
        return false;
    }
    const int64_t number = read_chip_attribute(calls_, chip, "base").number();
    base = number < 0 ? no_base : static_cast<int32_t>(number);
    return true;
}

void SysfsGpio::note_listed(const char* name) {
    if (strcmp(name, export_name) == 0) {
        tree_present_ = true;
    }
}

// The base of the first chip listed under /sys/class/gpio whose label
// names the header's chip; 0 when there is none (or no tree at all). The
// listing also tells whether the tree is there: it has its export file,
// or the header's chip.
int32_t SysfsGpio::look_up_base() {
    tree_known_ = true;
    Folder folder(calls_, gpio_folder);
    if (!folder.is_open()) {
        return 0;
    }
    int32_t base = 0;
    bool found = false;
    while (!found) {
        const char* name = folder.next();
        if (name == nullptr) {
            break;
        }
        note_listed(name);
        if (strncmp(name, chip_prefix, sizeof chip_prefix - 1) == 0) {
            found = header_chip_base(name, base);
        }
    }
    folder.close();
    tree_present_ = tree_present_ || found;
    return found ? base : 0;
}

int32_t SysfsGpio::base() {
    if (fixed_base_ != gpio_base_auto) {
        return fixed_base_;
    }
    if (!base_known_) {
        found_base_ = look_up_base();
        base_known_ = true;
    }
    return found_base_;
}

// sysfs numbers the lines from the GPIO chip's base. The sum is taken
// wide: a number past what the kernel's int holds is no line's, and
// nothing is made of it.
bool SysfsGpio::sysfs_number(int32_t pin, int32_t& number) {
    const int32_t from = base();
    if (from == no_base) {
        return false;
    }
    const int64_t sum = int64_t{pin} + from;
    if (sum > INT32_MAX || sum < INT32_MIN) {
        return false;
    }
    number = static_cast<int32_t>(sum);
    return true;
}

// Writes the pin's number, whole, into the export or unexport file. A
// negative number is no line's: refused before anything is opened.
int32_t SysfsGpio::write_pin_number(const char* path, int32_t pin) {
    int32_t number = 0;
    if (!sysfs_number(pin, number) || number < 0) {
        return -1;
    }
    const int fd = calls_.open(path, O_WRONLY);
    if (fd < 0) {
        return -1;
    }
    char text[11];
    const size_t length = decimal(text, number);
    calls_.write(fd, text, length);
    calls_.close(fd);
    return 0;
}

int SysfsGpio::open_pin_file(int32_t pin, const char* file) {
    int32_t number = 0;
    if (!sysfs_number(pin, number)) {
        return -1;
    }
    PinPath path;
    pin_path(path, number, file);
    return calls_.open(path, O_WRONLY);
}

int32_t SysfsGpio::write_pin_file(int32_t pin, const char* file, const char* text, size_t length) {
    const int fd = open_pin_file(pin, file);
    if (fd < 0) {
        return -1;
    }
    if (calls_.write(fd, text, length) < 0) {
        const int error = errno;
        calls_.close(fd);
        errno = error;
        return -1;
    }
    calls_.close(fd);
    return 0;
}

int32_t SysfsGpio::export_pin(int32_t pin) {
    return write_pin_number("/sys/class/gpio/export", pin);
}

int32_t SysfsGpio::unexport_pin(int32_t pin) {
    // The value file goes with the pin's folder: a descriptor held on it
    // would write to nothing.
    if (pin >= 0 && pin < held_pins) {
        int& held = held_.fd[static_cast<size_t>(pin)];
        if (held >= 0) {
            calls_.close(held);
            held = -1;
        }
    }
    return write_pin_number("/sys/class/gpio/unexport", pin);
}

int32_t SysfsGpio::direction(int32_t pin, int32_t dir) {
    if (dir == 0) {
        return write_pin_file(pin, "direction", &direction_words[0], 2);
    }
    return write_pin_file(pin, "direction", &direction_words[3], 3);
}

int32_t SysfsGpio::direction_high(int32_t pin) {
    return write_pin_file(pin, "direction", "high", 4);
}

int32_t SysfsGpio::write(int32_t pin, int32_t value) {
    return write_pin_file(pin, "value", &level_chars[value == 0 ? 0 : 1], 1);
}

int32_t SysfsGpio::read(int32_t pin) {
    int32_t number = 0;
    if (!sysfs_number(pin, number)) {
        return -1;
    }
    PinPath path;
    pin_path(path, number, "value");
    const int fd = calls_.open(path, O_RDONLY);
    if (fd < 0) {
        return -1;
    }
    char text[4];
    const ssize_t count = calls_.read(fd, text, 3);
    if (count < 0) {
        const int error = errno;
        calls_.close(fd);
        errno = error;
        return -1;
    }
    calls_.close(fd);
    text[count] = '\0';
    return atoi(text);
}

int32_t SysfsGpio::write_held(int32_t pin, int32_t value) {
    if (pin < 0 || pin >= held_pins) {
        return write(pin, value);
    }
    int& held = held_.fd[static_cast<size_t>(pin)];
    if (held < 0) {
        held = open_pin_file(pin, "value");
        if (held < 0) {
            held = -1;
            return -1;
        }
    }
    return calls_.write(held, &level_chars[value == 0 ? 0 : 1], 1) < 0 ? -1 : 0;
}

void SysfsGpio::release_held() {
    for (int& held : held_.fd) {
        if (held >= 0) {
            calls_.close(held);
            held = -1;
        }
    }
}

bool SysfsGpio::present() {
    if (fixed_base_ == gpio_base_auto) {
        base();
    }
    if (!tree_known_) {
        tree_known_ = true;
        Folder folder(calls_, gpio_folder);
        if (folder.is_open()) {
            while (!tree_present_) {
                const char* name = folder.next();
                if (name == nullptr) {
                    break;
                }
                note_listed(name);
            }
            folder.close();
        }
    }
    return tree_present_;
}

} // namespace oled::device
