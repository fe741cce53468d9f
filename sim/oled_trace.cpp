// oled_trace: lists the controller commands in a byte trace that the
// emulated panel wrote, so a driver's traffic can be read by a person.
// The decoding and both formats are in trace_decoder.h.
//
// Exit status: 0 listed, 1 malformed trace or unreadable file (the listing of
// the lines before a malformed one is printed first), 2 bad command line.
#include "trace_decoder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "Usage: oled_trace [--raw] [FILE]\n"
    "List the controller commands in a panel byte trace (one \"C XX\" or \"D XX\"\n"
    "a line) read from FILE, or from standard input when FILE is missing or \"-\".\n"
    "\n"
    "  --raw    list Set Column Address, Set Row Address and Write RAM each on\n"
    "           its own line instead of merging them into one window line\n"
    "  --help   show this help\n"
    "\n"
    "Exit status: 0 listed, 1 malformed trace or unreadable file, 2 bad usage.\n";

int usage_error(std::string_view message) {
    std::cerr << "oled_trace: " << message << '\n' << kUsage;
    return 2;
}

int run(std::istream& in, std::string_view name, const sim::TraceOptions& options) {
    const sim::TraceResult result = sim::decode_trace(in, std::cout, options);
    std::cout.flush();
    if (!result.ok()) {
        std::cerr << sim::malformed_message(name, result) << '\n';
        return 1;
    }
    if (!std::cout) {
        std::cerr << "oled_trace: cannot write the listing\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    sim::TraceOptions options;
    std::string path;
    bool have_path = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && (arg == "--help" || arg == "-h")) {
            std::cout << kUsage;
            return 0;
        }
        if (!options_done && arg == "--raw") {
            options.merge_windows = false;
        } else if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option '" + std::string(arg) + "'");
        } else if (have_path) {
            return usage_error("only one FILE may be given");
        } else {
            path = arg;
            have_path = true;
        }
    }

    if (!have_path || path == "-") {
        return run(std::cin, "<stdin>", options);
    }
    // A directory opens as a stream that just reads nothing; say what it is.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::cerr << "oled_trace: " << path << ": " << std::strerror(EISDIR) << '\n';
        return 1;
    }
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int error = errno;
        std::cerr << "oled_trace: " << path << ": "
                  << (error ? std::strerror(error) : "cannot open") << '\n';
        return 1;
    }
    return run(file, path, options);
}
