// oled_show: a picture, a text or a stream of raw frames on the panel, from
// the shell (docs/show.md is its reference).
//
//   oled_show [FLAG]... FILE          a PNG, JPEG, BMP or GIF (its first frame)
//   oled_show [FLAG]... --text TEXT   lines of text; - reads standard input
//   oled_show [FLAG]... --raw FILE    128 x 128 RGB565 frames, high byte first
//   oled_show [FLAG]... --clear | --on | --off | --brightness=N
//
// Everything it reads is read, and a picture decoded, before the panel is
// touched: input it cannot show ends it with status 1 and not one kernel
// call made. Each run starts the panel up, unless --keep takes up the
// picture an earlier run left. SIGINT and SIGTERM are only noted by the
// handler; a stream ends between two frames, a pause at once, and the
// panel keeps the last whole picture (status 0 for SIGINT, 128 + 15 for
// SIGTERM). The same source makes oled_show and, with the emulated board,
// oled_show_sim; only the clock differs (show_clock.h).
#include "oled/oled.h"
#include "picture.h"
#include "show_clock.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t frame_pixels = size_t{picture::side} * picture::side;
constexpr size_t frame_bytes = frame_pixels * 2;
// More than any picture of the largest size takes as a file.
constexpr size_t max_file_bytes = size_t{256} << 20;
constexpr uint32_t max_fps = 1000;

// The first SIGINT or SIGTERM, noted; acted on at the next safe point.
volatile std::sig_atomic_t raised = 0;

void note_signal(int signo) {
    if (raised == 0) {
        raised = signo;
    }
}

