// oled_check, the read-only look at the board, with the options a user may
// give it: none (sysfs, the GPIO number looked up), the number fixed at 0,
// the GPIO character device, and --gpio=auto. What it prints on every
// board word, as oled_check_sim; and, run in-process against the emulated board,
// that it changes nothing (no write, no export, no line request, no
// transfer, every descriptor closed) and what it says of refused files and
// held lines.
#include "support.h"

#include "board_words.h"
#include "sysfs.h"

#include <linux/gpio.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board_check.h"

namespace {

using sim::Op;
using Lines = std::vector<std::string>;

// The options the check is run with; the name stays from the days of one
// build a combination.
enum class Build { standard, base0, chardev, automatic };

// The choice as command-line flags, for the tests that start the program as a process of its own.
// It has to name the same choices as run_in_process, since both kinds of test are held to the one
// table of word_cases.
std::vector<std::string> flags_of(Build build) {
    switch (build) {
    case Build::standard:
        return {};
    case Build::base0:
        return {"--gpio-base=0"};
    case Build::chardev:
        return {"--gpio=chardev"};
    case Build::automatic:
        return {"--gpio=auto"};
    }
    // Reached only with a value outside the four enumerators, so that the function returns
    // something on every path.
    return {};
}

// The same choice set straight on the options struct, with no flag parsing between. The standard
// build leaves test::defined_options() as it comes, and each of the others changes one field.
int run_in_process(Build build) {
    DEV_Options options = test::defined_options();
    if (build == Build::base0) {
        options.gpio_base = 0;
    } else if (build == Build::chardev) {
        options.gpio = DEV_Gpio::chardev;
    } else if (build == Build::automatic) {
        options.gpio = DEV_Gpio::automatic;
    }
    return board_check(options);
}

// What a board is, as its user would look it up: the chip with the
// header's lines in sysfs and in /dev, and whether the SPI controller
// holds GPIO 8.
struct Facts {
    std::string sysfs_chip; // gpiochipN
    std::string dev_chip;   // /dev/gpiochipK
    std::string label;
    int base;
    // How many lines the chip has. The last one's sysfs number is base + lines - 1, for pi4 512 +
    // 58 - 1 = 569.
    int lines;
    bool cs_held;
};

// These values are written out here and not read from the emulator, so a board profile that
// changes there shows up as a failed comparison. On pi5 the two chip names carry different
// numbers, 571 in sysfs and 4 in /dev, so a mix-up of the two interfaces shows there.
const Facts pi3{"gpiochip0", "/dev/gpiochip0", "pinctrl-bcm2835", 0, 54, true};
const Facts pi4{"gpiochip512", "/dev/gpiochip0", "pinctrl-bcm2711", 512, 58, true};
const Facts pi5{"gpiochip571", "/dev/gpiochip4", "pinctrl-rp1", 571, 54, true};
const Facts debian_pi2{"gpiochip1994", "/dev/gpiochip0", "pinctrl-bcm2835", 1994, 54, true};
const Facts debian_pi3_64{"gpiochip458", "/dev/gpiochip0", "pinctrl-bcm2835", 458, 54, true};

// Works on its own copy, so the shared constants above keep cs_held true for the other cases.
Facts free_cs(Facts f) {
    f.cs_held = false;
    return f;
}

const std::string spi_ok = "SPI device /dev/spidev0.0: ok";
const std::string spi_missing =
    "SPI device /dev/spidev0.0: missing, so SPI is off; fix: sudo raspi-config nonint do_spi 0, "
    "or add dtparam=spi=on to /boot/firmware/config.txt, then reboot";
const std::string groups = "fix: sudo usermod -aG spi,gpio $USER, then log in again";

struct Pin {
    int bcm;
    const char* role;
};
// The order is the order of the printed pin lines, and it matters twice more: cs_held_line takes
// chip select as pins[3], and the line indexes in the findings below count on it.
const Pin pins[] = {
    {26, "made an output, not connected"},
    {25, "reset"},
    {24, "data/command"},
    {8, "chip select"},
};

std::string pin_item(bool chardev, const Facts& f, const Pin& pin) {
    return "BCM " + std::to_string(pin.bcm) + " (" + pin.role +
           (chardev ? ", line " + std::to_string(pin.bcm) + " of " + f.dev_chip
                    : ", sysfs " + std::to_string(f.base + pin.bcm)) +
           ")";
}

// Being held is no fault here: with the SPI controller driving chip select the line ends in "ok"
// and on_a_pi adds nothing to its problem count for it.
std::string cs_held_line(bool chardev, const Facts& f) {
    return pin_item(chardev, f, pins[3]) +
           ": held by the SPI controller (\"spi0 CS0\"), which drives chip select itself: ok";
}

// The check prints the options in full even when no flag was given, so the standard build expects
// the defaults spelt out too. The link and the SPI rate are fixed text, as no Build changes them.
std::string header(Build build) {
    const char* gpio = "--gpio=sysfs --gpio-base=auto";
    if (build == Build::chardev) {
        gpio = "--gpio=chardev --gpio-base=auto";
    } else if (build == Build::automatic) {
        gpio = "--gpio=auto --gpio-base=auto";
    } else if (build == Build::base0) {
        gpio = "--gpio=sysfs --gpio-base=0";
    }
    return std::string("options: --link=byte --spi-hz=2000000 ") + gpio;
}

// The first lines: the options, the SPI device, and what --gpio=auto takes
// (sysfs where the board has the tree).
Lines opening(Build build, bool spi, bool tree) {
    // The SPI line comes before anything about GPIO and is the same for every build.
    Lines out = {header(build), spi ? spi_ok : spi_missing};
    // Only the automatic build has a choice to report, so its output is one line longer than that
    // of the interface it ends up using.
    if (build == Build::automatic) {
        out.push_back(tree ? "GPIO interface: --gpio=auto takes sysfs, as /sys/class/gpio has its "
                             "export file: ok"
                           : "GPIO interface: --gpio=auto takes the GPIO character device, as "
                             "/sys/class/gpio has no export file: ok");
    }
    return out;
}

const std::string all_well = "all is well";
const std::string one_problem = "1 problem found: fix it and run this check again";

// The lines of a board with the header's chip, every line free.
Lines on_a_pi(Build build, const Facts& f, bool spi = true, bool tree = true) {
    // Builds the whole expected output from the board's facts, in printing order, counting
    // problems on the way so that the last line follows from the lines before it.
    Lines out = opening(build, spi, tree);
    // A missing SPI device is one problem and does not end the check: the GPIO lines are still
    // expected after it.
    int problems = spi ? 0 : 1;
    // Which interface is looked at in the end. The automatic build goes to the character device
    // only when the sysfs tree is missing; the standard and base0 builds stay with sysfs.
    const bool chardev = build == Build::chardev || (build == Build::automatic && !tree);
    if (chardev) {
        out.push_back("GPIO chip " + f.dev_chip + " \"" + f.label + "\", " +
                      std::to_string(f.lines) + " lines: ok");
    } else {
        out.push_back("GPIO sysfs tree /sys/class/gpio: ok");
        out.push_back("GPIO chip " + f.sysfs_chip + " \"" + f.label + "\", lines " +
                      std::to_string(f.base) + " to " + std::to_string(f.base + f.lines - 1) +
                      ": ok");
        // A fixed base of 0 is right only where the chip starts at 0, as on pi3. On pi4 the same
        // flag is a problem, because the header's lines start at 512.
        if (build != Build::base0) {
            out.push_back("GPIO base: --gpio-base=auto finds " + std::to_string(f.base) + ": ok");
        } else if (f.base == 0) {
            out.push_back("GPIO base: --gpio-base=0: ok");
        } else {
            out.push_back("GPIO base: --gpio-base=0: the header's lines start at " +
                          std::to_string(f.base) +
                          ", so every pin misses its line and the panel stays dark; fix: run "
                          "with --gpio-base=auto");
            problems++;
        }
        out.push_back("GPIO file /sys/class/gpio/export writable: ok");
        out.push_back("GPIO file /sys/class/gpio/unexport writable: ok");
    }
    // The pins are named by the chip's true base even when --gpio-base=0 is wrong: on pi4 the
    // base0 build still expects BCM 26 as sysfs 538.
    for (const Pin& pin : pins) {
        if (pin.bcm == 8 && f.cs_held) {
            out.push_back(cs_held_line(chardev, f));
        } else {
            out.push_back(pin_item(chardev, f, pin) + ": free: ok");
        }
    }
    // No board in the table combines a missing SPI device with a wrong base, so the count stays at
    // 0 or 1. The "?" is no text the check is expected to print; a new case with two problems
    // would fail on it until the plural wording is written here.
    out.push_back(problems == 0 ? all_well : problems == 1 ? one_problem : "?");
    return out;
}

const std::string no_tree_but_chardev =
    "GPIO sysfs tree /sys/class/gpio: missing: this kernel has no sysfs GPIO interface, only the "
    "GPIO character device; fix: run with --gpio=chardev (or --gpio=auto)";
const std::string no_gpio_at_all_sysfs =
    "GPIO sysfs tree /sys/class/gpio: missing, and no GPIO character device either; fix: run this "
    "on a Raspberry Pi whose kernel has GPIO support";
const std::string no_gpio_at_all_chardev =
    "GPIO chip: no GPIO character device (/dev/gpiochip*); fix: run this on a Raspberry Pi whose "
    "kernel has GPIO support";

struct WordCase {
    const char* words;
    Build build;
    Lines out;
    int status;
    // googletest finds this by argument-dependent lookup and prints the board words for a failing
    // parameter, where it would otherwise dump the struct's bytes.
    friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.words; }
};

