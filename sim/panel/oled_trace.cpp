// oled_trace: lists the controller commands in a byte trace that the
// emulated panel wrote, so a driver's traffic can be read by a person.
// The decoding and both formats are in trace_decoder.h.
//
// Exit status: 0 listed, 1 malformed trace, unreadable file or listing that
// could not be written (a full disk, a reader that went: the listing of the
// lines before a malformed line or a read error is printed first), 2 bad
// command line.
#include "trace_decoder.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::string_view usage_text =
    "Usage: oled_trace [--raw] [FILE]\n"
    "List the controller commands in a panel byte trace (one \"C XX\" or \"D XX\"\n"
    "a line) read from FILE, or from standard input when FILE is missing or \"-\".\n"
    "\n"
    "  --raw    list Set Column Address, Set Row Address and Write RAM each on\n"
    "           its own line instead of merging them into one window line\n"
    "  --help   show this help\n"
    "\n"
    "Exit status: 0 listed, 1 malformed trace, unreadable file or failed output,\n"
    "2 bad usage.\n";

constexpr std::size_t buffer_size = 1 << 16;

// Reads a descriptor in large blocks. A failed read throws std::system_error
// with its errno, which the decoder reports as the read error: the standard
// file streams either end quietly (as if the file ended there) or throw an
// exception of their own, depending on the library.
class FdReader : public std::streambuf {
  public:
    explicit FdReader(int fd) : fd_(fd) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        ssize_t n = 0;
        do {
            n = ::read(fd_, buffer_.data(), buffer_.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            throw std::system_error(errno, std::generic_category());
        }
        if (n == 0) {
            return traits_type::eof();
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(*gptr());
    }

  private:
    int fd_;
    std::array<char, buffer_size> buffer_{};
};

// Writes standard output in large blocks and keeps the errno of the first
// write that failed; from then on the stream is bad and writes nothing more.
class FdWriter : public std::streambuf {
  public:
    explicit FdWriter(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    FdWriter(const FdWriter&) = delete;
    FdWriter& operator=(const FdWriter&) = delete;
    ~FdWriter() override { drain(); }

    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return drain() ? 0 : -1; }

  private:
    // Writes out what the buffer holds; false once a write has failed.
    bool drain() {
        const char* from = pbase();
        while (error_ == 0 && from < pptr()) {
            const ssize_t n = ::write(fd_, from, static_cast<std::size_t>(pptr() - from));
            if (n >= 0) {
                from += n;
            } else if (errno != EINTR) {
                error_ = errno;
            }
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return error_ == 0;
    }

    int fd_;
    int error_ = 0;
    std::array<char, buffer_size> buffer_{};
};

void report(std::string_view what, int error) {
    std::cerr << "oled_trace: " << what << ": " << std::strerror(error) << '\n';
}

// Flushes the output; true when all of it was written, else says why.
bool output_written(std::ostream& out, const FdWriter& writer, std::string_view what) {
    out.flush();
    if (out) {
        return true;
    }
    report("cannot write " + std::string(what), writer.error() != 0 ? writer.error() : EIO);
    return false;
}

int usage_error(std::string_view message) {
    std::cerr << "oled_trace: " << message << '\n' << usage_text;
    return 2;
}

int run(int fd, std::string_view name, const sim::TraceOptions& options) {
    FdReader reader(fd);
    std::istream in(&reader);
    FdWriter writer(STDOUT_FILENO);
    std::ostream out(&writer);
    const sim::TraceResult result = sim::decode_trace(in, out, options);
    out.flush();
    int status = 0;
    if (result.malformed_line != 0) {
        std::cerr << sim::malformed_message(name, result) << '\n';
        status = 1;
    } else if (result.read_error) {
        std::cerr << "oled_trace: " << name << ": " << result.read_error.message() << '\n';
        status = 1;
    }
    if (!output_written(out, writer, "the listing")) {
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes (oled_trace FILE | head) is a listing it cannot
    // write: EPIPE, said with status 1, as docs/emulated-board.md has it.
    std::signal(SIGPIPE, SIG_IGN);
    sim::TraceOptions options;
    std::string path;
    bool have_path = false;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && (arg == "--help" || arg == "-h")) {
            FdWriter writer(STDOUT_FILENO);
            std::ostream out(&writer);
            out << usage_text;
            return output_written(out, writer, "the help") ? 0 : 1;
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
        return run(STDIN_FILENO, "<stdin>", options);
    }
    // A directory opens; reading it fails with EISDIR, reported as any read error.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        report(path, errno);
        return 1;
    }
    const int status = run(fd, path, options);
    ::close(fd);
    return status;
}
