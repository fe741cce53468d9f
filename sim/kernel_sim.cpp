// The device layer's kernel calls, answered by the emulated board.
//
// SIGINT reaches the program only between these calls, as a real system
// call returns to a pending signal: each call holds it off while the model
// changes and lets a pending one through on return. A handler that ends
// the process thus never meets a half-updated model.
#include "kernel.h"

#include "board.h"

#include <csignal>

namespace {

class SignalHold {
  public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

  private:
    sigset_t previous_;
};

// Runs the call with SIGINT held, and lets a pending one in once the
// result (and errno) are final.
template <typename F> auto held(F&& call) {
    SignalHold hold;
    return call();
}

} // namespace

int KERNEL_open(const char* path, int flags) {
    return held([&] { return sim::board().open(path, flags); });
}

ssize_t KERNEL_read(int fd, void* buf, size_t count) {
    return held([&] { return static_cast<ssize_t>(sim::board().read(fd, buf, count)); });
}

ssize_t KERNEL_write(int fd, const void* buf, size_t count) {
    return held([&] { return static_cast<ssize_t>(sim::board().write(fd, buf, count)); });
}

int KERNEL_close(int fd) {
    return held([&] { return sim::board().close(fd); });
}

int KERNEL_ioctl(int fd, unsigned long request, void* arg) {
    return held([&] { return sim::board().ioctl(fd, request, arg); });
}

int KERNEL_ioctl_value(int fd, unsigned long request, unsigned long value) {
    return held([&] { return sim::board().ioctl_value(fd, request, value); });
}

int KERNEL_usleep(useconds_t usec) {
    return held([&] { return sim::board().usleep(usec); });
}
