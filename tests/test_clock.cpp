// The emulated board's clock: what each kind of kernel call costs under
// each cost model, what the panel link's bytes and pauses then cost, the
// OLED_SIM_COST setting, and how a real-time run keeps to the virtual
// clock: the deadlines it sleeps to (read from a stand-in wall clock, never
// timed) and a sleep that a SIGINT cuts short.
//
// The figures expected are the published ones for a Raspberry Pi 3 (an
// open, write and close of a sysfs value file 24 µs, a one-byte spidev
// request 10.7 µs between transfers) and, where the board's table holds an
// estimate, the table's own figure; the hardware's own time is worked out
// from the bus speed (8 bits a byte: 4 µs at 2 MHz).
#include "support.h"

#include "DEV_Config.h"
#include "OLED_Driver.h"
#include "cost_model.h"
#include "kernel.h"

#include <linux/spi/spidev.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using sim::CostModel;
using test::BoardTest;

constexpr const char* export_file = "/sys/class/gpio/export";
constexpr const char* value_24 = "/sys/class/gpio/gpio24/value";
constexpr const char* direction_24 = "/sys/class/gpio/gpio24/direction";
constexpr const char* spidev = "/dev/spidev0.0";

constexpr uint64_t us = 1000; // in nanoseconds
constexpr uint64_t ms = 1000 * us;
constexpr uint64_t second = 1000 * ms;
constexpr uint64_t byte_at_2mhz_ns = 4 * us; // 8 bits of 500 ns

// The published figures.
constexpr uint64_t pi3_value_write_cycle_ns = 24 * us;
constexpr uint64_t pi3_spi_request_ns = 10700;

constexpr const sim::CallCosts& pi3 = sim::pi3_costs;

sim::BoardConfig config_with(CostModel cost, sim::Profile profile = sim::Profile::stock) {
    sim::BoardConfig config = sim::BoardConfig::of(profile);
    config.cost = cost;
    return config;
}

void write_file(sim::Board& board, const char* path, const std::string& text) {
    const int fd = board.open(path, O_WRONLY);
    board.write(fd, text.data(), text.size());
    board.close(fd);
}

// One SPI_IOC_MESSAGE(1) of `count` bytes.
int transfer(sim::Board& board, int fd, size_t count) {
    const std::vector<uint8_t> bytes(count, 0x5A);
    spi_ioc_transfer t = {};
    t.tx_buf = reinterpret_cast<uintptr_t>(bytes.data());
    t.len = static_cast<uint32_t>(count);
    return board.ioctl(fd, SPI_IOC_MESSAGE(1), &t);
}

// The SPI device open as descriptor 3, at 2 MHz.
void open_spi(sim::Board& board) {
    ASSERT_EQ(board.open(spidev, O_RDWR), 3);
    uint32_t hz = 2000000;
    ASSERT_EQ(board.ioctl(3, SPI_IOC_WR_MAX_SPEED_HZ, &hz), 0);
}

// BCM 24 exported as an output, and the SPI device open.
void export_24_and_open_spi(sim::Board& board) {
    write_file(board, export_file, "24");
    write_file(board, direction_24, "out");
    open_spi(board);
}

using ClockCharges = BoardTest;

