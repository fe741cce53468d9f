// How one open, write and close of a small kernel attribute file share
// their time, on this machine's real procfs and sysfs: the ground for the
// emulator's estimate of a write to a GPIO value file held open, and of
// the open and the close around it, as shares of the published Raspberry
// Pi 3 figure for the three together (cost_model.h).
//
//  - BM_ProcOpenWriteClose: /proc/thread-self/comm (the thread's own name,
//    a few bytes, as a value file takes one) opened write-only, written
//    and closed; BM_ProcOpen, BM_ProcWriteHeldOpen, BM_ProcClose: each of
//    the three alone.
//  - BM_SysfsOpenReadClose and BM_SysfsReadHeldOpen: the same for a read
//    of /sys/devices/system/cpu/online, a sysfs attribute every Linux has
//    (writing one would change the machine, so it is read).
//  - BM_SleepOvershoot: how much longer than 1 ms a usleep(1000) lasts
//    here, with the default timer slack and with a slack of 1 ns (the rest
//    is the wake-up latency).
//
// Nothing here writes a file but the thread's own name. After the runs the
// program prints the shares of the median times.
#include "median_keeper.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr const char* proc_file = "/proc/thread-self/comm";
constexpr const char* sysfs_file = "/sys/devices/system/cpu/online";
constexpr char thread_name[] = "file_calls";
constexpr int repetitions = 9;
constexpr size_t batch = 64; // files open at once in the open and close runs

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ProcOpenWriteClose(benchmark::State& state) {
    while (state.KeepRunning()) {
        const int fd = open(proc_file, O_WRONLY);
        benchmark::DoNotOptimize(write(fd, thread_name, sizeof thread_name - 1));
        close(fd);
    }
}

void BM_ProcWriteHeldOpen(benchmark::State& state) {
    const int fd = open(proc_file, O_WRONLY);
    while (state.KeepRunning()) {
        benchmark::DoNotOptimize(write(fd, thread_name, sizeof thread_name - 1));
    }
    close(fd);
}

// The opens of a batch, or its closes, timed by themselves; the time is
// per file.
void open_close_batches(benchmark::State& state, bool time_opens) {
    std::array<int, batch> fds{};
    while (state.KeepRunning()) {
        Clock::time_point start = Clock::now();
        for (int& fd : fds) {
            fd = open(proc_file, O_WRONLY);
        }
        const double opens = seconds_since(start);
        start = Clock::now();
        for (const int fd : fds) {
            close(fd);
        }
        const double closes = seconds_since(start);
        state.SetIterationTime((time_opens ? opens : closes) / batch);
    }
}

void BM_ProcOpen(benchmark::State& state) {
    open_close_batches(state, true);
}

void BM_ProcClose(benchmark::State& state) {
    open_close_batches(state, false);
}

void BM_SysfsOpenReadClose(benchmark::State& state) {
    char text[16];
    while (state.KeepRunning()) {
        const int fd = open(sysfs_file, O_RDONLY);
        benchmark::DoNotOptimize(read(fd, text, sizeof text));
        close(fd);
    }
}

void BM_SysfsReadHeldOpen(benchmark::State& state) {
    char text[16];
    const int fd = open(sysfs_file, O_RDONLY);
    while (state.KeepRunning()) {
        benchmark::DoNotOptimize(pread(fd, text, sizeof text, 0));
    }
    close(fd);
}

// Argument: the timer slack in ns, 0 for the default.
void BM_SleepOvershoot(benchmark::State& state) {
    const long slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (state.range(0) != 0) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(state.range(0)), 0, 0, 0);
    }
    double overshoot_us = 0;
    while (state.KeepRunning()) {
        const Clock::time_point start = Clock::now();
        usleep(1000);
        const double took = seconds_since(start);
        state.SetIterationTime(took);
        overshoot_us += took * 1e6 - 1000.0;
    }
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
    state.counters["overshoot_us"] = overshoot_us / static_cast<double>(state.iterations());
}

void repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ProcOpenWriteClose)->Apply(repeated);
// Each iteration makes a batch of opens and closes but counts one of
// them: a fixed count, as the time counted is a fraction of that taken.
BENCHMARK(BM_ProcOpen)->UseManualTime()->Iterations(2000)->Apply(repeated);
BENCHMARK(BM_ProcWriteHeldOpen)->Apply(repeated);
BENCHMARK(BM_ProcClose)->UseManualTime()->Iterations(2000)->Apply(repeated);
BENCHMARK(BM_SysfsOpenReadClose)->Apply(repeated);
BENCHMARK(BM_SysfsReadHeldOpen)->Apply(repeated);
BENCHMARK(BM_SleepOvershoot)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    bench::MedianKeeper reporter;
    if (!bench::run_interleaved(argc, argv, reporter)) {
        return 1;
    }

    const std::map<std::string, double>& m = reporter.medians_ns;
    const auto have = [&](const char* name) { return m.count(name) != 0; };
    if (have("BM_ProcOpenWriteClose") && have("BM_ProcOpen") && have("BM_ProcWriteHeldOpen") &&
        have("BM_ProcClose")) {
        const double cycle = m.at("BM_ProcOpenWriteClose");
        std::printf("\nprocfs, median of %d: open, write and close %.0f ns; of it open %.1f %%, "
                    "write %.1f %%, close %.1f %%\n",
                    repetitions, cycle, 100 * m.at("BM_ProcOpen") / cycle,
                    100 * m.at("BM_ProcWriteHeldOpen") / cycle, 100 * m.at("BM_ProcClose") / cycle);
    }
    if (have("BM_SysfsOpenReadClose") && have("BM_SysfsReadHeldOpen")) {
        const double cycle = m.at("BM_SysfsOpenReadClose");
        std::printf("sysfs, median of %d: open, read and close %.0f ns; of it the read %.1f %%\n",
                    repetitions, cycle, 100 * m.at("BM_SysfsReadHeldOpen") / cycle);
    }
    return 0;
}