// Without SA_RESTART: a read of standard input that waits for a stream
// ends with EINTR, so that the stream stops then too.
void handle_signals() {
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The status a signal ends the run with: 0 for SIGINT (what the user
// asked), 128 + 15 for SIGTERM (as a process it ends is seen).
int ending_status() {
    return raised == SIGTERM ? 128 + SIGTERM : 0;
}

const char* program = "oled_show";

void usage(FILE* stream) {
    std::fprintf(
        stream,
        "usage: %s [FLAG]... FILE\n"
        "       %s [FLAG]... --text TEXT\n"
        "       %s [FLAG]... --raw FILE\n"
        "       %s [FLAG]... --clear|--on|--off|--brightness=N\n"
        "Shows a PNG, JPEG, BMP or GIF picture, a text, or a stream of 128 x 128 RGB565\n"
        "frames (--raw, each 32768 bytes, high byte first) on the panel, started up\n"
        "unless --keep, and leaves it showing. - reads any of them from standard input.\n\n"
        "  --fit=contain|cover|stretch  a picture whole with bars, cropped to fill, or\n"
        "                           squeezed to the screen (default: contain)\n"
        "  --dither                 a picture dithered (Floyd-Steinberg) to RGB565\n"
        "  --font=5x8|8x16|8|12|16|20|24  the text's font (default: 8x16)\n"
        "  --colour=COLOUR          the text's colour (default: white)\n"
        "  --background=COLOUR|none the text's cells or a picture's bars and what shows\n"
        "                           through it; none: only the text's lit pixels, over\n"
        "                           what the panel shows (default: black)\n"
        "  --at=X,Y                 the text's top-left corner (default: 0,0)\n"
        "  --fps=N                  a stream at most N frames a second, 1 to 1000\n"
        "  --stats                  after a stream, its frames a second on standard error\n"
        "  --clear                  the screen black first (a start-up clears it anyway)\n"
        "  --on, --off              the display on, or off (asleep, the picture kept)\n"
        "  --brightness=N           0 (dimmest) to 15 (the start-up's)\n"
        "  --keep                   no start-up: draw over what an earlier run left\n"
        "COLOUR: #RRGGBB or %s.\n\n",
        program, program, program, program, picture::colour_names().c_str());
    std::fputs(oled::flags_usage(oled::default_options()).c_str(), stream);
    std::fprintf(stream, "  --help                   this text\n");
}

const char* program_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

enum class Content : uint8_t { none, picture, text, raw };

// What the command line asks for.
struct Request {
    bool help = false;
    Content content = Content::none;
    std::string source; // the picture's file, the text (or "-"), the stream's file
    oled::Font font = oled::Font::f8x16;
    picture::Rgb8 colour = {255, 255, 255};
    std::optional<picture::Rgb8> background = picture::Rgb8{};
    int x = 0;
    int y = 0;
    picture::Fit fit = picture::Fit::contain;
    bool dither = false;
    uint32_t fps = 0; // 0: as fast as the link allows
    bool stats = false;
    bool clear = false;
    bool on = false;
    bool off = false;
    bool keep = false;
    std::optional<uint8_t> brightness;
    oled::Options options;
};

oled::Error refused(const std::string& message) {
    return {std::make_error_code(std::errc::invalid_argument), message};
}

// The value of --NAME=VALUE, or nullptr for another word.
const char* value_of(const std::string& word, const char* name) {
    const size_t n = std::strlen(name);
    return word.compare(0, n, name) == 0 && word.size() > n && word[n] == '=' ? word.c_str() + n + 1
                                                                              : nullptr;
}

// A whole number from `low` to `high`, plain digits with a leading '-'
// where it may be negative.
std::optional<long> whole(const char* text, long low, long high) {
    const bool negative = *text == '-';
    const char* digits = negative ? text + 1 : text;
    if (*digits == '\0' || std::strlen(digits) > 9) {
        return std::nullopt;
    }
    long value = 0;
    for (const char* p = digits; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return std::nullopt;
        }
        value = value * 10 + (*p - '0');
    }
    value = negative ? -value : value;
    return value >= low && value <= high ? std::optional<long>(value) : std::nullopt;
}

struct Given {
    bool text_look = false;    // --font, --colour, --at
    bool picture_look = false; // --fit, --dither
    bool stream_look = false;  // --fps, --stats
    bool background = false;
    const char* text_flag = nullptr;
    const char* picture_flag = nullptr;
    const char* stream_flag = nullptr;
};

// The words oled_show takes itself; the others go to oled::parse_flags.
oled::Result<Request> parse(int argc, char** argv) {
    Request r;
    Given given;
    std::vector<const char*> rest = {argv[0]};
    std::vector<std::string> operands;
    std::optional<std::string> text;
    std::optional<std::string> raw;
    bool only_operands = false;
    for (int i = 1; i < argc; i++) {
        const std::string word = argv[i];
        if (only_operands) {
            operands.push_back(word);
            continue;
        }
        if (word == "--help" || word == "-h") {
            r.help = true;
            return r;
        }
        if (word == "--") {
            only_operands = true;
        } else if (word == "--text" || word == "--raw") {
            if (i + 1 >= argc) {
                return refused(word == "--text"
                                   ? "--text: give the text (--text 'hello', or --text - to read "
                                     "it from standard input)"
                                   : "--raw: give the stream's file (--raw clip.rgb565, or --raw - "
                                     "for standard input)");
            }
            (word == "--text" ? text : raw) = argv[++i];
        } else if (const char* t = value_of(word, "--text")) {
            text = t;
        } else if (const char* f = value_of(word, "--raw")) {
            raw = f;
        } else if (const char* font = value_of(word, "--font")) {
            const std::optional<oled::Font> named = oled::font_named(font);
            if (!named) {
                return refused(word + ": use --font=5x8, 8x16, 8, 12, 16, 20 or 24");
            }
            r.font = *named;
            given.text_look = true;
            given.text_flag = "--font";
        } else if (const char* colour = value_of(word, "--colour") != nullptr
                                            ? value_of(word, "--colour")
                                            : value_of(word, "--color")) {
            const std::optional<picture::Rgb8> named = picture::colour_named(colour);
            if (!named) {
                return refused(word + ": use #RRGGBB or " + picture::colour_names());
            }
            r.colour = *named;
            given.text_look = true;
            given.text_flag = "--colour";
        } else if (const char* background = value_of(word, "--background")) {
            if (std::strcmp(background, "none") == 0) {
                r.background = std::nullopt;
            } else {
                const std::optional<picture::Rgb8> named = picture::colour_named(background);
                if (!named) {
                    return refused(word + ": use #RRGGBB, " + picture::colour_names() +
                                   ", or none");
                }
                r.background = *named;
            }
            given.background = true;
        } else if (const char* at = value_of(word, "--at")) {
            const char* comma = std::strchr(at, ',');
            const std::string left = comma != nullptr ? std::string(at, comma) : std::string();
            const std::optional<long> x = whole(left.c_str(), -128, 127);
            const std::optional<long> y =
                comma != nullptr ? whole(comma + 1, -128, 127) : std::nullopt;
            if (!x || !y) {
                return refused(word + ": use --at=X,Y, each a whole number from -128 to 127");
            }
            r.x = static_cast<int>(*x);
            r.y = static_cast<int>(*y);
            given.text_look = true;
            given.text_flag = "--at";
        } else if (const char* fit = value_of(word, "--fit")) {
            const std::optional<picture::Fit> named = picture::fit_named(fit);
            if (!named) {
                return refused(word + ": use --fit=contain, cover or stretch");
            }
            r.fit = *named;
            given.picture_look = true;
            given.picture_flag = "--fit";
        } else if (word == "--dither") {
            r.dither = true;
            given.picture_look = true;
            given.picture_flag = "--dither";
        } else if (const char* fps = value_of(word, "--fps")) {
            const std::optional<long> n = whole(fps, 1, max_fps);
            if (!n) {
                return refused(word + ": use --fps=N, a whole number from 1 to 1000");
            }
            r.fps = static_cast<uint32_t>(*n);
            given.stream_look = true;
            given.stream_flag = "--fps";
        } else if (word == "--stats") {
            r.stats = true;
            given.stream_look = true;
            given.stream_flag = "--stats";
        } else if (const char* level = value_of(word, "--brightness")) {
            const std::optional<long> n = whole(level, 0, 15);
            if (!n) {
                return refused(word + ": use --brightness=N, a whole number from 0 to 15");
            }
            r.brightness = static_cast<uint8_t>(*n);
        } else if (word == "--clear") {
            r.clear = true;
        } else if (word == "--on") {
            r.on = true;
        } else if (word == "--off") {
            r.off = true;
        } else if (word == "--keep") {
            r.keep = true;
        } else if (word == "-") {
            operands.push_back(word);
        } else {
            rest.push_back(argv[i]);
        }
    }
    const oled::Result<oled::Flags> flags =
        oled::parse_flags(static_cast<int>(rest.size()), rest.data());
    if (!flags) {
        return flags.error();
    }
    r.options = flags->options;
    operands.insert(operands.end(), flags->operands.begin(), flags->operands.end());

    if (operands.size() > 1) {
        return refused(operands[1] + ": one picture at a time (and " + operands[0] + ")");
    }
    const int contents = static_cast<int>(operands.size()) + (text ? 1 : 0) + (raw ? 1 : 0);
    if (contents > 1) {
        return refused("give one of FILE, --text TEXT and --raw FILE");
    }
    if (!operands.empty()) {
        r.content = Content::picture;
        r.source = operands[0];
    } else if (text) {
        r.content = Content::text;
        r.source = *text;
    } else if (raw) {
        r.content = Content::raw;
        r.source = *raw;
    }
    if (r.on && r.off) {
        return refused("--on and --off: give one of them");
    }
    if (given.text_look && r.content != Content::text) {
        return refused(std::string(given.text_flag) + ": only with --text");
    }
    if (given.picture_look && r.content != Content::picture) {
        return refused(std::string(given.picture_flag) + ": only with a picture (FILE)");
    }
    if (given.stream_look && r.content != Content::raw) {
        return refused(std::string(given.stream_flag) + ": only with --raw");
    }
    if (given.background && r.content != Content::text && r.content != Content::picture) {
        return refused("--background: only with --text or a picture (FILE)");
    }
    if (r.content == Content::picture && !r.background) {
        return refused("--background=none: only with --text (a picture is composed over a "
                       "colour)");
    }
    if (r.content == Content::none && !r.clear && !r.on && !r.off && !r.brightness) {
        return refused("nothing to do: give FILE, --text TEXT, --raw FILE, --clear, --on, --off "
                       "or --brightness=N");
    }
    return r;
}

void say(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

// A file, or standard input for "-": its descriptor and the name its
// messages give it.
class Source {
  public:
    explicit Source(std::string name) : name_(std::move(name)) {}
    ~Source() {
        if (fd_ > STDIN_FILENO) {
            close(fd_);
        }
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    Source(Source&&) = delete;
    Source& operator=(Source&&) = delete;

    const std::string& name() const { return name_; }
    // False, and the reason said, when it cannot be opened.
    bool open() {
        fd_ = name_ == "-" ? STDIN_FILENO : ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            say(name_ + ": cannot be opened: " + std::strerror(errno));
            return false;
        }
        return true;
    }

    enum class Read : uint8_t { full, end, interrupted, failed };
    // Up to `count` bytes into `buffer`, as many as there are: full, the
    // end first (`got` says how many came), a signal, or a failure (said).
    Read read(uint8_t* buffer, size_t count, size_t& got) {
        got = 0;
        while (got < count) {
            // A signal that comes between the look at `raised` and the
            // read would not cut the read short: the wait for input is
            // a poll of a tenth of a second at a time.
            if (raised != 0) {
                return Read::interrupted;
            }
            pollfd ready = {fd_, POLLIN, 0};
            const int waited = poll(&ready, 1, 100);
            if (waited == 0 || (waited < 0 && errno == EINTR)) {
                continue;
            }
            const ssize_t n = ::read(fd_, buffer + got, count - got);
            if (n > 0) {
                got += static_cast<size_t>(n);
            } else if (n == 0) {
                return Read::end;
            } else if (errno != EINTR) {
                say(name_ + ": cannot be read: " + std::strerror(errno));
                return Read::failed;
            }
        }
        return Read::full;
    }

  private:
    std::string name_;
    int fd_ = -1;
};

// The whole of a file (or standard input): false when it cannot be had
// (the reason said, or a signal came).
bool read_whole(Source& source, std::string& bytes) {
    if (!source.open()) {
        return false;
    }
    constexpr size_t chunk = 65536;
    while (true) {
        const size_t had = bytes.size();
        if (had >= max_file_bytes) {
            say(source.name() + ": more than " + std::to_string(max_file_bytes >> 20) +
                " MiB, more than a picture or a text may take");
            return false;
        }
        bytes.resize(had + chunk);
        size_t got = 0;
        const Source::Read read =
            source.read(reinterpret_cast<uint8_t*>(bytes.data()) + had, chunk, got);
        bytes.resize(had + got);
        if (read == Source::Read::end) {
            return true;
        }
        if (read != Source::Read::full) {
            return false;
        }
    }
}

// A frame of the stream as pixels.
void frame_pixels_of(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& pixels) {
    for (size_t i = 0; i < frame_pixels; i++) {
        pixels[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
}

// The stream, its first frame already read: each frame drawn into the
// frame and shown (what changed goes out), paced by --fps, to the end of
// the stream or a signal. False when it ended on a fault (said).
bool play(oled::Panel& panel, Source& stream, std::vector<uint8_t>& bytes, const Request& r) {
    panel.set_frame(true);
    std::vector<uint16_t> pixels(frame_pixels);
    bool whole = true;
    long frames = 0;
    const uint64_t start = show_clock_ns();
    while (true) {
        if (frames > 0 && r.fps != 0) {
            const uint64_t due = start + static_cast<uint64_t>(frames) * 1000000000u / r.fps;
            const uint64_t now = show_clock_ns();
            if (now < due && !panel.pause(static_cast<uint32_t>((due - now + 999999) / 1000000))) {
                break; // a signal
            }
        }
        frame_pixels_of(bytes, pixels);
        panel.canvas().image(0, 0, picture::side, picture::side, pixels.data());
        panel.show();
        frames++;
        if (raised != 0) {
            break;
        }
        size_t got = 0;
        const Source::Read read = stream.read(bytes.data(), frame_bytes, got);
        if (read == Source::Read::full) {
            continue;
        }
        if (read == Source::Read::end && got > 0) {
            say(stream.name() + ": " + std::to_string(got) +
                " bytes after the last whole frame, left out");
            whole = false;
        }
        whole = whole && read != Source::Read::failed;
        break;
    }
    panel.flush();
    const uint64_t took = show_clock_ns() - start;
    if (r.stats) {
        const double seconds = static_cast<double>(took) / 1e9;
        std::fprintf(stderr, "%ld frames in %.3f s: %.1f frames a second\n", frames, seconds,
                     seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
    }
    return whole;
}

int run(const Request& r) {
    // Everything read first: input it cannot show leaves the panel as it is.
    std::vector<uint16_t> screen;
    std::string text;
    Source source(r.source);
    std::vector<uint8_t> first(frame_bytes);
    if (r.content == Content::picture) {
        std::string bytes;
        if (!read_whole(source, bytes)) {
            return raised != 0 ? ending_status() : 1;
        }
        const oled::Result<picture::Picture> decoded =
            picture::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (!decoded) {
            say(r.source + ": " + decoded.error().message());
            return 1;
        }
        screen = picture::render(*decoded, r.fit, *r.background, r.dither);
    } else if (r.content == Content::text) {
        if (r.source == "-") {
            if (!read_whole(source, text)) {
                return raised != 0 ? ending_status() : 1;
            }
        } else {
            text = r.source;
        }
    } else if (r.content == Content::raw) {
        if (!source.open()) {
            return 1;
        }
        size_t got = 0;
        const Source::Read read = source.read(first.data(), frame_bytes, got);
        if (read == Source::Read::interrupted) {
            return ending_status();
        }
        if (read == Source::Read::failed) {
            return 1;
        }
        if (read == Source::Read::end) {
            say(source.name() + ": " +
                (got == 0 ? std::string("empty: no frame in it")
                          : std::to_string(got) + " bytes, less than a frame of " +
                                std::to_string(frame_bytes) + ": nothing shown"));
            return 1;
        }
    }
    if (raised != 0) {
        return ending_status();
    }

    oled::Options options = r.options;
    options.keep = r.keep;
    options.interrupt = {&raised, nullptr, nullptr};
    oled::Result<oled::Panel> opened = oled::Panel::open(options);
    if (!opened) {
        say(opened.error().message());
        return 1;
    }
    oled::Panel& panel = *opened;
    if (r.brightness) {
        (void)panel.set_brightness(*r.brightness); // 0 to 15, as parse() took it
    }
    if (r.on) {
        panel.set_display(true);
    }
    if (r.clear && r.keep) {
        panel.canvas().clear();
    }
    bool whole = true;
    if (raised == 0) {
        if (r.content == Content::picture) {
            panel.canvas().image(0, 0, picture::side, picture::side, screen.data());
        } else if (r.content == Content::text) {
            const std::optional<uint16_t> background =
                r.background ? std::optional<uint16_t>(picture::rgb565_of(*r.background))
                             : oled::transparent;
            panel.canvas().write(static_cast<int16_t>(r.x), static_cast<int16_t>(r.y), text, r.font,
                                 picture::rgb565_of(r.colour), background);
        } else if (r.content == Content::raw) {
            whole = play(panel, source, first, r);
        }
    }
    panel.show(); // nothing without the frame
    if (r.off) {
        panel.set_display(false);
    }
    panel.flush();
    if (!whole) {
        return 1;
    }
    return ending_status();
}

} // namespace

// Nothing here throws but running out of memory, which ends the run as any
// other failure to start.
int main(int argc, char** argv) try {
    program = program_name(argc > 0 ? argv[0] : "oled_show");
    handle_signals();
    const oled::Result<Request> request = parse(argc, argv);
    if (!request) {
        say(request.error().message());
        usage(stderr);
        return 2;
    }
    if (request->help) {
        usage(stdout);
        return 0;
    }
    return run(*request);
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return 1;
}
