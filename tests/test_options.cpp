// The options a panel opens with, as the object interface reads, checks
// and names them: every flag parse_flags reads into Options, the values it
// refuses with their messages, the lines that may not coincide, operands
// and --help, the chip select each SPI device brings, and the options as
// the flags that give them. Every expectation is written out by hand.
#include "support.h"

#include "oled/options.h"

#include <algorithm>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// A command line of `words` after the program's name, read.
oled::Result<oled::Flags> read(const Words& words) {
    // The program's name fills the first slot because parse_flags takes main's arguments: a
    // command line of no words is expected to give no operands, so that slot must not be counted
    // as one.
    std::vector<const char*> argv = {"oled_demo"};
    // The loop variable must stay a reference. A copy would die at the end of each turn and leave
    // its pointer in argv dangling.
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    // No null pointer ends this vector, so the count is what bounds the reading; for two words it
    // is 3, the name included.
    return oled::parse_flags(static_cast<int>(argv.size()), argv.data());
}

// Labels a case in the failure trace: {"--dc=5", "--reset=6"} becomes "[--dc=5 --reset=6]", and a
// command line of no words becomes "[]".
std::string shown(const Words& words) {
    std::string out;
    for (const std::string& word : words) {
        // The blank goes in only once something has been written, so an empty first word leaves no
        // mark: {"", "a"} shows as "[a]". The label is for the reader alone and nothing compares
        // it.
        out += (out.empty() ? "" : " ") + word;
    }
    return "[" + out + "]";
}

// Every field of the options but the request to stop.
void expect_same(const oled::Options& got, const oled::Options& expected) {
    // These are EXPECTs, not ASSERTs, so one failing case reports each field that differs. A field
    // added to Options needs its own line here, or a wrong value in it passes unseen.
    EXPECT_EQ(got.link, expected.link);
    EXPECT_EQ(got.spi_hz, expected.spi_hz);
    EXPECT_EQ(got.gpio, expected.gpio);
    EXPECT_EQ(got.gpio_base, expected.gpio_base);
    EXPECT_EQ(got.frame, expected.frame);
    EXPECT_EQ(got.rotate, expected.rotate);
    EXPECT_EQ(got.spi_device, expected.spi_device);
    EXPECT_EQ(got.dc, expected.dc);
    EXPECT_EQ(got.reset, expected.reset);
    // No flag in these tests sets the spare line or cs, so these two comparisons show that reading
    // flags leaves both as they were.
    EXPECT_EQ(got.spare, expected.spare);
    EXPECT_EQ(got.cs, expected.cs);
}

// ---------------------------------------------------------------- flags read

struct Read {
    Words words;
    // Edits just the fields the words should set. A field it leaves alone is thereby expected to
    // keep its default, which catches a flag that writes to the wrong place.
    std::function<void(oled::Options&)> change; // to the build's defaults
};

