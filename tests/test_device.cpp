// The device access layer against the emulated board: the exact kernel
// calls of every pin, SPI and I2C operation, the values they carry, the
// results the layer hands back, and the console texts and exit status of
// its failures.
#include "support.h"

#include "DEV_Config.h"
#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"
#include "device.h"
#include "sysfs_gpio.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test::slurp;

using sim::Op;
using test::BoardTest;
using Lines = std::vector<std::string>;

// The expected log texts in the tests spell these paths out again as literals, for example
// "close(3 </dev/spidev0.0>) = 0", so a path changed here has to be changed in those strings too.
constexpr const char* spidev = "/dev/spidev0.0";
constexpr const char* i2c_dev = "/dev/i2c-1";
constexpr const char* export_file = "/sys/class/gpio/export";
constexpr const char* unexport_file = "/sys/class/gpio/unexport";

// Request codes as the kernel numbers them, written out by hand.
constexpr unsigned long wr_mode = 0x40016b01;
// The codes follow Linux's _IOC layout: the top bits give the direction as the caller sees it (0x4
// write, 0x8 read), the next field the size of the argument, then the letter 'k' (0x6b) and a
// number. So wr_bits writes one byte as request 3, and rd_bits reads one byte under the same
// number.
constexpr unsigned long wr_bits = 0x40016b03;
constexpr unsigned long rd_bits = 0x80016b03;
// A speed is a 32-bit value, which is why the size field is 004 here and 001 for mode and word
// size.
constexpr unsigned long wr_speed = 0x40046b04;
constexpr unsigned long rd_speed = 0x80046b04;
// The size field 0x20 is the 32 bytes of a single spi_ioc_transfer. A message of two records would
// have another code and would not match this constant.
constexpr unsigned long message_1 = 0x40206b00;
// This code carries no direction or size field, because the I2C driver takes the target address as
// the argument itself and not through a pointer.
constexpr unsigned long i2c_slave = 0x0703;

// Each call builds a new configuration, so a test may change the copy it gets without touching
// what other tests receive.
sim::BoardConfig stock() {
    return sim::BoardConfig::of(sim::Profile::stock);
}

// A controller that grants every mode bit the layer asks for, so that a
// setter's result shows the layer and not a refusal.
sim::BoardConfig lsb_granted() {
    sim::BoardConfig config = stock();
    config.lsb_first_granted = true;
    return config;
}

using test::log_lines;

// One ioctl as the board saw it: the request, the value it carried in or
// handed back, and the board's answer.
struct Request {
    unsigned long code;
    // For a write request this is what the layer sent; for a read request it is what the board
    // handed back. A speed of 3000000 asked for on a device capped at 1000000 gives {wr_speed,
    // 3000000, 0} and then {rd_speed, 1000000, 0}.
    uint64_t value;
    long result;
    // EXPECT_EQ on vectors of requests compares element by element through this operator, so a
    // difference in code, value or answer fails the comparison, and so does a difference in order
    // or count.
    bool operator==(const Request& o) const {
        return code == o.code && value == o.value && result == o.result;
    }
};

// GoogleTest finds this by its name and argument type when a comparison fails. Code and value are
// printed in hex to match the constants above; the stream goes back to decimal before the result,
// or -1 would come out as a row of f digits.
void PrintTo(const Request& r, std::ostream* os) {
    *os << std::hex << "{0x" << r.code << ", 0x" << r.value << std::dec << ", " << r.result << "}";
}

// Picks the ioctl calls out of the board's log in the order they were made. Opens, writes and
// closes are left out, so a test that must rule those out also checks the length of the whole log.
std::vector<Request> requests() {
    std::vector<Request> out;
    for (const sim::Call& c : test::calls(sim::board(), Op::ioctl)) {
        out.push_back({c.request, c.value, c.result});
    }
    return out;
}

// Returns the flag word of each open as a number, in order. Comparing the number catches any
// additional bit, however the log text chooses to show the flags.
std::vector<int> open_flags() {
    std::vector<int> out;
    for (const sim::Call& c : test::calls(sim::board(), Op::open)) {
        out.push_back(c.flags);
    }
    return out;
}

// Takes the characters without a terminating zero: "24" becomes {0x32, 0x34}. A layer that also
// sent the zero or a newline would therefore fail the comparison.
std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// For death tests: the child's standard output goes to a file that the
// parent reads once the child has exited (exit flushes it).
void stdout_to(const std::string& path) {
    // Text that was buffered before the switch goes to the old destination, so the file holds what
    // the child prints from here on.
    std::fflush(stdout);
    if (std::freopen(path.c_str(), "w", stdout) == nullptr) {
        // Abort ends the child by a signal. That cannot pass for the exit status 1 which the death
        // tests wait for.
        std::abort();
    }
}

// Removes what may be left at the path, so that text found there later comes from the child
// started next. If there is no such file the removal fails, and that is ignored.
std::string fresh_stdout_file() {
    std::string path = test::scratch_dir() + "/stdout";
    std::remove(path.c_str());
    return path;
}

// What an action printed on standard output and standard error.
using test::Printed;
using test::printed_by;

// ---------------------------------------------------------------- pins

// The layer looks up the sysfs number of BCM 0 once per process, before
// its first pin operation (test_gpio_lookup.cpp checks that look-up). The
// pin tests begin after it, on the stock board, where it finds 0: what
// they see are the calls of the pin operations themselves.
class PinFiles : public BoardTest {
  protected:
    // The read of pin 0 is made for its side effect, the look-up; its result is dropped. The
    // second use() then puts a fresh stock board in place, so the calls of the look-up are not in
    // the log that the test body examines.
    void SetUp() override {
        use(stock());
        SYSFS_GPIO_Read(0);
        // Listing a directory shows up as getdents64, so one such call proves that the look-up ran
        // here and not earlier. If this assertion fails, GoogleTest skips the test body, which
        // would otherwise see look-up calls mixed into its own.
        ASSERT_EQ(test::calls(board(), Op::getdents64).size(), 1u) << "the look-up was made";
        use(stock());
    }
};

// Runs each number through both functions and expects three calls: open, write of the bare decimal
// digits, close. The numbers range from one digit to the ten of INT32_MAX, so a text buffer that
// is too short or a fixed length would show.
TEST_F(PinFiles, ExportAndUnexportWriteTheNumberTextOnly) {
    struct Case {
        int32_t pin;
        const char* text;
    };
    // Debian 12's own 6.1 kernel numbers the header's lines from 1994.
    const std::vector<Case> cases = {{8, "8"},         {24, "24"},     {100, "100"},
                                     {999, "999"},     {1000, "1000"}, {2018, "2018"},
                                     {65535, "65535"}, {0, "0"},       {INT32_MAX, "2147483647"}};
    struct File {
        int32_t (*op)(int32_t);
        const char* path;
    };
    const std::vector<File> files = {{SYSFS_GPIO_Export, export_file},
                                     {SYSFS_GPIO_Unexport, unexport_file}};
    for (const File& file : files) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file.path) + " " + c.text);
            use(stock());
            // The board refuses some of these numbers; the layer returns 0
            // once the file is open, whatever the write did.
            EXPECT_EQ(file.op(c.pin), 0);
            // This is a reference to the log of the current board, so it has to be taken after
            // use() has put the new board in place and after the operation has run.
            const auto& log = board().log();
            ASSERT_EQ(log.size(), 3u) << testing::PrintToString(log_lines());
            EXPECT_EQ(log[0].op, Op::open);
            EXPECT_EQ(log[0].path, file.path);
            EXPECT_EQ(log[0].flags, O_WRONLY);
            EXPECT_EQ(log[1].op, Op::write);
            // The open's result is the descriptor, so this ties the write to the file opened just
            // before; the close below is tied to it in the same way.
            EXPECT_EQ(log[1].fd, log[0].result);
            EXPECT_EQ(log[1].bytes, bytes_of(c.text));
            EXPECT_EQ(log[2].op, Op::close);
            EXPECT_EQ(log[2].fd, log[0].result);
        }
    }
}

// The values differ in length when written as text, from "-1" to the eleven characters of
// INT32_MIN. Both functions run on one board, so a single empty log proves that neither of them
// opened anything.
TEST_F(PinFiles, NegativeNumbersAreRefusedBeforeOpening) {
    for (const int32_t pin : {-1, -99, -100, INT32_MIN}) {
        SCOPED_TRACE(pin);
        use(stock());
        EXPECT_EQ(SYSFS_GPIO_Export(pin), -1);
        EXPECT_EQ(SYSFS_GPIO_Unexport(pin), -1);
        EXPECT_EQ(log_lines(), Lines{});
    }
    // The per-pin files of such a number are tried: the kernel has none.
    use(stock());
    EXPECT_EQ(SYSFS_GPIO_Direction(-5, 1), -1);
    EXPECT_EQ(log_lines(),
              Lines{"open(\"/sys/class/gpio/gpio-5/direction\", O_WRONLY) = -1 ENOENT"});
}

// Mode 0 means input and every other tested value means output, up to 0xFFFF, the largest the
// 16-bit argument can hold. The test checks both the word sent and the direction the board ends up
// with.
TEST_F(PinFiles, ModeExportsThenWritesTheDirectionWord) {
    struct Case {
        uint16_t mode;
        const char* write;
        const char* direction;
    };
    const std::vector<Case> cases = {
        {0, "write(3 </sys/class/gpio/gpio24/direction>, \"in\") = 2", "in"},
        {1, "write(3 </sys/class/gpio/gpio24/direction>, \"out\") = 3", "out"},
        {2, "write(3 </sys/class/gpio/gpio24/direction>, \"out\") = 3", "out"},
        {0xFFFF, "write(3 </sys/class/gpio/gpio24/direction>, \"out\") = 3", "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        use(stock());
        DEV_GPIO_Mode(24, c.mode);
        // Both files appear as descriptor 3, because the export file is closed before the
        // direction file is opened and the number is free again.
        EXPECT_EQ(log_lines(), (Lines{
                                   "open(\"/sys/class/gpio/export\", O_WRONLY) = 3",
                                   "write(3 </sys/class/gpio/export>, \"24\") = 2",
                                   "close(3 </sys/class/gpio/export>) = 0",
                                   "open(\"/sys/class/gpio/gpio24/direction\", O_WRONLY) = 3",
                                   c.write,
                                   "close(3 </sys/class/gpio/gpio24/direction>) = 0",
                               }));
        EXPECT_EQ(open_flags(), (std::vector<int>{O_WRONLY, O_WRONLY}));
        EXPECT_EQ(board().direction(24), c.direction);
    }
}

// The level is treated as a truth value: 0 sends "0", and 1, 255 and -5 all send "1". One
// character goes out with no newline after it.
TEST_F(PinFiles, WriteSendsOneLevelCharacter) {
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"level 0", [] { DEV_Digital_Write(24, 0); }, "0"},
        {"level 1", [] { DEV_Digital_Write(24, 1); }, "1"},
        {"level 255", [] { DEV_Digital_Write(24, 255); }, "1"},
        {"sysfs level -5", [] { EXPECT_EQ(SYSFS_GPIO_Write(24, -5), 0); }, "1"},
        {"sysfs level 0", [] { EXPECT_EQ(SYSFS_GPIO_Write(24, 0), 0); }, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(stock());
        DEV_GPIO_Mode(24, 1);
        // Starting from the opposite level makes the final level check mean something. For "level
        // 0" the pin is first set to 1, so a write that did nothing would leave it high and fail
        // the test.
        DEV_Digital_Write(24, c.text[0] == '0' ? 1 : 0); // start at the other level
        // Drops the calls of the preparation, so that the expected log holds just the write under
        // test.
        board().clear_log();
        c.write();
        EXPECT_EQ(log_lines(), (Lines{
                                   "open(\"/sys/class/gpio/gpio24/value\", O_WRONLY) = 3",
                                   "write(3 </sys/class/gpio/gpio24/value>, \"" +
                                       std::string(c.text) + "\") = 1",
                                   "close(3 </sys/class/gpio/gpio24/value>) = 0",
                               }));
        EXPECT_EQ(open_flags(), std::vector<int>{O_WRONLY});
        EXPECT_EQ(board().output_level(24), c.text[0] == '1');
    }
}

