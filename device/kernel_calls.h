// The kernel calls of one device, each between two safe points.
//
// Every call the device layer makes goes through here: just before it and
// just after it the device looks at its request to stop (Interrupt) and,
// while it is raised, calls the program's safe-point function. So a
// program's Ctrl-C is acted on between kernel calls, never inside one or
// inside a signal handler, on the board and on the emulated board alike;
// a pause, a sleep of a millisecond at a time, is cut short within one.
// errno is as the call left it.
#pragma once

#include "kernel.h"
#include "oled/options.h"

#include <cerrno>

namespace oled::device {

class KernelCalls {
  public:
    explicit KernelCalls(const Interrupt& interrupt = {}) : interrupt_(interrupt) {}

    bool stop_requested() const { return interrupt_.raised != nullptr && *interrupt_.raised != 0; }

    // A safe point of its own.
    void safe_point() const {
        if (stop_requested() && interrupt_.at_safe_point != nullptr) {
            const int saved = errno;
            interrupt_.at_safe_point(interrupt_.context);
            errno = saved;
        }
    }

  private:
    // Both sides of a call are safe points.
    template <typename Call> auto around(Call call) const {
        safe_point();
        auto result = call();
        safe_point();
        return result;
    }

  public:
    int open(const char* path, int flags) const {
        return around([&] { return KERNEL_open(path, flags); });
    }
    ssize_t read(int fd, void* buf, size_t count) const {
        return around([&] { return KERNEL_read(fd, buf, count); });
    }
    ssize_t write(int fd, const void* buf, size_t count) const {
        return around([&] { return KERNEL_write(fd, buf, count); });
    }
    int close(int fd) const {
        return around([&] { return KERNEL_close(fd); });
    }
    int ioctl(int fd, unsigned long request, void* arg) const {
        return around([&] { return KERNEL_ioctl(fd, request, arg); });
    }
    int ioctl_value(int fd, unsigned long request, unsigned long value) const {
        return around([&] { return KERNEL_ioctl_value(fd, request, value); });
    }
    int usleep(useconds_t usec) const {
        return around([&] { return KERNEL_usleep(usec); });
    }
    ssize_t getdents64(int fd, void* buf, size_t count) const {
        return around([&] { return KERNEL_getdents64(fd, buf, count); });
    }

  private:
    Interrupt interrupt_;
};

} // namespace oled::device
