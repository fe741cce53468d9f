// GPIO pins through the sysfs tree under /sys/class/gpio.
//
// A pin is its BCM number; the build option OLED_GPIO_BASE is added to it
// before it reaches sysfs. Every operation opens its file, makes one write
// or read and closes it again: no file stays open between operations.
#pragma once

#include <cstdint>

int32_t SYSFS_GPIO_Export(int32_t Pin);
int32_t SYSFS_GPIO_Unexport(int32_t Pin);
int32_t SYSFS_GPIO_Direction(int32_t Pin, int32_t Dir);
int32_t SYSFS_GPIO_Write(int32_t Pin, int32_t value);
int32_t SYSFS_GPIO_Read(int32_t Pin);
