// oled_check: the board check of board_check.h, with every flag oled_demo
// takes, so that `oled_check --gpio=chardev` (or the run's whole command
// line) says what that run would meet. Status 0 when all is well, 1 otherwise, 2 for a flag it
// refuses.
#include "board_check.h"
#include "oled/options.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

void usage(FILE* stream, const char* program) {
    std::fprintf(stream,
                 "usage: %s [--link=byte|burst] [--spi-hz=HZ] [--gpio=sysfs|chardev|auto]\n"
                 "       [--gpio-base=auto|N] [--frame] [--rotate=0|90|180|270]\n"
                 "       [--spi-device=PATH] [--dc=BCM] [--reset=BCM]\n"
                 "Looks, without changing anything, at what oled_demo run with these options\n"
                 "needs: the SPI device, the GPIO chip and its numbers, the lines; says what is\n"
                 "wrong and how to fix it. It takes every flag oled_demo takes; --frame and\n"
                 "--rotate need nothing of the board, and are noted as such.\n\n",
                 program);
    std::fputs(oled::flags_usage(oled::default_options()).c_str(), stream);
    std::fprintf(stream, "  --help                   this text\n");
}

// Returns a pointer into `path`, not a copy: "/usr/bin/oled_check" gives "oled_check", and a path
// without a slash comes back whole.
const char* program_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

int main(int argc, char** argv) try {
    const char* program = program_name(argc > 0 ? argv[0] : "oled_check");
    const oled::Result<oled::Flags> flags = oled::parse_flags(argc, argv);
    if (!flags) {
        std::fprintf(stderr, "%s: %s\n", program, flags.error().message().c_str());
        usage(stderr, program);
        return 2;
    }
    for (const std::string& warning : flags->warnings) {
        std::fprintf(stderr, "%s: %s\n", program, warning.c_str());
    }
    // It takes no word but flags.
    if (!flags->operands.empty()) {
        std::fprintf(stderr, "%s: %s: unknown flag\n", program, flags->operands[0].c_str());
        usage(stderr, program);
        return 2;
    }
    if (flags->help) {
        usage(stdout, program);
        return 0;
    }
    return board_check(flags->options);
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", "oled_check", error.what());
    return 1;
}
