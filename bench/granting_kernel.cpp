// A kernel that grants every call and does nothing else, for measuring the
// layers' own work: an open hands out a new descriptor, a read finds the
// file empty, a write takes every byte, a transfer clocks out its whole
// length, a setting keeps the value asked for, a folder lists nothing and
// a sleep returns at once. The bufsiz file read empty leaves the burst at
// spidev's default 4096 bytes; the GPIO base look-up finds no chip, so the
// pins are numbered from 0.
#include "kernel.h"

#include <linux/spi/spidev.h>

namespace {

int next_fd = 3;

} // namespace

int KERNEL_open(const char* /*path*/, int /*flags*/) {
    return next_fd++;
}

ssize_t KERNEL_read(int /*fd*/, void* /*buf*/, size_t /*count*/) {
    return 0;
}

ssize_t KERNEL_write(int /*fd*/, const void* /*buf*/, size_t count) {
    return static_cast<ssize_t>(count);
}

int KERNEL_close(int /*fd*/) {
    return 0;
}

int KERNEL_ioctl(int /*fd*/, unsigned long request, void* arg) {
    if (request == SPI_IOC_MESSAGE(1)) {
        return static_cast<int>(static_cast<const spi_ioc_transfer*>(arg)->len);
    }
    return 0;
}

int KERNEL_ioctl_value(int /*fd*/, unsigned long /*request*/, unsigned long /*value*/) {
    return 0;
}

int KERNEL_usleep(useconds_t /*usec*/) {
    return 0;
}

ssize_t KERNEL_getdents64(int /*fd*/, void* /*buf*/, size_t /*count*/) {
    return 0;
}
