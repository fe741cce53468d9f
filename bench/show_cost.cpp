// The processor's own work in showing the frame: the shows of one run, on
// a kernel that grants every call at once (granting_kernel.cpp), so that
// nothing but the layers' own instructions is left to count.
// bench/show_cost.sh runs it under callgrind, collecting only inside
// show_cost::measured_show (--toggle-collect), and prints the table.
//
//   show_cost demo|full|row [FRAMES] [FLAG]...   (FLAG: the device layer's; default
//                                                 --link=burst --spi-hz=20000000)
//
// demo: the demonstration in frame mode, every Show_Frame of it; full:
// FRAMES shows (default 60) of a full-screen change, every pixel another
// colour; row: FRAMES shows of one row changed, a row lower each frame.
// The shows of full and row come after the frame's first show. It prints
// the shows, the pixels changed before them and the windows sent.
#include "DEV_Config.h"
#include "OLED_GFX.h"
#include "demonstration.h"
#include "device.h"
#include "driver.h"
#include "frame.h"
#include "oled_flat.h"
#include "screen.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace show_cost {

uint64_t shows = 0;
uint64_t changed_pixels = 0;
uint64_t windows = 0;

// The pixels marked changed in the frame the driver draws into; none
// when the frame is off.
uint64_t changed_in(oled::panel::Driver& driver) {
    const auto* frame = dynamic_cast<const oled::panel::Frame*>(&driver.drawing_target());
    if (frame == nullptr) {
        return 0;
    }
    uint64_t count = 0;
    for (const auto& row : frame->changed) {
        count += static_cast<uint64_t>(__builtin_popcountll(row[0]) + __builtin_popcountll(row[1]));
    }
    return count;
}

// The only functions whose instructions are counted.
__attribute__((noinline)) int measured_show(oled::graphics::Screen& screen) {
    return screen.show();
}

} // namespace show_cost

// The demonstration's Show_Frame, taken over at link time
// (-Wl,--wrap=_Z10Show_Framev), so that its pixels are counted first.
extern "C" int __real__Z10Show_Framev(); // NOLINT(bugprone-reserved-identifier)
extern "C" int __wrap__Z10Show_Framev(); // NOLINT(bugprone-reserved-identifier)
namespace show_cost {
__attribute__((noinline)) int measured_flat_show() {
    return __real__Z10Show_Framev();
}
} // namespace show_cost

extern "C" int __wrap__Z10Show_Framev() { // NOLINT(bugprone-reserved-identifier)
    const uint64_t changed = show_cost::changed_in(OLED_Flat_Driver());
    const int sent = show_cost::measured_flat_show();
    if (sent >= 0) {
        show_cost::shows++;
        show_cost::changed_pixels += changed;
        show_cost::windows += static_cast<uint64_t>(sent);
    }
    return sent;
}

namespace {

constexpr int side = 128;

// A panel on its own objects, started and in frame mode, its first show
// made: what full and row change from.
struct Bench {
    explicit Bench(const oled::Options& options) : device(options), driver(device) {
        (void)driver.start_up(driver);
        screen = std::make_unique<oled::graphics::Screen>(driver);
        screen->set_frame(true);
        screen->show();
    }
    void show() {
        const uint64_t changed = show_cost::changed_in(driver);
        const int sent = show_cost::measured_show(*screen);
        show_cost::shows++;
        show_cost::changed_pixels += changed;
        show_cost::windows += static_cast<uint64_t>(sent);
    }

    oled::device::Device device;
    oled::panel::Driver driver;
    std::unique_ptr<oled::graphics::Screen> screen;
};

void full(const oled::Options& options, long frames) {
    Bench bench(options);
    for (long n = 0; n < frames; n++) {
        bench.screen->canvas().fill(n % 2 == 0 ? 0xF800 : 0x07E0);
        bench.show();
    }
}

void one_row(const oled::Options& options, long frames) {
    Bench bench(options);
    for (long n = 0; n < frames; n++) {
        const auto row = static_cast<uint16_t>(n % side);
        bench.screen->canvas().fill_rect(0, row, side, 1, (n / side) % 2 == 0 ? 0xFFFF : 0x001F);
        bench.show();
    }
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s demo|full|row [FRAMES] [FLAG]...\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "show_cost";
    if (argc < 2) {
        return usage(program);
    }
    const std::string what = argv[1];
    long frames = 60;
    DEV_Options options = DEV_Default_Options();
    options.link = DEV_Link::burst;
    options.spi_hz = 20000000;
    for (int i = 2; i < argc; i++) {
        if (argv[i][0] != '-') {
            frames = std::strtol(argv[i], nullptr, 10);
            if (frames < 1) {
                return usage(program);
            }
            continue;
        }
        char error[160];
        if (DEV_Parse_Flag(argv[i], options, error, sizeof error) != 1) {
            std::fprintf(stderr, "%s: %s\n", program, error);
            return usage(program);
        }
    }
    if (what == "demo") {
        DEV_Set_Options(options);
        run_demonstration(true, options.rotate);
    } else if (what == "full") {
        full(options, frames);
    } else if (what == "row") {
        one_row(options, frames);
    } else {
        return usage(program);
    }
    std::printf("%s: %llu shows, %llu changed pixels, %llu windows\n", what.c_str(),
                static_cast<unsigned long long>(show_cost::shows),
                static_cast<unsigned long long>(show_cost::changed_pixels),
                static_cast<unsigned long long>(show_cost::windows));
    return 0;
}