// The pin is made an output and driven to a known level, which the value file then reports as a
// digit and a newline. The read offers room for three bytes and gets two, and the layer turns the
// digit into 0 or 1.
TEST_F(PinFiles, ReadTakesTheLevelFromTheValueText) {
    struct Case {
        uint8_t level;
        const char* read;
    };
    const std::vector<Case> cases = {
        {1, "read(3 </sys/class/gpio/gpio24/value>, 3) -> \"1\\x0a\" = 2"},
        {0, "read(3 </sys/class/gpio/gpio24/value>, 3) -> \"0\\x0a\" = 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.level});
        use(stock());
        DEV_GPIO_Mode(24, 1);
        DEV_Digital_Write(24, c.level);
        board().clear_log();
        EXPECT_EQ(DEV_Digital_Read(24), c.level);
        const Lines one_read = {
            "open(\"/sys/class/gpio/gpio24/value\", O_RDONLY) = 3",
            c.read,
            "close(3 </sys/class/gpio/gpio24/value>) = 0",
        };
        EXPECT_EQ(log_lines(), one_read);
        EXPECT_EQ(open_flags(), std::vector<int>{O_RDONLY});
        // The second half repeats the read through the lower function. The log must match the
        // first one call for call, so the DEV function adds no kernel call of its own.
        board().clear_log();
        EXPECT_EQ(SYSFS_GPIO_Read(24), c.level);
        EXPECT_EQ(log_lines(), one_read);
    }
}

// The lower function reports failure as -1, and the upper one hands that on as an 8-bit value: -1
// becomes 255. A caller that only asks whether the level is non-zero will therefore take a failed
// read for a high pin.
TEST_F(PinFiles, FailedReadReachesTheCallerAs255) {
    struct Case {
        const char* name;
        bool exported;
        Lines log;
    };
    const std::vector<Case> cases = {
        {"value file missing",
         false,
         {"open(\"/sys/class/gpio/gpio24/value\", O_RDONLY) = -1 ENOENT"}},
        {"read fails",
         true,
         {"open(\"/sys/class/gpio/gpio24/value\", O_RDONLY) = 3",
          "read(3 </sys/class/gpio/gpio24/value>, 3) -> \"\" = -1 EIO",
          "close(3 </sys/class/gpio/gpio24/value>) = 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(stock());
        if (c.exported) {
            DEV_GPIO_Mode(24, 1);
        }
        // The fault stays in force for both reads below, so each must produce the same log. In the
        // case of the missing file it is never reached, since the open already fails.
        board().inject({Op::read, "/sys/class/gpio/gpio24/value", 0, EIO});
        board().clear_log();
        EXPECT_EQ(DEV_Digital_Read(24), 255);
        EXPECT_EQ(log_lines(), c.log);
        board().clear_log();
        EXPECT_EQ(SYSFS_GPIO_Read(24), -1);
        EXPECT_EQ(log_lines(), c.log);
    }
}

// One case for each error the kernel gives pin files: the layer's result,
// the calls it made, and not a word on the console.
TEST_F(PinFiles, KernelErrorsGiveResultsWithoutMessages) {
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<int32_t()> op;
        int32_t result;
        Lines log;
    };
    // Three rules lie behind the expected results. A file that cannot be opened gives -1; a failed
    // write to the export or unexport file still gives 0; a failed write to a value file gives -1.
    // A second export is thus no error to the caller, although the kernel answers EBUSY.
    const std::vector<Case> cases = {
        {"ENOENT: value before export",
         [] {},
         [] { return SYSFS_GPIO_Write(24, 1); },
         -1,
         {"open(\"/sys/class/gpio/gpio24/value\", O_WRONLY) = -1 ENOENT"}},
        {"ENOENT: direction before export",
         [] {},
         [] { return SYSFS_GPIO_Direction(24, 1); },
         -1,
         {"open(\"/sys/class/gpio/gpio24/direction\", O_WRONLY) = -1 ENOENT"}},
        {"EBUSY: second export",
         [] { SYSFS_GPIO_Export(24); },
         [] { return SYSFS_GPIO_Export(24); },
         0,
         {"open(\"/sys/class/gpio/export\", O_WRONLY) = 3",
          "write(3 </sys/class/gpio/export>, \"24\") = -1 EBUSY",
          "close(3 </sys/class/gpio/export>) = 0"}},
        {"EBUSY: GPIO 8 held by the SPI controller",
         [] {},
         [] { return SYSFS_GPIO_Export(8); },
         0,
         {"open(\"/sys/class/gpio/export\", O_WRONLY) = 3",
          "write(3 </sys/class/gpio/export>, \"8\") = -1 EBUSY",
          "close(3 </sys/class/gpio/export>) = 0"}},
        {"EPERM: value of an input",
         [] { DEV_GPIO_Mode(24, 0); },
         [] { return SYSFS_GPIO_Write(24, 1); },
         -1,
         {"open(\"/sys/class/gpio/gpio24/value\", O_WRONLY) = 3",
          "write(3 </sys/class/gpio/gpio24/value>, \"1\") = -1 EPERM",
          "close(3 </sys/class/gpio/gpio24/value>) = 0"}},
        {"EINVAL: unknown pin",
         [] {},
         [] { return SYSFS_GPIO_Export(100); },
         0,
         {"open(\"/sys/class/gpio/export\", O_WRONLY) = 3",
          "write(3 </sys/class/gpio/export>, \"100\") = -1 EINVAL",
          "close(3 </sys/class/gpio/export>) = 0"}},
        {"EINVAL: unexport of a pin not exported",
         [] {},
         [] { return SYSFS_GPIO_Unexport(24); },
         0,
         {"open(\"/sys/class/gpio/unexport\", O_WRONLY) = 3",
          "write(3 </sys/class/gpio/unexport>, \"24\") = -1 EINVAL",
          "close(3 </sys/class/gpio/unexport>) = 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(stock());
        // The preparation runs before the log is cleared, so a case that needs an earlier export
        // or mode does not have to list those calls in its expected log.
        c.before();
        board().clear_log();
        // The operation runs inside the action whose output is captured, so its result leaves
        // through this variable.
        int32_t result = 0;
        const Printed p = printed_by([&] { result = c.op(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log_lines(), c.log);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }
}

// What the layer never sends, the board refuses as the kernel does.
TEST_F(PinFiles, BoardRefusesReadOnlyExportAndUnknownWords) {
    // The board is called directly here, since the layer opens the export file for writing only
    // and sends no word but "in" or "out". Without these refusals in the emulation, a wrong flag
    // or word in the layer could pass unnoticed in the other tests.
    use(stock());
    EXPECT_EQ(board().open(export_file, O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
    // The direction file exists only once the pin has been exported, so this has to come before
    // the open below.
    ASSERT_EQ(SYSFS_GPIO_Export(24), 0);
    const int fd = board().open("/sys/class/gpio/gpio24/direction", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(board().write(fd, "sideways", 8), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(board().close(fd), 0);
}

// Goes through the pin functions once with the tree missing and once with each open refused, and
// expects -1 from the lower level, 255 from the upper read and nothing on the console.
TEST_F(PinFiles, GpioTreeThatCannotBeOpenedFailsEveryPinSilently) {
    struct Tree {
        const char* name;
        sim::BoardConfig config;
        bool fault;
        const char* error;
    };
    const std::vector<Tree> trees = {
        {"no GPIO tree", sim::BoardConfig::of(sim::Profile::no_gpio), false, "ENOENT"},
        {"opens refused", stock(), true, "EACCES"},
    };
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.name);
        const std::string fails = std::string(" = -1 ") + tree.error;
        use(tree.config);
        if (tree.fault) {
            // The empty path makes the fault apply to each file opened below, as the expected log
            // shows. It has to be injected after use(), because it belongs to the board that use()
            // has just put in place.
            board().inject({Op::open, "", 0, EACCES});
        }
        const Printed p = printed_by([&] {
            EXPECT_EQ(SYSFS_GPIO_Export(24), -1);
            EXPECT_EQ(SYSFS_GPIO_Unexport(24), -1);
            EXPECT_EQ(SYSFS_GPIO_Direction(24, 1), -1);
            EXPECT_EQ(SYSFS_GPIO_Write(24, 1), -1);
            EXPECT_EQ(SYSFS_GPIO_Read(24), -1);
            // A failed export does not stop the mode call: it goes on to try the direction file,
            // which is why the log below has both opens for this one line.
            DEV_GPIO_Mode(24, 1);
            DEV_Digital_Write(24, 1);
            EXPECT_EQ(DEV_Digital_Read(24), 255);
        });
        EXPECT_EQ(log_lines(), (Lines{
                                   "open(\"/sys/class/gpio/export\", O_WRONLY)" + fails,
                                   "open(\"/sys/class/gpio/unexport\", O_WRONLY)" + fails,
                                   "open(\"/sys/class/gpio/gpio24/direction\", O_WRONLY)" + fails,
                                   "open(\"/sys/class/gpio/gpio24/value\", O_WRONLY)" + fails,
                                   "open(\"/sys/class/gpio/gpio24/value\", O_RDONLY)" + fails,
                                   "open(\"/sys/class/gpio/export\", O_WRONLY)" + fails,
                                   "open(\"/sys/class/gpio/gpio24/direction\", O_WRONLY)" + fails,
                                   "open(\"/sys/class/gpio/gpio24/value\", O_WRONLY)" + fails,
                                   "open(\"/sys/class/gpio/gpio24/value\", O_RDONLY)" + fails,
                               }));
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }
}

TEST_F(PinFiles, ModeWritesTheDirectionAfterAFailedExportWrite) {
    // The pin is exported for real before the fault is set. Without that the direction file would
    // not exist, and the mode call could not show that it carries on after a failed export write.
    ASSERT_EQ(SYSFS_GPIO_Export(24), 0);
    board().inject({Op::write, export_file, 0, EIO});
    board().clear_log();
    EXPECT_EQ(SYSFS_GPIO_Export(24), 0);
    DEV_GPIO_Mode(24, 1);
    const Lines failed_export = {
        "open(\"/sys/class/gpio/export\", O_WRONLY) = 3",
        "write(3 </sys/class/gpio/export>, \"24\") = -1 EIO",
        "close(3 </sys/class/gpio/export>) = 0",
    };
    // The failed export is expected twice, once for the direct call and once for the export that
    // DEV_GPIO_Mode makes first. The three direction calls follow.
    Lines expected = failed_export;
    expected.insert(expected.end(), failed_export.begin(), failed_export.end());
    expected.insert(expected.end(), {
                                        "open(\"/sys/class/gpio/gpio24/direction\", O_WRONLY) = 3",
                                        "write(3 </sys/class/gpio/gpio24/direction>, \"out\") = 3",
                                        "close(3 </sys/class/gpio/gpio24/direction>) = 0",
                                    });
    EXPECT_EQ(log_lines(), expected);
    EXPECT_EQ(board().direction(24), "out");
}

// ---------------------------------------------------------------- pauses, module

using DeviceConfig = BoardTest;

// A pause of 500 ms is 500 sleeps of 1000 microseconds, and a pause of 0 makes no call at all.
// Code that searches a log for pauses has to count these entries, as there is no single long sleep
// to find.
TEST_F(DeviceConfig, DelayIsCountedOutInMillisecondSleeps) {
    DEV_Delay_ms(0);
    EXPECT_EQ(log_lines(), Lines{});
    DEV_Delay_ms(500);
    const auto& log = board().log();
    ASSERT_EQ(log.size(), 500u);
    for (const sim::Call& c : log) {
        // The assertions in the loop stop the test at the first odd entry, where expectations
        // could report the same failure 500 times.
        ASSERT_EQ(c.op, Op::usleep);
        ASSERT_EQ(c.value, 1000u);
    }
}

// Covers a program that starts and ends the module without opening a link. The end must recognise
// that neither link was begun, and so make no close and print no complaint.
TEST_F(DeviceConfig, InitAndExitOfLinksNeverBegunAreSilent) {
    const Printed p = printed_by([] {
        EXPECT_EQ(DEV_ModuleInit(), 0);
        DEV_ModuleExit();
    });
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
}

// Only the SPI link is begun, so the end must close that one and pass over the I2C link without an
// error message. The pin is prepared first to show that ending the module neither unexports it nor
// changes its level.
TEST_F(DeviceConfig, ExitEndsAnOpenSpiLinkAndSkipsTheI2cLink) {
    DEV_GPIO_Mode(24, 1);
    DEV_Digital_Write(24, 1);
    DEV_HARDWARE_SPI_begin(spidev);
    board().clear_log();
    const Printed p = printed_by(DEV_ModuleExit);
    EXPECT_EQ(log_lines(), Lines{"close(3 </dev/spidev0.0>) = 0"});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
    // The pins stay exported at their levels.
    EXPECT_TRUE(board().exported(24));
    EXPECT_EQ(board().output_level(24), true);
}

// The links get descriptors 3 and 4 in the order they are opened, and the module's end closes SPI
// before I2C.
TEST_F(DeviceConfig, ExitEndsSpiThenI2c) {
    DEV_HARDWARE_SPI_begin(spidev);
    DEV_HARDWARE_I2C_begin(i2c_dev);
    board().clear_log();
    const Printed p = printed_by(DEV_ModuleExit);
    EXPECT_EQ(log_lines(), (Lines{"close(3 </dev/spidev0.0>) = 0", "close(4 </dev/i2c-1>) = 0"}));
    EXPECT_EQ(p.out + p.err, "");
}

// ---------------------------------------------------------------- SPI start

using SpiStart = BoardTest;

// A start asks for the word size and reads it back, writes the mode word three times, then sets
// the speed and reads that back. The third mode request adds the LSB-first bit, 0x08. When the
// device refuses it, the start still goes on to the speed requests.
TEST_F(SpiStart, BeginRequestsTheDefaultsWhateverTheDeviceGrants) {
    struct Case {
        const char* name;
        sim::BoardConfig config;
        long lsb_result;
    };
    const std::vector<Case> cases = {
        {"LSB-first refused", stock(), -1},
        {"LSB-first granted", lsb_granted(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.config);
        DEV_HARDWARE_SPI_begin(spidev);
        const auto& log = board().log();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0].text(), "open(\"/dev/spidev0.0\", O_RDWR) = 3");
        EXPECT_EQ(open_flags(), std::vector<int>{O_RDWR});
        EXPECT_EQ(requests(), (std::vector<Request>{
                                  {wr_bits, 8, 0},
                                  {rd_bits, 8, 0},
                                  {wr_mode, 0x00, 0},
                                  {wr_mode, 0x00, 0},
                                  {wr_mode, 0x08, c.lsb_result},
                                  {wr_speed, 2000000, 0},
                                  {rd_speed, 2000000, 0},
                              }));
        // Eight calls are the open and the seven requests above; a call of another kind would make
        // the log longer.
        EXPECT_EQ(log.size(), 8u) << testing::PrintToString(log_lines());
        for (const sim::Call& call : log) {
            EXPECT_EQ(call.fd, 3);
        }
        // The word keeps 0x08 whether or not the device granted it, so later setters build on a
        // value that the device may have turned down.
        EXPECT_EQ(hardware_SPI.mode, 0x08);
        EXPECT_EQ(hardware_SPI.speed, 2000000u);
        EXPECT_EQ(hardware_SPI.delay, 0);
        EXPECT_EQ(hardware_SPI.fd, 3);
        EXPECT_EQ(tr.bits_per_word, 8);
        EXPECT_EQ(tr.speed_hz, 2000000u);
        EXPECT_EQ(tr.delay_usecs, 0);
        // Length and buffer addresses are still zero because a start makes no transfer; they are
        // filled in when bytes are sent.
        EXPECT_EQ(tr.len, 0u);
        EXPECT_EQ(tr.tx_buf, 0u);
        EXPECT_EQ(tr.rx_buf, 0u);
        EXPECT_EQ(tr.cs_change, 0);
    }
}

// The mode is first requested as given and then again with 0x04 and 0x40 cleared: 7 goes out as
// 0x07 and then as 0x03. With two word-size and two speed requests and the open, that makes seven
// calls, and none of them sets the bit order.
TEST_F(SpiStart, BeginSetMakesNoBitOrderRequestAndLeavesTheWordSize) {
    struct Case {
        int mode;
        uint32_t speed;
        uint64_t first_mode;
        uint16_t word; // the given mode with 0x04 and 0x40 cleared
    };
    const std::vector<Case> cases = {
        {0, 500000, 0x00, 0x00},
        {3, 1000000, 0x03, 0x03},
        {7, 4000000, 0x07, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        use(stock());
        DEV_HARDWARE_SPI_beginSet(spidev, c.mode, c.speed);
        ASSERT_FALSE(board().log().empty());
        EXPECT_EQ(board().log()[0].text(), "open(\"/dev/spidev0.0\", O_RDWR) = 3");
        EXPECT_EQ(open_flags(), std::vector<int>{O_RDWR});
        EXPECT_EQ(requests(), (std::vector<Request>{
                                  {wr_bits, 8, 0},
                                  {rd_bits, 8, 0},
                                  {wr_mode, c.first_mode, 0},
                                  {wr_mode, c.word, 0},
                                  {wr_speed, c.speed, 0},
                                  {rd_speed, c.speed, 0},
                              }));
        EXPECT_EQ(board().log().size(), 7u);
        EXPECT_EQ(hardware_SPI.mode, c.word);
        EXPECT_EQ(hardware_SPI.speed, c.speed);
        EXPECT_EQ(hardware_SPI.delay, 0);
        // The device was asked for 8 bits, but this start does not write the size into the
        // transfer record. To spidev a 0 there means the device's own setting, so transfers still
        // go out in words of 8 bits.
        EXPECT_EQ(tr.bits_per_word, 0);
        EXPECT_EQ(tr.speed_hz, c.speed);
        EXPECT_EQ(tr.delay_usecs, 0);
    }
}

// The record's word size of 8 comes from the first start and survives both the end and the second
// start, which does not touch it. The interval of 40 does not survive: the new start puts it back
// to 0 in both records.
TEST_F(SpiStart, RestartWithBeginSetKeepsTheEarlierWordSizeAndResetsTheInterval) {
    DEV_HARDWARE_SPI_begin(spidev);
    DEV_HARDWARE_SPI_SetDataInterval(40);
    DEV_HARDWARE_SPI_end();
    DEV_HARDWARE_SPI_beginSet(spidev, 1, 1000000);
    EXPECT_EQ(tr.bits_per_word, 8);
    EXPECT_EQ(hardware_SPI.mode, 0x01);
    EXPECT_EQ(hardware_SPI.delay, 0);
    EXPECT_EQ(tr.delay_usecs, 0);
    EXPECT_EQ(tr.speed_hz, 1000000u);
}

using SpiStartDeathTest = BoardTest;

// Runs both ways of starting against both causes. In each of the four combinations the process
// must exit with status 1, print its message on standard error only and make no further kernel
// call.
TEST_F(SpiStartDeathTest, DeviceThatCannotBeOpenedEndsTheProcessBeforeAnyRequest) {
    struct Start {
        const char* name;
        void (*start)();
    };
    const std::vector<Start> starts = {
        {"begin", [] { DEV_HARDWARE_SPI_begin(spidev); }},
        {"beginSet", [] { DEV_HARDWARE_SPI_beginSet(spidev, 0, 1000000); }},
    };
    struct Cause {
        const char* name;
        // With the device absent the open fails by itself with ENOENT. With it present a fault is
        // injected below, so that the open is refused with EACCES.
        bool present;
        const char* regex;
    };
    // The expressions are anchored at both ends, so any additional text on standard error fails
    // the match. The line break before the colon belongs to the expected text: the message ends
    // its own line before the error's description follows.
    const std::vector<Cause> causes = {
        {"no device", false, "^Failed to open SPI device\\.\n: No such file or directory\n$"},
        {"open refused", true, "^Failed to open SPI device\\.\n: Permission denied\n$"},
    };
    for (const Start& s : starts) {
        for (const Cause& c : causes) {
            SCOPED_TRACE(std::string(s.name) + ", " + c.name);
            sim::BoardConfig config = stock();
            config.spidev_present = c.present;
            use(config);
            if (c.present) {
                board().inject({Op::open, spidev, 0, EACCES});
            }
            // Any call after the failed open shows up on stderr and breaks the match.
            board().on_call = [](const sim::Call& call) {
                if (call.op != Op::open) {
                    std::fprintf(stderr, "unexpected %s\n", call.text().c_str());
                }
            };
            const std::string out = fresh_stdout_file();
            EXPECT_EXIT(
                {
                    stdout_to(out);
                    s.start();
                },
                testing::ExitedWithCode(1), c.regex);
            // The parent reads the file after the child has exited. Unlike the I2C start, a failed
            // SPI start leaves standard output empty.
            EXPECT_EQ(slurp(out), "");
        }
    }
}

// ---------------------------------------------------------------- SPI mode word

using SpiModeWord = BoardTest;

// Each row sets the word by hand, calls one setter and checks the new word, the single request and
// the result 1. The configuration grants the LSB-first bit, so that rows whose word contains 0x08
// are not refused.
TEST_F(SpiModeWord, EachSetterChangesTheWordAndRequestsItsLowByte) {
    struct Case {
        const char* name;
        int (*set)(int);
        uint16_t before;
        int arg;
        uint16_t after;
    };
    // Mode clears the two lowest bits and the upper byte, then ors in its argument: 0x15E with 1
    // gives 0x5C, then 0x5D. CSEN sets 0x40 for 1 and clears it for the other values tried.
    // ChipSelect 0 clears 0x04 and 0x40, 1 sets 0x04 and clears 0x40, 3 sets 0x40 and keeps 0x04.
    // SetBitOrder and SetBusMode set their bit for 0 and clear it for 1. The remaining arguments
    // leave the word as it is, yet a request is still made.
    const std::vector<Case> cases = {
        {"Mode", DEV_HARDWARE_SPI_Mode, 0x08, 3, 0x0B},
        {"Mode", DEV_HARDWARE_SPI_Mode, 0x00, 5, 0x05},
        {"Mode", DEV_HARDWARE_SPI_Mode, 0x5F, 0, 0x5C},
        {"Mode", DEV_HARDWARE_SPI_Mode, 0x15E, 1, 0x5D},      // upper byte cleared
        {"Mode", DEV_HARDWARE_SPI_Mode, 0x00, 0x102, 0x102},  // only 0x02 reaches the device
        {"Mode", DEV_HARDWARE_SPI_Mode, 0x00, 0x10002, 0x02}, // low 16 bits of the argument
        {"CSEN", DEV_HARDWARE_SPI_CSEN, 0x05, 1, 0x45},
        {"CSEN", DEV_HARDWARE_SPI_CSEN, 0x40, 1, 0x40},
        {"CSEN", DEV_HARDWARE_SPI_CSEN, 0x45, 0, 0x05},
        {"CSEN", DEV_HARDWARE_SPI_CSEN, 0x45, 2, 0x05},
        {"ChipSelect", DEV_HARDWARE_SPI_ChipSelect, 0x47, 0, 0x03},
        {"ChipSelect", DEV_HARDWARE_SPI_ChipSelect, 0x43, 1, 0x07},
        {"ChipSelect", DEV_HARDWARE_SPI_ChipSelect, 0x04, 3, 0x44},
        {"ChipSelect", DEV_HARDWARE_SPI_ChipSelect, 0x00, 3, 0x40},
        {"ChipSelect", DEV_HARDWARE_SPI_ChipSelect, 0x4B, 2, 0x4B},
        {"SetBitOrder", DEV_HARDWARE_SPI_SetBitOrder, 0x03, 0, 0x0B},
        {"SetBitOrder", DEV_HARDWARE_SPI_SetBitOrder, 0x0B, 1, 0x03},
        {"SetBitOrder", DEV_HARDWARE_SPI_SetBitOrder, 0x0B, 2, 0x0B},
        {"SetBusMode", DEV_HARDWARE_SPI_SetBusMode, 0x01, 0, 0x11},
        {"SetBusMode", DEV_HARDWARE_SPI_SetBusMode, 0x11, 1, 0x01},
        {"SetBusMode", DEV_HARDWARE_SPI_SetBusMode, 0x11, 5, 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.arg) + ") on " +
                     std::to_string(c.before));
        use(lsb_granted());
        DEV_HARDWARE_SPI_begin(spidev);
        // Writing the field directly makes no request, so the device still holds the word from the
        // start until the setter sends the new one.
        hardware_SPI.mode = c.before;
        board().clear_log();
        EXPECT_EQ(c.set(c.arg), 1);
        // This request carries one byte, so bits above 0xFF stay in the record and never reach the
        // device: a word of 0x102 is sent as 0x02.
        EXPECT_EQ(requests(), (std::vector<Request>{{wr_mode, uint64_t{c.after} & 0xFF, 0}}));
        EXPECT_EQ(board().log().size(), 1u);
        EXPECT_EQ(hardware_SPI.mode, c.after);
    }
}

// Follows one word through a chain of setters, starting from the 0x08 that the start leaves: 0x0C,
// 0x4C, 0x0C, 0x0F, 0x07, 0x17. Each step changes its own bits and carries the rest along, so the
// order of the calls decides which words the device sees on the way.
TEST_F(SpiModeWord, SettersBuildOnTheWordThatBeginLeft) {
    use(lsb_granted());
    DEV_HARDWARE_SPI_begin(spidev);
    board().clear_log();
    EXPECT_EQ(DEV_HARDWARE_SPI_ChipSelect(1), 1);
    EXPECT_EQ(DEV_HARDWARE_SPI_ChipSelect(3), 1);
    EXPECT_EQ(hardware_SPI.mode, 0x4C); // 0x04 and 0x40 both held
    EXPECT_EQ(DEV_HARDWARE_SPI_CSEN(0), 1);
    EXPECT_EQ(DEV_HARDWARE_SPI_Mode(3), 1);
    EXPECT_EQ(DEV_HARDWARE_SPI_SetBitOrder(1), 1);
    EXPECT_EQ(DEV_HARDWARE_SPI_SetBusMode(0), 1);
    EXPECT_EQ(requests(), (std::vector<Request>{
                              {wr_mode, 0x0C, 0},
                              {wr_mode, 0x4C, 0},
                              {wr_mode, 0x0C, 0},
                              {wr_mode, 0x0F, 0},
                              {wr_mode, 0x07, 0},
                              {wr_mode, 0x17, 0},
                          }));
    EXPECT_EQ(board().spi_mode(), 0x17);
}

TEST_F(SpiModeWord, ModeThreeAfterBeginOnTheStockBoardIsRefused) {
    // The word still holds the LSB-first bit that the device refused.
    DEV_HARDWARE_SPI_begin(spidev);
    // The start's own refused mode request is dropped from the log here, so that the one entry
    // expected below is the setter's.
    board().clear_log();
    EXPECT_EQ(DEV_HARDWARE_SPI_Mode(3), -1);
    EXPECT_EQ(requests(), (std::vector<Request>{{wr_mode, 0x0B, -1}}));
    // The refused word stays in the record: 0x08 with 3 added is 0x0B, although the call returned
    // -1.
    EXPECT_EQ(hardware_SPI.mode, 0x0B);
}

TEST_F(SpiModeWord, EverySetterReturnsMinusOneWhenItsRequestFails) {
    struct Case {
        const char* name;
        int (*set)(int);
        int arg;
    };
    const std::vector<Case> cases = {
        {"Mode", DEV_HARDWARE_SPI_Mode, 0},
        {"CSEN", DEV_HARDWARE_SPI_CSEN, 1},
        {"ChipSelect", DEV_HARDWARE_SPI_ChipSelect, 2}, // changes nothing, still asks
        {"SetBitOrder", DEV_HARDWARE_SPI_SetBitOrder, 1},
        {"SetBusMode", DEV_HARDWARE_SPI_SetBusMode, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(lsb_granted());
        DEV_HARDWARE_SPI_begin(spidev);
        // Injected after the start, because the start sends mode requests itself and would run
        // into the fault as well.
        board().inject({Op::ioctl, "", wr_mode, EIO});
        board().clear_log();
        EXPECT_EQ(c.set(c.arg), -1);
        EXPECT_EQ(requests().size(), 1u);
    }
}

// The last number in the fault limits it to one request. The first setter fails but leaves 0x08 |
// 0x10 = 0x18 in the record; the second adds 0x40 and sends 0x58, so the device receives both
// changes at once. A caller that gets -1 must not assume that its change was undone.
TEST_F(SpiModeWord, FailedRequestKeepsTheChangeForTheNextRequest) {
    use(lsb_granted());
    DEV_HARDWARE_SPI_begin(spidev);
    board().inject({Op::ioctl, "", wr_mode, EIO, -1, 1});
    board().clear_log();
    EXPECT_EQ(DEV_HARDWARE_SPI_SetBusMode(0), -1);
    EXPECT_EQ(hardware_SPI.mode, 0x18);
    EXPECT_EQ(DEV_HARDWARE_SPI_CSEN(1), 1);
    EXPECT_EQ(requests(), (std::vector<Request>{{wr_mode, 0x18, -1}, {wr_mode, 0x58, 0}}));
}

// ---------------------------------------------------------------- SPI speed, interval

using SpiSettings = BoardTest;

// The layer stores the speed it reads back, not the one it asked for. With a cap of 1000000, the
// default of 2000000 and a request for 3000000 both end at 1000000, while 250000 lies below the
// cap and is kept as asked.
TEST_F(SpiSettings, GrantedSpeedIsTakenOver) {
    sim::BoardConfig config = stock();
    config.max_speed_hz = 1000000;
    use(config);
    DEV_HARDWARE_SPI_begin(spidev);
    EXPECT_EQ(hardware_SPI.speed, 1000000u);
    EXPECT_EQ(tr.speed_hz, 1000000u);
    board().clear_log();
    // The return value is 1 even though the device granted less than was asked, so a caller has to
    // look at the record to learn the real speed.
    EXPECT_EQ(DEV_HARDWARE_SPI_setSpeed(3000000), 1);
    EXPECT_EQ(requests(), (std::vector<Request>{{wr_speed, 3000000, 0}, {rd_speed, 1000000, 0}}));
    EXPECT_EQ(hardware_SPI.speed, 1000000u);
    EXPECT_EQ(tr.speed_hz, 1000000u);
    board().clear_log();
    EXPECT_EQ(DEV_HARDWARE_SPI_setSpeed(250000), 1);
    EXPECT_EQ(requests(), (std::vector<Request>{{wr_speed, 250000, 0}, {rd_speed, 250000, 0}}));
    EXPECT_EQ(hardware_SPI.speed, 250000u);
    EXPECT_EQ(tr.speed_hz, 250000u);
}

// Setting a speed takes a write and a read-back, and either may fail. A refused write stops at
// once, so there is one request; a refused read-back comes after a write that worked, so there are
// two. Both records keep the 2000000 of the start in either case.
TEST_F(SpiSettings, RefusedSpeedKeepsThePreviousOne) {
    struct Case {
        const char* name;
        unsigned long refused;
        std::vector<Request> made;
    };
    const std::vector<Case> cases = {
        {"write refused", wr_speed, {{wr_speed, 8000000, -1}}},
        {"read-back refused", rd_speed, {{wr_speed, 8000000, 0}, {rd_speed, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(stock());
        DEV_HARDWARE_SPI_begin(spidev);
        board().inject({Op::ioctl, "", c.refused, EINVAL});
        board().clear_log();
        EXPECT_EQ(DEV_HARDWARE_SPI_setSpeed(8000000), -1);
        EXPECT_EQ(requests(), c.made);
        EXPECT_EQ(hardware_SPI.speed, 2000000u);
        EXPECT_EQ(tr.speed_hz, 2000000u);
    }
}

// The interval is only stored, in the link's record and in the transfer record. It reaches the
// device as a field of each message, so it takes effect with the next transfer and not at the
// moment of the call.
TEST_F(SpiSettings, DataIntervalMakesNoRequestAndTravelsWithEachTransfer) {
    DEV_HARDWARE_SPI_begin(spidev);
    board().clear_log();
    DEV_HARDWARE_SPI_SetDataInterval(250);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(hardware_SPI.delay, 250);
    EXPECT_EQ(tr.delay_usecs, 250);
    DEV_SPI_WriteByte(0x5C);
    const auto messages = test::calls(board(), Op::ioctl);
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].message.size(), 1u);
    EXPECT_EQ(messages[0].message[0].delay_usecs, 250);
}

// ---------------------------------------------------------------- SPI transfers

using SpiTransfer = BoardTest;

// Both ways of sending one byte must result in one message with one record of length 1. The byte
// that comes back is 0, as the panel sends nothing. The record also carries the link's speed and
// word size, and its other fields stay 0.
TEST_F(SpiTransfer, OneByteGoesAsOneRecordWithSeparateBuffers) {
    struct Case {
        const char* name;
        std::function<void(uint8_t)> send;
    };
    const std::vector<Case> cases = {
        {"TransferByte", [](uint8_t b) { EXPECT_EQ(DEV_HARDWARE_SPI_TransferByte(b), 0); }},
        {"WriteByte", [](uint8_t b) { DEV_SPI_WriteByte(b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(stock());
        DEV_HARDWARE_SPI_begin(spidev);
        board().clear_log();
        c.send(0xA5);
        const auto& log = board().log();
        ASSERT_EQ(log.size(), 1u);
        const sim::Call& call = log[0];
        EXPECT_EQ(call.op, Op::ioctl);
        EXPECT_EQ(call.fd, 3);
        EXPECT_EQ(call.request, message_1);
        // For a message the answer is the number of bytes transferred, so 1 here counts bytes and
        // is not a flag for success.
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.bytes, std::vector<uint8_t>{0xA5}); // read through tx_buf
        ASSERT_EQ(call.message.size(), 1u);
        const spi_ioc_transfer& m = call.message[0];
        EXPECT_EQ(m.len, 1u);
        EXPECT_NE(m.tx_buf, 0u);
        EXPECT_NE(m.rx_buf, 0u);
        // Separate buffers keep the byte that arrives from overwriting the one being sent.
        EXPECT_NE(m.tx_buf, m.rx_buf);
        EXPECT_EQ(m.speed_hz, 2000000u);
        EXPECT_EQ(m.bits_per_word, 8);
        EXPECT_EQ(m.delay_usecs, 0);
        EXPECT_EQ(m.cs_change, 0);
        EXPECT_EQ(m.tx_nbits, 0);
        EXPECT_EQ(m.rx_nbits, 0);
        EXPECT_EQ(m.word_delay_usecs, 0);
    }
}

// The same memory serves for sending and receiving, so the caller's data is replaced by what comes
// in. A caller that needs its bytes afterwards has to send a copy.
TEST_F(SpiTransfer, SeveralBytesAreExchangedInPlace) {
    struct Case {
        const char* name;
        std::function<void(uint8_t*, uint32_t)> send;
    };
    const std::vector<Case> cases = {
        {"Transfer", [](uint8_t* p, uint32_t n) { EXPECT_EQ(DEV_HARDWARE_SPI_Transfer(p, n), 1); }},
        {"Write_nByte", [](uint8_t* p, uint32_t n) { DEV_SPI_Write_nByte(p, n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(stock());
        DEV_HARDWARE_SPI_begin(spidev);
        board().clear_log();
        // Four bytes are set up and three are sent. The fourth must still be 0x78 at the end,
        // which shows that nothing past the given length is written.
        uint8_t buffer[4] = {0x12, 0x34, 0x56, 0x78};
        c.send(buffer, 3);
        const auto& log = board().log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].request, message_1);
        EXPECT_EQ(log[0].bytes, (std::vector<uint8_t>{0x12, 0x34, 0x56}));
        ASSERT_EQ(log[0].message.size(), 1u);
        const spi_ioc_transfer& m = log[0].message[0];
        // The kernel's record holds addresses as 64-bit integers on 32-bit systems too, so the
        // pointer is widened by way of uintptr_t before the comparison.
        const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer));
        EXPECT_EQ(m.len, 3u);
        EXPECT_EQ(m.tx_buf, address);
        EXPECT_EQ(m.rx_buf, address);
        // The panel drives nothing back: what came in is zeros, over what went out.
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4),
                  (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x78}));
    }
}

// The injected answer takes the place of the board's. Only its sign counts: 0 and -1 give -1, and
// 1 gives 1 although three bytes were asked for. A partial count is thus reported as success.
TEST_F(SpiTransfer, TransferSucceedsOnlyOnAPositiveCount) {
    struct Case {
        long answer;
        int result;
    };
    for (const Case& c : std::vector<Case>{{0, -1}, {-1, -1}, {1, 1}}) {
        SCOPED_TRACE(c.answer);
        use(stock());
        DEV_HARDWARE_SPI_begin(spidev);
        board().inject({Op::ioctl, "", message_1, EIO, c.answer});
        uint8_t buffer[3] = {1, 2, 3};
        EXPECT_EQ(DEV_HARDWARE_SPI_Transfer(buffer, 3), c.result);
    }
}

// ---------------------------------------------------------------- SPI end

using SpiEnd = BoardTest;

// The end closes the file and sets the mode word to 0, while speed, interval, word size and even
// the descriptor number remain in the records. The number left behind cannot tell whether the link
// is open, so other code must not judge by it.
TEST_F(SpiEnd, EndClosesTheDeviceAndKeepsTheSettings) {
    DEV_HARDWARE_SPI_begin(spidev);
    DEV_HARDWARE_SPI_SetDataInterval(7);
    board().clear_log();
    const Printed p = printed_by(DEV_HARDWARE_SPI_end);
    EXPECT_EQ(log_lines(), Lines{"close(3 </dev/spidev0.0>) = 0"});
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(hardware_SPI.mode, 0);
    EXPECT_EQ(hardware_SPI.speed, 2000000u);
    EXPECT_EQ(hardware_SPI.delay, 7);
    EXPECT_EQ(hardware_SPI.fd, 3);
    EXPECT_EQ(tr.speed_hz, 2000000u);
    EXPECT_EQ(tr.bits_per_word, 8);
    EXPECT_EQ(tr.delay_usecs, 7);
}

TEST_F(SpiEnd, SecondEndReportsBadDescriptorAndClosesNothing) {
    DEV_HARDWARE_SPI_begin(spidev);
    DEV_HARDWARE_SPI_end();
    // The stale number now belongs to another file, which must stay open.
    const int other = board().open(i2c_dev, O_RDWR);
    // The test proves something only if the I2C file really received the number 3 that the SPI
    // link gave up, so it stops here otherwise.
    ASSERT_EQ(other, 3);
    board().clear_log();
    const Printed p = printed_by(DEV_HARDWARE_SPI_end);
    // The error is reported without a close reaching the kernel. A close on the old number would
    // have shut the I2C device.
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.err, "Failed to close SPI device.\n: Bad file descriptor\n");
    EXPECT_EQ(p.out, "");
    EXPECT_TRUE(board().fd_open(other));
}

// A link that was never begun is told apart from one already ended: the first ends without a word,
// the second reports a bad descriptor.
TEST_F(SpiEnd, EndOfALinkNeverBegunIsSilent) {
    const Printed p = printed_by(DEV_HARDWARE_SPI_end);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.out + p.err, "");
}

TEST_F(SpiEnd, FailedCloseIsReported) {
    // The fault names the file, so it can be set before the start; it waits until that file is
    // closed.
    board().inject({Op::close, spidev, 0, EIO});
    DEV_HARDWARE_SPI_begin(spidev);
    board().clear_log();
    Printed p = printed_by(DEV_HARDWARE_SPI_end);
    EXPECT_EQ(log_lines(), Lines{"close(3 </dev/spidev0.0>) = -1 EIO"});
    EXPECT_EQ(p.err, "Failed to close SPI device.\n: Input/output error\n");
    EXPECT_EQ(p.out, "");
    // A failed close still gives the descriptor up; a further end leaves it alone.
    board().clear_log();
    p = printed_by(DEV_HARDWARE_SPI_end);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.err, "Failed to close SPI device.\n: Bad file descriptor\n");
}

// ---------------------------------------------------------------- I2C

using I2cLink = BoardTest;

// The start of the I2C link is a single open. It sends no target address, which takes a separate
// call before bytes are exchanged.
TEST_F(I2cLink, BeginOpensTheDeviceReadWrite) {
    DEV_HARDWARE_I2C_begin(i2c_dev);
    EXPECT_EQ(log_lines(), Lines{"open(\"/dev/i2c-1\", O_RDWR) = 3"});
    EXPECT_EQ(open_flags(), std::vector<int>{O_RDWR});
    EXPECT_EQ(hardware_i2c.fd, 3);
}

// The address itself is the request's argument, so the log must show 0x3C as the value. When the
// kernel accepts it, nothing is printed.
TEST_F(I2cLink, TargetAddressGoesByValue) {
    DEV_HARDWARE_I2C_begin(i2c_dev);
    board().clear_log();
    const Printed p = printed_by([] { DEV_HARDWARE_I2C_setSlaveAddress(0x3C); });
    EXPECT_EQ(requests(), (std::vector<Request>{{i2c_slave, 0x3C, 0}}));
    EXPECT_EQ(board().log()[0].fd, 3);
    EXPECT_EQ(p.out + p.err, "");
}

// The function returns 0 whether three bytes were written or the kernel answered -1. The real
// outcome appears only in the board's log, so callers cannot detect a missing device through this
// result.
TEST_F(I2cLink, WriteIsOneWriteWhateverItsOutcome) {
    struct Case {
        uint8_t address;
        long answer;
    };
    // 0x50 is addressable but no device answers there.
    for (const Case& c : std::vector<Case>{{0x3C, 3}, {0x50, -1}}) {
        SCOPED_TRACE(int{c.address});
        use(stock());
        DEV_HARDWARE_I2C_begin(i2c_dev);
        DEV_HARDWARE_I2C_setSlaveAddress(c.address);
        board().clear_log();
        const uint8_t bytes[3] = {0x10, 0xAA, 0xBB};
        EXPECT_EQ(DEV_HARDWARE_I2C_write(bytes, 3), 0);
        const auto& log = board().log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].op, Op::write);
        EXPECT_EQ(log[0].fd, 3);
        EXPECT_EQ(log[0].bytes, (std::vector<uint8_t>{0x10, 0xAA, 0xBB}));
        EXPECT_EQ(log[0].result, c.answer);
    }
}

// Reading a register takes two separate calls: a write of the register number, then a read of the
// data. The read is made even when no device answers at the address, and the function returns 0 in
// each case, so only the buffer shows whether data came.
TEST_F(I2cLink, RegisterReadWritesTheRegisterThenReads) {
    struct Case {
        const char* name;
        uint8_t address;
        uint32_t count;
        long answer;
        std::vector<uint8_t> buffer_after;
    };
    // The emulated target at 0x3C holds i in register i.
    const std::vector<Case> cases = {
        {"four bytes", 0x3C, 4, 4, {0x20, 0x21, 0x22, 0x23, 0xEE}},
        {"no bytes", 0x3C, 0, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"no device", 0x50, 4, -1, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(stock());
        DEV_HARDWARE_I2C_begin(i2c_dev);
        DEV_HARDWARE_I2C_setSlaveAddress(c.address);
        board().clear_log();
        // The buffer is one byte longer than the largest read and filled with 0xEE. Bytes that are
        // still 0xEE afterwards were not written: the fifth after a read of four, and all five
        // after an empty or failed read.
        std::vector<uint8_t> buffer(5, 0xEE);
        EXPECT_EQ(DEV_HARDWARE_I2C_read(0x20, buffer.data(), c.count), 0);
        const auto& log = board().log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].op, Op::write);
        EXPECT_EQ(log[0].fd, 3);
        EXPECT_EQ(log[0].bytes, std::vector<uint8_t>{0x20});
        EXPECT_EQ(log[1].op, Op::read);
        EXPECT_EQ(log[1].fd, 3);
        // The count is passed on as it is, so a read of 0 bytes still makes a read call.
        EXPECT_EQ(log[1].value, c.count);
        EXPECT_EQ(log[1].result, c.answer);
        EXPECT_EQ(buffer, c.buffer_after);
    }
}

// As with the SPI link, the second end knows that the link is closed: it prints the text for a bad
// descriptor and makes no close call.
TEST_F(I2cLink, EndClosesOnceThenReportsBadDescriptor) {
    DEV_HARDWARE_I2C_begin(i2c_dev);
    board().clear_log();
    Printed p = printed_by(DEV_HARDWARE_I2C_end);
    EXPECT_EQ(log_lines(), Lines{"close(3 </dev/i2c-1>) = 0"});
    EXPECT_EQ(p.out + p.err, "");
    board().clear_log();
    p = printed_by(DEV_HARDWARE_I2C_end);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.err, "Failed to close i2c device.\n: Bad file descriptor\n");
    EXPECT_EQ(p.out, "");
}

