// The emulated board: what the device layer's kernel calls reach when the
// program runs without the hardware.
//
// It models the sysfs GPIO tree, the GPIO character devices, a spidev
// device, an i2c-dev device, the folders that list them and a clock at the
// level of those calls, with the kernel's answers and errors, and wires the
// panel model to the lines the module hangs on: data/command on BCM 24,
// reset on BCM 25, chip select on BCM 8 or on the SPI controller's own chip
// select. Tests set it up, inject faults and read the log of every call;
// the emulated program reads what the panel shows.
#pragma once

#include "OLED_Wiring.h"
#include "cost_model.h"
#include "panel_model.h"

#include <linux/spi/spidev.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class FileModel;
class GpioChardev;
class GpioChips;
class GpioLines;
class GpioSysfs;
class I2cDev;
class Spidev;
struct FileNode;
struct OpenFile;

// Boards the emulator can be. Each is a BoardConfig preset.
enum class Profile {
    stock,   // a Raspberry Pi 0-3 on an older kernel: sysfs numbers BCM 0 as 0;
             // GPIO 8 is the SPI controller's chip select, so its export fails
    free_cs, // the stock board with GPIO 8 free, driving the panel's chip select
    pi4,     // a Pi 4 on a 6.6 kernel: sysfs numbers BCM 0 as 512
    gpio_base = pi4,
    pi5,      // a Pi 5: the header's lines on the RP1 chip at 571, other chips first
    no_sysfs, // a Pi 4 whose kernel has no /sys/class/gpio: the character device only
    no_gpio,  // neither /sys/class/gpio nor a GPIO character device
    // Debian 12's own 6.1 kernels: armhf on a Pi 2 numbers the header's
    // lines from 1994; arm64 on a Pi 3 lists the firmware's expander at
    // 450 before them at 458.
    debian_pi2,
    debian_pi3_64,
};

// One GPIO chip as the kernel lists it.
struct GpioChipConfig {
    std::string label;
    int base;  // sysfs number of its first line
    int lines; // how many it has
    // What its base and ngpio files read where they read otherwise than
    // the numbers (a corrupt tree); empty: the numbers.
    std::string base_text = {};
    std::string ngpio_text = {};
};

struct BoardConfig {
    bool gpio_tree = true;    // /sys/class/gpio
    bool gpio_chardev = true; // /dev/gpiochipN, one for each chip
    // The chips in the order the kernel lists them: chip N is
    // /dev/gpiochipN, and gpiochipBASE in sysfs.
    std::vector<GpioChipConfig> gpio_chips = {{"pinctrl-bcm2835", 0, 54},
                                              {"raspberrypi-exp-gpio", 504, 8}};
    size_t header_chip = 0;      // the one whose lines are BCM 0 on: the header's
    bool cs_owned_by_spi = true; // BCM 8 held by the SPI controller
    bool spidev_present = true;
    bool lsb_first_granted = false;    // the controller accepts SPI_LSB_FIRST
    uint32_t max_speed_hz = 125000000; // a faster request is granted this
    uint32_t spi_bufsiz = 4096;        // spidev's buffer: the longest transfer it takes
    bool i2c_present = true;
    std::set<int> i2c_targets = {0x3C}; // addresses that answer
    std::set<int> i2c_claimed = {};     // addresses a kernel driver holds (EBUSY)
    bool real_time = false;             // the run keeps to the virtual clock (Board::WallClock)
    CostModel cost = CostModel::none;   // what each call costs on top (cost_model.h)
    uint32_t noise_seed = 0x2545F491u;

    // The sysfs number of BCM 0: the header chip's base.
    int gpio_base() const {
        return header_chip < gpio_chips.size() ? gpio_chips[header_chip].base : 0;
    }

    static BoardConfig of(Profile profile);
};

inline constexpr const char* spidev_path = oled_wiring::spi_device;
inline constexpr const char* i2c_path = "/dev/i2c-1";

enum class Op { open, read, write, close, ioctl, usleep, getdents64 };
inline constexpr int op_kinds = static_cast<int>(Op::getdents64) + 1;

// One kernel call as the device layer made it, with the kernel's answer.
struct Call {
    explicit Call(Op o, std::string p = {}) : op(o), path(std::move(p)) {}

