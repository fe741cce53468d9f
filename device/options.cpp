// The options a panel opens with: the build's defaults, their checks, the
// flags that set them and the text that names them.
#include "oled/options.h"

#include "dev_number.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

// The build's defaults, from its options: OLED_DEFAULT_LINK_BURST for
// -DOLED_LINK=burst, OLED_DEFAULT_SPI_HZ, OLED_DEFAULT_GPIO_CHARDEV or
// OLED_DEFAULT_GPIO_AUTO, and OLED_DEFAULT_GPIO_BASE for a fixed number.
#ifndef OLED_DEFAULT_SPI_HZ
#define OLED_DEFAULT_SPI_HZ 2000000
#endif

namespace oled {

namespace {

// Fills, checks, parses and prints the options of a panel. parse_flags hands each word to
// parse_flag, which stores one value in the Options, and runs check once at the end, because some
// rules join several fields. Refusals come back as errors built by refused; nothing is printed
// here. options_text goes the other way and writes options as flags.
constexpr uint32_t build_spi_hz = OLED_DEFAULT_SPI_HZ;
// Stops the build on a default speed that check would refuse at run time.
static_assert(build_spi_hz >= 1 && build_spi_hz <= spi_hz_max,
              "the build's options: OLED_SPI_HZ 1 to 20000000");

// Builds texts such as "--dc=99: use a BCM number from 0 to 57", always with the code
// invalid_argument.
Error refused(const std::string& word, const std::string& accepted) {
    return {std::make_error_code(std::errc::invalid_argument), word + ": " + accepted};
}

// The value of `word` when it is --NAME=VALUE; nullptr when it is another
// word. A bare --NAME gives "", which no flag with a value takes.
const char* value_of(const std::string& word, const char* name) {
    // The name must be followed by '=' or the end of the word. For "--gpio-base=4" and the name
    // "--gpio" the character at index 6 is '-', so the result is nullptr and the order of the
    // tests in parse_flag does not matter. The pointer returned points into `word` and lasts only
    // as long as it does.
    const size_t length = std::strlen(name);
    if (word.compare(0, length, name) != 0) {
        return nullptr;
    }
    if (word.size() == length) {
        return "";
    }
    return word[length] == '=' ? word.c_str() + length + 1 : nullptr;
}

const char* link_word(Link link) {
    return link == Link::burst ? "burst" : "byte";
}

const char* gpio_word(Gpio gpio) {
    switch (gpio) {
    case Gpio::chardev:
        return "chardev";
    case Gpio::automatic:
        return "auto";
    case Gpio::sysfs:
        // Leaves the switch so that every path returns a word.
        break;
    }
    return "sysfs";
}

std::string base_word(int32_t base) {
    return base == gpio_base_auto ? "auto" : std::to_string(base);
}

// Callers that also accept no_line test for it before they ask here.
constexpr bool valid_line(int32_t line) {
    return line >= 0 && line <= last_bcm;
}

// The chip selects of the Pi's SPI devices: bus 0 has CE0 and CE1, bus 1
// CE0 to CE2.
struct DeviceChipSelect {
    const char* device;
    int32_t line;
};
// Matched by the exact path text; a device under any other path has no known chip select.
constexpr DeviceChipSelect device_chip_selects[] = {
    {"/dev/spidev0.0", 8},  {"/dev/spidev0.1", 7},  {"/dev/spidev1.0", 18},
    {"/dev/spidev1.1", 17}, {"/dev/spidev1.2", 16},
};

const char* line_word = "use a BCM number from 0 to 57";

Result<int32_t> bcm_value(const std::string& word, const char* value) {
    // Only digits pass, so "-1" and "+8" are refused, while "08" gives 8. The limit last_bcm also
    // makes the narrowing below lossless.
    const int64_t number = DEV_Plain_Number(value, last_bcm);
    if (number < 0) {
        return refused(word, line_word);
    }
    return static_cast<int32_t>(number);
}

} // namespace

Options default_options() {
    // Fields the build does not set keep the initial values of Options. Should both GPIO macros be
    // defined, chardev wins.
    Options options;
    options.spi_hz = build_spi_hz;
#ifdef OLED_DEFAULT_LINK_BURST
    options.link = Link::burst;
#endif
#if defined(OLED_DEFAULT_GPIO_CHARDEV)
    options.gpio = Gpio::chardev;
#elif defined(OLED_DEFAULT_GPIO_AUTO)
    options.gpio = Gpio::automatic;
#endif
#ifdef OLED_DEFAULT_GPIO_BASE
    options.gpio_base = OLED_DEFAULT_GPIO_BASE;
#endif
    return options;
}

int32_t chip_select_line(const Options& options) {
    // A line given in the options goes before the table. With cs_of_device, "/dev/spidev0.1" gives
    // 7, and a path the table lacks gives no_line.
    if (options.cs != cs_of_device) {
        return options.cs;
    }
    for (const DeviceChipSelect& known : device_chip_selects) {
        if (options.spi_device == known.device) {
            return known.line;
        }
    }
    return no_line;
}

Result<void> check(const Options& options) {
    // The enums are checked too, since a caller can fill Options without parse_flag. The first
    // rule broken is the one reported.
    if (options.link != Link::byte && options.link != Link::burst) {
        return refused("link", "use byte or burst");
    }
    if (options.spi_hz < 1 || options.spi_hz > spi_hz_max) {
        return refused("--spi-hz=" + std::to_string(options.spi_hz),
                       "use a whole number of Hz from 1 to 20000000, the panel's limit");
    }
    if (options.gpio != Gpio::sysfs && options.gpio != Gpio::chardev &&
        options.gpio != Gpio::automatic) {
        return refused("gpio", "use sysfs, chardev or auto");
    }
    if (options.gpio_base < gpio_base_auto) {
        return refused("--gpio-base=" + std::to_string(options.gpio_base),
                       "use --gpio-base=auto or a whole number from 0 to 2147483647");
    }
    // Both halves are needed: 45 fails the first, while 360 is a multiple of 90 and fails only the
    // second.
    if (options.rotate % 90 != 0 || options.rotate > 270) {
        return refused("--rotate=" + std::to_string(options.rotate),
                       "use --rotate=0, 90, 180 or 270");
    }
    if (options.spi_device.empty()) {
        return refused("--spi-device=", "name the SPI device (--spi-device=/dev/spidev0.1)");
    }
    if (!valid_line(options.dc)) {
        return refused("--dc=" + std::to_string(options.dc), line_word);
    }
    if (!valid_line(options.reset)) {
        return refused("--reset=" + std::to_string(options.reset), line_word);
    }
    if (options.spare != no_line && !valid_line(options.spare)) {
        return refused("spare line " + std::to_string(options.spare),
                       line_word + std::string(" or none"));
    }
    // The line worked out is checked, not the field, so the choice of SPI device alone can cause a
    // clash: with /dev/spidev1.0 the chip select is 18, and a data/command line of 18 is refused
    // below.
    const int32_t cs = chip_select_line(options);
    if (cs != no_line && !valid_line(cs)) {
        return refused("chip-select line " + std::to_string(cs),
                       line_word + std::string(" or none"));
    }
    // Each line does one job: a line driven for two would garble both.
    struct Named {
        int32_t line;
        const char* job;
    };
    const Named lines[] = {{options.dc, "data/command"},
                           {options.reset, "reset"},
                           {cs, "chip select"},
                           {options.spare, "spare"}};
    // Compares each pair once. Looking for no_line on one side is enough, because the two are
    // equal when the test matters; two absent lines are no clash. With 25 for both data/command
    // and reset the text is "BCM 25: the data/command and reset lines must be different lines".
    for (size_t i = 0; i < std::size(lines); i++) {
        for (size_t j = i + 1; j < std::size(lines); j++) {
            if (lines[i].line != no_line && lines[i].line == lines[j].line) {
                return refused(std::string("BCM ") + std::to_string(lines[i].line),
                               std::string("the ") + lines[i].job + " and " + lines[j].job +
                                   " lines must be different lines");
            }
        }
    }
    return {};
}

Result<bool> parse_flag(const std::string& word, Options& options) {
    // There are three outcomes: true when the flag was taken, false when the word is no flag known
    // here, and an error when the flag is known but its value is bad. Options change only on true,
    // and a repeated flag overwrites the earlier value.
    if (const char* value = value_of(word, "--link")) {
        if (std::strcmp(value, "byte") == 0 || std::strcmp(value, "burst") == 0) {
            // Only the two words get this far, and their second letters, 'y' and 'u', tell them
            // apart.
            options.link = value[1] == 'u' ? Link::burst : Link::byte;
            return true;
        }
        return refused(word, "use --link=byte or --link=burst");
    }
    if (const char* value = value_of(word, "--spi-hz")) {
        const int64_t hz = DEV_Plain_Number(value, spi_hz_max);
        // Catches both 0, which is a plain number, and the -1 given for text that is no number or
        // is past the limit.
        if (hz < 1) {
            return refused(word, "use a whole number of Hz from 1 to 20000000, the panel's limit "
                                 "(--spi-hz=16000000)");
        }
        options.spi_hz = static_cast<uint32_t>(hz);
        return true;
    }
    if (const char* value = value_of(word, "--gpio")) {
        if (std::strcmp(value, "sysfs") == 0) {
            options.gpio = Gpio::sysfs;
        } else if (std::strcmp(value, "chardev") == 0) {
            options.gpio = Gpio::chardev;
        } else if (std::strcmp(value, "auto") == 0) {
            options.gpio = Gpio::automatic;
        } else {
            return refused(word, "use --gpio=sysfs, --gpio=chardev or --gpio=auto");
        }
        return true;
    }
    if (const char* value = value_of(word, "--gpio-base")) {
        // Tested first, because DEV_Plain_Number takes digits only and would refuse "auto".
        if (std::strcmp(value, "auto") == 0) {
            options.gpio_base = gpio_base_auto;
            return true;
        }
        const int64_t base = DEV_Plain_Number(value, INT32_MAX);
        if (base < 0) {
            return refused(word, "use --gpio-base=auto or a whole number from 0 to 2147483647");
        }
        options.gpio_base = static_cast<int32_t>(base);
        return true;
    }
    // Compared whole, as this flag takes no value: "--frame=1" matches nothing here and
    // parse_flags reports it as unknown.
    if (word == "--frame") {
        options.frame = true;
        return true;
    }
    if (const char* value = value_of(word, "--rotate")) {
        struct Angle {
            const char* word;
            uint16_t degrees;
        };
        for (const Angle angle :
             {Angle{"0", 0}, Angle{"90", 90}, Angle{"180", 180}, Angle{"270", 270}}) {
            if (std::strcmp(value, angle.word) == 0) {
                // Even --rotate=0 turns the frame on, and a later --rotate=0 resets the angle but
                // leaves the frame on. Angles are compared as text, so "090" is refused.
                options.frame = true;
                options.rotate = angle.degrees;
                return true;
            }
        }
        return refused(word, "use --rotate=0, 90, 180 or 270");
    }
    if (const char* value = value_of(word, "--spi-device")) {
        if (*value == '\0') {
            return refused(word, "name the SPI device (--spi-device=/dev/spidev0.1)");
        }
        options.spi_device = value;
        return true;
    }
    if (const char* value = value_of(word, "--dc")) {
        const Result<int32_t> line = bcm_value(word, value);
        if (!line) {
            return line.error();
        }
        // A clash with another line is left to check, so --dc may name the line reset still holds
        // if a later --reset moves it.
        options.dc = *line;
        return true;
    }
    if (const char* value = value_of(word, "--reset")) {
        const Result<int32_t> line = bcm_value(word, value);
        if (!line) {
            return line.error();
        }
        options.reset = *line;
        return true;
    }
    return false;
}

namespace {

// The dashes that stand for a hyphen-minus where a word processor, a web
// page or a font put them: hyphen, non-breaking hyphen, figure dash, en
// dash, em dash, horizontal bar, minus sign, small em dash, small and
// full-width hyphen-minus (UTF-8).
constexpr std::string_view other_dashes[] = {
    "\u2010", "\u2011", "\u2012", "\u2013", "\u2014",
    "\u2015", "\u2212", "\uFE58", "\uFE63", "\uFF0D",
};

// The length of the run of dashes `word` begins with when one of them at
// least is another dash; 0 otherwise.
size_t other_dash_run(const std::string& word) {
    // Counts bytes, not characters: an em dash is three bytes in UTF-8, so a word beginning with
    // one gives 3, and a hyphen followed by an en dash gives 4. Plain "--link" gives 0, as no
    // other dash was met.
    size_t at = 0;
    bool other = false;
    for (bool more = true; more;) {
        more = false;
        if (at < word.size() && word[at] == '-') {
            at++;
            more = true;
            continue;
        }
        for (const std::string_view dash : other_dashes) {
            // `at` moves only over bytes that matched, so it never passes the word's end, where
            // compare would throw; at the end itself compare simply finds no match.
            if (word.compare(at, dash.size(), dash) == 0) {
                at += dash.size();
                other = more = true;
                break;
            }
        }
    }
    return other ? at : 0;
}

// A word that begins with other dashes, named as a likely mistake, with
// the flag it most likely meant when there is one; empty for any other
// word.
std::string likely_mistake(const std::string& word) {
    const size_t dashes = other_dash_run(word);
    if (dashes == 0) {
        return "";
    }
    const std::string meant = "--" + word.substr(dashes);
    // Takes the trial parse's value and is then dropped; only whether the flag is known counts.
    Options scratch;
    const Result<bool> taken = parse_flag(meant, scratch);
    // A known flag with a bad value is still a likely match, hence !taken. "--help" is named apart
    // because parse_flags handles it and parse_flag does not know it. An en dash before
    // "link=byte" suggests "--link=byte"; before "foo" it gets the general text.
    if (meant == "--help" || !taken || *taken) {
        return word + ": not a flag; did you mean " + meant + "?";
    }
    return word + ": not a flag (a flag begins with two hyphen-minus signs, --)";
}

} // namespace

Result<Flags> parse_flags(int argc, const char* const* argv) {
    Flags flags;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; i++) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            // Returns at once, without the later words or the final check: "--help --dc=99" gives
            // help, but "--dc=99 --help" has already failed on its first word.
            flags.help = true;
            return flags;
        }
        const Result<bool> taken = parse_flag(word, flags.options);
        if (!taken) {
            return taken.error();
        }
        if (!*taken) {
            // Only a leading ASCII hyphen makes an unknown word an error. One that starts with
            // another dash becomes an operand, with a warning beside it, and an empty word becomes
            // an operand too.
            if (!word.empty() && word[0] == '-') {
                return Error(std::make_error_code(std::errc::invalid_argument),
                             word + ": unknown flag");
            }
            flags.operands.push_back(word);
            if (std::string warning = likely_mistake(word); !warning.empty()) {
                flags.warnings.push_back(std::move(warning));
            }
        }
    }
    // Run after the last word, so that the order of the flags cannot matter to rules that join
    // several fields.
    if (Result<void> checked = check(flags.options); !checked) {
        return checked.error();
    }
    return flags;
}

