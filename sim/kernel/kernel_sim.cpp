// The device layer's kernel calls, answered by the emulated board.
//
// Signals reach the program as a kernel delivers them, with nothing of the
// emulator's own: the program's SIGINT handler only notes the signal, and
// the program acts on it at its next safe point (between two of these
// calls), as it does on the board. The exit-time outputs are written with
// SIGINT held (interrupt_hold.h).
#include "kernel.h"

#include "board.h"
#include "interrupt_hold.h"

#include <csignal>

namespace sim {

namespace {
int hold_depth = 0;
sigset_t mask_before_hold;
} // namespace

// The signal mask: the hold must also keep SIGINT's default action back,
// before a handler is installed.
void hold_interrupt() {
    if (hold_depth++ > 0) {
        return;
    }
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &mask_before_hold);
}

void release_interrupt() {
    if (hold_depth == 0 || --hold_depth > 0) {
        return;
    }
    // A pending SIGINT is delivered before this returns, unless the mask
    // held it already.
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

} // namespace sim

int KERNEL_open(const char* path, int flags) {
    return sim::board().open(path, flags);
}

ssize_t KERNEL_read(int fd, void* buf, size_t count) {
    return static_cast<ssize_t>(sim::board().read(fd, buf, count));
}

ssize_t KERNEL_write(int fd, const void* buf, size_t count) {
    return static_cast<ssize_t>(sim::board().write(fd, buf, count));
}

int KERNEL_close(int fd) {
    return sim::board().close(fd);
}

int KERNEL_ioctl(int fd, unsigned long request, void* arg) {
    return sim::board().ioctl(fd, request, arg);
}

int KERNEL_ioctl_value(int fd, unsigned long request, unsigned long value) {
    return sim::board().ioctl_value(fd, request, value);
}

int KERNEL_usleep(useconds_t usec) {
    return sim::board().usleep(usec);
}

ssize_t KERNEL_getdents64(int fd, void* buf, size_t count) {
    return static_cast<ssize_t>(sim::board().getdents64(fd, buf, count));
}
