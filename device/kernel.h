// The kernel calls the device layer makes, and nothing else.
//
// Two implementations exist: kernel_linux.cpp passes each call straight to
// the C library (the real board), and the emulated board answers them from
// its models of sysfs GPIO, the GPIO character device, spidev and i2c-dev.
// Which one a program gets is decided at link time. Failures come back as
// on Linux: -1 with errno set.
#pragma once

#include <cstddef>
#include <sys/types.h>

int KERNEL_open(const char* path, int flags);
ssize_t KERNEL_read(int fd, void* buf, size_t count);
ssize_t KERNEL_write(int fd, const void* buf, size_t count);
int KERNEL_close(int fd);
// A request whose argument is the address of the value it reads or fills.
int KERNEL_ioctl(int fd, unsigned long request, void* arg);
// A request whose argument is the value itself (I2C_SLAVE).
int KERNEL_ioctl_value(int fd, unsigned long request, unsigned long value);
int KERNEL_usleep(useconds_t usec);
// Lists the folder open on `fd` (opened with O_RDONLY | O_DIRECTORY): as
// many of its next entries as fit in `count` bytes, each a record laid out
// as the kernel writes struct linux_dirent64 (that of <dirent.h>'s struct
// dirent64), and their length in bytes; 0 once every entry was listed.
// Finding the GPIO chip that carries the header's lines needs it.
ssize_t KERNEL_getdents64(int fd, void* buf, size_t count);