    Op op;
    std::string path;                      // the file, also for calls on a descriptor
    int fd = -1;                           // descriptor used, or returned by open
    int flags = 0;                         // open flags
    unsigned long request = 0;             // ioctl request code
    uint64_t value = 0;                    // ioctl: the value carried in (WR_*, by-value
                                           // requests) or handed back (RD_*); usleep: µs;
                                           // read/write: the count asked for
    std::vector<uint8_t> bytes;            // write: bytes written; read: bytes read;
                                           // SPI message: the bytes sent
    std::vector<spi_ioc_transfer> message; // SPI message: the records read
    std::string detail;                    // GPIO requests: what the record carried and got back;
                                           // getdents64: the names listed
    long result = 0;
    int error = 0; // errno when result is -1

    std::string text() const; // one line, for logs and failure messages
};

// A failure injected into matching calls: by operation and path, or, for
// ioctl, by request code. `result` other than -1 replaces a success value.
struct Fault {
    Op op;
    std::string path;          // empty: any path
    unsigned long request = 0; // ioctl only; 0: any request
    int error = EIO;
    long result = -1;
    int times = -1; // how many calls it hits; -1: all
};

class Board {
  public:
    explicit Board(const BoardConfig& config = {});
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const BoardConfig& config() const { return config_; }

    // The kernel calls.
    int open(const char* path, int flags);
    long read(int fd, void* buf, size_t count);
    long write(int fd, const void* buf, size_t count);
    int close(int fd);
    int ioctl(int fd, unsigned long request, void* arg);
    int ioctl_value(int fd, unsigned long request, unsigned long value);
    int usleep(uint64_t usec);
    long getdents64(int fd, void* buf, size_t count);

    void inject(const Fault& fault) { faults_.push_back(fault); }

    // The call log; off until asked for, since a full run makes millions.
    // A call is recorded when the log or on_call is there as it begins;
    // otherwise no record of it is made.
    void keep_log(bool on) { keep_log_ = on; }
    const std::vector<Call>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // Called with every call as it completes (an emulator output).
    std::function<void(const Call&)> on_call;
    // Called with every sleep after the clock has moved, with how far it
    // moved: the length asked for, and its overshoot under a cost model.
    std::function<void(uint64_t usec)> on_sleep;
    // Runs `action` once, at the end of the first call that ends at or
    // after virtual time `at_ns`.
    void at_time(uint64_t at_ns, std::function<void()> action);
    uint64_t calls_made() const { return calls_made_; }

    // Virtual time in nanoseconds: sleeps plus the clocking time of every
    // SPI transfer at its speed, plus each transfer's delay, plus what the
    // cost model charges each call.
    uint64_t now_ns() const { return now_ns_; }

    // The clock a real-time run keeps to. Each moment of virtual time t
    // has its deadline on it, the wall time at the board's start plus t:
    // the board sleeps until the deadline at every sleep, and also at the
    // end of any call once the virtual clock has moved on more than
    // pace_slack_ns since it last did, so that a stretch of transfers is
    // paced too. A run that falls behind (a machine too busy to keep up)
    // finds its deadlines passed and catches up at the next sleep. A
    // signal cuts a sleep short; the clock has moved by all of it, so a
    // run that goes on sleeps what was cut at its next deadline.
    struct WallClock {
        std::function<uint64_t()> now_ns;             // monotonic, in nanoseconds
        std::function<void(uint64_t)> sleep_until_ns; // returns early on a signal
    };
    static constexpr uint64_t pace_slack_ns = 1000000;
    // CLOCK_MONOTONIC, slept on to absolute deadlines.
    static WallClock monotonic_clock();
    // Another clock (a test's), its present moment taken for the present
    // virtual time.
    void set_wall_clock(WallClock clock);

    Panel& panel() { return panel_; }
    const Panel& panel() const { return panel_; }

    // The header's GPIO line state, by BCM number.
    bool exported(int bcm) const;
    std::optional<bool> output_level(int bcm) const; // empty unless an output
    bool line_level(int bcm) const;                  // what the line carries
    std::string direction(int bcm) const;            // "in", "out" or "" when not exported

