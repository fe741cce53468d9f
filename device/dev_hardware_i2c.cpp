// The I2C link: start, target address, write, register read and end.
#include "dev_hardware_i2c.h"

#include "dev_state.h"
#include "kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/i2c-dev.h>

HARDWARE_I2C& hardware_i2c = dev_state.i2c.record;

static_assert(I2C_SLAVE == 0x0703);

namespace {

// As for the SPI link: only a descriptor this link opened is used, and it
// is closed once.
DEV_I2c_State& state = dev_state.i2c;
using Link = DEV_Link_State;

// A link that is not open has no descriptor of its own (0 before the first
// start; after an end, a number another file may hold by now): its reads,
// writes and requests reach no file and fail as on a closed descriptor.
bool usable() {
    if (state.link == Link::open) {
        return true;
    }
    errno = EBADF;
    return false;
}

} // namespace

void DEV_HARDWARE_I2C_begin(const char* i2c_device) {
    hardware_i2c.fd = KERNEL_open(i2c_device, O_RDWR);
    if (hardware_i2c.fd < 0) {
        perror("Failed to open i2c device.\n");
        puts("Failed to open i2c device\r");
        exit(1);
    }
    state.link = Link::open;
}

void DEV_HARDWARE_I2C_end() {
    switch (state.link) {
    case Link::never_begun:
        return;
    case Link::ended:
        errno = EBADF;
        perror("Failed to close i2c device.\n");
        return;
    case Link::open:
        state.link = Link::ended;
        if (KERNEL_close(hardware_i2c.fd) != 0) {
            perror("Failed to close i2c device.\n");
        }
        return;
    }
}

void DEV_HARDWARE_I2C_setSlaveAddress(uint8_t addr) {
    if (!usable() || KERNEL_ioctl_value(hardware_i2c.fd, I2C_SLAVE, addr) < 0) {
        puts("Failed to access bus.");
        exit(1);
    }
}

int DEV_HARDWARE_I2C_write(const uint8_t* buf, uint32_t len) {
    if (usable()) {
        KERNEL_write(hardware_i2c.fd, buf, len);
    }
    return 0;
}

int DEV_HARDWARE_I2C_read(uint8_t reg, uint8_t* buf, uint32_t len) {
    if (usable()) {
        KERNEL_write(hardware_i2c.fd, &reg, 1);
        KERNEL_read(hardware_i2c.fd, buf, len);
    }
    return 0;
}
