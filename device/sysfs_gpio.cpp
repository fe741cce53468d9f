// GPIO pins through sysfs: export, unexport, direction and value files.
#include "sysfs_gpio.h"

#include "kernel.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

#ifndef OLED_GPIO_BASE
#define OLED_GPIO_BASE 0
#endif

namespace {

constexpr int32_t gpio_base = OLED_GPIO_BASE;
constexpr char direction_words[] = "in\0out";
constexpr char level_chars[] = "01";

// sysfs numbers the lines from the GPIO chip's base; BCM 0 is gpio_base.
int32_t sysfs_number(int32_t pin) {
    return pin + gpio_base;
}

// Writes the pin number into the export or unexport file. A number that
// needs more than three characters would be cut short by the 4-byte text,
// so it is refused before anything is opened.
int32_t write_pin_number(const char* path, int32_t pin) {
    const int32_t number = sysfs_number(pin);
    if (number > 999 || number < -99) {
        return -1;
    }
    const int fd = KERNEL_open(path, O_WRONLY);
    if (fd < 0) {
        return -1;
    }
    char buffer[4];
    const int length = snprintf(buffer, sizeof buffer, "%d", number);
    KERNEL_write(fd, buffer, static_cast<size_t>(length));
    KERNEL_close(fd);
    return 0;
}

// Opens a per-pin file write-only, writes the text and closes it.
int32_t write_pin_file(int32_t pin, const char* file, const char* text, size_t length) {
    char path[60];
    snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/%s", sysfs_number(pin), file);
    const int fd = KERNEL_open(path, O_WRONLY);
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
    char path[60];
    snprintf(path, sizeof path, "/sys/class/gpio/gpio%d/value", sysfs_number(Pin));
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
