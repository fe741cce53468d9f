// Two panels at once, through the object interface: one on /dev/spidev0.0
// (chip select CE0; D/C on BCM 24, reset on BCM 25), one on /dev/spidev0.1
// (CE1, GPIO 7; D/C on BCM 23, reset on BCM 22), each in a frame of its
// own, drawing different pictures turn about: a sweeping hand on the
// first, rising bars on the second. Ctrl-C ends it between two pictures.
//
//   two_panels [FRAMES] [--link=byte|burst] [--spi-hz=HZ] [--gpio=...] [--gpio-base=...]
//
// FRAMES: plain digits, 1 to 100000, default 64. The device flags apply to
// both panels. Status 0 when both panels drew every frame (or Ctrl-C came),
// 1 when a panel could not be opened: its message says why, and the other
// panel still shows its picture; 2 for a bad command line. The same source
// is built for the board and for the emulated board.
#include "oled/oled.h"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr long default_frames = 64;
constexpr long max_frames = 100000;

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int /*signo*/) {
    interrupted = 1;
}

// FRAMES as plain decimal digits within the range; 0 for anything else.
long frame_count(const std::string& text) {
    long frames = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || frames > max_frames) {
            return 0;
        }
        frames = frames * 10 + (c - '0');
    }
    return frames <= max_frames ? frames : 0;
}

// The first panel's picture n: a hand sweeping round a dial.
void draw_dial(oled::Canvas& canvas, long n) {
    constexpr double pi = 3.14159265358979323846;
    canvas.clear();
    canvas.circle(64, 64, 60, rgb565::WHITE);
    const double angle = 2 * pi * static_cast<double>(n % 64) / 64.0;
    const auto x = static_cast<int16_t>(64 + std::lround(56 * std::sin(angle)));
    const auto y = static_cast<int16_t>(64 - std::lround(56 * std::cos(angle)));
    canvas.line(64, 64, x, y, rgb565::YELLOW);
    canvas.fill_circle(64, 64, 4, rgb565::RED);
    canvas.text_5x8(46, 112, ("#" + std::to_string(n)).c_str(), rgb565::CYAN);
}

// The second panel's picture n: eight bars rising and falling.
void draw_bars(oled::Canvas& canvas, long n) {
    constexpr uint16_t colours[] = {rgb565::RED,  rgb565::YELLOW,  rgb565::GREEN, rgb565::CYAN,
                                    rgb565::BLUE, rgb565::MAGENTA, rgb565::WHITE, rgb565::RED};
    canvas.clear();
    for (int k = 0; k < 8; k++) {
        const long phase = (n + 8L * k) % 64;
        const auto height = static_cast<uint16_t>(8 + (phase < 32 ? phase : 63 - phase) * 3);
        canvas.fill_rect(static_cast<uint16_t>(4 + 15 * k), static_cast<uint16_t>(124 - height), 12,
                         height, colours[k]);
    }
}

void usage(FILE* stream, const char* program) {
    std::fprintf(stream, "usage: %s [FRAMES] [FLAG]... (FRAMES 1 to %ld, default %ld)\n", program,
                 max_frames, default_frames);
    std::fputs(oled::flags_usage(oled::default_options()).c_str(), stream);
    std::fprintf(stream, "  --help                   this text\n");
}

} // namespace

int main(int argc, char** argv) try {
    const std::string path = argc > 0 ? argv[0] : "two_panels";
    const char* program = path.c_str() + (path.find_last_of('/') + 1); // npos + 1 is 0
    const oled::Result<oled::Flags> flags = oled::parse_flags(argc, argv);
    long frames = default_frames;
    if (!flags) {
        std::fprintf(stderr, "%s: %s\n", program, flags.error().message().c_str());
        usage(stderr, program);
        return 2;
    }
    for (const std::string& warning : flags->warnings) {
        std::fprintf(stderr, "%s: %s\n", program, warning.c_str());
    }
    if (flags->help) {
        usage(stdout, program);
        return 0;
    }
    const std::vector<std::string>& words = flags->operands;
    if (!words.empty() && (frames = frame_count(words[0])) < 1) {
        std::fprintf(stderr, "%s: %s: not a number of frames from 1 to %ld\n", program,
                     words[0].c_str(), max_frames);
    } else if (words.size() > 1) {
        std::fprintf(stderr, "%s: %s: a second number of frames\n", program, words[1].c_str());
    }
    if (frames < 1 || words.size() > 1) {
        usage(stderr, program);
        return 2;
    }

    std::signal(SIGINT, on_interrupt);
    oled::Options first = flags->options;
    first.frame = true;
    first.interrupt.raised = &interrupted;
    oled::Options second = first;
    second.spi_device = "/dev/spidev0.1";
    second.dc = 23;
    second.reset = 22;
    second.spare = oled::no_line; // the first panel has BCM 26

    oled::Result<oled::Panel> a = oled::Panel::open(first);
    oled::Result<oled::Panel> b = oled::Panel::open(second);
    int status = 0;
    for (const oled::Result<oled::Panel>* panel : {&a, &b}) {
        if (!*panel) {
            std::fprintf(stderr, "%s: %s\n", program, panel->error().message().c_str());
            status = 1;
        }
    }

    // Turn about, each shown as soon as it is drawn; a panel that could
    // not be opened is left out, and the other shows its last picture.
    for (long n = 0; n < frames && interrupted == 0; n++) {
        if (a) {
            draw_dial(a->canvas(), n);
            a->show();
        }
        if (b) {
            draw_bars(b->canvas(), n);
            b->show();
        }
        if (status != 0) {
            break; // one picture on the panel that opened is enough
        }
    }
    return status;
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", "two_panels", error.what());
    return 1;
}
