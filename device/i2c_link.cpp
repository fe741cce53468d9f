// The I2C link: start, target address, write, register read and end.
#include "i2c_link.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/i2c-dev.h>

namespace oled::device {

static_assert(I2C_SLAVE == 0x0703);

// As for the SPI link: only a descriptor this link opened is used, and it
// is closed once.
bool I2cLink::usable() {
    if (state_ == State::open) {
        return true;
    }
    errno = EBADF;
    return false;
}

int I2cLink::begin(const char* path) {
    record_.fd = calls_.open(path, O_RDWR);
    if (record_.fd < 0) {
        return -1;
    }
    state_ = State::open;
    return 0;
}

int I2cLink::end() {
    switch (state_) {
    case State::never_begun:
        return 0;
    case State::ended:
        errno = EBADF;
        return -1;
    case State::open:
        state_ = State::ended;
        return calls_.close(record_.fd) != 0 ? -1 : 0;
    }
    return 0;
}

int I2cLink::set_target(uint8_t address) {
    if (!usable()) {
        return -1;
    }
    return calls_.ioctl_value(record_.fd, I2C_SLAVE, address);
}

void I2cLink::write(const uint8_t* bytes, uint32_t count) {
    if (usable()) {
        calls_.write(record_.fd, bytes, count);
    }
}

void I2cLink::read(uint8_t reg, uint8_t* bytes, uint32_t count) {
    if (usable()) {
        calls_.write(record_.fd, &reg, 1);
        calls_.read(record_.fd, bytes, count);
    }
}

} // namespace oled::device
