// What a panel is opened with: the link, the bus speed, the GPIO interface
// and its numbering, the frame and the panel's mounting, the wiring, and
// the request to stop that the panel looks at between kernel calls.
//
// Options{} holds the plain defaults (the byte link at 2 MHz, sysfs, the
// base looked up, no frame, /dev/spidev0.0 with D/C on BCM 24, reset on
// BCM 25 and BCM 26 made an output); default_options() the build's, which
// a package may have changed (-DOLED_LINK=burst and the like), and which
// parse_flags starts from.
#pragma once

#include "error.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace oled {

// How the panel's bytes go out.
enum class Link : uint8_t {
    byte,  // every byte a chip-select frame and a transfer of its own
    burst, // a run of bytes of one marking in one transfer
};

// How the pins are driven.
enum class Gpio : uint8_t {
    sysfs,     // /sys/class/gpio
    chardev,   // the GPIO character device, /dev/gpiochipN, uAPI v2
    automatic, // sysfs where /sys/class/gpio has its export file, else chardev
};

// The sysfs number of BCM 0, looked up from the GPIO chip that carries
// the header's lines.
inline constexpr int32_t gpio_base_auto = -1;
// The panel's serial interface takes at most 20 MHz, a clock cycle of 50 ns.
inline constexpr uint32_t spi_hz_max = 20000000;
// BCM numbers run from 0 to 57 on the largest of the header's chips.
inline constexpr int32_t last_bcm = 57;
// A line the wiring does without.
inline constexpr int32_t no_line = -1;
// The chip select of the SPI device: BCM 8 for /dev/spidev0.0 (CE0), 7 for
// /dev/spidev0.1 (CE1), 18, 17 and 16 for /dev/spidev1.0 to 1.2; none for
// any other device.
inline constexpr int32_t cs_of_device = -2;

// A request to stop, raised from a signal handler (a Ctrl-C, say). While
// `*raised` is non-zero, every safe point (just before and just after
// each kernel call, so within every millisecond of a pause) calls
// `at_safe_point(context)` where it is given, and pauses end at once.
// Nothing of the kind is done inside the signal handler itself.
struct Interrupt {
    const volatile std::sig_atomic_t* raised = nullptr;
    void (*at_safe_point)(void* context) = nullptr;
    void* context = nullptr;
};

struct Options {
    Link link = Link::byte;
    uint32_t spi_hz = 2000000; // the bus speed asked for: 1 to spi_hz_max
    Gpio gpio = Gpio::sysfs;
    int32_t gpio_base = gpio_base_auto; // or 0 to 2147483647
    bool frame = false;                 // draw into a frame in memory, sent by show()
    // Degrees clockwise the panel is mounted turned, 0, 90, 180 or 270: the
    // rotation of the frame, whenever it is on.
    uint16_t rotate = 0;
    std::string spi_device = "/dev/spidev0.0";
    int32_t dc = 24;           // data/command, BCM
    int32_t reset = 25;        // BCM
    int32_t spare = 26;        // made an output at start-up, never driven after; or no_line
    int32_t cs = cs_of_device; // chip select driven by the program too, or no_line
    // Draw over what the panel shows, for a panel an earlier run started:
    // the lines made outputs at their idle levels (high), the SPI link
    // opened and set, and no reset, no programme, no clear.
    bool keep = false;
    Interrupt interrupt;
};

// The build's defaults.
Options default_options();

// The chip-select line the options give: `cs`, or the SPI device's own.
int32_t chip_select_line(const Options& options);

// Whether the options can be honoured: values in range, four distinct
// lines. The error says which value and what is taken.
Result<void> check(const Options& options);

// A command line read: the options its flags give (starting from the
// build's defaults), whether it asked for help, and the words that are no
// flag, in order.
struct Flags {
    Options options = default_options();
    bool help = false; // --help or -h; the words after it are not read
    std::vector<std::string> operands;
    // Operands that look like a flag written with another dash (an em or
    // en dash, a minus sign, a full-width hyphen-minus: what a word
    // processor or a web page makes of "--"), each named as a likely
    // mistake: "—link=burst: not a flag; did you mean --link=burst?". A
    // program prints them on standard error, after its name.
    std::vector<std::string> warnings;
};

// Reads one word into `options`: true when it is one of the flags below,
// false when it is another word (options unchanged); an error naming the
// word and the values it takes when it is one of them with a value it
// refuses.
//   --link=byte|burst  --spi-hz=HZ  --gpio=sysfs|chardev|auto  --gpio-base=auto|N
//   --frame  --rotate=0|90|180|270 (implies --frame)
//   --spi-device=PATH  --dc=BCM  --reset=BCM
Result<bool> parse_flag(const std::string& word, Options& options);
// Reads a whole command line (argv[0] is the program): an error for a
// flag it refuses, a word that begins with '-' and is no flag ("WORD:
// unknown flag"), or wiring whose lines coincide; an operand that begins
// with another dash is kept, and named in `warnings`. It never prints or
// exits.
Result<Flags> parse_flags(int argc, const char* const* argv);

// The flags' lines of a usage message, each ending in a line feed, naming
// the defaults of `defaults`.
std::string flags_usage(const Options& defaults);
// The options as the flags that give them: "--link=byte --spi-hz=2000000
// --gpio=sysfs --gpio-base=auto", then the frame, the rotation and the
// wiring where they differ from the plain defaults.
std::string options_text(const Options& options);

} // namespace oled