// Without a start there is nothing to close and nothing to report, in contrast to a second end.
TEST_F(I2cLink, EndOfALinkNeverBegunIsSilent) {
    const Printed p = printed_by(DEV_HARDWARE_I2C_end);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.out + p.err, "");
}

// The close is tried once, and its error text goes to standard error; standard output stays empty.
TEST_F(I2cLink, FailedCloseIsReported) {
    board().inject({Op::close, i2c_dev, 0, EIO});
    DEV_HARDWARE_I2C_begin(i2c_dev);
    board().clear_log();
    const Printed p = printed_by(DEV_HARDWARE_I2C_end);
    EXPECT_EQ(log_lines(), Lines{"close(3 </dev/i2c-1>) = -1 EIO"});
    EXPECT_EQ(p.err, "Failed to close i2c device.\n: Input/output error\n");
    EXPECT_EQ(p.out, "");
}

using I2cLinkDeathTest = BoardTest;

// Two messages are expected on two streams: the text with the reason on standard error, and a
// shorter one ending in "\r\n" on standard output, which the child redirects to a file so that the
// parent can check it.
TEST_F(I2cLinkDeathTest, DeviceThatCannotBeOpenedEndsTheProcess) {
    sim::BoardConfig config = stock();
    config.i2c_present = false;
    use(config);
    const std::string out = fresh_stdout_file();
    EXPECT_EXIT(
        {
            stdout_to(out);
            DEV_HARDWARE_I2C_begin(i2c_dev);
        },
        testing::ExitedWithCode(1),
        "^Failed to open i2c device\\.\n: No such file or directory\n$");
    EXPECT_EQ(slurp(out), "Failed to open i2c device\r\n");
}

