// GPIO pins through the GPIO character device: the chip found by its
// label, one held line per pin, values set and read on the held lines.
#include "gpio_chardev.h"

#include "gpio_chip_labels.h"
#include "kernel.h"

#include <linux/gpio.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace {

constexpr char dev_folder[] = "/dev";
constexpr char chip_prefix[] = "gpiochip";
constexpr char consumer[] = "oled128";

// The header's chips have 54 or 58 lines; a pin past this table is no
// line of theirs and is refused without a request.
constexpr int32_t max_pins = 64;

// Where a listing record keeps its length and its name, as the kernel
// lays out struct linux_dirent64.
constexpr size_t record_length_at = offsetof(dirent64, d_reclen);
constexpr size_t record_name_at = offsetof(dirent64, d_name);

constexpr std::array<int, max_pins> no_lines() {
    std::array<int, max_pins> lines{};
    for (int& fd : lines) {
        fd = -1;
    }
    return lines;
}

// The held lines' descriptors by pin, -1 where none is held.
std::array<int, max_pins> line_fds = no_lines();

// The chip: looked for once; once found, its path is kept, so that a chip
// closed by the release is opened again without another search.
enum class Chip { not_looked_for, found, missing };
Chip chip = Chip::not_looked_for;
char chip_path[40]; // /dev/gpiochipN
int chip_fd = -1;

// The /dev listing, a few records at a time.
alignas(dirent64) unsigned char listing[1024];

bool carries_header_lines(int fd) {
    gpiochip_info info{};
    if (KERNEL_ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) < 0) {
        return false;
    }
    info.label[sizeof info.label - 1] = '\0';
    return gpio_is_header_chip_label(info.label);
}

// Opens each /dev/gpiochip* entry in turn and keeps the first that
// carries the header's lines open; every other one is closed again.
void find_chip() {
    chip = Chip::missing;
    const int folder = KERNEL_open(dev_folder, O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        return;
    }
    while (chip_fd < 0) {
        const ssize_t length = KERNEL_getdents64(folder, listing, sizeof listing);
        if (length <= 0) {
            break;
        }
        const auto end = static_cast<size_t>(length);
        for (size_t at = 0; chip_fd < 0 && at + record_name_at < end;) {
            uint16_t record_length = 0;
            memcpy(&record_length, &listing[at + record_length_at], sizeof record_length);
            if (record_length <= record_name_at || at + record_length > end) {
                break;
            }
            const char* name = reinterpret_cast<const char*>(&listing[at + record_name_at]);
            at += record_length;
            if (strncmp(name, chip_prefix, sizeof chip_prefix - 1) != 0) {
                continue;
            }
            if (snprintf(chip_path, sizeof chip_path, "%s/%s", dev_folder, name) >=
                static_cast<int>(sizeof chip_path)) {
                continue;
            }
            const int fd = KERNEL_open(chip_path, O_RDWR);
            if (fd < 0) {
                continue;
            }
            if (carries_header_lines(fd)) {
                chip_fd = fd;
                chip = Chip::found;
            } else {
                KERNEL_close(fd);
            }
        }
    }
    KERNEL_close(folder);
}

bool chip_open() {
    if (chip_fd >= 0) {
        return true;
    }
    if (chip == Chip::not_looked_for) {
        find_chip();
    } else if (chip == Chip::found) {
        chip_fd = KERNEL_open(chip_path, O_RDWR);
    }
    return chip_fd >= 0;
}

uint64_t direction_flag(int32_t dir) {
    return dir == 0 ? GPIO_V2_LINE_FLAG_INPUT : GPIO_V2_LINE_FLAG_OUTPUT;
}

// The held line of `pin`, or -1.
int held_line(int32_t pin) {
    return pin >= 0 && pin < max_pins ? line_fds[static_cast<size_t>(pin)] : -1;
}

} // namespace

int32_t GPIO_CHARDEV_Mode(int32_t Pin, int32_t Dir) {
    if (Pin < 0 || Pin >= max_pins) {
        return -1;
    }
    int& line = line_fds[static_cast<size_t>(Pin)];
    if (line >= 0) {
        // The line stays held while its direction changes.
        gpio_v2_line_config config{};
        config.flags = direction_flag(Dir);
        return KERNEL_ioctl(line, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) < 0 ? -1 : 0;
    }
    if (!chip_open()) {
        return -1;
    }
    gpio_v2_line_request request{};
    request.offsets[0] = static_cast<uint32_t>(Pin);
    memcpy(request.consumer, consumer, sizeof consumer);
    request.config.flags = direction_flag(Dir);
    request.num_lines = 1;
    if (KERNEL_ioctl(chip_fd, GPIO_V2_GET_LINE_IOCTL, &request) < 0) {
        return -1;
    }
    line = request.fd;
    return 0;
}

int32_t GPIO_CHARDEV_Write(int32_t Pin, int32_t value) {
    const int line = held_line(Pin);
    if (line < 0) {
        return -1;
    }
    gpio_v2_line_values values{};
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
    for (int& line : line_fds) {
        if (line >= 0) {
            KERNEL_close(line);
            line = -1;
        }
    }
    if (chip_fd >= 0) {
        KERNEL_close(chip_fd);
        chip_fd = -1;
    }
}
