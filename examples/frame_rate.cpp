// Frames a second: a full-screen picture animated with the graphics
// library, sixteen bands of colour around the colour wheel that scroll
// down the panel a row a frame (--change=rows, the default) or a whole
// band a frame (--change=all: every pixel takes another colour every
// frame), each frame drawn whole. It prints how many frames it drew and
// how many a second that makes.
//
//   frame_rate [FRAMES] [--change=rows|all] [--frame] [--link=byte|burst] [--spi-hz=HZ]
//              [--gpio=...] [--gpio-base=...] [--rotate=...] [--spi-device=...] [--dc=...]
//              [--reset=...]
//
// FRAMES: plain digits, 1 to 100000, default 60. The rate depends on the
// link: the byte link sends each byte in a transfer of its own between
// three pin writes, the burst link (--link=burst) a run of bytes at a
// time, and --spi-hz sets the bus speed. With --frame each frame is drawn
// into the frame in memory and shown: only the pixels that changed go out
// (16 rows a frame with --change=rows, all of them with --change=all). The
// same source is built for the board and for the emulated board; only the
// clock it is linked with differs (frame_clock.h).
#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "OLED_GFX.h"
#include "frame_clock.h"
#include "oled/options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr uint16_t side = 128;
constexpr uint16_t band_rows = 8;
constexpr int bands = side / band_rows;
constexpr int default_frames = 60;
constexpr int max_frames = 100000;

// An RGB565 colour from 8-bit channels.
constexpr uint16_t rgb(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Sixteen steps around the colour wheel, red to red.
constexpr uint16_t wheel[bands] = {
    rgb(255, 0, 0),   rgb(255, 96, 0),  rgb(255, 192, 0), rgb(224, 255, 0),
    rgb(128, 255, 0), rgb(32, 255, 0),  rgb(0, 255, 64),  rgb(0, 255, 160),
    rgb(0, 255, 255), rgb(0, 160, 255), rgb(0, 64, 255),  rgb(32, 0, 255),
    rgb(128, 0, 255), rgb(224, 0, 255), rgb(255, 0, 192), rgb(255, 0, 96),
};

// Frame n: band k starts n rows (n bands, with `whole_bands`) below row
// 8k; a band that crosses the bottom edge goes on at the top.
void draw_frame(long n, bool whole_bands) {
    const int shift = static_cast<int>((whole_bands ? n * band_rows : n) % side);
    for (int k = 0; k < bands; k++) {
        Set_FillColor(wheel[k]);
        const int top = (k * band_rows + shift) % side;
        const int below_edge = top + band_rows - side;
        if (below_edge > 0) {
            Fill_Rect(0, static_cast<uint16_t>(top), side, static_cast<uint16_t>(side - top));
            Fill_Rect(0, 0, side, static_cast<uint16_t>(below_edge));
        } else {
            Fill_Rect(0, static_cast<uint16_t>(top), side, band_rows);
        }
    }
    // The frame is whole on the panel before the next one begins.
    if (Show_Frame() < 0) {
        DEV_SPI_Flush();
    }
}

// FRAMES as plain decimal digits within the range; 0 for anything else.
long frame_count(const char* text) {
    long frames = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || frames > max_frames) {
            return 0;
        }
        frames = frames * 10 + (*p - '0');
    }
    return frames <= max_frames ? frames : 0;
}

void usage(FILE* stream, const char* program) {
    std::fprintf(stream,
                 "usage: %s [FRAMES] [--change=rows|all] [FLAG]... (FRAMES 1 to %d, default %d)\n",
                 program, max_frames, default_frames);
    std::fputs(oled::flags_usage(oled::default_options()).c_str(), stream);
    std::fprintf(stream,
                 "  --change=rows|all        rows: bands of colour scroll down a row a frame\n"
                 "                           (default); all: every pixel changes every frame\n"
                 "  --help                   this text\n");
}

} // namespace

int main(int argc, char** argv) try {
    const std::string path = argc > 0 ? argv[0] : "frame_rate";
    const char* program = path.c_str() + (path.find_last_of('/') + 1); // npos + 1 is 0
    // --change is this program's own; the other words are the layers' flags.
    bool whole_bands = false;
    std::vector<const char*> words;
    for (int i = 0; i < argc; i++) {
        const std::string word = argv[i];
        if (i == 0 || word.rfind("--change=", 0) != 0) {
            words.push_back(argv[i]);
        } else if (word == "--change=all" || word == "--change=rows") {
            whole_bands = word == "--change=all";
        } else {
            std::fprintf(stderr, "%s: %s: use --change=rows or --change=all\n", program, argv[i]);
            usage(stderr, program);
            return 2;
        }
    }
    const oled::Result<oled::Flags> flags =
        oled::parse_flags(static_cast<int>(words.size()), words.data());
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
    long frames = default_frames;
    const std::vector<std::string>& counts = flags->operands;
    if (!counts.empty() && (frames = frame_count(counts[0].c_str())) < 1) {
        std::fprintf(stderr, "%s: %s: not a number of frames from 1 to %d\n", program,
                     counts[0].c_str(), max_frames);
    } else if (counts.size() > 1) {
        std::fprintf(stderr, "%s: %s: a second number of frames\n", program, counts[1].c_str());
    }
    if (frames < 1 || counts.size() > 1) {
        usage(stderr, program);
        return 2;
    }
    const bool in_frame = flags->options.frame;
    DEV_Set_Options(flags->options);
    DEV_ModuleInit();
    Device_Init();
    if (in_frame) {
        Set_Rotation(flags->options.rotate);
        Set_Frame(1);
    }

    const uint64_t start = frame_clock_ns();
    for (long n = 0; n < frames; n++) {
        draw_frame(n, whole_bands);
    }
    const uint64_t took = frame_clock_ns() - start;

    const double seconds = static_cast<double>(took) / 1e9;
    std::printf("%ld frames in %.3f s: %.1f frames a second\n", frames, seconds,
                seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
    DEV_ModuleExit();
    // A result that could not be written is no result.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("frame_rate: cannot write the result");
        return 1;
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", "frame_rate", error.what());
    return 1;
}
