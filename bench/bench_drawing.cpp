// What the whole stack sustains on the emulated board in fast mode: panel
// bytes per second for a full-screen fill, a sloped line, a filled circle
// and a circle outline, and the device operations and kernel calls that
// each panel byte costs (three pin writes, each an open, a write and a
// close, and one transfer).
#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "board.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <linux/spi/spidev.h>

namespace {

void measure(benchmark::State& state, const std::function<void()>& draw) {
    sim::Board& board = sim::reset_board(sim::BoardConfig::of(sim::Profile::free_cs));
    Device_Init();
    Set_Color(0xF800);
    uint64_t pin_writes = 0;
    uint64_t transfers = 0;
    board.on_call = [&](const sim::Call& call) {
        if (call.op == sim::Op::write) {
            pin_writes++;
        } else if (call.op == sim::Op::ioctl && call.request == SPI_IOC_MESSAGE(1)) {
            transfers++;
        }
    };
    const uint64_t bytes_before = board.panel().accepted_count();
    const uint64_t calls_before = board.calls_made();
    for (auto _ : state) {
        draw();
    }
    const auto bytes = static_cast<double>(board.panel().accepted_count() - bytes_before);
    const auto calls = static_cast<double>(board.calls_made() - calls_before);
    state.counters["panel_bytes_per_s"] = benchmark::Counter(bytes, benchmark::Counter::kIsRate);
    state.counters["bytes_per_call"] = bytes / static_cast<double>(state.iterations());
    state.counters["ops_per_byte"] = static_cast<double>(pin_writes + transfers) / bytes;
    state.counters["kernel_calls_per_byte"] = calls / bytes;
    board.on_call = nullptr;
}

void BM_FillColor(benchmark::State& state) {
    measure(state, [] { Fill_Color(0x07E0); });
}

void BM_SlopedLine(benchmark::State& state) {
    measure(state, [] { Draw_Line(0, 0, 127, 90); });
}

void BM_FillCircle(benchmark::State& state) {
    measure(state, [] { Fill_Circle(64, 64, 63); });
}

void BM_DrawCircle(benchmark::State& state) {
    measure(state, [] { Draw_Circle(64, 64, 60); });
}

BENCHMARK(BM_FillColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlopedLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCircle)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
