// An I2C link through an i2c-dev character device, over the default
// device's link (oled::device::I2cLink). The device path and the target
// address are the caller's; the layer holds no default.
//
// A start on a device that cannot be opened prints "Failed to open i2c
// device.\n" through perror and "Failed to open i2c device\r" through
// puts, and ends the process with status 1; a target the bus refuses
// prints "Failed to access bus." through puts and ends it with status 1.
//
// A link that is not open (before the first start, or after an end) touches
// no descriptor. Write and read then make no call, leave the buffer as it
// was and return 0, as they always do; setSlaveAddress makes no request
// and ends the process as for an address the bus refuses, which is what a
// request on a closed descriptor (EBADF) gives.
#pragma once

#include "i2c_link.h"

#include <cstdint>

using HARDWARE_I2C = oled::device::I2cRecord;

// The link record of the default device's link.
extern HARDWARE_I2C& hardware_i2c;

void DEV_HARDWARE_I2C_begin(const char* i2c_device);
void DEV_HARDWARE_I2C_end();
void DEV_HARDWARE_I2C_setSlaveAddress(uint8_t addr);
int DEV_HARDWARE_I2C_write(const uint8_t* buf, uint32_t len);
int DEV_HARDWARE_I2C_read(uint8_t reg, uint8_t* buf, uint32_t len);