// Each kind of call moves the clock by the hardware's own time and, under
// pi3, by the table's figure for that kind of call on that kind of file;
// under none by the hardware's time alone. Each case starts with BCM 24
// exported as an output and the SPI device open as descriptor 3; `setup`
// runs before the clock is read.
TEST_F(ClockCharges, EachKindOfCallCostsItsFigure) {
    using Step = std::function<void(sim::Board&)>;
    struct Case {
        const char* name;
        Step setup;
        Step act;
        uint64_t none_ns; // the emulated hardware's own time
        uint64_t pi3_ns;
    };
    const Step nothing = [](sim::Board&) {};
    const Step hold_value_24 = [](sim::Board& b) { ASSERT_EQ(b.open(value_24, O_WRONLY), 4); };
    const std::vector<Case> cases = {
        {"value file opened, written and closed", nothing,
         [](sim::Board& b) { write_file(b, value_24, "1"); }, 0, pi3_value_write_cycle_ns},
        {"direction file opened, written and closed", nothing,
         [](sim::Board& b) { write_file(b, direction_24, "out"); }, 0, pi3_value_write_cycle_ns},
        {"export file opened, written (refused: busy) and closed", nothing,
         [](sim::Board& b) { write_file(b, export_file, "24"); }, 0, pi3_value_write_cycle_ns},
        {"value file opened, read and closed", nothing,
         [](sim::Board& b) {
             char text[3];
             const int fd = b.open(value_24, O_RDONLY);
             b.read(fd, text, sizeof text);
             b.close(fd);
         },
         0, pi3_value_write_cycle_ns},
        {"value file opened", nothing, [](sim::Board& b) { b.open(value_24, O_WRONLY); }, 0,
         pi3.file_open_ns},
        {"value file closed", hold_value_24, [](sim::Board& b) { b.close(4); }, 0,
         pi3.file_close_ns},
        {"ten writes to a value file held open", hold_value_24,
         [](sim::Board& b) {
             for (int i = 0; i < 10; i++) {
                 ASSERT_EQ(b.write(4, i % 2 != 0 ? "1" : "0", 1), 1);
             }
         },
         0, 10 * pi3.sysfs_access_ns},
        {"open of a value file whose line is not exported (ENOENT)", nothing,
         [](sim::Board& b) { b.open("/sys/class/gpio/gpio25/value", O_WRONLY); }, 0,
         pi3.file_open_ns},
        {"a cycle whose write an injected fault refuses", nothing,
         [](sim::Board& b) {
             b.inject({sim::Op::write, value_24, 0, EIO, -1, 1});
             write_file(b, value_24, "1");
         },
         0, pi3_value_write_cycle_ns},
        {"one-byte transfer", nothing, [](sim::Board& b) { transfer(b, 3, 1); }, 4 * us,
         4 * us + pi3_spi_request_ns},
        {"100-byte transfer", nothing, [](sim::Board& b) { transfer(b, 3, 100); }, 400 * us,
         400 * us + pi3_spi_request_ns},
        {"speed request", nothing,
         [](sim::Board& b) {
             uint32_t hz = 2000000;
             b.ioctl(3, SPI_IOC_WR_MAX_SPEED_HZ, &hz);
         },
         0, pi3_spi_request_ns},
        {"mode request refused (EINVAL)", nothing,
         [](sim::Board& b) {
             uint8_t mode = SPI_LSB_FIRST;
             b.ioctl(3, SPI_IOC_WR_MODE, &mode);
         },
         0, pi3_spi_request_ns},
        {"two-byte write on the SPI device", nothing,
         [](sim::Board& b) { b.write(3, "\x01\x02", 2); }, 8 * us, 8 * us + pi3_spi_request_ns},
        {"SPI device closed and opened again", nothing,
         [](sim::Board& b) {
             b.close(3);
             b.open(spidev, O_RDWR);
         },
         0, pi3.file_close_ns + pi3.file_open_ns},
        {"sleep of 1 ms", nothing, [](sim::Board& b) { b.usleep(1000); }, 1 * ms,
         1 * ms + pi3.sleep_overshoot_ns},
        {"sleep of 250 ms", nothing, [](sim::Board& b) { b.usleep(250000); }, 250 * ms,
         250 * ms + pi3.sleep_overshoot_ns},
        {"write on a descriptor that is not open", nothing,
         [](sim::Board& b) { b.write(9, "1", 1); }, 0, 0},
        {"open of a path no model has", nothing,
         [](sim::Board& b) { b.open("/etc/hostname", O_RDONLY); }, 0, 0},
        {"I2C device opened, addressed, written and closed", nothing,
         [](sim::Board& b) {
             const int fd = b.open("/dev/i2c-1", O_RDWR);
             b.ioctl_value(fd, 0x0703, 0x3C); // I2C_SLAVE
             b.write(fd, "\x10\x01", 2);
             b.close(fd);
         },
         0, pi3.file_open_ns + pi3.file_close_ns},
    };
    for (const CostModel model : {CostModel::none, CostModel::pi3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (model == CostModel::pi3 ? ", pi3" : ", none"));
            sim::Board& b = use(config_with(model, sim::Profile::free_cs));
            export_24_and_open_spi(b);
            c.setup(b);
            const uint64_t from = b.now_ns();
            c.act(b);
            EXPECT_EQ(b.now_ns() - from, model == CostModel::pi3 ? c.pi3_ns : c.none_ns);
        }
    }
}

