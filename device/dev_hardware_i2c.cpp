// The I2C link of the default device, with its messages and exits.
#include "dev_hardware_i2c.h"

#include "dev_flat.h"

#include <cstdio>
#include <cstdlib>

// Passes each call on to the I2C link of the default device. A failed start or a refused target
// address becomes a message and exit status 1, while write and read return 0 whatever the link
// met. Callers begin, set the target, transfer, then end.
HARDWARE_I2C& hardware_i2c = DEV_Flat_Device().i2c().record();

namespace {
oled::device::I2cLink& link() {
    return DEV_Flat_Device().i2c();
}
} // namespace

void DEV_HARDWARE_I2C_begin(const char* i2c_device) {
    if (link().begin(i2c_device) < 0) {
        perror("Failed to open i2c device.\n");
        puts("Failed to open i2c device\r");
        exit(1);
    }
}

void DEV_HARDWARE_I2C_end() {
    if (link().end() != 0) {
        perror("Failed to close i2c device.\n");
    }
}

void DEV_HARDWARE_I2C_setSlaveAddress(uint8_t addr) {
    if (link().set_target(addr) < 0) {
        puts("Failed to access bus.");
        exit(1);
    }
}

int DEV_HARDWARE_I2C_write(const uint8_t* buf, uint32_t len) {
    // The link's write returns nothing, so a caller cannot learn of a failure here.
    link().write(buf, len);
    return 0;
}

int DEV_HARDWARE_I2C_read(uint8_t reg, uint8_t* buf, uint32_t len) {
    link().read(reg, buf, len);
    return 0;
}
