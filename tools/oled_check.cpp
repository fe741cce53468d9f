// oled_check: the board check of board_check.h, with the options oled_demo
// takes, so that `oled_check --gpio=chardev` says what that run would
// meet. Status 0 when all is well, 1 otherwise, 2 for a flag it refuses.
#include "DEV_Config.h"
#include "board_check.h"

#include <cstdio>
#include <cstring>

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a refused flag. The
// flag list is printed from fresh defaults, so it doesn't show values already parsed from the
// command line.
void usage(FILE* stream, const char* program) {
    std::fprintf(stream,
                 "usage: %s [--link=byte|burst] [--spi-hz=HZ] [--gpio=sysfs|chardev|auto]\n"
                 "       [--gpio-base=auto|N]\n"
                 "Looks, without changing anything, at what oled_demo run with these options\n"
                 "needs: the SPI device, the GPIO chip and its numbers, the lines; says what is\n"
                 "wrong and how to fix it.\n\n",
                 program);
    DEV_Print_Flags(stream, DEV_Default_Options());
    std::fprintf(stream, "  --help                   this text\n");
}

// Returns a pointer into `path`, not a copy: "/usr/bin/oled_check" gives "oled_check", and a path
// without a slash comes back whole.
const char* program_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

int main(int argc, char** argv) {
    // With argc 0, argv[0] is null and must not reach strrchr.
    const char* program = program_name(argc > 0 ? argv[0] : "oled_check");
    DEV_Options options = DEV_Default_Options();
    // Words are handled left to right, so a bad flag before --help still ends with status 2.
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
            usage(stdout, program);
            return 0;
        }
        char error[160];
        const int taken = DEV_Parse_Flag(word, options, error, sizeof error);
        // Negative means refused with a reason in `error`; zero means unknown, and `error`, never
        // initialised here, is not read.
        if (taken <= 0) {
            if (taken < 0) {
                std::fprintf(stderr, "%s: %s\n", program, error);
            } else {
                std::fprintf(stderr, "%s: %s: unknown flag\n", program, word);
            }
            usage(stderr, program);
            return 2;
        }
    }
    return board_check(options);
}