std::string flags_usage(const Options& defaults) {
    // The SPI device path is the one part of open length; snprintf cuts the text at 2047
    // characters if it is very long.
    char text[2048];
    std::snprintf(
        text, sizeof text,
        "  --link=byte|burst        how the panel's bytes go out: byte, a transfer and\n"
        "                           three pin writes a byte; burst, a transfer a run of\n"
        "                           bytes (default: %s)\n"
        "  --spi-hz=HZ              the bus speed asked for, 1 to 20000000 (default: %u)\n"
        "  --gpio=sysfs|chardev|auto  the pins through /sys/class/gpio, the GPIO\n"
        "                           character device, or sysfs where it is there\n"
        "                           (default: %s)\n"
        "  --gpio-base=auto|N       the sysfs number of BCM 0: looked up, or N (default: %s)\n"
        "  --frame                  draw into a frame in memory and send what changed,\n"
        "                           in the cheapest windows\n"
        "  --rotate=0|90|180|270    the panel is mounted turned so many degrees\n"
        "                           clockwise; implies --frame\n"
        "  --spi-device=PATH        the panel's SPI device (default: %s)\n"
        "  --dc=BCM                 its data/command line (default: %d)\n"
        "  --reset=BCM              its reset line (default: %d)\n",
        link_word(defaults.link), static_cast<unsigned>(defaults.spi_hz), gpio_word(defaults.gpio),
        base_word(defaults.gpio_base).c_str(), defaults.spi_device.c_str(),
        static_cast<int>(defaults.dc), static_cast<int>(defaults.reset));
    return text;
}

std::string options_text(const Options& options) {
    std::string text = std::string("--link=") + link_word(options.link) +
                       " --spi-hz=" + std::to_string(options.spi_hz) +
                       " --gpio=" + gpio_word(options.gpio) +
                       " --gpio-base=" + base_word(options.gpio_base);
    // These are the initial values of Options, not default_options(). The two differ at most in
    // link, speed, GPIO path and base, which are written above in every case, so the comparisons
    // below do not depend on the build.
    const Options plain;
    // --rotate turns the frame on when parsed, so --frame is written only when there is no
    // rotation.
    if (options.rotate != 0) {
        text += " --rotate=" + std::to_string(options.rotate);
    } else if (options.frame) {
        text += " --frame";
    }
    if (options.spi_device != plain.spi_device) {
        text += " --spi-device=" + options.spi_device;
    }
    if (options.dc != plain.dc) {
        text += " --dc=" + std::to_string(options.dc);
    }
    if (options.reset != plain.reset) {
        text += " --reset=" + std::to_string(options.reset);
    }
    return text;
}

} // namespace oled