// The estimates that share out the published open, write and close of a
// value file add up to it exactly.
TEST(CostTable, TheSharesOfAValueWriteAddUpToThePublishedFigure) {
    EXPECT_EQ(pi3.file_open_ns + pi3.sysfs_access_ns + pi3.file_close_ns, pi3_value_write_cycle_ns);
    EXPECT_EQ(pi3.spi_request_ns, pi3_spi_request_ns);
    const sim::CallCosts& none = sim::costs_of(CostModel::none);
    for (const sim::Op op : {sim::Op::open, sim::Op::read, sim::Op::write, sim::Op::close,
                             sim::Op::ioctl, sim::Op::usleep}) {
        for (const sim::FileFamily family :
             {sim::FileFamily::none, sim::FileFamily::sysfs_gpio, sim::FileFamily::gpio_chardev,
              sim::FileFamily::spidev, sim::FileFamily::i2c_dev}) {
            EXPECT_EQ(sim::call_cost_ns(none, family, op), 0u);
        }
    }
}

// A character-device GPIO request is charged by its family, as the model
// of those files will be: its line requests and value requests cost the
// table's figure, its opens and closes those of any file.
TEST(CostTable, GpioCharacterDeviceCallsCostTheirFigure) {
    using sim::FileFamily;
    using sim::Op;
    EXPECT_EQ(sim::call_cost_ns(pi3, FileFamily::gpio_chardev, Op::ioctl), pi3.gpio_request_ns);
    EXPECT_EQ(sim::call_cost_ns(pi3, FileFamily::gpio_chardev, Op::open), pi3.file_open_ns);
    EXPECT_EQ(sim::call_cost_ns(pi3, FileFamily::gpio_chardev, Op::close), pi3.file_close_ns);
    EXPECT_EQ(sim::call_cost_ns(pi3, FileFamily::gpio_chardev, Op::usleep), pi3.sleep_overshoot_ns);
}

// Through the layers: a panel byte is three value-file cycles and one
// one-byte request, so the full-screen clear of 32775 bytes costs
// 32775 x (3 x 24 + 10.7 + 4) µs under pi3 (about 2.8 s) where the
// program drives chip select, and its wire time alone, 32775 x 4 µs =
// 131.1 ms, under none. On the stock board the two chip-select writes of
// a byte end at their open, as the pin has no files.
TEST_F(ClockCharges, AFullScreenClearCostsItsBytes) {
    struct Case {
        CostModel model;
        sim::Profile profile;
        uint64_t clear_ns;
    };
    constexpr uint64_t bytes = 32775;
    const uint64_t wire_ns = byte_at_2mhz_ns + pi3_spi_request_ns;
    const Case cases[] = {
        {CostModel::none, sim::Profile::free_cs, bytes * byte_at_2mhz_ns},
        {CostModel::none, sim::Profile::stock, bytes * byte_at_2mhz_ns},
        {CostModel::pi3, sim::Profile::free_cs, bytes * (3 * pi3_value_write_cycle_ns + wire_ns)},
        {CostModel::pi3, sim::Profile::stock,
         bytes * (2 * pi3.file_open_ns + pi3_value_write_cycle_ns + wire_ns)},
    };
    for (const Case& c : cases) {
        sim::Board& b = use(config_with(c.model, c.profile));
        b.keep_log(false);
        b.panel().record(false);
        Device_Init();
        const uint64_t from = b.now_ns();
        Clear_Screen();
        EXPECT_EQ(b.now_ns() - from, c.clear_ns);
    }
}

// A pause of n ms is n sleeps of 1 ms, each with its overshoot; each
// sleep reaches the frames with the length the clock moved by.
TEST_F(ClockCharges, APauseLastsItsSleepsAndTheirOvershoot) {
    struct Case {
        CostModel model;
        uint64_t pause_ns;
        uint64_t each_us; // what on_sleep hears
    };
    const Case cases[] = {
        {CostModel::none, 500 * ms, 1000},
        {CostModel::pi3, 500 * (ms + pi3.sleep_overshoot_ns), 1000 + pi3.sleep_overshoot_ns / us},
    };
    for (const Case& c : cases) {
        sim::Board& b = use(config_with(c.model));
        std::vector<uint64_t> heard;
        std::vector<uint64_t> clock_then;
        b.on_sleep = [&](uint64_t usec) {
            heard.push_back(usec);
            clock_then.push_back(b.now_ns());
        };
        DEV_Delay_ms(500);
        EXPECT_EQ(b.now_ns(), c.pause_ns);
        ASSERT_EQ(heard.size(), 500u);
        EXPECT_EQ(heard, std::vector<uint64_t>(500, c.each_us));
        // The clock has moved when the frames hear of the sleep.
        EXPECT_EQ(clock_then.front(), c.each_us * us);
    }
}

