// GPIO pins through the GPIO character device (/dev/gpiochipN, the
// kernel's uAPI v2), the path a build with OLED_GPIO=chardev takes.
//
// A pin is its BCM number, which is the line's offset on the chip that
// carries the header's lines; that chip is found once per process, among
// the /dev/gpiochip* entries, by its label. Each pin is requested as a
// line of its own, consumer "oled128", and held until the release; its
// level is one request on the held line. Results are those of the sysfs
// path: 0, or -1 when the kernel refuses (a line held by someone else, as
// GPIO 8 by the SPI controller) or the pin is not held; nothing printed.
#pragma once

#include <cstdint>

// Requests the line with its direction (0 input, any other value output:
// driven low), or changes the direction of a line already held.
int32_t GPIO_CHARDEV_Mode(int32_t Pin, int32_t Dir);
// Drives a held output line: 0 low, any other value high.
int32_t GPIO_CHARDEV_Write(int32_t Pin, int32_t value);
// The level of a held line (0 or 1), or -1.
int32_t GPIO_CHARDEV_Read(int32_t Pin);
// Releases every held line and closes the chip.
void GPIO_CHARDEV_Release();