// Here the message goes to standard output alone, so the expression for standard error accepts
// nothing but empty text. The link is opened before the child starts, which leaves the refused
// address as the only cause of the exit.
TEST_F(I2cLinkDeathTest, RefusedTargetAddressEndsTheProcess) {
    struct Case {
        const char* name;
        uint8_t address;
        // The addresses that a kernel driver already holds. The second case needs none, since 0x80
        // is refused for its value alone.
        std::set<int> claimed;
    };
    const std::vector<Case> cases = {
        {"EBUSY: held by a kernel driver", 0x3C, {0x3C}},
        {"EINVAL: above 0x7F", 0x80, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BoardConfig config = stock();
        config.i2c_claimed = c.claimed;
        use(config);
        DEV_HARDWARE_I2C_begin(i2c_dev);
        const std::string out = fresh_stdout_file();
        EXPECT_EXIT(
            {
                stdout_to(out);
                DEV_HARDWARE_I2C_setSlaveAddress(c.address);
            },
            testing::ExitedWithCode(1), "^$");
        EXPECT_EQ(slurp(out), "Failed to access bus.\n");
    }
}

// ---------------------------------------------------------------- links that are not open

// Before the first start the descriptor fields hold 0 (standard input);
// after an end they hold a number that the next open hands to another file.
// Whatever the number, a link that is not open sends nothing to it: no
// kernel call at all, no message, and each operation gives what it gives
// when its request fails. Each case runs on a device of its own (its own
// SPI and I2C links) on a fresh board; the flat functions, whose links are
// the process's, are checked against the same values in tests of their own.

using oled::device::Device;

// One SPI operation as a caller makes it, on a device's link and through
// the flat functions, with what a refused request gives: its result, the
// mode word it leaves (the word is 0 beforehand) and the transfer record's
// fields it fills in.
struct SpiOperation {
    const char* name;
    std::function<int(Device&)> on_device;
    std::function<int()> flat;
    int result;
    // Setters change the word even though their request cannot be made, so this is the value a
    // successful call would also leave, for instance 0x03 for mode 3 on a word of 0.
    uint16_t mode_after;
    // Setters must find and leave a length of 0. The flat functions share one transfer record that
    // is not reset between operations, so in the list below the setters have to stand before the
    // transfers; after a transfer of three bytes a setter would find 3 here.
    uint32_t len_after;
    // What becomes of the two buffer addresses: they stay as they were, they point to two
    // different buffers of the layer, or both point to the caller's bytes.
    enum class Buffers { untouched, separate, callers } buffers;
};

// Kept outside the functions so that the operations, which capture nothing, and the check can use
// the same bytes and the same address. The check refills it before each operation.
uint8_t caller_bytes[3] = {};

std::vector<SpiOperation> spi_operations() {
    using B = SpiOperation::Buffers;
    // Operations that make a request give -1. Sending one byte gives the received byte, which is 0
    // here, and the two functions without a result are given a 0 by their wrappers. A new
    // operation needs a row with both its device form and its flat form.
    return {
        {"setSpeed", [](Device& d) { return d.spi().set_speed(8000000); },
         [] { return DEV_HARDWARE_SPI_setSpeed(8000000); }, -1, 0x00, 0, B::untouched},
        {"Mode", [](Device& d) { return d.spi().mode(3); }, [] { return DEV_HARDWARE_SPI_Mode(3); },
         -1, 0x03, 0, B::untouched},
        {"CSEN", [](Device& d) { return d.spi().csen(1); }, [] { return DEV_HARDWARE_SPI_CSEN(1); },
         -1, 0x40, 0, B::untouched},
        {"ChipSelect", [](Device& d) { return d.spi().chip_select(1); },
         [] { return DEV_HARDWARE_SPI_ChipSelect(1); }, -1, 0x04, 0, B::untouched},
        {"SetBitOrder", [](Device& d) { return d.spi().set_bit_order(0); },
         [] { return DEV_HARDWARE_SPI_SetBitOrder(0); }, -1, 0x08, 0, B::untouched},
        {"SetBusMode", [](Device& d) { return d.spi().set_bus_mode(0); },
         [] { return DEV_HARDWARE_SPI_SetBusMode(0); }, -1, 0x10, 0, B::untouched},
        {"TransferByte", [](Device& d) { return int{d.spi().transfer_byte(0xA5)}; },
         [] { return int{DEV_HARDWARE_SPI_TransferByte(0xA5)}; }, 0, 0x00, 1, B::separate},
        {"Transfer", [](Device& d) { return d.spi().transfer(caller_bytes, 3); },
         [] { return DEV_HARDWARE_SPI_Transfer(caller_bytes, 3); }, -1, 0x00, 3, B::callers},
        {"WriteByte",
         [](Device& d) {
             d.spi_write_byte(0xA5);
             return 0;
         },
         [] {
             DEV_SPI_WriteByte(0xA5);
             return 0;
         },
         0, 0x00, 1, B::separate},
        {"Write_nByte",
         [](Device& d) {
             d.spi_write_n(caller_bytes, 3);
             return 0;
         },
         [] {
             DEV_SPI_Write_nByte(caller_bytes, 3);
             return 0;
         },
         0, 0x00, 3, B::callers},
    };
}

// Runs one operation (`run`) on an SPI link that is not open, whose
// records are `record` and `transfer`, and checks that it reached no file
// and left the records as a refused request leaves them.
void expect_spi_operation_touches_nothing(const SpiOperation& op, const std::function<int()>& run,
                                          const HARDWARE_SPI& record,
                                          const spi_ioc_transfer& transfer) {
    // The parameters refer to the live records, which the operation may change, so copies are
    // taken first to compare against.
    const HARDWARE_SPI record_before = record;
    const spi_ioc_transfer transfer_before = transfer;
    // The expected mode words in the table are worked out from 0, so any other start would make
    // the comparison meaningless.
    ASSERT_EQ(record_before.mode, 0);
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56};
    std::copy(bytes.begin(), bytes.end(), caller_bytes);
    sim::board().clear_log();
    // Cleared beforehand so that an EBADF seen afterwards must come from the operation, and saved
    // right after it because the checks below may change errno.
    errno = 0;
    int result = 0;
    const Printed p = printed_by([&] { result = run(); });
    const int error = errno;
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(result, op.result);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(record.mode, op.mode_after);
    // Speed, interval and descriptor number must be as they were; the mode word and the transfer's
    // length and addresses are what an operation may alter here.
    EXPECT_EQ(record.speed, record_before.speed);
    EXPECT_EQ(record.delay, record_before.delay);
    EXPECT_EQ(record.fd, record_before.fd);
    EXPECT_EQ(transfer.speed_hz, transfer_before.speed_hz);
    EXPECT_EQ(transfer.bits_per_word, transfer_before.bits_per_word);
    EXPECT_EQ(transfer.delay_usecs, transfer_before.delay_usecs);
    EXPECT_EQ(transfer.len, op.len_after);
    const auto callers = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(caller_bytes));
    switch (op.buffers) {
    case SpiOperation::Buffers::untouched:
        EXPECT_EQ(transfer.tx_buf, transfer_before.tx_buf);
        EXPECT_EQ(transfer.rx_buf, transfer_before.rx_buf);
        break;
    case SpiOperation::Buffers::separate:
        EXPECT_NE(transfer.tx_buf, 0u);
        EXPECT_NE(transfer.rx_buf, 0u);
        EXPECT_NE(transfer.tx_buf, transfer.rx_buf);
        break;
    case SpiOperation::Buffers::callers:
        EXPECT_EQ(transfer.tx_buf, callers);
        EXPECT_EQ(transfer.rx_buf, callers);
        break;
    }
    // The bytes are unchanged, whereas a transfer on an open link would have replaced them with
    // the zeros that come in.
    EXPECT_EQ(std::vector<uint8_t>(caller_bytes, caller_bytes + 3), bytes);
    // Nothing reached the panel either.
    EXPECT_EQ(sim::board().spi_transfers(), 0u);
}