// Each case is read by parse_flags and compared with the defaults after its own edit. A new flag
// needs a row here for its values and one in the table of refusals below for what it does not
// take.
TEST(ParseFlags, ReadsEveryFlagIntoTheOptions) {
    // Numeric flags are tried at both ends of their range, such as 1 and 20000000 Hz. The
    // automatic base is held as -1, so giving 571 and then auto must end at -1 and not at 571.
    const std::vector<Read> cases = {
        {{}, [](oled::Options&) {}},
        {{"--link=burst"}, [](oled::Options& o) { o.link = oled::Link::burst; }},
        {{"--link=byte"}, [](oled::Options& o) { o.link = oled::Link::byte; }},
        {{"--spi-hz=16000000"}, [](oled::Options& o) { o.spi_hz = 16000000; }},
        {{"--spi-hz=1"}, [](oled::Options& o) { o.spi_hz = 1; }},
        {{"--spi-hz=20000000"}, [](oled::Options& o) { o.spi_hz = 20000000; }},
        {{"--gpio=chardev"}, [](oled::Options& o) { o.gpio = oled::Gpio::chardev; }},
        {{"--gpio=auto"}, [](oled::Options& o) { o.gpio = oled::Gpio::automatic; }},
        {{"--gpio=sysfs"}, [](oled::Options& o) { o.gpio = oled::Gpio::sysfs; }},
        {{"--gpio-base=512"}, [](oled::Options& o) { o.gpio_base = 512; }},
        {{"--gpio-base=0"}, [](oled::Options& o) { o.gpio_base = 0; }},
        {{"--gpio-base=2147483647"}, [](oled::Options& o) { o.gpio_base = 2147483647; }},
        {{"--gpio-base=571", "--gpio-base=auto"}, [](oled::Options& o) { o.gpio_base = -1; }},
        {{"--frame"}, [](oled::Options& o) { o.frame = true; }},
        // A rotation implies the frame, 0 degrees too.
        {{"--rotate=90"},
         [](oled::Options& o) {
             o.frame = true;
             o.rotate = 90;
         }},
        {{"--rotate=270"},
         [](oled::Options& o) {
             o.frame = true;
             o.rotate = 270;
         }},
        {{"--rotate=0"}, [](oled::Options& o) { o.frame = true; }},
        {{"--spi-device=/dev/spidev0.1"},
         [](oled::Options& o) { o.spi_device = "/dev/spidev0.1"; }},
        {{"--dc=23"}, [](oled::Options& o) { o.dc = 23; }},
        {{"--dc=0"}, [](oled::Options& o) { o.dc = 0; }},
        {{"--reset=17"}, [](oled::Options& o) { o.reset = 17; }},
        {{"--reset=57"}, [](oled::Options& o) { o.reset = 57; }},
        // The wiring swapped: each line one job still.
        {{"--dc=25", "--reset=24"},
         [](oled::Options& o) {
             // The default wiring has data/command on 24 and reset on 25, so after the first word
             // alone both would be on 25. That this pair is taken shows the lines are compared
             // once the words have been read, not after each flag.
             o.dc = 25;
             o.reset = 24;
         }},
        // The last of a flag given twice holds.
        {{"--link=burst", "--spi-hz=8000000", "--link=byte"},
         [](oled::Options& o) {
             // The second --link replaces the first, while the speed given between them stays: a
             // repeated flag resets its own field and nothing else.
             o.link = oled::Link::byte;
             o.spi_hz = 8000000;
         }},
        {{"--link=burst", "--spi-hz=20000000", "--gpio=chardev", "--gpio-base=512", "--rotate=180",
          "--spi-device=/dev/spidev1.0", "--dc=5", "--reset=6"},
         [](oled::Options& o) {
             o.link = oled::Link::burst;
             o.spi_hz = 20000000;
             o.gpio = oled::Gpio::chardev;
             o.gpio_base = 512;
             o.frame = true;
             o.rotate = 180;
             o.spi_device = "/dev/spidev1.0";
             o.dc = 5;
             o.reset = 6;
         }},
    };
    for (const Read& c : cases) {
        SCOPED_TRACE(shown(c.words));
        const oled::Result<oled::Flags> flags = read(c.words);
        // A failed ASSERT leaves the test, so the reads through flags-> below are reached only
        // with a value present. The streamed text is evaluated only on failure, so error() is not
        // asked of a successful result.
        ASSERT_TRUE(flags) << flags.error().message();
        // The starting point is default_options(), the build's defaults, and not a plain
        // Options{}, which the tests of parse_flag and check use instead.
        oled::Options expected = oled::default_options();
        c.change(expected);
        expect_same(flags->options, expected);
        EXPECT_FALSE(flags->help);
        EXPECT_EQ(flags->operands, Words{});
    }
}

// ---------------------------------------------------------------- refused

struct Refused {
    Words words;
    // The whole message, compared exactly. It opens with the word as it was given, so a change of
    // wording in the parser has to be made here too.
    const char* message;
};