// A stand-in for the wall clock: it tells a time the test sets and keeps
// each deadline the board asks to sleep until; sleeping moves it to the
// deadline, or past it by `late_ns` (a machine too busy to keep up).
struct FakeWall {
    uint64_t now = 7 * second; // any moment
    uint64_t late_ns = 0;
    int reads = 0;
    std::vector<uint64_t> deadlines;

    sim::Board::WallClock clock() {
        return {[this] {
                    reads++;
                    return now;
                },
                [this](uint64_t deadline) {
                    deadlines.push_back(deadline);
                    now = std::max(now, deadline) + late_ns;
                }};
    }
};

using RealTime = BoardTest;

sim::BoardConfig real_time(CostModel cost) {
    sim::BoardConfig config = config_with(cost, sim::Profile::free_cs);
    config.real_time = true;
    return config;
}

// Every sleep sleeps until the wall time of the virtual time it ends at:
// the start plus the virtual time, overshoot and all.
TEST_F(RealTime, EachSleepEndsAtItsDeadline) {
    struct Case {
        CostModel model;
        uint64_t sleep_ns; // virtual length of one usleep(1000)
    };
    const Case cases[] = {{CostModel::none, ms}, {CostModel::pi3, ms + pi3.sleep_overshoot_ns}};
    for (const Case& c : cases) {
        sim::Board& b = use(real_time(c.model));
        FakeWall wall;
        const uint64_t start = wall.now;
        b.set_wall_clock(wall.clock());
        for (int i = 0; i < 3; i++) {
            b.usleep(1000);
        }
        EXPECT_EQ(wall.deadlines, (std::vector<uint64_t>{start + c.sleep_ns, start + 2 * c.sleep_ns,
                                                         start + 3 * c.sleep_ns}));
    }
}

// Deadlines are absolute: a run that fell behind asks for the deadlines
// it would have had, and so catches up, rather than sleeping a full
// millisecond from wherever it is.
TEST_F(RealTime, ARunThatFallsBehindKeepsItsDeadlines) {
    sim::Board& b = use(real_time(CostModel::none));
    FakeWall wall;
    wall.late_ns = 3 * ms;
    const uint64_t start = wall.now;
    b.set_wall_clock(wall.clock());
    for (int i = 0; i < 4; i++) {
        b.usleep(1000);
    }
    EXPECT_EQ(wall.deadlines, (std::vector<uint64_t>{start + 1 * ms, start + 2 * ms, start + 3 * ms,
                                                     start + 4 * ms}));
}