// A scene that leaves a device's link not open, perhaps with another file
// holding the number that link's record names.
struct Scene {
    const char* name;
    // Runs on a fresh device before the operation under test. Its kernel calls do not count, since
    // the check clears the log before it starts.
    std::function<void(Device&)> setup;
};

// Every SPI operation, each on a fresh device on a fresh board after the
// scene's setup.
void expect_spi_operations_touch_nothing(const std::vector<Scene>& scenes) {
    for (const Scene& scene : scenes) {
        for (const SpiOperation& op : spi_operations()) {
            SCOPED_TRACE(std::string(scene.name) + ": " + op.name);
            // Board and device are new for each pair of scene and operation, so no mode word or
            // transfer length is carried over from the row before.
            sim::reset_board(stock()).keep_log(true);
            Device device(test::defined_options());
            scene.setup(device);
            expect_spi_operation_touches_nothing(
                op, [&] { return op.on_device(device); }, device.spi().record(),
                device.spi().transfer_record());
        }
    }
}

// The I2C link opened right after the SPI end takes the number it gave up.
void spi_ended_and_its_number_taken(Device& d) {
    ASSERT_EQ(d.spi().begin(spidev), 0);
    ASSERT_EQ(d.spi().end(), 0);
    ASSERT_EQ(d.i2c().begin(i2c_dev), 0);
    // The SPI record still holds its old number after the end, so equal numbers mean that a stray
    // request would now land on the I2C device. Without this equality the scene would not test
    // what it is meant to.
    ASSERT_EQ(d.i2c().record().fd, d.spi().record().fd);
}

