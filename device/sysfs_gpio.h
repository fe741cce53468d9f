// GPIO pins through the sysfs tree under /sys/class/gpio.
//
// A pin is its BCM number; sysfs numbers the header's lines from the base
// of the GPIO chip that carries them, so the base is added to the pin
// before it reaches sysfs. By default the base is looked up once, before
// the first pin operation: the /sys/class/gpio/gpiochipN whose label names
// the header's chip gives its base, and 0 stands where none is listed. A
// build with a fixed OLED_GPIO_BASE makes no look-up. Every operation
// opens its file, makes one write or read and closes it again: no file
// stays open between operations.
#pragma once

#include <cstdint>

int32_t SYSFS_GPIO_Export(int32_t Pin);
int32_t SYSFS_GPIO_Unexport(int32_t Pin);
int32_t SYSFS_GPIO_Direction(int32_t Pin, int32_t Dir);
int32_t SYSFS_GPIO_Write(int32_t Pin, int32_t value);
int32_t SYSFS_GPIO_Read(int32_t Pin);