// Between sleeps the board sleeps only once the virtual clock has moved
// on more than the slack since it last did: once per 1 ms of transfers,
// at the first call that ends past it, never at every call; and it never
// reads the wall clock to decide.
TEST_F(RealTime, TransfersArePacedOncePastTheSlack) {
    struct Case {
        CostModel model;
        uint64_t transfers;
        uint64_t each_ns;                      // one one-byte transfer
        std::vector<uint64_t> deadlines_after; // virtual times slept to, from the start
    };
    // none: 4 µs each, so the 251st ends at 1.004 ms, the first past 1 ms,
    // and the 502nd at 2.008 ms, the first past 1 ms after that (the 501st
    // ends on it). pi3: 14.7 µs each, the 69th at 1.0143 ms, then the
    // 138th at 2.0286 ms (the 137th ends at 2.0139 ms, short of 2.0143).
    constexpr uint64_t pi3_byte_ns = byte_at_2mhz_ns + pi3_spi_request_ns;
    const Case cases[] = {
        {CostModel::none, 250, byte_at_2mhz_ns, {}},
        {CostModel::none, 251, byte_at_2mhz_ns, {251 * byte_at_2mhz_ns}},
        {CostModel::none, 600, byte_at_2mhz_ns, {251 * byte_at_2mhz_ns, 502 * byte_at_2mhz_ns}},
        {CostModel::pi3, 68, pi3_byte_ns, {}},
        {CostModel::pi3, 150, pi3_byte_ns, {69 * pi3_byte_ns, 138 * pi3_byte_ns}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.transfers) +
                     (c.model == CostModel::pi3 ? " transfers, pi3" : " transfers, none"));
        sim::Board& b = use(real_time(c.model));
        b.keep_log(false);
        open_spi(b);
        FakeWall wall;
        const uint64_t start = wall.now;
        const uint64_t virtual_start = b.now_ns();
        b.set_wall_clock(wall.clock());
        for (uint64_t i = 0; i < c.transfers; i++) {
            ASSERT_EQ(transfer(b, 3, 1), 1);
        }
        EXPECT_EQ(b.now_ns() - virtual_start, c.transfers * c.each_ns);
        std::vector<uint64_t> expected;
        for (const uint64_t at : c.deadlines_after) {
            expected.push_back(start + at);
        }
        EXPECT_EQ(wall.deadlines, expected);
        EXPECT_EQ(wall.reads, 1); // when the clock was put in
    }
}

// A fast run never sleeps.
TEST_F(RealTime, AFastRunNeverSleeps) {
    sim::Board& b = use(config_with(CostModel::pi3, sim::Profile::free_cs));
    FakeWall wall;
    b.set_wall_clock(wall.clock());
    ASSERT_EQ(b.open(spidev, O_RDWR), 3);
    for (int i = 0; i < 1000; i++) {
        transfer(b, 3, 1);
        b.usleep(1000);
    }
    EXPECT_TRUE(wall.deadlines.empty());
}

// The board's own clock: a SIGINT cuts a real-time sleep short, and the
// program's handler runs when the kernel would run it, inside the sleep:
// the emulator holds nothing back.
volatile sig_atomic_t handler_runs = 0;
uint64_t calls_when_handled = 0;

void on_interrupt(int) {
    handler_runs = handler_runs + 1;
    calls_when_handled = sim::board().calls_made();
}

TEST_F(RealTime, AnInterruptCutsASleepShortAndArrivesAsItReturns) {
    sim::Board& b = use(real_time(CostModel::none));
    b.keep_log(false);
    ASSERT_NE(signal(SIGINT, on_interrupt), SIG_ERR);
    // SIGINT to this process 100 ms from now, in the middle of a sleep of
    // 20 s; this test has no other thread that could take it.
    sigevent event = {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGINT;
    timer_t timer = {};
    ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
    itimerspec when = {};
    when.it_value.tv_nsec = static_cast<long>(100 * ms);
    timespec begun = {};
    clock_gettime(CLOCK_MONOTONIC, &begun);
    ASSERT_EQ(timer_settime(timer, 0, &when, nullptr), 0);
    const int result = KERNEL_usleep(20000000); // 20 s
    timespec ended = {};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    timer_delete(timer);
    signal(SIGINT, SIG_DFL);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(handler_runs, 1);
    EXPECT_EQ(calls_when_handled, 0u); // in the middle of the sleep
    // Not slept to its deadline: cut short by the signal.
    EXPECT_LT(ended.tv_sec - begun.tv_sec, 20);
    // The virtual clock moved by the whole sleep, as the program asked.
    EXPECT_EQ(b.now_ns(), 20 * second);
}

// OLED_SIM_COST: none or pi3, strictly; an empty value is unset.
TEST(CostSetting, NamesAreReadStrictly) {
    struct Case {
        const char* word;
        std::optional<CostModel> model;
    };
    const Case cases[] = {
        {"none", CostModel::none}, {"pi3", CostModel::pi3}, {"Pi3", std::nullopt},
        {"pi3 ", std::nullopt},    {" pi3", std::nullopt},  {"pi", std::nullopt},
        {"pi4", std::nullopt},     {"", std::nullopt},      {"none,pi3", std::nullopt},
        {"0", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sim::cost_model_named(c.word), c.model) << '"' << c.word << '"';
    }
    EXPECT_EQ(sim::known_cost_models(), "none or pi3");
}

const std::string handler_line = "\r\nHandler:exit\r\n";

// The program honours the setting: its call log's first line is the open
// of the export file, at 0 under none and at the open's 16 µs under pi3;
// an empty value runs as none. A value it does not know stops it.
TEST(CostSetting, TheProgramRunsOnTheModelItNames) {
    struct Case {
        const char* setting;
        int status;
        std::string first_log_line; // the first export's line when it runs
        std::string err;
    };
    // The look-up of the GPIO chip comes first: the chip's label and base
    // read, two sysfs cycles of 24 µs under pi3; the export's own open 16.
    const std::string first_open = " open(\"/sys/class/gpio/export\", O_WRONLY) = 3";
    const auto refused = [](const std::string& value) {
        return "oled_demo_sim: OLED_SIM_COST: unknown value \"" + value + "\" (use none or pi3)\n";
    };
    const std::vector<Case> cases = {
        {"OLED_SIM_COST=none", 0, "0.000000" + first_open, ""},
        {"OLED_SIM_COST=pi3", 0, "0.000064" + first_open, ""},
        {"OLED_SIM_COST=", 0, "0.000000" + first_open, ""},
        {"OLED_SIM_COST=pi4", 2, "", refused("pi4")},
        {"OLED_SIM_COST=PI3", 2, "", refused("PI3")},
        {"OLED_SIM_COST=pi3 ", 2, "", refused("pi3 ")},
        {"OLED_SIM_COST=none,pi3", 2, "", refused("none,pi3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string log = test::scratch_dir() + "/calls.log";
        std::remove(log.c_str());
        const auto r = test::run_demo(
            {"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=1", "OLED_SIM_LOG=" + log, c.setting});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status == 0) {
            EXPECT_EQ(r.out, handler_line);
            const std::vector<std::string> lines = test::lines_of(test::slurp(log));
            const auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(first_open) != std::string::npos;
            });
            ASSERT_NE(first, lines.end());
            EXPECT_EQ(*first, c.first_log_line);
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(test::slurp(log), ""); // not even created
        }
    }
}