// The other way round: the SPI link takes the number of the ended I2C link.
void i2c_ended_and_its_number_taken(Device& d) {
    ASSERT_EQ(d.i2c().begin(i2c_dev), 0);
    ASSERT_EQ(d.i2c().end(), 0);
    ASSERT_EQ(d.spi().begin(spidev), 0);
    ASSERT_EQ(d.spi().record().fd, d.i2c().record().fd);
}

// The same two through the flat functions.
void flat_spi_ended_and_its_number_taken() {
    DEV_HARDWARE_SPI_begin(spidev);
    DEV_HARDWARE_SPI_end();
    DEV_HARDWARE_I2C_begin(i2c_dev);
    // The flat functions share the process's records, hence the comparison of the two global
    // structures here.
    ASSERT_EQ(hardware_i2c.fd, hardware_SPI.fd);
}

void flat_i2c_ended_and_its_number_taken() {
    DEV_HARDWARE_I2C_begin(i2c_dev);
    DEV_HARDWARE_I2C_end();
    DEV_HARDWARE_SPI_begin(spidev);
    ASSERT_EQ(hardware_SPI.fd, hardware_i2c.fd);
}

using SpiLinkNotOpen = BoardTest;

// The operations run with no file open at all and then with the I2C device on descriptor 3. The
// data interval is checked apart from the table, since it gives no result and only fills in the
// two records.
TEST_F(SpiLinkNotOpen, BeforeAnyStartNothingReachesStandardInputOrAnotherFile) {
    expect_spi_operations_touch_nothing({
        {"nothing else open", [](Device&) {}},
        {"I2C link open on descriptor 3", [](Device& d) { ASSERT_EQ(d.i2c().begin(i2c_dev), 0); }},
    });
    use(stock());
    Device device(test::defined_options());
    device.spi().set_data_interval(9); // makes no request on an open link either
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(device.spi().record().delay, 9);
    EXPECT_EQ(device.spi().transfer_record().delay_usecs, 9);
}