// Every board word crossed with every build, 14 times 4, so 56 cases. Both parameterised suites
// below take this list: one starts the program, the other calls the check in this process, and
// both must give the same lines.
std::vector<WordCase> word_cases() {
    std::vector<WordCase> cases;
    for (const Build build : {Build::standard, Build::base0, Build::chardev, Build::automatic}) {
        const auto add = [&](const char* words, Lines out) {
            // The exit status is worked out from the last expected line, 0 for "all is well" and 1
            // for anything else. It must be read before the next statement moves out away.
            const int status = out.back() == all_well ? 0 : 1;
            cases.push_back({words, build, std::move(out), status});
        };
        add("stock", on_a_pi(build, pi3));
        add("pi3", on_a_pi(build, pi3));
        add("free-cs", on_a_pi(build, free_cs(pi3)));
        // The bit order and the speed limit of the SPI device do not show in the check's output,
        // so this word and the next expect exactly what pi3 gives.
        add("lsb-first", on_a_pi(build, pi3));
        add("max-speed=1000000", on_a_pi(build, pi3));
        add("no-spidev", on_a_pi(build, pi3, false));
        add("pi4", on_a_pi(build, pi4));
        // This word is expected to give the same output as pi4, base 512 included.
        add("gpio-base", on_a_pi(build, pi4));
        add("pi5", on_a_pi(build, pi5));
        add("pi5,free-cs", on_a_pi(build, free_cs(pi5)));
        add("debian-pi2", on_a_pi(build, debian_pi2));
        add("debian-pi3-64", on_a_pi(build, debian_pi3_64));
        if (build == Build::chardev) {
            // With --gpio=chardev the expected output does not mention the sysfs tree, so a board
            // without one reads just like pi4.
            add("no-sysfs", on_a_pi(build, pi4));
            add("no-gpio", {header(build), spi_ok, no_gpio_at_all_chardev, one_problem});
        } else if (build == Build::automatic) {
            // The same board for --gpio=auto: the tree argument is false, which turns both the
            // interface line and all the pin lines to the character device.
            add("no-sysfs", on_a_pi(build, pi4, true, false));
            // With neither interface present, auto still says that it takes the character device,
            // as there is no export file, and then fails on that device's absence, so the message
            // is the chardev one.
            Lines none = opening(build, true, false);
            none.insert(none.end(), {no_gpio_at_all_chardev, one_problem});
            add("no-gpio", none);
        } else {
            // The sysfs builds stop at the missing tree: no chip, base or pin line is expected
            // after it. The two messages differ in the fix, since another flag helps only where a
            // character device exists.
            add("no-sysfs", {header(build), spi_ok, no_tree_but_chardev, one_problem});
            add("no-gpio", {header(build), spi_ok, no_gpio_at_all_sysfs, one_problem});
        }
    }
    return cases;
}

