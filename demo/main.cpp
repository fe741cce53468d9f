// The demonstration program: its option flags, the demonstration
// (demonstration.h) and the exit on Ctrl-C. With no flag it runs as the
// build's defaults say; words that are not flags change nothing.
//
// Ctrl-C: the handler only notes the signal. The exit (the line, the
// frame's show, the links' end, status 0) runs at the next safe point the
// device layer reaches, between two kernel calls or within a millisecond
// of a pause, so that nothing is done inside the signal handler.
#include "DEV_Config.h"
#include "OLED_GFX.h"
#include "demonstration.h"
#include "oled/options.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void Handler(int /*signo*/) {
    interrupted = 1;
}

// The interrupt exit, once: its own kernel calls are safe points too.
void interrupt_exit(void* /*context*/) {
    static bool exiting = false;
    if (exiting) {
        return;
    }
    exiting = true;
    puts("\r\nHandler:exit\r");
    Show_Frame(); // the panel shows what the frame held; nothing without one
    DEV_ModuleExit();
    exit(0);
}

void usage(FILE* stream, const char* program) {
    std::fprintf(stream,
                 "usage: %s [--link=byte|burst] [--spi-hz=HZ] [--gpio=sysfs|chardev|auto]\n"
                 "       [--gpio-base=auto|N] [--frame] [--rotate=0|90|180|270]\n"
                 "       [--spi-device=PATH] [--dc=BCM] [--reset=BCM]\n"
                 "Brings the 128 x 128 panel up and runs the demonstration on it (about 25 s);\n"
                 "Ctrl-C ends it.\n\n",
                 program);
    std::fputs(oled::flags_usage(oled::default_options()).c_str(), stream);
    std::fprintf(stream, "  --help                   this text\n");
}

// The program's name in its messages: the last part of its path.
const char* program_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The options the flags give: a usage message and status 2 for a flag it
// does not know or a value it refuses.
oled::Options take_flags(int argc, char** argv) {
    const char* program = program_name(argc > 0 ? argv[0] : "oled_demo");
    const oled::Result<oled::Flags> flags = oled::parse_flags(argc, argv);
    if (!flags) {
        std::fprintf(stderr, "%s: %s\n", program, flags.error().message().c_str());
        usage(stderr, program);
        std::exit(2);
    }
    // Words that are no flags change nothing; one that looks like a flag
    // written with another dash is named, and the run goes on.
    for (const std::string& warning : flags->warnings) {
        std::fprintf(stderr, "%s: %s\n", program, warning.c_str());
    }
    if (flags->help) {
        usage(stdout, program);
        std::exit(0);
    }
    return flags->options;
}

} // namespace

// Nothing the demonstration does throws; reading the flags can (out of
// memory), and says so as any other failure to start.
int main(int argc, char** argv) try {
    oled::Options options = take_flags(argc, argv);
    options.interrupt = {&interrupted, interrupt_exit, nullptr};
    DEV_Set_Options(options);
    signal(SIGINT, Handler);
    run_demonstration(options.frame, options.rotate);
    // A Ctrl-C after the last kernel call is seen here.
    if (interrupted != 0) {
        interrupt_exit(nullptr);
    }
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "oled_demo: %s\n", error.what());
    return 1;
}
