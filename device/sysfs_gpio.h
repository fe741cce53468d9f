// GPIO pins through the sysfs tree under /sys/class/gpio.
//
// A pin is its BCM number; sysfs numbers the header's lines from the base
// of the GPIO chip that carries them, so the base is added to the pin
// before it reaches sysfs, and the number is written whole, however many
// digits it has. By default (--gpio-base=auto) the base is looked up once,
// before the first pin operation: the /sys/class/gpio/gpiochipN whose
// label names the header's chip gives its base, and 0 stands where none
// is listed. A fixed base (--gpio-base=N) makes no look-up. A base that
// is not a number the kernel gives, or a sum past its largest GPIO
// number, drives no pin: the operation returns -1 without a call, as for
// a negative number's export. Every operation opens its file, makes one
// write or read and closes it again: no file stays open between
// operations, save the value files that the held writes keep open.
#pragma once

#include <cstdint>

int32_t SYSFS_GPIO_Export(int32_t Pin);
// Closes the pin's held value file, if any, before the unexport.
int32_t SYSFS_GPIO_Unexport(int32_t Pin);
int32_t SYSFS_GPIO_Direction(int32_t Pin, int32_t Dir);
int32_t SYSFS_GPIO_Write(int32_t Pin, int32_t value);
int32_t SYSFS_GPIO_Read(int32_t Pin);

// A level write on a held-open value file (the burst link's pin writes):
// the first write to a pin opens its value file write-only and keeps it
// open; every write after it is one write of "0" or "1" on the held file.
// An open that fails is tried again at the next write. Results as for
// SYSFS_GPIO_Write. A pin past the header's lines is written as
// SYSFS_GPIO_Write writes it.
int32_t SYSFS_GPIO_Write_Held(int32_t Pin, int32_t value);
// Closes every held value file, in pin order.
void SYSFS_GPIO_Release_Held();

// Whether /sys/class/gpio is there with its export file: what the base
// look-up's listing showed (a listing of its own where the base is fixed).
bool SYSFS_GPIO_Present();
