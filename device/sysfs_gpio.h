// GPIO pins through the sysfs tree under /sys/class/gpio, over the default
// device's (oled::device::SysfsGpio): the pin is its BCM number, the base
// of the chip that carries the header's lines added, the number written
// whole. Every operation opens its file, makes one write or read and closes
// it again. Results: 0, or -1 when a file cannot be opened or (for
// direction, level write and read) the write or read fails; a read gives
// the level. Export and unexport do not look at their write.
#pragma once

#include <cstdint>

int32_t SYSFS_GPIO_Export(int32_t Pin);
int32_t SYSFS_GPIO_Unexport(int32_t Pin);
int32_t SYSFS_GPIO_Direction(int32_t Pin, int32_t Dir);
int32_t SYSFS_GPIO_Write(int32_t Pin, int32_t value);
int32_t SYSFS_GPIO_Read(int32_t Pin);
