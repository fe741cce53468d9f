// What one panel byte costs in the real board's kernel calls, and what the
// device layer adds to them.
//
//  - BM_WriteData: Write_Data(0x55) through the panel driver, the device
//    layer and kernel_linux: three sysfs pin writes (chip select low, data,
//    chip select high), each an open, a one-byte write and a close, and one
//    one-byte SPI_IOC_MESSAGE(1) request between them.
//  - BM_KernelFloor: the same eleven kernel calls made directly on the same
//    files, with nothing else around them.
//  - BM_DelayOverrun: how much longer than 1000 ms DEV_Delay_ms(1000), a
//    thousand sleeps of 1 ms, takes on this machine.
//
// The first two run only in the stand-in tree (plain files on tmpfs in a
// private mount namespace, laid by bench/run_link_bench.sh), so that they
// never drive a real board's pins. After the runs the program prints the
// two per-byte medians and their ratio.
#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "dev_hardware_SPI.h"

#include "median_keeper.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/spi/spidev.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* gpio_dir = "/sys/class/gpio";
constexpr const char* spidev = "/dev/spidev0.0"; // the panel's, by default
constexpr const char* cs_value = "/sys/class/gpio/gpio8/value";
constexpr const char* dc_value = "/sys/class/gpio/gpio24/value";
constexpr int repetitions = 15;

// True in the stand-in tree: /sys/class/gpio on tmpfs and a spidev node
// that is a plain file.
bool in_stand_in_tree() {
    struct statfs fs = {};
    struct stat node = {};
    return statfs(gpio_dir, &fs) == 0 && fs.f_type == TMPFS_MAGIC && stat(spidev, &node) == 0 &&
           S_ISREG(node.st_mode);
}

bool skipped_outside_tree(benchmark::State& state) {
    if (in_stand_in_tree()) {
        return false;
    }
    state.SkipWithError("not in the stand-in tree: run bench/run_link_bench.sh");
    return true;
}

// The pins and the link as the panel start-up leaves them, set up once.
void start_link() {
    static bool started = false;
    if (started) {
        return;
    }
    DEV_GPIO_Mode(oled_rst, 1);
    DEV_GPIO_Mode(oled_dc, 1);
    DEV_GPIO_Mode(oled_cs, 1);
    DEV_HARDWARE_SPI_begin(spidev);
    started = true;
}

void BM_WriteData(benchmark::State& state) {
    if (skipped_outside_tree(state)) {
        return;
    }
    start_link();
    for (auto _ : state) {
        Write_Data(0x55);
    }
    state.SetItemsProcessed(state.iterations());
}

void pin_write(const char* path, const char* level) {
    const int fd = open(path, O_WRONLY);
    benchmark::DoNotOptimize(write(fd, level, 1));
    close(fd);
}

void BM_KernelFloor(benchmark::State& state) {
    if (skipped_outside_tree(state)) {
        return;
    }
    const int fd = open(spidev, O_RDWR);
    uint8_t sent = 0x55;
    uint8_t received = 0;
    spi_ioc_transfer transfer = {};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(&sent);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(&received);
    transfer.len = 1;
    transfer.bits_per_word = 8;
    for (auto _ : state) {
        pin_write(cs_value, "0");
        pin_write(dc_value, "1");
        benchmark::DoNotOptimize(ioctl(fd, SPI_IOC_MESSAGE(1), &transfer));
        pin_write(cs_value, "1");
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}

void BM_DelayOverrun(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    double total_overrun_ms = 0;
    double worst_ms = 0;
    for (auto _ : state) {
        const clock::time_point start = clock::now();
        DEV_Delay_ms(1000);
        const std::chrono::duration<double> took = clock::now() - start;
        state.SetIterationTime(took.count());
        const double overrun_ms = took.count() * 1e3 - 1000.0;
        total_overrun_ms += overrun_ms;
        worst_ms = overrun_ms > worst_ms ? overrun_ms : worst_ms;
    }
    const auto n = static_cast<double>(state.iterations());
    // Milliseconds per pause of 1000 sleeps: also microseconds per sleep.
    state.counters["overrun_ms"] = total_overrun_ms / n;
    state.counters["worst_overrun_ms"] = worst_ms;
}

BENCHMARK(BM_WriteData)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_KernelFloor)->Repetitions(repetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_DelayOverrun)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::MedianKeeper reporter;
    if (!bench::run_interleaved(argc, argv, reporter)) {
        return 1;
    }

    const auto layers = reporter.medians_ns.find("BM_WriteData");
    const auto floor = reporter.medians_ns.find("BM_KernelFloor");
    if (layers != reporter.medians_ns.end() && floor != reporter.medians_ns.end()) {
        std::printf(
            "\nper panel byte (median of %d): Write_Data %.0f ns, kernel calls alone %.0f ns;"
            " ratio %.3f (goal: at most 1.10)\n",
            repetitions, layers->second, floor->second, layers->second / floor->second);
    }
    return 0;
}