// After an end the record still names the old number. The operations must fail in the same way
// whether that number is free or belongs to another file.
TEST_F(SpiLinkNotOpen, AfterTheEndNothingReachesTheFileThatTookTheNumber) {
    expect_spi_operations_touch_nothing({
        {"number free",
         [](Device& d) {
             ASSERT_EQ(d.spi().begin(spidev), 0);
             ASSERT_EQ(d.spi().end(), 0);
         }},
        {"number taken by the I2C device", spi_ended_and_its_number_taken},
    });
}

// The flat functions, on the process's one link, one operation after the
// other: the mode word goes back to the 0 each operation's values start
// from, as the link's record is the process's.
TEST_F(SpiLinkNotOpen, FlatFunctionsBeforeAnyStartGiveTheSame) {
    DEV_HARDWARE_I2C_begin(i2c_dev); // another file on descriptor 3
    for (const SpiOperation& op : spi_operations()) {
        SCOPED_TRACE(op.name);
        hardware_SPI.mode = 0;
        expect_spi_operation_touches_nothing(op, op.flat, hardware_SPI, tr);
    }
    board().clear_log();
    DEV_HARDWARE_SPI_SetDataInterval(9);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(hardware_SPI.delay, 9);
    EXPECT_EQ(tr.delay_usecs, 9);
}

TEST_F(SpiLinkNotOpen, FlatFunctionsAfterTheEndGiveTheSame) {
    // The link is started and ended without a transfer, so the shared transfer record still has
    // length 0, as the first rows of the table expect.
    flat_spi_ended_and_its_number_taken();
    for (const SpiOperation& op : spi_operations()) {
        SCOPED_TRACE(op.name);
        hardware_SPI.mode = 0;
        expect_spi_operation_touches_nothing(op, op.flat, hardware_SPI, tr);
    }
}

// Three different errors must all give the byte 0. A caller therefore cannot tell a refused
// request or a closed link from a 0 that was really received.
TEST_F(SpiLinkNotOpen, RefusedRequestGivesTheSameByteAsALinkNotOpen) {
    // A refused one-byte request leaves the receive buffer as it was: 0.
    for (const int error : {EIO, EINVAL, EBADF}) {
        SCOPED_TRACE(error);
        use(stock());
        Device device(test::defined_options());
        ASSERT_EQ(device.spi().begin(spidev), 0);
        board().inject({Op::ioctl, "", message_1, error});
        board().clear_log();
        EXPECT_EQ(device.spi().transfer_byte(0xA5), 0);
        EXPECT_EQ(requests(), (std::vector<Request>{{message_1, 0, -1}}));
    }
}

TEST_F(SpiLinkNotOpen, ANewStartMakesTheLinkUsableAgain) {
    use(lsb_granted());
    DEV_HARDWARE_SPI_begin(spidev);
    DEV_HARDWARE_SPI_end();
    // The failed call leaves 0x01 in the mode word. The new start replaces the word with 0x08, so
    // CSEN sends 0x48 below; 0x49 would mean that the leftover bit had survived.
    EXPECT_EQ(DEV_HARDWARE_SPI_Mode(1), -1);
    DEV_HARDWARE_SPI_begin(spidev);
    board().clear_log();
    EXPECT_EQ(DEV_HARDWARE_SPI_CSEN(1), 1);
    DEV_SPI_WriteByte(0x5C);
    EXPECT_EQ(log_lines(),
              (Lines{"ioctl(3 </dev/spidev0.0>, SPI_IOC_WR_MODE, 0x48) = 0",
                     "ioctl(3 </dev/spidev0.0>, SPI_IOC_MESSAGE(1), 0x1) tx \"\\x5c\" = 1"}));
}

// Write, read and the target address as a caller makes them, each with the
// same buffer: on a device's link (which gives no result for write and
// read) and through the flat functions (0 whatever happens; the flat
// target address ends the process, below).
struct I2cOperation {
    const char* name;
    std::function<int(Device&, uint8_t*)> on_device;
    std::function<int(uint8_t*)> flat; // nullptr: none to compare
    // What the call gives on a link that is not open. For write and read the 0 of the device form
    // comes from the wrapper, as the methods themselves give no result.
    int result;
};

