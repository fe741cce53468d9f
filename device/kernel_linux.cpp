// The kernel calls of the real board: each one is the C library's own.
#include "kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Forwards each call with its arguments unchanged and hands back the C library's result, errno
// included; short counts and interrupted calls are left to the caller.
int KERNEL_open(const char* path, int flags) {
    return open(path, flags);
}

ssize_t KERNEL_read(int fd, void* buf, size_t count) {
    return read(fd, buf, count);
}

ssize_t KERNEL_write(int fd, const void* buf, size_t count) {
    return write(fd, buf, count);
}

int KERNEL_close(int fd) {
    return close(fd);
}

int KERNEL_ioctl(int fd, unsigned long request, void* arg) {
    return ioctl(fd, request, arg);
}

// The third argument travels as the number itself, where KERNEL_ioctl passes an address.
int KERNEL_ioctl_value(int fd, unsigned long request, unsigned long value) {
    return ioctl(fd, request, value);
}

int KERNEL_usleep(useconds_t usec) {
    return usleep(usec);
}

ssize_t KERNEL_getdents64(int fd, void* buf, size_t count) {
    return getdents64(fd, buf, count);
}
