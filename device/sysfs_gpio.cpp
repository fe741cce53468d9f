// GPIO pins through sysfs: export, unexport, direction and value files, and
// the look-up of the number sysfs gives BCM 0.
#include "sysfs_gpio.h"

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

// OLED_GPIO_BASE, when the build gives one, is the sysfs number of BCM 0;
// without it the number is looked up at run time.
#ifdef OLED_GPIO_BASE
constexpr bool base_looked_up = false;
constexpr int32_t fixed_base = OLED_GPIO_BASE;
#else
constexpr bool base_looked_up = true;
constexpr int32_t fixed_base = 0;
#endif

constexpr char direction_words[] = "in\0out";
constexpr char level_chars[] = "01";

constexpr char gpio_folder[] = "/sys/class/gpio";
constexpr char chip_prefix[] = "gpiochip";

// Where a listing record keeps its length and its name, as the kernel
// lays out struct linux_dirent64.
constexpr size_t record_length_at = offsetof(dirent64, d_reclen);
constexpr size_t record_name_at = offsetof(dirent64, d_name);

// The header's chips have 54 or 58 lines; the held value files are kept
// for those.
constexpr int32_t held_pins = 64;

constexpr std::array<int, held_pins> no_files() {
    std::array<int, held_pins> files{};
    for (int& fd : files) {
        fd = -1;
    }
    return files;
}

// The held value files' descriptors by pin, -1 where none is held.
std::array<int, held_pins> held_values = no_files();

// A base no kernel gives: pins on it are refused, none is driven on a
// wrapped number.
constexpr int32_t no_base = -1;

// The look-up's state: it runs once per process, whatever it finds.
bool base_known = false;
int32_t found_base = 0;
// The folder listing, a few records at a time.
alignas(dirent64) unsigned char listing[1024];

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

// A number as the kernel prints a GPIO base: decimal digits, at most
// INT32_MAX; no_base for anything else (a sign, a blank, a number that
// would wrap).
int32_t kernel_number(const char* text) {
    if (*text == '\0') {
        return no_base;
    }
    int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return no_base;
        }
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) {
            return no_base;
        }
    }
    return static_cast<int32_t>(value);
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
    base = kernel_number(text);
    return true;
}

// The base of the first chip listed under /sys/class/gpio whose label
// names the header's chip; 0 when there is none (or no tree at all).
int32_t look_up_base() {
    const int folder = KERNEL_open(gpio_folder, O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        return 0;
    }
    int32_t base = 0;
    bool found = false;
    while (!found) {
        const ssize_t length = KERNEL_getdents64(folder, listing, sizeof listing);
        if (length <= 0) {
            break;
        }
        const auto end = static_cast<size_t>(length);
        for (size_t at = 0; !found && at + record_name_at < end;) {
            uint16_t record_length = 0;
            memcpy(&record_length, &listing[at + record_length_at], sizeof record_length);
            if (record_length <= record_name_at || at + record_length > end) {
                break;
            }
            const char* name = reinterpret_cast<const char*>(&listing[at + record_name_at]);
            if (strncmp(name, chip_prefix, sizeof chip_prefix - 1) == 0) {
                found = header_chip_base(name, base);
            }
            at += record_length;
        }
    }
    KERNEL_close(folder);
    return found ? base : 0;
}

// The sysfs number of BCM 0.
int32_t gpio_base() {
    if constexpr (!base_looked_up) {
        return fixed_base;
    }
    if (!base_known) {
        found_base = look_up_base();
        base_known = true;
    }
    return found_base;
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
    if (Pin >= 0 && Pin < held_pins) {
        int& held = held_values[static_cast<size_t>(Pin)];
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
    if (Pin < 0 || Pin >= held_pins) {
        return SYSFS_GPIO_Write(Pin, value);
    }
    int& held = held_values[static_cast<size_t>(Pin)];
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
    for (int& held : held_values) {
        if (held >= 0) {
            KERNEL_close(held);
            held = -1;
        }
    }
}