TEST(ParseFlags, RefusesValuesAndWordsItDoesNotTake) {
    // The rows sit just outside what is taken: 20000001 Hz is one past the limit, and 2147483648
    // one past the largest 32-bit signed number, which must be refused and not wrap. A base of -1
    // is refused as text although auto is stored as that number. "--linked=byte" shows that a
    // flag's name must match whole, not by its beginning.
    const std::vector<Refused> cases = {
        {{"--link=serial"}, "--link=serial: use --link=byte or --link=burst"},
        {{"--link"}, "--link: use --link=byte or --link=burst"},
        {{"--link="}, "--link=: use --link=byte or --link=burst"},
        {{"--link=Burst"}, "--link=Burst: use --link=byte or --link=burst"},
        {{"--spi-hz=0"},
         "--spi-hz=0: use a whole number of Hz from 1 to 20000000, the panel's "
         "limit (--spi-hz=16000000)"},
        {{"--spi-hz=20000001"},
         "--spi-hz=20000001: use a whole number of Hz from 1 to 20000000, "
         "the panel's limit (--spi-hz=16000000)"},
        {{"--spi-hz=+5"},
         "--spi-hz=+5: use a whole number of Hz from 1 to 20000000, the panel's "
         "limit (--spi-hz=16000000)"},
        {{"--spi-hz=2MHz"},
         "--spi-hz=2MHz: use a whole number of Hz from 1 to 20000000, the "
         "panel's limit (--spi-hz=16000000)"},
        {{"--spi-hz="},
         "--spi-hz=: use a whole number of Hz from 1 to 20000000, the panel's "
         "limit (--spi-hz=16000000)"},
        {{"--gpio=pins"}, "--gpio=pins: use --gpio=sysfs, --gpio=chardev or --gpio=auto"},
        {{"--gpio"}, "--gpio: use --gpio=sysfs, --gpio=chardev or --gpio=auto"},
        {{"--gpio-base=-1"},
         "--gpio-base=-1: use --gpio-base=auto or a whole number from 0 to 2147483647"},
        {{"--gpio-base=2147483648"},
         "--gpio-base=2147483648: use --gpio-base=auto or a whole number from 0 to 2147483647"},
        {{"--gpio-base= 512"},
         "--gpio-base= 512: use --gpio-base=auto or a whole number from 0 to 2147483647"},
        {{"--rotate=45"}, "--rotate=45: use --rotate=0, 90, 180 or 270"},
        {{"--rotate=360"}, "--rotate=360: use --rotate=0, 90, 180 or 270"},
        {{"--rotate"}, "--rotate: use --rotate=0, 90, 180 or 270"},
        {{"--spi-device="}, "--spi-device=: name the SPI device (--spi-device=/dev/spidev0.1)"},
        {{"--spi-device"}, "--spi-device: name the SPI device (--spi-device=/dev/spidev0.1)"},
        {{"--dc=58"}, "--dc=58: use a BCM number from 0 to 57"},
        {{"--dc=-1"}, "--dc=-1: use a BCM number from 0 to 57"},
        {{"--dc=GPIO24"}, "--dc=GPIO24: use a BCM number from 0 to 57"},
        {{"--reset=99"}, "--reset=99: use a BCM number from 0 to 57"},
        {{"--reset="}, "--reset=: use a BCM number from 0 to 57"},
        // Words that begin with '-' and are no flag.
        {{"--frames"}, "--frames: unknown flag"},
        {{"--frame=1"}, "--frame=1: unknown flag"},
        {{"--linked=byte"}, "--linked=byte: unknown flag"},
        {{"-v"}, "-v: unknown flag"},
        {{"--Help"}, "--Help: unknown flag"},
        // The first refusal is the one given, flags before it read or not.
        {{"--frame", "--dc=60", "--reset=70"}, "--dc=60: use a BCM number from 0 to 57"},
        {{"--link=serial", "--help"}, "--link=serial: use --link=byte or --link=burst"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(shown(c.words));
        const oled::Result<oled::Flags> flags = read(c.words);
        // The error is read next, so a result that holds a value has to end the test here.
        ASSERT_FALSE(flags);
        EXPECT_EQ(flags.error().message(), c.message);
        // Callers can tell a refusal by its code without reading the text, so each refused case
        // must carry the same one.
        EXPECT_EQ(flags.error().code(), std::errc::invalid_argument);
    }
}

// Each line does one job: the data/command, reset, chip-select (the SPI
// device's own: BCM 8 for /dev/spidev0.0, 7 for /dev/spidev0.1) and spare
// (BCM 26) lines are four lines.
TEST(ParseFlags, RefusesLinesThatCoincide) {
    // With no flags the lines are data/command 24, reset 25, chip select 8 and spare 26, so a
    // single flag is enough to make two meet. The message names the pair in a fixed order
    // whichever flag caused it: --reset=24 still puts data/command first.
    const std::vector<Refused> cases = {
        {{"--dc=25"}, "BCM 25: the data/command and reset lines must be different lines"},
        {{"--reset=24"}, "BCM 24: the data/command and reset lines must be different lines"},
        {{"--dc=8"}, "BCM 8: the data/command and chip select lines must be different lines"},
        {{"--reset=8"}, "BCM 8: the reset and chip select lines must be different lines"},
        {{"--dc=26"}, "BCM 26: the data/command and spare lines must be different lines"},
        {{"--reset=26"}, "BCM 26: the reset and spare lines must be different lines"},
        {{"--spi-device=/dev/spidev0.1", "--reset=7"},
         "BCM 7: the reset and chip select lines must be different lines"},
        {{"--dc=17", "--reset=17"},
         "BCM 17: the data/command and reset lines must be different lines"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(shown(c.words));
        const oled::Result<oled::Flags> flags = read(c.words);
        ASSERT_FALSE(flags);
        EXPECT_EQ(flags.error().message(), c.message);
        EXPECT_EQ(flags.error().code(), std::errc::invalid_argument);
    }
    // Another device's chip select frees BCM 8, and BCM 7 is free on
    // /dev/spidev0.0.
    for (const Words& words : {Words{"--spi-device=/dev/spidev0.1", "--dc=8"}, Words{"--dc=7"}}) {
        SCOPED_TRACE(shown(words));
        const oled::Result<oled::Flags> flags = read(words);
        // Nothing after this reads the value, so EXPECT is enough and the second command line is
        // tried even if the first fails.
        EXPECT_TRUE(flags) << flags.error().message();
    }
}

// ---------------------------------------------------------------- operands, help

TEST(ParseFlags, KeepsWordsThatAreNoFlagsAsOperandsInOrder) {
    // The flag stands between operands to show that it is taken out without ending the list. The
    // empty word, and the one with a blank in it, each stay one operand.
    const oled::Result<oled::Flags> flags = read({"picture.png", "--frame", "two words", "", "8"});
    ASSERT_TRUE(flags) << flags.error().message();
    // The parentheses around the list are needed: the preprocessor does not treat braces as
    // grouping, and would split the macro's arguments at the commas inside them.
    EXPECT_EQ(flags->operands, (Words{"picture.png", "two words", "", "8"}));
    EXPECT_TRUE(flags->options.frame);
    EXPECT_FALSE(flags->help);
}

// A flag written with a dash that is not the hyphen-minus (a word
// processor's em or en dash, a minus sign, a full-width hyphen-minus) is
// no flag: the word stays an operand and changes nothing, as any word that
// is no flag does, and it is named as a likely mistake, with the flag it
// most likely meant.
TEST(ParseFlags, NamesWordsWrittenWithOtherDashesAsALikelyMistake) {
    struct Case {
        // These words begin with dash characters outside ASCII. An editor or formatter that turns
        // them into plain hyphens would make real flags of them, and the case would no longer test
        // anything of its kind.
        std::string word;
        std::string warning;
    };
    // One odd dash or two at the start are both replaced by "--" and the rest is kept as written.
    // The value is not judged: 99999999 Hz is past the limit and is still suggested. When the name
    // belongs to no flag, as with bogus, the warning gives the general rule instead.
    const std::vector<Case> cases = {
        {"—link=burst", "—link=burst: not a flag; did you mean --link=burst?"},
        {"－－link=burst", "－－link=burst: not a flag; did you mean --link=burst?"},
        {"−−frame", "−−frame: not a flag; did you mean --frame?"},
        {"–frame", "–frame: not a flag; did you mean --frame?"},
        {"——rotate=90", "——rotate=90: not a flag; did you mean --rotate=90?"},
        {"—spi-hz=99999999", "—spi-hz=99999999: not a flag; did you mean --spi-hz=99999999?"},
        {"—help", "—help: not a flag; did you mean --help?"},
        {"—bogus", "—bogus: not a flag (a flag begins with two hyphen-minus signs, --)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The plain word after the mistaken one shows that the reading goes on past it.
        const oled::Result<oled::Flags> flags = read({c.word, "kept"});
        ASSERT_TRUE(flags) << flags.error().message();
        // Exactly one warning is expected, so the second word must not add another.
        EXPECT_EQ(flags->warnings, Words{c.warning});
        EXPECT_EQ(flags->operands, (Words{c.word, "kept"}));
        // The word that resembles --help must not act as a request for help either.
        EXPECT_FALSE(flags->help);
        expect_same(flags->options, oled::default_options());
    }
    // Words of other kinds are no likely mistake.
    const oled::Result<oled::Flags> plain = read({"picture.png", "8", "", "a—b", "--frame"});
    ASSERT_TRUE(plain) << plain.error().message();
    // A dash inside a word, as in "a—b", draws no warning; the other dash has to stand at the
    // beginning. A real flag draws none either.
    EXPECT_EQ(plain->warnings, Words{});
}

// --help (or -h) stops the reading: the words after it are not read, not
// even to be refused, and the lines are not checked.
TEST(ParseFlags, HelpStopsTheReading) {
    struct Case {
        Words words;
        // What had been gathered before the help flag was met; words after it must not appear
        // here.
        Words operands;
        bool frame;
    };
    // In the fourth case "first" and --frame come before -h and are kept, while "second" is not
    // collected and "--frame=1", refused elsewhere, is never reached. In the last, --dc=25 would
    // meet the default reset line if the lines were compared. Order matters: a bad value ahead of
    // --help is still refused, as the table of refusals shows.
    const std::vector<Case> cases = {
        {{"--help"}, {}, false},
        {{"-h"}, {}, false},
        {{"--help", "--link=serial", "--bogus"}, {}, false},
        {{"first", "--frame", "-h", "second", "--frame=1"}, {"first"}, true},
        {{"--dc=25", "--help"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.words));
        const oled::Result<oled::Flags> flags = read(c.words);
        ASSERT_TRUE(flags) << flags.error().message();
        EXPECT_TRUE(flags->help);
        EXPECT_EQ(flags->operands, c.operands);
        EXPECT_EQ(flags->options.frame, c.frame);
    }
}

// One word at a time: true for a flag, false (the options unchanged) for
// another word, an error (the options unchanged) for a refused value.
TEST(ParseFlag, TakesOneWordAndLeavesTheOptionsAloneUnlessItIsAFlag) {
    oled::Options options;
    const oled::Result<bool> flag = oled::parse_flag("--dc=23", options);
    ASSERT_TRUE(flag);
    // Two different questions: the assertion above asks whether the result holds a value and not
    // an error, this one whether that value says the word was a flag.
    EXPECT_TRUE(*flag);
    EXPECT_EQ(options.dc, 23);

    // An unknown flag and the help words give false here, not an error. A caller that reads word
    // by word has to deal with them itself, as parse_flags does when it refuses unknown flags and
    // stops at help.
    for (const char* word : {"picture.png", "--unknown", "-h", "--help", ""}) {
        SCOPED_TRACE(word);
        // Fresh options for each word, so a change made by one cannot hide behind another.
        oled::Options unchanged;
        const oled::Result<bool> other = oled::parse_flag(word, unchanged);
        ASSERT_TRUE(other);
        EXPECT_FALSE(*other);
        expect_same(unchanged, oled::Options{});
    }

    oled::Options kept;
    // Byte is the plain default, so starting from burst makes a wrongful return to the default
    // visible as well as a wrongful write.
    kept.link = oled::Link::burst;
    const oled::Result<bool> refused = oled::parse_flag("--link=serial", kept);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "--link=serial: use --link=byte or --link=burst");
    EXPECT_EQ(kept.link, oled::Link::burst);
    // The lines are not checked one word at a time.
    oled::Options same_line;
    const oled::Result<bool> dc = oled::parse_flag("--dc=25", same_line);
    ASSERT_TRUE(dc);
    // The plain reset line is 25 too, and the value is stored all the same. Whoever uses
    // parse_flag directly needs check afterwards to catch such a pair.
    EXPECT_EQ(same_line.dc, 25);
}

// ---------------------------------------------------------------- check

struct Checked {
    // Labels the case in the trace. The fields are set directly here, so there are no words to
    // show.
    const char* name;
    std::function<void(oled::Options&)> change; // to the plain defaults
    // The table for options_text reuses this type, and there the field holds the expected text and
    // is not left null.
    const char* message;                        // nullptr: taken
};

// Options filled in by code can hold what no flag gives: an enumerator outside its type's names, a
// spare or chip-select line of one's own choosing. That is why check tests each field again and
// does not rely on the parser.
TEST(Check, TakesOptionsInRangeAndNamesTheValueItRefuses) {
    // A refused field that has a numeric or text flag is named in that flag's form, though none
    // was typed: dc set to no_line reads "--dc=-1". The spare and chip-select lines are named in
    // words. Those two may be no_line, while data/command may not. The speed's message lacks the
    // example in brackets that parse_flags adds.
    const std::vector<Checked> cases = {
        {"the plain defaults", [](oled::Options&) {}, nullptr},
        {"the fastest bus", [](oled::Options& o) { o.spi_hz = 20000000; }, nullptr},
        {"a fixed base", [](oled::Options& o) { o.gpio_base = 0; }, nullptr},
        {"a half turn", [](oled::Options& o) { o.rotate = 180; }, nullptr},
        {"no spare line", [](oled::Options& o) { o.spare = oled::no_line; }, nullptr},
        {"no chip select", [](oled::Options& o) { o.cs = oled::no_line; }, nullptr},
        {"the spare line on the chip select's",
         [](oled::Options& o) {
             // no_line also sets aside the device's own line, so BCM 8, normally the chip select
             // of /dev/spidev0.0, is free for the spare line.
             o.cs = oled::no_line;
             o.spare = 8;
         },
         nullptr},
        {"a link of no kind", [](oled::Options& o) { o.link = static_cast<oled::Link>(7); },
         "link: use byte or burst"},
        {"a bus at 0 Hz", [](oled::Options& o) { o.spi_hz = 0; },
         "--spi-hz=0: use a whole number of Hz from 1 to 20000000, the panel's limit"},
        {"a bus past the panel's limit", [](oled::Options& o) { o.spi_hz = 20000001; },
         "--spi-hz=20000001: use a whole number of Hz from 1 to 20000000, the panel's limit"},
        {"pins of no kind", [](oled::Options& o) { o.gpio = static_cast<oled::Gpio>(9); },
         "gpio: use sysfs, chardev or auto"},
        {"a base below auto", [](oled::Options& o) { o.gpio_base = -2; },
         "--gpio-base=-2: use --gpio-base=auto or a whole number from 0 to 2147483647"},
        {"an angle off the quarter turns", [](oled::Options& o) { o.rotate = 45; },
         "--rotate=45: use --rotate=0, 90, 180 or 270"},
        {"a full turn", [](oled::Options& o) { o.rotate = 360; },
         "--rotate=360: use --rotate=0, 90, 180 or 270"},
        {"no SPI device", [](oled::Options& o) { o.spi_device.clear(); },
         "--spi-device=: name the SPI device (--spi-device=/dev/spidev0.1)"},
        {"data/command past the header", [](oled::Options& o) { o.dc = 58; },
         "--dc=58: use a BCM number from 0 to 57"},
        {"no data/command line", [](oled::Options& o) { o.dc = oled::no_line; },
         "--dc=-1: use a BCM number from 0 to 57"},
        {"reset past the header", [](oled::Options& o) { o.reset = 64; },
         "--reset=64: use a BCM number from 0 to 57"},
        {"a spare line past the header", [](oled::Options& o) { o.spare = 58; },
         "spare line 58: use a BCM number from 0 to 57 or none"},
        {"a chip select past the header", [](oled::Options& o) { o.cs = 60; },
         "chip-select line 60: use a BCM number from 0 to 57 or none"},
        {"chip select on data/command", [](oled::Options& o) { o.cs = 24; },
         "BCM 24: the data/command and chip select lines must be different lines"},
        {"chip select on the spare line", [](oled::Options& o) { o.cs = 26; },
         "BCM 26: the chip select and spare lines must be different lines"},
    };
    for (const Checked& c : cases) {
        SCOPED_TRACE(c.name);
        oled::Options options;
        c.change(options);
        const oled::Result<void> checked = oled::check(options);
        // A null message marks options that must be taken. The loop moves on here because the
        // checks below expect an error to be present.
        if (c.message == nullptr) {
            EXPECT_TRUE(checked) << checked.error().message();
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message(), c.message);
        EXPECT_EQ(checked.error().code(), std::errc::invalid_argument);
    }
}

// ---------------------------------------------------------------- chip select

TEST(ChipSelectLine, IsTheSpiDevicesOwnUnlessTheOptionsNameOne) {
    struct Case {
        const char* device;
        // cs_of_device leaves the choice to the device's path, while no_line says there is no chip
        // select at all. The two must stay distinct values: with /dev/spidev0.0 the first gives 8
        // and the second gives no line.
        int32_t cs;
        int32_t line;
    };
    // An explicit number wins over the device, even one whose own line is not known:
    // /dev/spidev2.0 alone gives no line, with 12 it gives 12. The /tmp row shows that the
    // directory counts too, not just the file's name.
    const std::vector<Case> cases = {
        {"/dev/spidev0.0", oled::cs_of_device, 8},
        {"/dev/spidev0.1", oled::cs_of_device, 7},
        {"/dev/spidev1.0", oled::cs_of_device, 18},
        {"/dev/spidev1.2", oled::cs_of_device, 16},
        {"/dev/spidev2.0", oled::cs_of_device, oled::no_line},
        {"/tmp/spidev0.0", oled::cs_of_device, oled::no_line},
        {"/dev/spidev0.0", 5, 5},
        {"/dev/spidev0.0", oled::no_line, oled::no_line},
        {"/dev/spidev2.0", 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " cs " + std::to_string(c.cs));
        oled::Options options;
        options.spi_device = c.device;
        options.cs = c.cs;
        EXPECT_EQ(oled::chip_select_line(options), c.line);
    }
}

// ---------------------------------------------------------------- the options as flags

TEST(OptionsText, NamesTheFourSettingsAndTheRestWhereItDiffers) {
    // Link, speed, pins and base appear in each expected text, defaults or not. The frame,
    // rotation, device and lines appear only when they differ from the plain defaults, so another
    // default in Options changes these texts.
    const std::vector<Checked> cases = {
        {"the plain defaults", [](oled::Options&) {},
         "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto"},
        {"the link, the speed, the pins and the base",
         [](oled::Options& o) {
             o.link = oled::Link::burst;
             o.spi_hz = 16000000;
             o.gpio = oled::Gpio::chardev;
             o.gpio_base = 512;
         },
         "--link=burst --spi-hz=16000000 --gpio=chardev --gpio-base=512"},
        {"pins chosen by the tree", [](oled::Options& o) { o.gpio = oled::Gpio::automatic; },
         "--link=byte --spi-hz=2000000 --gpio=auto --gpio-base=auto"},
        {"the frame", [](oled::Options& o) { o.frame = true; },
         "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto --frame"},
        // The rotation names the frame it implies.
        {"a rotation",
         [](oled::Options& o) {
             o.frame = true;
             o.rotate = 90;
         },
         "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto --rotate=90"},
        {"another SPI device", [](oled::Options& o) { o.spi_device = "/dev/spidev0.1"; },
         "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto "
         "--spi-device=/dev/spidev0.1"},
        {"other lines",
         [](oled::Options& o) {
             o.dc = 23;
             o.reset = 17;
         },
         "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto --dc=23 --reset=17"},
        {"the plain wiring given again",
         [](oled::Options& o) {
             // Fields are compared by value, not by whether they were set, so writing the defaults
             // again adds nothing to the text.
             o.spi_device = "/dev/spidev0.0";
             o.dc = 24;
             o.reset = 25;
         },
         "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto"},
        {"everything",
         [](oled::Options& o) {
             // A base of 0 is a real number and must not be printed as auto. --frame is absent
             // although it is set, because --rotate=270 brings it back when the text is read. The
             // flags keep one order, whatever the order of assignment.
             o.link = oled::Link::burst;
             o.spi_hz = 20000000;
             o.gpio_base = 0;
             o.frame = true;
             o.rotate = 270;
             o.spi_device = "/dev/spidev1.0";
             o.dc = 5;
             o.reset = 6;
         },
         "--link=burst --spi-hz=20000000 --gpio=sysfs --gpio-base=0 --rotate=270 "
         "--spi-device=/dev/spidev1.0 --dc=5 --reset=6"},
    };
    for (const Checked& c : cases) {
        SCOPED_TRACE(c.name);
        oled::Options options;
        c.change(options);
        EXPECT_EQ(oled::options_text(options), c.message);
    }
}

// The text read back as flags gives the options it names.
TEST(OptionsText, ReadBackGivesTheSameOptions) {
    // Each field that has a flag is moved off its plain default, so a flag missing from the text
    // shows up as a difference. The spare line and cs have none and keep the plain values, which
    // the comparison at the end needs to equal the build's defaults.
    oled::Options options;
    options.link = oled::Link::burst;
    options.spi_hz = 12345678;
    options.gpio = oled::Gpio::automatic;
    options.gpio_base = 1994;
    options.frame = true;
    options.rotate = 180;
    // These lines have to pass the check in parse_flags: this device's chip select is 7 and the
    // spare line is 26, so 22 and 27 meet neither.
    options.spi_device = "/dev/spidev0.1";
    options.dc = 22;
    options.reset = 27;
    Words words;
    const std::string text = oled::options_text(options);
    // Splits the text at single blanks, which works because no value here contains one. For "a b",
    // of size 3, at goes 0, 2, 4: the words are "a" and "b", and 4 is past the end, so the loop
    // stops.
    for (size_t at = 0; at <= text.size();) {
        // find gives npos after the last blank. Cut down to the size it marks the end of the last
        // word; left as it is, blank + 1 would wrap to 0 and the loop would start over without
        // end.
        const size_t blank = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    const oled::Result<oled::Flags> flags = read(words);
    ASSERT_TRUE(flags) << flags.error().message();
    expect_same(flags->options, options);
}

// The usage lines name the defaults they are given.
TEST(FlagsUsage, NamesTheDefaultsGiven) {
    // Each value set here differs from the plain default, so usage lines that printed fixed
    // defaults and ignored the argument would fail.
    oled::Options defaults;
    defaults.link = oled::Link::burst;
    defaults.spi_hz = 16000000;
    defaults.gpio = oled::Gpio::chardev;
    defaults.gpio_base = 512;
    defaults.spi_device = "/dev/spidev0.1";
    defaults.dc = 23;
    defaults.reset = 17;
    const std::string usage = oled::flags_usage(defaults);
    // Each piece runs up to its line break, which pins the default to the end of its line:
    // 16000000 with more text behind it would not match. The order of the lines is not checked.
    for (const char* named :
         {"bytes (default: burst)\n", "1 to 20000000 (default: 16000000)\n", "(default: chardev)\n",
          "looked up, or N (default: 512)\n", "SPI device (default: /dev/spidev0.1)\n",
          "data/command line (default: 23)\n", "reset line (default: 17)\n"}) {
        // A piece that is not found gives npos. The whole usage text is printed with the failure,
        // so the actual wording can be compared at once.
        EXPECT_NE(usage.find(named), std::string::npos) << named << " in\n" << usage;
    }
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
