// The device layer's kernel calls, answered by the emulated board.
//
// SIGINT reaches the program only between these calls, as a real system
// call returns to a pending signal: a SIGINT that arrives while a call
// updates the model is held and delivered as the call returns. A handler
// that ends the process thus never meets a half-updated model.
//
// To do that without two system calls per emulated call, the program's
// signal() is wrapped at link time (-Wl,--wrap=signal): the handler the
// program installs for SIGINT is kept here, and a trampoline decides
// whether to run it now or when the current call returns.
#include "kernel.h"

#include "board.h"
#include "interrupt_hold.h"

#include <atomic>
#include <csignal>

extern "C" sighandler_t __real_signal(int signum, sighandler_t handler);
extern "C" sighandler_t __wrap_signal(int signum, sighandler_t handler);

namespace {

volatile sig_atomic_t in_call = 0;
volatile sig_atomic_t pending = 0;
volatile sig_atomic_t handling = 0;
sighandler_t program_handler = nullptr;

void run_handler() {
    handling = 1; // a further SIGINT stays pending while the handler runs
    program_handler(SIGINT);
    handling = 0;
}

void trampoline(int) {
    if (in_call != 0 || handling != 0) {
        pending = 1;
        return;
    }
    run_handler();
}

// Marks the model busy for the length of one call, and delivers a SIGINT
// that arrived meanwhile once the call's result is final.
template <typename F> auto emulated(F&& call) {
    in_call = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    auto result = call();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in_call = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (pending != 0 && handling == 0 && program_handler != nullptr) {
        pending = 0;
        const int saved = errno;
        run_handler();
        errno = saved;
    }
    return result;
}

} // namespace

extern "C" sighandler_t __wrap_signal(int signum, sighandler_t handler) {
    if (signum != SIGINT || handler == SIG_DFL || handler == SIG_IGN || handler == SIG_ERR) {
        if (signum == SIGINT) {
            program_handler = nullptr;
        }
        return __real_signal(signum, handler);
    }
    // As the C library's signal(): the handler stays installed, system
    // calls restart, and SIGINT is held while the handler runs.
    struct sigaction action = {};
    action.sa_handler = trampoline;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    action.sa_flags = SA_RESTART;
    struct sigaction old = {};
    if (sigaction(SIGINT, &action, &old) != 0) {
        return SIG_ERR;
    }
    const sighandler_t previous = old.sa_handler == trampoline ? program_handler : old.sa_handler;
    program_handler = handler;
    return previous;
}

namespace sim {

namespace {
int hold_depth = 0;
sigset_t mask_before_hold;
} // namespace

// The signal mask rather than the trampoline's flags: the hold must also
// keep SIGINT's default action back, before a handler is installed.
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
    // held it already (inside the program's handler it stays held).
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

} // namespace sim

int KERNEL_open(const char* path, int flags) {
    return emulated([&] { return sim::board().open(path, flags); });
}

ssize_t KERNEL_read(int fd, void* buf, size_t count) {
    return emulated([&] { return static_cast<ssize_t>(sim::board().read(fd, buf, count)); });
}

ssize_t KERNEL_write(int fd, const void* buf, size_t count) {
    return emulated([&] { return static_cast<ssize_t>(sim::board().write(fd, buf, count)); });
}

int KERNEL_close(int fd) {
    return emulated([&] { return sim::board().close(fd); });
}

int KERNEL_ioctl(int fd, unsigned long request, void* arg) {
    return emulated([&] { return sim::board().ioctl(fd, request, arg); });
}

int KERNEL_ioctl_value(int fd, unsigned long request, unsigned long value) {
    return emulated([&] { return sim::board().ioctl_value(fd, request, value); });
}

int KERNEL_usleep(useconds_t usec) {
    return emulated([&] { return sim::board().usleep(usec); });
}

ssize_t KERNEL_getdents64(int fd, void* buf, size_t count) {
    return emulated([&] { return static_cast<ssize_t>(sim::board().getdents64(fd, buf, count)); });
}