// Test names must be unique within a suite and made of letters, digits and underscores. The build
// gives the prefix and the words follow with the rest replaced: base0 on "pi5,free-cs" becomes
// "Base0_pi5_free_cs".
std::string name_of(const WordCase& c) {
    std::string name = c.build == Build::standard  ? "Default_"
                       : c.build == Build::base0   ? "Base0_"
                       : c.build == Build::chardev ? "Chardev_"
                                                   : "Auto_";
    for (const char ch : std::string(c.words)) {
        // isalnum is undefined for negative values other than EOF, and plain char may be signed,
        // hence the cast.
        name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
}

// ---------------------------------------------------------------- every word

class CheckOnBoard : public testing::TestWithParam<WordCase> {};

TEST_P(CheckOnBoard, SaysWhatIsWrongAndHowToFixIt) {
    const WordCase& c = GetParam();
    // The board is chosen through the environment and the build through flags, in a child process,
    // so the emulated board of this process plays no part.
    const test::Run run = test::run(test::Launch(test::built(OLED_CHECK_SIM, flags_of(c.build)),
                                                 {std::string("OLED_SIM_BOARD=") + c.words}));
    // Standard output must hold the report alone; the emulator's own remark goes to standard error
    // and is compared separately.
    EXPECT_EQ(test::lines_of(run.out), c.out);
    // Which board it looked at, beside what oled_check prints.
    EXPECT_EQ(run.err, std::string("oled_check_sim: checking the emulated board OLED_SIM_BOARD=") +
                           c.words + "\n");
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Words, CheckOnBoard, testing::ValuesIn(word_cases()),
                         [](const auto& param_info) { return name_of(param_info.param); });

// ---------------------------------------------------------------- read-only

struct Checked {
    int status;
    Lines out;
};

// Runs a build of the check in this process against the board as it is,
// and checks that it changed nothing.
Checked check_in_process(Build build) {
    sim::Board& b = sim::board();
    // The log is emptied after the caller has prepared the board, so the exports and line requests
    // that set a case up are not counted against the check.
    b.keep_log(true);
    b.clear_log();
    // Which of the first 32 descriptors are open beforehand. A case may leave one open on purpose,
    // as request_elsewhere does, so the comparison at the end is with this and not with "all
    // closed".
    std::vector<bool> open_before;
    open_before.reserve(32);
    for (int fd = 0; fd < 32; fd++) {
        open_before.push_back(b.fd_open(fd));
    }
    // Stays -1 if the check does not return a status, which matches no expected one.
    int status = -1;
    const test::Printed printed = test::printed_by([&] { status = run_in_process(build); });
    const std::string& out = printed.out;
    // These are EXPECT and not ASSERT because googletest's fatal assertions work only in functions
    // returning void.
    EXPECT_EQ(printed.err, "");
    for (const sim::Call& call : b.log()) {
        SCOPED_TRACE(call.text());
        // A list of what is allowed, not of what is forbidden: a write fails here by its absence,
        // and so does any call added to the check later that is not named.
        EXPECT_TRUE(call.op == Op::open || call.op == Op::read || call.op == Op::close ||
                    call.op == Op::getdents64 || call.op == Op::ioctl);
        // ioctl is also how a line is requested and an SPI transfer made, so the operation alone
        // proves nothing. These two requests only ask for information about the chip and about a
        // line.
        if (call.op == Op::ioctl) {
            EXPECT_TRUE(call.request == GPIO_GET_CHIPINFO_IOCTL ||
                        call.request == GPIO_V2_GET_LINEINFO_IOCTL);
        }
    }
    // Starts at 3 to leave out the standard streams.
    for (int fd = 3; fd < 32; fd++) {
        EXPECT_EQ(b.fd_open(fd), open_before[static_cast<size_t>(fd)])
            << "descriptor " << fd << " left open";
    }
    return {status, test::lines_of(out)};
}

class CheckInProcess : public testing::TestWithParam<WordCase> {};

TEST_P(CheckInProcess, ChangesNothingOnTheBoard) {
    const WordCase& c = GetParam();
    std::string error;
    // A fresh board for each case, so nothing exported or held by an earlier test is seen here.
    sim::Board& b = sim::reset_board(*sim::board_from_words(c.words, error));
    // The levels before the check, kept as optionals so that a line with no output level stays
    // distinct from one driven low. They are compared again below, where a change in either
    // respect fails.
    std::vector<std::optional<bool>> levels;
    levels.reserve(54);
    for (int bcm = 0; bcm < 54; bcm++) {
        levels.push_back(b.output_level(bcm));
    }
    const Checked checked = check_in_process(c.build);
    EXPECT_EQ(checked.out, c.out);
    EXPECT_EQ(checked.status, c.status);
    for (int bcm = 0; bcm < 54; bcm++) {
        // A fresh board has no exported line, so one found now was exported by the check, even if
        // it did so and the level stayed the same.
        EXPECT_FALSE(b.exported(bcm)) << bcm;
        EXPECT_EQ(b.output_level(bcm), levels[static_cast<size_t>(bcm)]) << bcm;
    }
    EXPECT_EQ(b.spi_transfers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Words, CheckInProcess, testing::ValuesIn(word_cases()),
                         [](const auto& param_info) { return name_of(param_info.param); });

// ---------------------------------------------------------------- what it finds

// Another program's request for a line, held on its own descriptor.
void request_elsewhere(const char* chip, uint32_t offset, const char* consumer) {
    sim::Board& b = sim::board();
    // The chip's descriptor is needed only to make the request and is closed at the end. The line
    // itself is held through a second descriptor that the request returns, which is left open so
    // that the line is still taken when the check runs.
    const int fd = b.open(chip, O_RDWR);
    gpio_v2_line_request request{};
    request.offsets[0] = offset;
    // Copies at most one byte less than the field holds. As the struct starts out zeroed, the last
    // byte stays NUL and a long name is cut but still terminated.
    std::strncpy(request.consumer, consumer, sizeof request.consumer - 1);
    request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    request.num_lines = 1;
    ASSERT_EQ(b.ioctl(fd, GPIO_V2_GET_LINE_IOCTL, &request), 0);
    b.close(fd);
}

// Takes the sysfs number and not the BCM number: on pi5, BCM 24 is 595.
void export_line(int number) {
    sim::Board& b = sim::board();
    const int fd = b.open("/sys/class/gpio/export", O_WRONLY);
    const std::string text = std::to_string(number);
    // The number goes in as decimal text in one write, and anything but the full length means the
    // export was refused.
    ASSERT_EQ(b.write(fd, text.data(), text.size()), static_cast<long>(text.size()));
    b.close(fd);
}

struct Finding {
    const char* name;
    const char* words;
    Build build;
    // Runs after the board named by words is in place, and may replace that board altogether, as
    // the rows with a foreign chip or a broken tree do.
    std::function<void()> before;
    size_t line; // the line of the output that says it
    std::string says;
    int status;
};

using CheckFindings = test::BoardTest;

const std::string corrupt_fix =
    "fix: reboot: the kernel makes no such tree, so something has changed it";

// The stock board whose header chip's base and ngpio files read these
// texts (empty: the numbers).
void with_header_chip(const char* base, const char* lines) {
    // Builds on the default configuration and resets the board, so the words of a row that calls
    // this have no effect. Only the texts of the two files change; label and folder stay those of
    // the header's chip.
    sim::BoardConfig config;
    config.gpio_chips[0].base_text = base;
    config.gpio_chips[0].ngpio_text = lines;
    sim::reset_board(config);
}

TEST_F(CheckFindings, NamesTheProblemAndTheFix) {
    // The broken numbers sit at the edges. 99999999999999999999 does not fit in 64 bits. A base of
    // 2147483647 does fit in an int, but its 54th line would be 2147483647 + 53 = 2147483700. A
    // chip of 26 lines ends at BCM 25, so BCM 26 is refused while 25, 24 and 8 still pass, leaving
    // one problem.
    const std::vector<Finding> findings = {
        {"SPI device not readable and writable", "pi3", Build::standard,
         [] {
             sim::board().inject({Op::open, "/dev/spidev0.0", 0, EACCES});
         },
         1,
         "SPI device /dev/spidev0.0: not readable and writable by this user (Permission "
         "denied); " +
             groups,
         1},
        {"export not writable", "pi4", Build::standard,
         [] {
             sim::board().inject({Op::open, "/sys/class/gpio/export", 0, EACCES});
         },
         5,
         "GPIO file /sys/class/gpio/export: not writable by this user (Permission denied); " +
             groups,
         1},
        {"lines a run of the sysfs build left exported", "pi5", Build::standard,
         [] {
             // With base 571 these are BCM 24 and BCM 25. The row expects status 0: a line left
             // exported is reported but is not a problem.
             export_line(595);
             export_line(596);
         },
         9, "BCM 24 (data/command, sysfs 595): exported, as a run of oled_demo leaves it: ok", 0},
        {"an exported line whose value file is refused", "pi5", Build::standard,
         [] {
             export_line(595);
             // The refusal is for the pin's own value file, which is why this row is a problem
             // while the one above, with the same line exported, is not.
             sim::board().inject({Op::open, "/sys/class/gpio/gpio595/value", 0, EACCES});
         },
         9,
         "BCM 24 (data/command, sysfs 595): exported, but its value file is not writable by this "
         "user (Permission denied); " +
             groups,
         1},
        {"a line held by another program", "pi4", Build::standard,
         [] { request_elsewhere("/dev/gpiochip0", 25, "gpioset"); }, 8,
         "BCM 25 (reset, sysfs 537): held by \"gpioset\"; fix: stop the program that holds it, "
         "or free the line from the driver that has it in /boot/firmware/config.txt",
         1},
        {"a line held by a running oled_demo", "pi3", Build::chardev,
         [] { request_elsewhere("/dev/gpiochip0", 24, "oled128"); }, 5,
         "BCM 24 (data/command, line 24 of /dev/gpiochip0): held by \"oled128\": another "
         "oled_demo is running; fix: stop it first",
         1},
        {"a line exported in sysfs, for the character device", "pi5", Build::chardev,
         [] { export_line(595); }, 5,
         "BCM 24 (data/command, line 24 of /dev/gpiochip4): exported in sysfs, so the GPIO "
         "character device cannot have it; fix: echo 595 > /sys/class/gpio/unexport",
         1},
        {"the chip not readable and writable", "pi3", Build::chardev,
         [] {
             // The expected line still gives the chip's label and its 54 lines, so the refusal has
             // to come after the chip has already been opened once and asked about itself.
             sim::board().inject({Op::open, "/dev/gpiochip0", 0, EACCES, -1, 1});
         },
         2,
         "GPIO chip /dev/gpiochip0 \"pinctrl-bcm2835\", 54 lines: not readable and writable by "
         "this user (Permission denied); " +
             groups,
         1},
        {"a character device without the header's chip", "no-sysfs", Build::chardev,
         [] {
             // Starts from the profile without a sysfs tree and swaps the chip list, so a chip is
             // there but its label is none of the three that mark the header.
             sim::BoardConfig config = sim::BoardConfig::of(sim::Profile::no_sysfs);
             config.gpio_chips = {{"some-other-gpio", 0, 54}};
             sim::reset_board(config);
         },
         2,
         "GPIO chip: no /dev/gpiochip* labelled pinctrl-bcm2835, pinctrl-bcm2711 or "
         "pinctrl-rp1; fix: run this on a Raspberry Pi whose kernel has GPIO support",
         1},
        {"a tree without the header's chip", "pi3", Build::standard,
         [] {
             sim::BoardConfig config;
             config.gpio_chips = {{"some-other-gpio", 0, 54}};
             sim::reset_board(config);
         },
         3,
         "GPIO chip: none labelled pinctrl-bcm2835, pinctrl-bcm2711 or pinctrl-rp1 in "
         "/sys/class/gpio (listed: gpiochip0 \"some-other-gpio\"), so the header's lines are not "
         "known; fix: run this on a Raspberry Pi",
         1},
        // A tree the kernel does not make: numbers it never gives.
        {"a base that is no number", "pi3", Build::standard,
         [] { with_header_chip("99999999999999999999", ""); }, 3,
         "GPIO chip gpiochip0 \"pinctrl-bcm2835\": its base reads \"99999999999999999999\", not "
         "a number the kernel gives, so oled_demo drives no pin; " +
             corrupt_fix,
         1},
        {"a base whose lines pass the largest number", "pi3", Build::standard,
         [] { with_header_chip("2147483647", ""); }, 3,
         "GPIO chip gpiochip0 \"pinctrl-bcm2835\": lines 2147483647 to 2147483700 pass "
         "2147483647, the largest GPIO number, so oled_demo drives no pin past it; " +
             corrupt_fix,
         1},
        {"a chip of no lines", "pi3", Build::standard, [] { with_header_chip("", "0"); }, 3,
         "GPIO chip gpiochip0 \"pinctrl-bcm2835\": its line count (ngpio) reads \"0\", so it "
         "has none of the header's lines; " +
             corrupt_fix,
         1},
        {"a chip too short for BCM 26", "pi3", Build::standard, [] { with_header_chip("", "26"); },
         7,
         "BCM 26 (made an output, not connected, sysfs 26): past the chip's 26 lines; " +
             corrupt_fix,
         1},
    };
    for (const Finding& f : findings) {
        SCOPED_TRACE(f.name);
        std::string error;
        // Each row gets its own board, set before the row's step runs; the other order would wipe
        // out what the step prepared.
        sim::reset_board(*sim::board_from_words(f.words, error));
        f.before();
        const Checked checked = check_in_process(f.build);
        // Guards the indexing below. Being fatal, it ends the whole test, so the rows after a
        // report that is too short are not run.
        ASSERT_GT(checked.out.size(), f.line);
        EXPECT_EQ(checked.out[f.line], f.says);
        EXPECT_EQ(checked.status, f.status);
        // The verdict must count exactly one problem, which also shows that the fault did not set
        // off further complaints in the lines around it.
        EXPECT_EQ(checked.out.back(), f.status == 0 ? all_well : one_problem);
    }
}

// A tree the kernel never makes (a stand-in, a tampered one) is read one
// way by the check and by the run's look-up of the header's chip: what the
// check says of the chip is what the run does with BCM 24 (its sysfs
// number, or no pin at all: -1); and no attribute's open waits for ever
// (each is opened O_NONBLOCK, a FIFO among them).
TEST_F(CheckFindings, ABrokenTreeIsReadAsTheRunReadsIt) {
    const std::string chip = "GPIO chip gpiochip512 \"pinctrl-bcm2711\"";
    const std::string no_pin = ", so oled_demo drives no pin; " + corrupt_fix;
    const std::string none_labelled = "GPIO chip: none labelled pinctrl-bcm2835, pinctrl-bcm2711 "
                                      "or pinctrl-rp1 in /sys/class/gpio (listed: ";
    const std::string not_known =
        "), so the header's lines are not known; fix: run this on a Raspberry Pi";
    // The prefix is 8 characters and the digits 34, which makes the 42.
    const std::string long_name = "gpiochip" + std::string(34, '7'); // 42 characters
    struct Case {
        const char* name;
        // Changes one thing in the otherwise sound pi4 chip before the board is built from it.
        std::function<void(sim::GpioChipConfig&)> breaks;
        std::string says; // the check's third line
        // Three outcomes: 536 is 512 + 24 from a good base; -1 is a chip that was recognised but
        // whose base cannot be used; 24 is no chip recognised at all, where the number comes out
        // as if the base were 0.
        int32_t number;   // the run's sysfs number of BCM 24
    };
    // The 48-character base is 45 zeros and "512", so it is refused for its length although its
    // value would be right, and the message quotes the first 39 characters. The NUL case gives the
    // length 4 explicitly, as a plain literal would end at the NUL. A FIFO with no writer, opened
    // without blocking, reads as empty, hence the "".
    const std::vector<Case> cases = {
        {"the kernel's tree", [](sim::GpioChipConfig&) {}, chip + ", lines 512 to 569: ok", 536},
        {"a base of 48 characters",
         [](sim::GpioChipConfig& c) { c.base_text = std::string(45, '0') + "512"; },
         chip + ": its base is longer than any the kernel writes (it begins \"" +
             std::string(39, '0') + "\")" + no_pin,
         -1},
        {"a NUL inside the base",
         [](sim::GpioChipConfig& c) { c.base_text = std::string("512\0", 4); },
         chip + ": its base reads \"512\\x00\", not a number the kernel gives" + no_pin, -1},
        {"a base that is a folder",
         [](sim::GpioChipConfig& c) { c.base_shape = sim::AttributeShape::folder; },
         chip + ": its base cannot be read (Is a directory)" + no_pin, -1},
        {"a base that is a FIFO",
         [](sim::GpioChipConfig& c) { c.base_shape = sim::AttributeShape::fifo; },
         chip + ": its base reads \"\", not a number the kernel gives" + no_pin, -1},
        {"a label that is a FIFO",
         [](sim::GpioChipConfig& c) { c.label_shape = sim::AttributeShape::fifo; },
         none_labelled + "gpiochip512 \"\"" + not_known, 24},
        {"a label that is a folder",
         [](sim::GpioChipConfig& c) { c.label_shape = sim::AttributeShape::folder; },
         none_labelled + "gpiochip512 (label: Is a directory)" + not_known, 24},
        {"a chip folder of a long name",
         [&long_name](sim::GpioChipConfig& c) { c.folder_name = long_name; },
         none_labelled + long_name + " (label: File name too long)" + not_known, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BoardConfig config = sim::BoardConfig::of(sim::Profile::pi4);
        // Keeps the first chip alone, so that the "listed:" part of the messages has exactly one
        // entry.
        config.gpio_chips.resize(1);
        c.breaks(config.gpio_chips[0]);
        sim::reset_board(config);
        const Checked checked = check_in_process(Build::standard);
        ASSERT_GT(checked.out.size(), 3u);
        // Index 3 is the chip line, after the options, the SPI device and the tree. The rest of
        // the report is not compared here.
        EXPECT_EQ(checked.out[3], c.says);
        // EINTR in the log is what this test takes as the sign of an open that had to wait.
        for (const sim::Call& call : sim::board().log()) {
            EXPECT_NE(call.error, EINTR) << call.text();
        }

        // The same broken board is laid down again, so the run's look-up reads the tree the check
        // has just read. It goes through SysfsGpio itself, and the two halves together show that
        // report and behaviour agree.
        sim::reset_board(config);
        const oled::device::KernelCalls calls;
        oled::device::SysfsGpio gpio(calls, oled::gpio_base_auto);
        EXPECT_EQ(gpio.number(24), c.number);
        for (const sim::Call& call : sim::board().log()) {
            EXPECT_NE(call.error, EINTR) << call.text();
        }
    }
}

// OLED_SIM_PANELS gives the checked board its second panel, and says so
// on standard error; the check itself looks at panel 0's wiring, the same
// on either board. A bad count, or a slip of the name, is refused.
TEST(CheckSettings, ThePanelsAreReadStrictlyAndNamed) {
    struct Case {
        std::vector<std::string> env;
        int status;
        std::string err;
        // Empty for a refused setting: the check must not print a report for a board nobody asked
        // for.
        Lines out;
    };
    const std::string checking = "oled_check_sim: checking the emulated board ";
    const std::vector<Case> cases = {
        {{"OLED_SIM_PANELS=2"},
         0,
         checking + "stock (OLED_SIM_BOARD not set) with two panels (OLED_SIM_PANELS=2)\n",
         on_a_pi(Build::standard, pi3)},
        {{"OLED_SIM_PANELS=1"},
         0,
         checking + "stock (OLED_SIM_BOARD not set)\n",
         on_a_pi(Build::standard, pi3)},
        {{"OLED_SIM_BOARD=pi5", "OLED_SIM_PANELS=2"},
         0,
         checking + "OLED_SIM_BOARD=pi5 with two panels (OLED_SIM_PANELS=2)\n",
         on_a_pi(Build::standard, pi5)},
        {{"OLED_SIM_PANELS=3"},
         2,
         "oled_check_sim: OLED_SIM_PANELS: not a whole number from 1 to 2: \"3\"\n",
         {}},
        {{"OLED_SIM_PANELS=0"},
         2,
         "oled_check_sim: OLED_SIM_PANELS: not a whole number from 1 to 2: \"0\"\n",
         {}},
        {{"OLED_SIM_PANEL=2"},
         2,
         "oled_check_sim: unknown setting OLED_SIM_PANEL (did you mean OLED_SIM_PANELS?)\n",
         {}},
    };
    for (const Case& c : cases) {
        const test::Run run = test::run(test::Launch(test::built(OLED_CHECK_SIM), c.env));
        // Labelled with the last setting, the one about the panels, since a case may name the
        // board before it. Status 2 stands for a refused setting, apart from the 1 of a problem
        // found.
        EXPECT_EQ(run.status, c.status) << c.env.back();
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(test::lines_of(run.out), c.out) << c.env.back();
    }
}

// It takes every flag the demo takes, the run it checks named whole on
// its first line; those that only shape the picture in memory (--frame,
// --rotate) are noted as needing nothing of the board, and the rest of
// the check is the same. Its usage names them too.
TEST(CheckSettings, TakesEveryFlagTheDemoTakes) {
    struct Case {
        std::vector<std::string> flags;
        Lines opening;
    };
    const std::string sysfs = " --gpio=sysfs --gpio-base=auto";
    // The first line has a fixed order whatever the order typed: the third case gives --spi-hz
    // last and finds it second. A rotation implies the frame in memory, so --frame beside
    // --rotate=270 is not named again, and --rotate=0 comes out as plain --frame.
    const std::vector<Case> cases = {
        {{"--frame"},
         {"options: --link=byte --spi-hz=2000000" + sysfs + " --frame",
          "--frame: the frame in memory, nothing the board needs"}},
        {{"--rotate=90"},
         {"options: --link=byte --spi-hz=2000000" + sysfs + " --rotate=90",
          "--rotate=90: the frame in memory, turned for the mounting, nothing the board needs"}},
        {{"--link=burst", "--frame", "--rotate=270", "--spi-hz=16000000"},
         {"options: --link=burst --spi-hz=16000000" + sysfs + " --rotate=270",
          "--rotate=270: the frame in memory, turned for the mounting, nothing the board "
          "needs"}},
        {{"--rotate=0"},
         {"options: --link=byte --spi-hz=2000000" + sysfs + " --frame",
          "--frame: the frame in memory, nothing the board needs"}},
    };
    // The note about the picture goes between the options line and the SPI line, so the usual
    // report is taken without its first line and joined on after each case's own opening.
    const Lines rest = [] {
        Lines all = on_a_pi(Build::standard, pi3);
        return Lines(all.begin() + 1, all.end());
    }();
    for (const Case& c : cases) {
        const test::Run run = test::run(test::Launch(test::built(OLED_CHECK_SIM, c.flags)));
        EXPECT_EQ(run.status, 0) << c.flags[0];
        Lines expected = c.opening;
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(test::lines_of(run.out), expected);
    }
    const test::Run help = test::run(test::Launch(test::built(OLED_CHECK_SIM, {"--help"})));
    EXPECT_EQ(help.status, 0);
    // at() throws on a missing line, which fails the test, where operator[] would read past the
    // end.
    EXPECT_EQ(test::lines_of(help.out).at(0),
              "usage: oled_check_sim [--link=byte|burst] [--spi-hz=HZ] "
              "[--gpio=sysfs|chardev|auto]");
    EXPECT_EQ(test::lines_of(help.out).at(1),
              "       [--gpio-base=auto|N] [--frame] [--rotate=0|90|180|270]");
    EXPECT_EQ(test::lines_of(help.out).at(2),
              "       [--spi-device=PATH] [--dc=BCM] [--reset=BCM]");
}

// A misspelt setting would check the stock board without a word.
TEST(CheckSettings, BoardWordsAreReadStrictly) {
    struct Case {
        std::vector<std::string> env;
        std::string err;
    };
    // Three kinds of slip: a wrong word, a wrong variable name, and two boards at once. Each ends
    // with status 2 and an empty standard output, so no report can be taken for one on the
    // intended board.
    const std::vector<Case> cases = {
        {{"OLED_SIM_BOARD=banana"},
         "oled_check_sim: OLED_SIM_BOARD: unknown word \"banana\" (use stock, pi3, pi4, "
         "gpio-base, pi5, debian-pi2, debian-pi3-64, no-sysfs or no-gpio, and free-cs, "
         "lsb-first, no-spidev, "
         "max-speed=HZ, spi-bufsiz=N)\n"},
        {{"OLED_SIM_BORD=pi5"},
         "oled_check_sim: unknown setting OLED_SIM_BORD (did you mean OLED_SIM_BOARD?)\n"},
        {{"OLED_SIM_BOARD=pi5,pi4"},
         "oled_check_sim: OLED_SIM_BOARD: more than one board in "
         "\"pi5,pi4\"\n"},
    };
    for (const Case& c : cases) {
        const test::Run run = test::run(test::Launch(test::built(OLED_CHECK_SIM), c.env));
        EXPECT_EQ(run.status, 2) << c.env[0];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // oled_demo_sim's other settings change nothing here, however near
    // their names are.
    const test::Run run = test::run(test::Launch(
        test::built(OLED_CHECK_SIM),
        {"OLED_SIM_SPEED=real", "OLED_SIM_LOG=/nonexistent/log", "OLED_SIM_PNG=/nonexistent/png",
         "OLED_SIM_FRAMES=/nonexistent", "OLED_SIM_SCALE=99", "OLED_SIM_LIVE=maybe"}));
    // Several of these values could not be honoured, such as paths in a folder that does not exist
    // or a live setting of "maybe". Status 0 and the usual report show that they were not acted
    // on.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(test::lines_of(run.out), on_a_pi(Build::standard, pi3));
    EXPECT_EQ(run.err,
              "oled_check_sim: checking the emulated board stock (OLED_SIM_BOARD not set)\n");
}

} // namespace

namespace {

// The wiring it is given is the wiring it checks: the second chip select's
// device and its lines, on a board that carries a panel there and on one
// that does not.
TEST(CheckWiring, ChecksTheDeviceAndLinesItIsGiven) {
    const std::vector<std::string> flags = {"--spi-device=/dev/spidev0.1", "--dc=23", "--reset=22"};
    const std::string options = "options: --link=byte --spi-hz=2000000 --gpio=sysfs "
                                "--gpio-base=auto --spi-device=/dev/spidev0.1 --dc=23 --reset=22";
    const test::Run two =
        test::run(test::Launch(test::built(OLED_CHECK_SIM, flags), {"OLED_SIM_PANELS=2"}));
    EXPECT_EQ(two.status, 0) << two.out;
    const Lines lines = test::lines_of(two.out);
    // Must hold before lines[1] is read below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), options);
    EXPECT_EQ(lines[1], "SPI device /dev/spidev0.1: ok");
    // Looked for anywhere in the report, so the order of the pins is left open. Chip select is not
    // given by a flag: it follows from the device, spidev0.1 meaning CS1 on BCM 7. The board's
    // base is 0, so the sysfs numbers equal the BCM numbers.
    for (const char* line :
         {"BCM 22 (reset, sysfs 22): free: ok", "BCM 23 (data/command, sysfs 23): free: ok",
          "BCM 7 (chip select, sysfs 7): held by the SPI controller (\"spi0 CS1\"), which drives "
          "chip select itself: ok"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(lines.back(), "all is well");

    // Without the panel setting the board has one panel and no second SPI device, and the same
    // flags now end in status 1.
    const test::Run one = test::run(test::Launch(test::built(OLED_CHECK_SIM, flags), {}));
    EXPECT_EQ(one.status, 1);
    // Not the wording of spi_missing: /dev/spidev0.0 is present, so SPI is on, and the advice to
    // switch it on would not help. The fix is another device name or a second chip select.
    EXPECT_EQ(test::lines_of(one.out).at(1),
              "SPI device /dev/spidev0.1: missing, though SPI is on (/dev/spidev0.0); fix: name "
              "one of those with --spi-device, or give SPI 0 its second chip select "
              "(dtoverlay=spi0-2cs in /boot/firmware/config.txt), then reboot");
}

} // namespace
