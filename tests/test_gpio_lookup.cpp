// The look-up of the number sysfs gives BCM 0, in the default build: once
// per process, before the first pin operation, the layer lists
// /sys/class/gpio, reads the label of each gpiochipN in turn and takes the
// base of the first whose label is pinctrl-bcm2835, pinctrl-bcm2711 or
// pinctrl-rp1; 0 when none is listed. Every descriptor it opens is closed,
// nothing is printed, and the pin calls after it are those of a build with
// that number.
//
// Each test runs in a process of its own (ctest), so each sees the
// look-up afresh; a parametrised case is a test of its own too.
#include "support.h"

#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "board_words.h"
#include "sysfs_gpio.h"

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using sim::Op;
using Lines = std::vector<std::string>;

using test::board_of;
using test::log_lines;
using test::Printed;
using test::printed_by;

// The calls of reading one attribute of a chip (descriptor 4, the folder
// holding 3) and the text it holds.
Lines read_attribute(const std::string& chip, const std::string& file, const std::string& text,
                     size_t length) {
    const std::string path = "/sys/class/gpio/" + chip + "/" + file;
    return {
        "open(\"" + path + "\", O_RDONLY|O_NONBLOCK) = 4",
        "read(4 <" + path + ">, 39) -> \"" + text + "\\x0a\" = " + std::to_string(length + 1),
        "close(4 <" + path + ">) = 0",
    };
}