// On a device's link a target address that cannot be set gives -1 and the caller decides what to
// do. The flat form exits instead, so its entry is empty and the loop over the flat functions
// skips it.
const std::vector<I2cOperation> i2c_operations = {
    {"write",
     [](Device& d, uint8_t* b) {
         d.i2c().write(b, 4);
         return 0;
     },
     [](uint8_t* b) { return DEV_HARDWARE_I2C_write(b, 4); }, 0},
    {"read",
     [](Device& d, uint8_t* b) {
         d.i2c().read(0x20, b, 4);
         return 0;
     },
     [](uint8_t* b) { return DEV_HARDWARE_I2C_read(0x20, b, 4); }, 0},
    {"target address", [](Device& d, uint8_t*) { return d.i2c().set_target(0x3C); }, nullptr, -1},
};

// Works like the SPI check, with a buffer handed to the operation: the call must leave errno at
// EBADF and touch neither the log, the console, the buffer nor the recorded descriptor.
void expect_i2c_operation_touches_nothing(const I2cOperation& op,
                                          const std::function<int(uint8_t*)>& run,
                                          const HARDWARE_I2C& record) {
    const int32_t fd = record.fd;
    sim::board().clear_log();
    std::vector<uint8_t> buffer = {0x10, 0x11, 0x12, 0x13};
    errno = 0;
    int result = 0;
    const Printed p = printed_by([&] { result = run(buffer.data()); });
    const int error = errno;
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(result, op.result);
    EXPECT_EQ(error, EBADF);
    // For the read this shows that nothing was stored in the caller's buffer, so the old contents
    // must not be taken for register values.
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(record.fd, fd);
    EXPECT_EQ(sim::board().spi_transfers(), 0u);
}

void expect_i2c_operations_touch_nothing(const std::vector<Scene>& scenes) {
    for (const Scene& scene : scenes) {
        for (const I2cOperation& op : i2c_operations) {
            SCOPED_TRACE(std::string(scene.name) + ": " + op.name);
            // A new board and a new device for each pair keep one scene's open files from changing
            // the descriptor numbers of the next.
            sim::reset_board(stock()).keep_log(true);
            Device device(test::defined_options());
            scene.setup(device);
            expect_i2c_operation_touches_nothing(
                op, [&](uint8_t* b) { return op.on_device(device, b); }, device.i2c().record());
        }
    }
}

void expect_flat_i2c_operations_touch_nothing() {
    for (const I2cOperation& op : i2c_operations) {
        // An empty function object tests as false. Calling the flat target address here would end
        // the whole test program, so it is covered by death tests further down.
        if (op.flat) {
            SCOPED_TRACE(op.name);
            expect_i2c_operation_touches_nothing(op, op.flat, hardware_i2c);
        }
    }
}

using I2cLinkNotOpen = BoardTest;

// Both scenes leave the I2C link unopened, the second with the SPI device on descriptor 3. Besides
// the empty log, the check makes sure that no SPI transfer was counted.
TEST_F(I2cLinkNotOpen, BeforeAnyStartWriteAndReadReachNoFile) {
    expect_i2c_operations_touch_nothing({
        {"nothing else open", [](Device&) {}},
        {"SPI link open on descriptor 3", [](Device& d) { ASSERT_EQ(d.spi().begin(spidev), 0); }},
    });
}

// The second scene is the dangerous one: the ended link's number now belongs to the SPI device,
// and a stray write would go out to the panel.
TEST_F(I2cLinkNotOpen, AfterTheEndWriteAndReadLeaveTheFileThatTookTheNumberAlone) {
    expect_i2c_operations_touch_nothing({
        {"number free",
         [](Device& d) {
             ASSERT_EQ(d.i2c().begin(i2c_dev), 0);
             ASSERT_EQ(d.i2c().end(), 0);
         }},
        {"number taken by the SPI device", i2c_ended_and_its_number_taken},
    });
}

TEST_F(I2cLinkNotOpen, FlatFunctionsBeforeAnyStartGiveTheSame) {
    DEV_HARDWARE_SPI_begin(spidev); // another file on descriptor 3
    expect_flat_i2c_operations_touch_nothing();
}

TEST_F(I2cLinkNotOpen, FlatFunctionsAfterTheEndGiveTheSame) {
    // Leaves the ended I2C link with a number that now names the SPI device, so the flat write and
    // read have a file they could hit by mistake.
    flat_i2c_ended_and_its_number_taken();
    expect_flat_i2c_operations_touch_nothing();
}

// The flat target address on a link that is not open makes no request and
// ends the process as a refused address does: a process a scene.
void expect_target_address_ends_the_process_without_a_call() {
    // Any call shows up on stderr and breaks the match.
    sim::board().on_call = [](const sim::Call& call) {
        std::fprintf(stderr, "unexpected %s\n", call.text().c_str());
    };
    const std::string out = fresh_stdout_file();
    EXPECT_EXIT(
        {
            stdout_to(out);
            DEV_HARDWARE_I2C_setSlaveAddress(0x3C);
        },
        testing::ExitedWithCode(1), "^$");
    EXPECT_EQ(slurp(out), "Failed to access bus.\n");
    // The callback would otherwise stay on the board and print the calls that the parent makes
    // later.
    sim::board().on_call = nullptr;
}

using I2cLinkNotOpenDeathTest = BoardTest;

// Nothing is open at all here, so the exit must come from the layer's own knowledge that the link
// was never begun.
TEST_F(I2cLinkNotOpenDeathTest, TargetAddressBeforeAnyStartEndsTheProcess) {
    expect_target_address_ends_the_process_without_a_call();
}

// Another device is open at this point, and its presence must make no difference to the exit or
// lead to a request on it.
TEST_F(I2cLinkNotOpenDeathTest, TargetAddressBeforeAnyStartWithAFileOnDescriptor3) {
    DEV_HARDWARE_SPI_begin(spidev);
    expect_target_address_ends_the_process_without_a_call();
}

// The start and the end run before the callback is installed, so their open and close do not count
// as unexpected calls.
TEST_F(I2cLinkNotOpenDeathTest, TargetAddressAfterTheEndEndsTheProcess) {
    DEV_HARDWARE_I2C_begin(i2c_dev);
    DEV_HARDWARE_I2C_end();
    expect_target_address_ends_the_process_without_a_call();
}

// The SPI device holds the number of the ended link, so a request made by number alone would reach
// the wrong device and show up on standard error.
TEST_F(I2cLinkNotOpenDeathTest, TargetAddressAfterTheEndWithItsNumberTaken) {
    flat_i2c_ended_and_its_number_taken();
    expect_target_address_ends_the_process_without_a_call();
}

// ---------------------------------------------------------------- the module's end with held pins

// With the pins through the character device: the SPI link, the I2C link
// (never begun: no call), then every held line in pin order, then the
// chip. Descriptors: the SPI device 3; the chip's search lists /dev on 4
// and keeps the chip on 5; the lines of BCM 26, 25 and 24 take 4, 6 and 7
// (BCM 8 is the SPI controller's, refused). The lines keep their levels;
// a second end closes nothing and reports the SPI link's failed close.
TEST_F(DeviceConfig, ExitWithTheCharacterDeviceReleasesEveryLineAfterTheLinks) {
    oled::Options options = test::defined_options();
    options.gpio = oled::Gpio::chardev;
    // The way to the pins is chosen before the first link or pin is used, since the later calls
    // depend on it; 0 means that the options were accepted.
    ASSERT_EQ(DEV_Set_Options(options), 0);
    DEV_HARDWARE_SPI_begin(spidev);
    // The pins are set up from 26 down to 24, the reverse of the order in which their lines are
    // closed. The expected 7, 6, 4 is therefore the order of pin numbers and not that of the
    // requests.
    for (const uint16_t pin : {uint16_t{26}, uint16_t{25}, uint16_t{24}, uint16_t{8}}) {
        DEV_GPIO_Mode(pin, 1);
    }
    DEV_Digital_Write(25, 1);
    board().clear_log();
    const Printed p = printed_by(DEV_ModuleExit);
    EXPECT_EQ(log_lines(), (Lines{
                               "close(3 </dev/spidev0.0>) = 0",
                               "close(7 <anon_inode:gpio-line>) = 0",
                               "close(6 <anon_inode:gpio-line>) = 0",
                               "close(4 <anon_inode:gpio-line>) = 0",
                               "close(5 </dev/gpiochip0>) = 0",
                           }));
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(board().output_level(25), true);
    // The range reaches past 7, the highest number used above, so a descriptor left open by the
    // search for the chip would be noticed too.
    for (int fd = 3; fd < 10; fd++) {
        EXPECT_FALSE(board().fd_open(fd)) << fd;
    }

    board().clear_log();
    const Printed again = printed_by(DEV_ModuleExit);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(again.err, "Failed to close SPI device.\n: Bad file descriptor\n");
}

// On the burst link: the byte that waits goes out and chip select goes
// high, then the SPI link closes, then the held value files in pin order
// (free-cs: the SPI device 3, chip select's file 4, data/command's 5).
TEST_F(DeviceConfig, ExitOnTheBurstLinkSendsTheWaitingByteThenClosesTheHeldFiles) {
    // On the stock board the SPI controller holds BCM 8; this board leaves it free, so the layer
    // can drive chip select itself.
    use(test::board_of("free-cs"));
    oled::Options options = test::defined_options();
    options.link = oled::Link::burst;
    ASSERT_EQ(DEV_Set_Options(options), 0);
    DEV_HARDWARE_SPI_begin(spidev);
    DEV_GPIO_Mode(24, 1);
    DEV_GPIO_Mode(8, 1);
    // The two bytes carry different marks, 0 and then 1. The data/command level must change
    // between them, so the first byte is sent before the second is queued. That leaves just 0x00
    // waiting when the log is cleared.
    DEV_SPI_Write_Marked(24, 8, 0xA1, 0);
    DEV_SPI_Write_Marked(24, 8, 0x00, 1);
    board().clear_log();
    const Printed p = printed_by(DEV_ModuleExit);
    // The order matters: the byte has to go out while chip select is still low and the SPI device
    // is open, and chip select can only be raised while its value file is open. Pin 24 was set up
    // before pin 8, yet the file of 8 closes first.
    EXPECT_EQ(log_lines(),
              (Lines{
                  "ioctl(3 </dev/spidev0.0>, SPI_IOC_MESSAGE(1), 0x1) tx \"\\x00\" = 1",
                  "write(4 </sys/class/gpio/gpio8/value>, \"1\") = 1",
                  "close(3 </dev/spidev0.0>) = 0",
                  "close(4 </sys/class/gpio/gpio8/value>) = 0",
                  "close(5 </sys/class/gpio/gpio24/value>) = 0",
              }));
    EXPECT_EQ(p.out + p.err, "");
}

} // namespace
