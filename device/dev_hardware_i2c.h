// An I2C link through an i2c-dev character device. The device path and the
// target address are the caller's; the layer holds no default.
//
// A link that is not open (before the first start, or after an end) touches
// no descriptor. Write and read then make no call, leave the buffer as it
// was and return 0, as they always do; setSlaveAddress makes no request
// and ends the process as for an address the bus refuses ("Failed to
// access bus." on standard output, then exit status 1), which is what a
// request on a closed descriptor (EBADF) gives.
#pragma once

#include <cstdint>

struct HARDWARE_I2C {
    int32_t fd; // i2c-dev descriptor
};

// The link record, part of the device layer's one state record.
extern HARDWARE_I2C& hardware_i2c;

void DEV_HARDWARE_I2C_begin(const char* i2c_device);
void DEV_HARDWARE_I2C_end();
void DEV_HARDWARE_I2C_setSlaveAddress(uint8_t addr);
int DEV_HARDWARE_I2C_write(const uint8_t* buf, uint32_t len);
int DEV_HARDWARE_I2C_read(uint8_t reg, uint8_t* buf, uint32_t len);