// The frames follow the virtual clock, cost model and all. Before the
// reset pulse the stock board's start-up makes, under pi3:
//   the look-up of the GPIO chip: its label and base read, two
//   cycles of 24 µs (the folder's listing is charged nothing)         48
//   BCM 26, 25, 24: export and direction, six cycles of 24 µs      144
//   BCM 8: export (refused, the controller holds it) 24, and the
//   open of its direction file, which does not exist, 16             40
//   idle levels: reset and data/command 2 x 24, chip select's open 16 64
//   the SPI device's open 16 and its 8 setting requests of 10.7 µs 101.6
//   chip select low (an open) 16 and reset low (a cycle) 24          40
// 437.6 µs in all, listed to the microsecond as 0.000437. The pulse's
// 500 sleeps of 1 ms then last 1.07 ms each, and reset high a cycle:
// 535.024 ms until the next pause.
TEST(CostSetting, TheFramesShowTheModelsPace) {
    struct Case {
        const char* setting;
        std::string first_frames;
    };
    const Case cases[] = {
        {"OLED_SIM_COST=none",
         "  {\"file\": \"frame-0001-t0000.000s.png\", \"start\": 0.000000, \"shown\": 0.500000, "
         "\"dark\": true},\n"
         "  {\"file\": \"frame-0002-t0000.500s.png\", \"start\": 0.500000, "},
        {"OLED_SIM_COST=pi3",
         "  {\"file\": \"frame-0001-t0000.000s.png\", \"start\": 0.000437, \"shown\": 0.535024, "
         "\"dark\": true},\n"
         "  {\"file\": \"frame-0002-t0000.535s.png\", \"start\": 0.535461, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string dir = test::scratch_dir() + "/frames";
        const auto r = test::run_demo({"OLED_SIM_SPEED=fast", "OLED_SIM_SIGINT_AT=1200",
                                       "OLED_SIM_FRAMES=" + dir, c.setting});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string json = test::slurp(dir + "/frames.json");
        const std::string head = "{\"width\": 128, \"height\": 128, \"scale\": 1, \"frames\": [\n";
        EXPECT_EQ(json.substr(0, head.size() + c.first_frames.size()), head + c.first_frames);
    }
}

} // namespace
