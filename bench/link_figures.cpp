// What a panel operation costs in one build of the layers, on the emulated
// board with GPIO 8 free (every pin write of the link reaches a file) and
// the Raspberry Pi 3 cost model: kernel calls, panel bytes, virtual time,
// the wire time of those bytes at the granted speed (8 bits a byte), and
// their ratio; for the whole demonstration also the time its own pauses
// take (each sleep and its overshoot) and the ratio to that.
//
// The link and the bus speed are the device layer's flags;
// bench/link_table.sh runs every pair and prints the README's table.
//
//   link_figures fill|bmp|demo [--link=byte|burst] [--spi-hz=HZ] [--frame]
//
// With --frame the operation draws into the frame in memory, which is
// then shown (the demonstration shows it at every pause).
//
// One operation a process: the layers keep their state (held files, the
// open link) for the life of the process, as on the board.
#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "board.h"
#include "board_words.h"
#include "demonstration.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* board_words = "free-cs";

struct Figures {
    uint64_t calls = 0;
    uint64_t bytes = 0;
    uint64_t virtual_ns = 0;
    uint64_t pause_ns = 0;
};

sim::Board& fresh_board() {
    std::string error;
    sim::BoardConfig config = *sim::board_from_words(board_words, error);
    config.cost = sim::CostModel::pi3;
    return sim::reset_board(config);
}

bool in_frame = false;

// The figures of `action` alone, after the start-up and the pause after it
// (and after the frame's first showing, in frame mode).
Figures after_start_up(void (*action)()) {
    sim::Board& b = fresh_board();
    Device_Init();
    DEV_Delay_ms(20);
    if (in_frame) {
        Set_Frame(1);
        Show_Frame();
    }
    const uint64_t calls = b.calls_made();
    const uint64_t bytes = b.panel().accepted_count();
    const uint64_t at = b.now_ns();
    action();
    Show_Frame();
    DEV_SPI_Flush(); // the end of the operation: nothing on the byte link
    return {b.calls_made() - calls, b.panel().accepted_count() - bytes, b.now_ns() - at, 0};
}

uint64_t slept_ns = 0;

// The demonstration with the same options.
Figures whole_demo() {
    sim::Board& b = fresh_board();
    b.on_sleep = [](uint64_t usec) { slept_ns += usec * 1000; };
    run_demonstration(in_frame, 0);
    return {b.calls_made(), b.panel().accepted_count(), b.now_ns(), slept_ns};
}

std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return digits;
}

std::string duration(uint64_t ns) {
    char text[32];
    if (ns >= 1000000000) {
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ns) / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(ns) / 1e6);
    }
    return text;
}

std::string ratio(uint64_t a, uint64_t b) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(a) / static_cast<double>(b));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc >= 2 ? argv[1] : "";
    DEV_Options options = DEV_Default_Options();
    for (int i = 2; i < argc; i++) {
        char error[160];
        if (DEV_Parse_Flag(argv[i], options, error, sizeof error) != 1) {
            std::fprintf(stderr, "%s: %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    in_frame = options.frame;
    DEV_Set_Options(options);
    Figures f;
    const char* name = nullptr;
    if (what == "fill") {
        name = "full-screen `Fill_Color`";
        f = after_start_up([] { Fill_Color(0xF800); });
    } else if (what == "bmp") {
        name = "one `Display_bmp`";
        f = after_start_up(Display_bmp);
    } else if (what == "demo") {
        name = "the whole demonstration";
        f = whole_demo();
    } else {
        std::fprintf(stderr,
                     "usage: %s fill|bmp|demo [--link=byte|burst] [--spi-hz=HZ] [--frame]\n",
                     argc > 0 ? argv[0] : "link_figures");
        return 2;
    }
    const uint32_t hz = sim::board().spi_speed();
    const uint64_t wire_ns = f.bytes * 8 * 1000000000ull / hz;
    // | operation | build | calls | bytes | virtual | wire | virtual/wire | pauses | virtual/pauses
    // |
    std::printf("| %s | %s, %g MHz | %s | %s | %s | %s | %s | %s | %s |\n", name,
                options.link == DEV_Link::burst ? (in_frame ? "burst, frame" : "burst")
                                                : (in_frame ? "byte, frame" : "byte"),
                hz / 1e6, grouped(f.calls).c_str(), grouped(f.bytes).c_str(),
                duration(f.virtual_ns).c_str(), duration(wire_ns).c_str(),
                ratio(f.virtual_ns, wire_ns).c_str(),
                f.pause_ns > 0 ? duration(f.pause_ns).c_str() : "",
                f.pause_ns > 0 ? ratio(f.virtual_ns, f.pause_ns).c_str() : "");
    return 0;
}