    // SPI controller state as the device holds it.
    uint8_t spi_mode() const;
    uint8_t spi_bits() const;
    uint32_t spi_speed() const;
    uint64_t spi_transfers() const;
    bool fd_open(int fd) const;

    // I2C target registers.
    std::map<int, std::vector<uint8_t>>& i2c_registers();

  private:
    // The models reach the panel's wiring, the clock and the record of
    // the call in progress.
    friend class GpioSysfs;
    friend class GpioChardev;
    friend class Spidev;

    // What a call on a descriptor acts on: the open file (none when the
    // descriptor is not open) and the injected fault that answers the
    // call instead, if any.
    struct Target {
        OpenFile* file;
        const Fault* fault;
        FileFamily family; // of the open file: what the call costs
    };
    [[gnu::always_inline]] Target target(Call& call);
    const Fault* fault_for(Op op, std::string_view path, unsigned long request);
    // The model and the file of it that `path` names, if any; `family` is
    // that of the model whose names the path is among, even when it names
    // no file as things stand.
    FileModel* claim(std::string_view path, FileNode& node, FileFamily& family) const;
    int new_fd();
    // A descriptor on a file no path names (a GPIO line request), as the
    // kernel's anonymous files; `name` is what the log shows for it.
    int open_anonymous(FileModel& model, FileFamily family, int kind, int number,
                       std::string_view name);
    bool is_folder(std::string_view path) const;
    [[gnu::always_inline]] Call& begin_call(Op op);
    bool recording() const { return record_; }
    // The cost model's charge for a call of kind `op` on a file of `family`.
    uint64_t charge(FileFamily family, Op op) const {
        return charges_[static_cast<size_t>(family)][static_cast<size_t>(op)];
    }
    [[gnu::always_inline]] void finish(Call& call, uint64_t charge_ns);
    // Hands the record of a call to on_call and the log; out of the way
    // of the calls that make none.
    [[gnu::noinline]] void publish(const Call& call);
    void advance(uint64_t ns);
    // Sleeps until the deadline of the present virtual time.
    void pace();
    void run_due_actions();
    // The panel hangs on BCM 24 (data/command), BCM 25 (reset) and BCM 8
    // or the SPI controller's own chip select: brings its inputs up to
    // date after a line or the controller changed.
    void update_panel_lines();

    BoardConfig config_;
    Panel panel_;
    std::unique_ptr<GpioChips> chips_;
    GpioLines* lines_; // the header chip's
    std::unique_ptr<FileModel> folders_;
    std::unique_ptr<GpioSysfs> gpio_;
    std::unique_ptr<GpioChardev> chardev_;
    std::unique_ptr<Spidev> spi_;
    std::unique_ptr<I2cDev> i2c_;
    struct ModelEntry {
        FileModel* model;
        FileFamily family;
    };
    std::vector<ModelEntry> models_;   // asked in this order which one a path names
    std::vector<OpenFile> files_;      // by descriptor
    std::vector<FileFamily> families_; // by descriptor, beside files_
    std::vector<Fault> faults_;

    // What the cost model charges each kind of call on each family.
    std::array<std::array<uint64_t, op_kinds>, file_families> charges_;

    uint64_t now_ns_ = 0;
    WallClock wall_;
    uint64_t wall_at_ns_ = 0;    // a moment on the wall clock ...
    uint64_t virtual_at_ns_ = 0; // ... and the virtual time it stands for
    uint64_t paced_ns_ = 0;      // the virtual time last slept to
    struct Timed {
        uint64_t at;
        std::function<void()> action;
    };
    std::vector<Timed> timed_;
    static constexpr uint64_t no_action = UINT64_MAX;
    uint64_t next_due_ = no_action; // the earliest time an action waits for

    uint64_t calls_made_ = 0;
    bool keep_log_ = false;
    Call current_{Op::usleep}; // the record of the call in progress
    bool record_ = false;      // whether it is kept whole
    std::vector<Call> log_;
};

// The board that the emulated kernel calls reach. Tests replace it with
// a fresh one for every case.
Board& board();
Board& reset_board(const BoardConfig& config = {});

} // namespace sim
