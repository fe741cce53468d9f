// An I2C link through an i2c-dev character device. The device path and the
// target address are the caller's; the layer holds no default.
#pragma once

#include <cstdint>

struct HARDWARE_I2C {
    int32_t fd; // i2c-dev descriptor
};

extern HARDWARE_I2C hardware_i2c;

void DEV_HARDWARE_I2C_begin(const char* i2c_device);
void DEV_HARDWARE_I2C_end();
void DEV_HARDWARE_I2C_setSlaveAddress(uint8_t addr);
int DEV_HARDWARE_I2C_write(const uint8_t* buf, uint32_t len);
int DEV_HARDWARE_I2C_read(uint8_t reg, uint8_t* buf, uint32_t len);
