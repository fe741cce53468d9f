// GPIO pins through the GPIO character device: the chip found by its
// label, one held line per pin, values set and read on the held lines.
#include "chardev.h"

#include "folder.h"
#include "gpio_chip_labels.h"

#include <linux/gpio.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace oled::device {

namespace {

constexpr char dev_folder[] = "/dev";
constexpr char chip_prefix[] = "gpiochip";
constexpr char consumer[] = "oled128";

uint64_t direction_flag(int32_t dir) {
    return dir == 0 ? GPIO_V2_LINE_FLAG_INPUT : GPIO_V2_LINE_FLAG_OUTPUT;
}

// An output's level from its request on, where it is to start high.
void start_high(gpio_v2_line_config& config, bool high) {
    if (!high) {
        return;
    }
    config.num_attrs = 1;
    config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    config.attrs[0].attr.values = 1;
    config.attrs[0].mask = 1;
}

} // namespace

bool ChardevGpio::carries_header_lines(int fd) {
    gpiochip_info info{};
    if (calls_.ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info) < 0) {
        return false;
    }
    info.label[sizeof info.label - 1] = '\0';
    return gpio_is_header_chip_label(info.label);
}

// Opens each /dev/gpiochip* entry in turn and keeps the first that
// carries the header's lines open; every other one is closed again.
void ChardevGpio::find_chip() {
    chip_ = Chip::missing;
    search_error_ = ENODEV;
    Folder folder(calls_, dev_folder);
    if (!folder.is_open()) {
        search_error_ = errno;
        return;
    }
    while (chip_fd_ < 0) {
        const char* name = folder.next();
        if (name == nullptr) {
            break;
        }
        if (strncmp(name, chip_prefix, sizeof chip_prefix - 1) != 0) {
            continue;
        }
        if (snprintf(chip_path_, sizeof chip_path_, "%s/%s", dev_folder, name) >=
            static_cast<int>(sizeof chip_path_)) {
            continue;
        }
        const int fd = calls_.open(chip_path_, O_RDWR);
        if (fd < 0) {
            continue;
        }
        if (carries_header_lines(fd)) {
            chip_fd_ = fd;
            chip_ = Chip::found;
        } else {
            calls_.close(fd);
        }
    }
    folder.close();
}

// Where there is no chip, the reason is the search's: /dev could not be
// listed, or no chip there carries the header's lines (ENODEV).
bool ChardevGpio::chip_open() {
    if (chip_fd_ >= 0) {
        return true;
    }
    if (chip_ == Chip::not_looked_for) {
        find_chip();
    } else if (chip_ == Chip::found) {
        chip_fd_ = calls_.open(chip_path_, O_RDWR);
        return chip_fd_ >= 0; // the open's errno
    }
    if (chip_fd_ < 0) {
        errno = search_error_;
    }
    return chip_fd_ >= 0;
}

int ChardevGpio::held_line(int32_t pin) const {
    return pin >= 0 && pin < held_pins ? lines_.fd[static_cast<size_t>(pin)] : -1;
}

int32_t ChardevGpio::mode(int32_t pin, int32_t dir, bool high) {
    if (pin < 0 || pin >= held_pins) {
        return -1;
    }
    int& line = lines_.fd[static_cast<size_t>(pin)];
    if (line >= 0) {
        // The line stays held while its direction changes.
        gpio_v2_line_config config{};
        config.flags = direction_flag(dir);
        start_high(config, dir != 0 && high);
        return calls_.ioctl(line, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config) < 0 ? -1 : 0;
    }
    if (!chip_open()) {
        return -1;
    }
    gpio_v2_line_request request{};
    request.offsets[0] = static_cast<uint32_t>(pin);
    memcpy(request.consumer, consumer, sizeof consumer);
    request.config.flags = direction_flag(dir);
    start_high(request.config, dir != 0 && high);
    request.num_lines = 1;
    if (calls_.ioctl(chip_fd_, GPIO_V2_GET_LINE_IOCTL, &request) < 0) {
        return -1;
    }
    line = request.fd;
    return 0;
}

int32_t ChardevGpio::write(int32_t pin, int32_t value) {
    const int line = held_line(pin);
    if (line < 0) {
        return -1;
    }
    gpio_v2_line_values values{};
    values.bits = value != 0 ? 1 : 0;
    values.mask = 1;
    return calls_.ioctl(line, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) < 0 ? -1 : 0;
}

int32_t ChardevGpio::read(int32_t pin) {
    const int line = held_line(pin);
    if (line < 0) {
        return -1;
    }
    gpio_v2_line_values values{};
    values.mask = 1;
    if (calls_.ioctl(line, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) < 0) {
        return -1;
    }
    return static_cast<int32_t>(values.bits & 1);
}

void ChardevGpio::release() {
    for (int& line : lines_.fd) {
        if (line >= 0) {
            calls_.close(line);
            line = -1;
        }
    }
    if (chip_fd_ >= 0) {
        calls_.close(chip_fd_);
        chip_fd_ = -1;
    }
}

} // namespace oled::device