Lines joined(const std::vector<Lines>& parts) {
    Lines out;
    for (const Lines& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

const std::string open_folder = "open(\"/sys/class/gpio\", O_RDONLY|O_DIRECTORY) = 3";
const std::string close_folder = "close(3 </sys/class/gpio>) = 0";
const std::string end_of_listing = "getdents64(3 </sys/class/gpio>, 1024) -> [] = 0";

// The listing's records are 24 bytes for "." and "..", 32 for names of
// 5 to 12 characters.
std::string listing(const std::vector<std::string>& names, int bytes) {
    std::string text = "getdents64(3 </sys/class/gpio>, 1024) -> [\".\", \"..\"";
    for (const std::string& name : names) {
        text += ", \"" + name + "\"";
    }
    return text + "] = " + std::to_string(bytes);
}

const std::string pi5_listing = listing({"export", "gpiochip512", "gpiochip544", "gpiochip548",
                                         "gpiochip565", "gpiochip571", "unexport"},
                                        24 * 2 + 32 * 7);

// The Pi 5's chips before the one with the header's lines.
const Lines pi5_decoy_labels =
    joined({read_attribute("gpiochip512", "label", "gpio-brcmstb@107d508500", 23),
            read_attribute("gpiochip544", "label", "gpio-brcmstb@107d508520", 23),
            read_attribute("gpiochip548", "label", "gpio-brcmstb@107d517c00", 23),
            read_attribute("gpiochip565", "label", "gpio-brcmstb@107d517c20", 23)});

const Lines pi5_look_up = joined({{open_folder, pi5_listing},
                                  pi5_decoy_labels,
                                  read_attribute("gpiochip571", "label", "pinctrl-rp1", 11),
                                  read_attribute("gpiochip571", "base", "571", 3),
                                  {close_folder}});

// What the board makes of the export.
enum class Outcome { exported, refused, no_tree };

// DEV_GPIO_Mode(24, 1) after the look-up: the export and the direction,
// as a build with that number makes them.
Lines mode_calls(const std::string& number, Outcome outcome) {
    const std::string direction = "/sys/class/gpio/gpio" + number + "/direction";
    if (outcome == Outcome::no_tree) {
        return {"open(\"/sys/class/gpio/export\", O_WRONLY) = -1 ENOENT",
                "open(\"" + direction + "\", O_WRONLY) = -1 ENOENT"};
    }
    Lines out = {
        "open(\"/sys/class/gpio/export\", O_WRONLY) = 3",
        "write(3 </sys/class/gpio/export>, \"" + number +
            "\") = " + (outcome == Outcome::exported ? std::to_string(number.size()) : "-1 EINVAL"),
        "close(3 </sys/class/gpio/export>) = 0",
    };
    if (outcome == Outcome::refused) {
        out.push_back("open(\"" + direction + "\", O_WRONLY) = -1 ENOENT");
    } else {
        out.insert(out.end(), {"open(\"" + direction + "\", O_WRONLY) = 3",
                               "write(3 <" + direction + ">, \"out\") = 3",
                               "close(3 <" + direction + ">) = 0"});
    }
    return out;
}

struct Board {
    const char* words;
    Lines look_up;
    std::string number; // the export text of BCM 24
    Outcome outcome;
    friend void PrintTo(const Board& b, std::ostream* os) { *os << b.words; }
};

class LookUpOnBoard : public test::BoardTest, public testing::WithParamInterface<Board> {};

TEST_P(LookUpOnBoard, ComesFirstAndGivesTheNumbersOfTheHeadersChip) {
    const Board& b = GetParam();
    use(board_of(b.words));
    const Printed p = printed_by([] { DEV_GPIO_Mode(24, 1); });
    const bool exported = b.outcome == Outcome::exported;
    EXPECT_EQ(log_lines(), joined({b.look_up, mode_calls(b.number, b.outcome)}));
    EXPECT_EQ(board().direction(24), exported ? "out" : "");
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");

    // Once per process: the next pin operation goes straight to its file.
    board().clear_log();
    DEV_Digital_Write(24, 1);
    const std::string value = "/sys/class/gpio/gpio" + b.number + "/value";
    ASSERT_FALSE(board().log().empty());
    EXPECT_EQ(log_lines()[0],
              "open(\"" + value + "\", O_WRONLY) = " + (exported ? "3" : "-1 ENOENT"));
    EXPECT_EQ(test::calls(board(), Op::getdents64).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LookUpOnBoard,
    testing::Values(
        Board{
            "pi3",
            joined({{open_folder, listing({"export", "gpiochip0", "gpiochip504", "unexport"}, 176)},
                    read_attribute("gpiochip0", "label", "pinctrl-bcm2835", 15),
                    read_attribute("gpiochip0", "base", "0", 1),
                    {close_folder}}),
            "24", Outcome::exported},
        Board{"pi4",
              joined({{open_folder,
                       listing({"export", "gpiochip512", "gpiochip570", "unexport"}, 176)},
                      read_attribute("gpiochip512", "label", "pinctrl-bcm2711", 15),
                      read_attribute("gpiochip512", "base", "512", 3),
                      {close_folder}}),
              "536", Outcome::exported},
        Board{"pi5", pi5_look_up, "595", Outcome::exported},
        // Debian 12's own kernels: four digits on the Pi 2, and the
        // firmware's expander listed first on the 64-bit Pi 3.
        Board{"debian-pi2",
              joined({{open_folder, listing({"export", "gpiochip1994", "unexport"}, 144)},
                      read_attribute("gpiochip1994", "label", "pinctrl-bcm2835", 15),
                      read_attribute("gpiochip1994", "base", "1994", 4),
                      {close_folder}}),
              "2018", Outcome::exported},
        Board{"debian-pi3-64",
              joined({{open_folder,
                       listing({"export", "gpiochip450", "gpiochip458", "unexport"}, 176)},
                      read_attribute("gpiochip450", "label", "raspberrypi-exp-gpio", 20),
                      read_attribute("gpiochip458", "label", "pinctrl-bcm2835", 15),
                      read_attribute("gpiochip458", "base", "458", 3),
                      {close_folder}}),
              "482", Outcome::exported},
        Board{"no-sysfs",
              {"open(\"/sys/class/gpio\", O_RDONLY|O_DIRECTORY) = -1 ENOENT"},
              "24",
              Outcome::no_tree}),
    [](const auto& param_info) {
        std::string name = param_info.param.words;
        for (char& c : name) {
            c = c == '-' ? '_' : c;
        }
        return name;
    });

// Every descriptor the look-up opens is closed on every path. A chip whose
// label cannot be read gives nothing: the look-up goes on, and without
// another chip the base is 0 (on the Pi 5's board, where 0 is wrong, the
// export of "24" is refused). The header's chip whose base cannot be read
// ends the look-up with no base known: no pin is driven.
struct FaultCase {
    const char* name;
    sim::Fault fault;
    Lines look_up;
    std::string number; // the export text of BCM 24; empty: no pin driven
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class LookUpFaults : public test::BoardTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(LookUpFaults, CloseEveryDescriptorAndSayNothing) {
    const FaultCase& c = GetParam();
    use(board_of("pi5"));
    board().inject(c.fault);
    const Printed p = printed_by([] { DEV_GPIO_Mode(24, 1); });
    const bool found = c.number == "595";
    const Lines mode = c.number.empty() ? Lines{}
                       : found          ? mode_calls("595", Outcome::exported)
                                        : mode_calls("24", Outcome::refused);
    EXPECT_EQ(log_lines(), joined({c.look_up, mode}));
    for (int fd = 3; fd < 16; fd++) {
        EXPECT_FALSE(board().fd_open(fd)) << fd;
    }
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

const std::string base_path = "/sys/class/gpio/gpiochip571/base";
const std::string label_path = "/sys/class/gpio/gpiochip571/label";

// A fault of every call `op` on `path`. Made by a function, not in braces
// inside the cases: GCC's optimiser takes a string in nested braces for
// uninitialised.
sim::Fault failing(Op op, const std::string& path, int error) {
    return sim::Fault{op, path, 0, error};
}

std::vector<FaultCase> fault_cases() {
    return {
        FaultCase{"FolderCannotBeOpened",
                  failing(Op::open, "/sys/class/gpio", EACCES),
                  {"open(\"/sys/class/gpio\", O_RDONLY|O_DIRECTORY) = -1 EACCES"},
                  "24"},
        FaultCase{
            "ListingFails",
            failing(Op::getdents64, "/sys/class/gpio", EIO),
            {open_folder, "getdents64(3 </sys/class/gpio>, 1024) -> [] = -1 EIO", close_folder},
            "24"},
        FaultCase{"DecoyLabelCannotBeOpened",
                  failing(Op::open, "/sys/class/gpio/gpiochip512/label", EACCES),
                  joined({{open_folder, pi5_listing,
                           "open(\"/sys/class/gpio/gpiochip512/label\", O_RDONLY|O_NONBLOCK) = -1 "
                           "EACCES"},
                          Lines(pi5_decoy_labels.begin() + 3, pi5_decoy_labels.end()),
                          read_attribute("gpiochip571", "label", "pinctrl-rp1", 11),
                          read_attribute("gpiochip571", "base", "571", 3),
                          {close_folder}}),
                  "595"},
        FaultCase{"LabelCannotBeRead", failing(Op::read, label_path, EIO),
                  joined({{open_folder, pi5_listing},
                          pi5_decoy_labels,
                          {"open(\"" + label_path + "\", O_RDONLY|O_NONBLOCK) = 4",
                           "read(4 <" + label_path + ">, 39) -> \"\" = -1 EIO",
                           "close(4 <" + label_path + ">) = 0", end_of_listing, close_folder}}),
                  "24"},
        FaultCase{"BaseCannotBeOpened", failing(Op::open, base_path, EACCES),
                  joined({{open_folder, pi5_listing},
                          pi5_decoy_labels,
                          read_attribute("gpiochip571", "label", "pinctrl-rp1", 11),
                          {"open(\"" + base_path + "\", O_RDONLY|O_NONBLOCK) = -1 EACCES",
                           close_folder}}),
                  ""},
        FaultCase{"BaseCannotBeRead", failing(Op::read, base_path, EIO),
                  joined({{open_folder, pi5_listing},
                          pi5_decoy_labels,
                          read_attribute("gpiochip571", "label", "pinctrl-rp1", 11),
                          {"open(\"" + base_path + "\", O_RDONLY|O_NONBLOCK) = 4",
                           "read(4 <" + base_path + ">, 39) -> \"\" = -1 EIO",
                           "close(4 <" + base_path + ">) = 0", close_folder}}),
                  ""},
        FaultCase{"FolderCloseFails", failing(Op::close, "/sys/class/gpio", EIO),
                  joined({{open_folder, pi5_listing},
                          pi5_decoy_labels,
                          read_attribute("gpiochip571", "label", "pinctrl-rp1", 11),
                          read_attribute("gpiochip571", "base", "571", 3),
                          {"close(3 </sys/class/gpio>) = -1 EIO"}}),
                  "595"},
    };
}

INSTANTIATE_TEST_SUITE_P(Faults, LookUpFaults, testing::ValuesIn(fault_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A base that is not a number the kernel prints (a sign, a blank, more
// digits than its int holds), or one past which BCM 24 no longer has a
// number: no pin is driven on it, nothing is opened for the pins, and
// nothing is said.
class BaseNoKernelGives : public test::BoardTest,
                          public testing::WithParamInterface<const char*> {};

TEST_P(BaseNoKernelGives, DrivesNoPin) {
    sim::BoardConfig config;
    config.gpio_chips = {{"pinctrl-bcm2835", 0, 54, GetParam()}};
    use(config);
    const Printed p = printed_by([] {
        DEV_GPIO_Mode(24, 1);
        DEV_Digital_Write(24, 1);
        SYSFS_GPIO_Unexport(24);
    });
    for (const sim::Call& call : board().log()) {
        EXPECT_TRUE(call.path == "/sys/class/gpio" ||
                    call.path.rfind("/sys/class/gpio/gpiochip0/", 0) == 0)
            << call.text();
    }
    EXPECT_EQ(test::calls(board(), Op::write).size(), 0u);
    EXPECT_EQ(test::calls_on(board(), "/sys/class/gpio/gpiochip0/base").size(), 3u);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

INSTANTIATE_TEST_SUITE_P(Texts, BaseNoKernelGives,
                         testing::Values("99999999999999999999", "4294967296", "-1", "+5", " 5",
                                         "5 ", "0x10", "2147483647", "2147483624"),
                         [](const auto& param_info) {
                             return "case" + std::to_string(param_info.index);
                         });

using LookUp = test::BoardTest;

// The largest base for which BCM 24 still has a number.
TEST_F(LookUp, TheLargestBaseStillDrivesThePins) {
    sim::BoardConfig config;
    config.gpio_chips = {{"pinctrl-bcm2835", 0, 54, "2147483623"}};
    use(config);
    SYSFS_GPIO_Export(24);
    const auto writes = test::calls(board(), Op::write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::string(writes[0].bytes.begin(), writes[0].bytes.end()), "2147483647");
}

// A board whose GPIO chip carries another label: the whole folder is
// listed, and the base is 0.
TEST_F(LookUp, NoChipWithAHeaderLabelGivesZero) {
    sim::BoardConfig config;
    config.gpio_chips = {{"some-other-gpio", 0, 54}};
    use(config);
    DEV_GPIO_Mode(24, 1);
    EXPECT_EQ(log_lines(), joined({{open_folder, listing({"export", "gpiochip0", "unexport"}, 144)},
                                   read_attribute("gpiochip0", "label", "some-other-gpio", 15),
                                   {end_of_listing, close_folder},
                                   mode_calls("24", Outcome::exported)}));
}

// A folder longer than the layer's listing buffer is read on to its end:
// here forty decoys before the header's chip.
TEST_F(LookUp, LongListingIsReadOverSeveralCalls) {
    sim::BoardConfig config;
    config.gpio_chips.clear();
    for (int i = 0; i < 40; i++) {
        config.gpio_chips.push_back({"decoy", 100 + 8 * i, 8});
    }
    config.gpio_chips.push_back({"pinctrl-bcm2711", 900, 58});
    config.header_chip = 40;
    use(config);
    SYSFS_GPIO_Export(24);
    const auto listings = test::calls(board(), Op::getdents64);
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].result, 24 * 2 + 32 + 29 * 32); // what fits in 1024 bytes
    EXPECT_EQ(listings[1].result, 13 * 32); // the other 11, the header's chip and unexport
    EXPECT_EQ(test::calls_on(board(), "/sys/class/gpio/gpiochip900/base").size(), 3u);
    const auto writes = test::calls(board(), Op::write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::string(writes[0].bytes.begin(), writes[0].bytes.end()), "924");
    EXPECT_TRUE(board().exported(24));
}

// Once per process, whatever it found: after the look-up on the stock
// board (0), a Pi 5 gets "24" and refuses it.
TEST_F(LookUp, IsMadeOncePerProcessWhateverItFound) {
    use(board_of("pi3"));
    DEV_GPIO_Mode(26, 1);
    ASSERT_EQ(test::calls(board(), Op::getdents64).size(), 1u);
    use(board_of("pi5"));
    DEV_GPIO_Mode(24, 1);
    EXPECT_EQ(log_lines(), mode_calls("24", Outcome::refused));
}

// The panel start-up on a Pi 5: the look-up, then every pin as 571 + BCM,
// and the panel comes up black and switched on.
TEST_F(LookUp, StartUpOnAPi5ExportsFromTheRp1Base) {
    use(board_of("pi5"));
    board().keep_log(false);
    std::vector<std::string> exports;
    std::vector<std::string> folders_read;
    board().on_call = [&](const sim::Call& call) {
        if (call.op == Op::write && call.path == "/sys/class/gpio/export") {
            exports.emplace_back(call.bytes.begin(), call.bytes.end());
        }
        if (call.op == Op::read && call.path.rfind("/sys/class/gpio/gpiochip", 0) == 0) {
            folders_read.push_back(call.path);
        }
    };
    Device_Init();
    board().on_call = nullptr;
    EXPECT_EQ(exports, (Lines{"597", "596", "595", "579"}));
    EXPECT_EQ(folders_read,
              (Lines{"/sys/class/gpio/gpiochip512/label", "/sys/class/gpio/gpiochip544/label",
                     "/sys/class/gpio/gpiochip548/label", "/sys/class/gpio/gpiochip565/label",
                     "/sys/class/gpio/gpiochip571/label", "/sys/class/gpio/gpiochip571/base"}));
    for (const int pin : {26, 25, 24}) {
        EXPECT_EQ(board().direction(pin), "out") << pin;
    }
    EXPECT_FALSE(board().exported(8)); // the SPI controller's chip select
    EXPECT_TRUE(board().panel().display_on());
    EXPECT_EQ(board().panel().accepted_count(), 32823u);
    EXPECT_EQ(test::region(board().panel(), 0, 0, 127, 127, 0xFFFF).find_first_not_of(".\n"),
              std::string::npos);
}

} // namespace
