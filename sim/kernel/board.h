// The emulated board: what the device layer's kernel calls reach when the
// program runs without the hardware.
//
// It models the sysfs GPIO tree, the GPIO character devices, a spidev
// device for each panel, an i2c-dev device, the folders that list them and
// a clock at the level of those calls, with the kernel's answers and
// errors, and wires each panel model to the lines its module hangs on
// (panel_wirings in board_config.h): panel 0's data/command on BCM 24,
// reset on BCM 25, chip select on BCM 8 or on the SPI controller's own
// CE0; a second panel's on BCM 23, BCM 22 and BCM 7 or CE1. Tests set it
// up, inject faults and read the log of every call; the emulated program
// reads what the panels show.
#pragma once

#include "board_config.h"
#include "cost_model.h"
#include "file_model.h"
#include "kernel_call.h"
#include "panel_model.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class GpioChardev;
class GpioChips;
class GpioLines;
class GpioSysfs;
class I2cDev;
class Spidev;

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

    // Panel 0, and panel `index` of the panels() the board carries.
    Panel& panel() { return panels_[0]; }
    const Panel& panel() const { return panels_[0]; }
    Panel& panel(size_t index) { return panels_.at(index); }
    const Panel& panel(size_t index) const { return panels_.at(index); }
    size_t panels() const { return panels_.size(); }

    // The header's GPIO line state, by BCM number.
    bool exported(int bcm) const;
    std::optional<bool> output_level(int bcm) const; // empty unless an output
    bool line_level(int bcm) const;                  // what the line carries
    std::string direction(int bcm) const;            // "in", "out" or "" when not exported

    // SPI state as spidev device `device` (panel `device`'s) holds it.
    uint8_t spi_mode(size_t device = 0) const;
    uint8_t spi_bits(size_t device = 0) const;
    uint32_t spi_speed(size_t device = 0) const;
    uint64_t spi_transfers(size_t device = 0) const;
    bool fd_open(int fd) const { return descriptors_.is_open(fd); }

    // I2C target registers.
    std::map<int, std::vector<uint8_t>>& i2c_registers();

  private:
    // What a call on a descriptor acts on: the record of the call, the open
    // file (none when the descriptor is not open) and the injected fault
    // that answers the call instead, if any.
    struct Target {
        Call& call;
        OpenFile* file;
        const Fault* fault;
        FileFamily family; // of the open file: what the call costs
    };
    // Begins a call on descriptor `fd` (with `request`, for an ioctl).
    [[gnu::always_inline]] Target begin_on(Op op, int fd, unsigned long request = 0);
    // Answers the call here, before it reaches a model, when a fault hits
    // it or its descriptor is not open (or is open only for `denied`, the
    // access mode that cannot make the call; -1: any will do). Whether it
    // did.
    [[gnu::always_inline]] static bool answered_here(const Target& target, int denied);
    const Fault* fault_for(Op op, std::string_view path, unsigned long request);
    // The model and the file of it that `path` names, if any; `family` is
    // that of the model whose names the path is among, even when it names
    // no file as things stand.
    FileModel* claim(std::string_view path, FileNode& node, FileFamily& family);
    // Asks the models, as claim() answers when it has no look-up of the
    // path to go by.
    FileModel* look_up(std::string_view path, FileNode& node, FileFamily& family) const;
    // Lists `folder` into `out` (getdents64's records), as `call` answers.
    void list_folder(OpenFile& folder, unsigned char* out, size_t count, Call& call) const;
    [[gnu::always_inline]] Call& begin_call(Op op, int fd, unsigned long request);
    // The cost model's charge for a call of kind `op` on a file of `family`.
    uint64_t charge(FileFamily family, Op op) const {
        return charges_[static_cast<size_t>(family)][static_cast<size_t>(op)];
    }
    [[gnu::always_inline]] long finish(Call& call, uint64_t charge_ns);
    // `recorded`: whether the record is kept, as begin_call() found.
    [[gnu::always_inline]] long finish(Call& call, uint64_t charge_ns, bool recorded);
    [[gnu::always_inline]] long finish(const Target& target, Op op);
    // An ioctl as it is made in every case: with its record, a fault, a
    // descriptor that is not open.
    [[gnu::noinline]] int ioctl_in_full(int fd, unsigned long request, void* arg);
    // Hands the record of a call to on_call and the log; out of the way
    // of the calls that make none.
    [[gnu::noinline]] void publish(const Call& call);
    // Answers a call on a descriptor as answered_here does, or else hands
    // it to the model of its open file: `model_call` makes the model's
    // call, whose answer is the call's result. Whether the model answered.
    template <typename ModelCall>
    bool answer(const Target& target, int denied, ModelCall model_call);
    // Acts on what a model's answer says the call changed beyond its files.
    [[gnu::always_inline]] void apply(const Changes& changes);
    // The bytes the SPI controller clocked out reach the panels.
    void deliver(const Changes& changes);
    // As deliver() does it on a board of several panels, or unframed.
    [[gnu::noinline]] void deliver_to_every_panel(const Changes& changes);
    // The paths' look-ups forgotten, the panels' inputs brought up to
    // date, as `changes` say; out of the way of the calls that need neither.
    [[gnu::noinline]] void rename_or_rewire(const Changes& changes);
    // Sleeps until the deadline of the present virtual time.
    void pace();
    void run_due_actions();
    // Each panel hangs on the lines of its wiring (data/command, reset)
    // and on its chip select line or the SPI controller's own chip select:
    // brings their inputs up to date after a line or the controller changed.
    [[gnu::always_inline]] void update_panel_lines();
    // The same for panel `index` alone.
    [[gnu::always_inline]] void update_panel(size_t index);
    // The level of panel `index`'s chip select input.
    [[gnu::always_inline]] bool panel_cs(size_t index) const;
    // Brings a panel's reset and data/command inputs to these levels, in
    // that order; out of the way of the calls that change neither.
    [[gnu::noinline]] static void set_panel_lines(Panel& panel, bool rst, bool dc);

    BoardConfig config_;
    std::vector<Panel> panels_; // config_.panels of them
    // Where the levels of each panel's lines are read: the header chip's
    // lines of its wiring, or the pull of a line the chip lacks. (The
    // chip's lines stay where they are as long as the board.)
    struct PanelInputs {
        const bool* cs;
        const bool* dc;
        const bool* rst;
    };
    std::vector<PanelInputs> inputs_;
    std::unique_ptr<GpioChips> chips_;
    GpioLines* lines_; // the header chip's
    std::unique_ptr<GpioSysfs> gpio_;
    std::unique_ptr<GpioChardev> chardev_;
    std::unique_ptr<Spidev> spi_;
    std::unique_ptr<I2cDev> i2c_;
    std::unique_ptr<FileModel> folders_; // the folders the other models have
    struct ModelEntry {
        FileModel* model;
        FileFamily family;
    };
    std::vector<ModelEntry> models_; // asked in this order which one a path names
    // The answers of the latest look-ups of the paths opened, good until a
    // model's names change: a program opens the same few files over and
    // over (a GPIO line's value for every byte on the sysfs byte link).
    struct Resolved {
        PathText path;
        FileModel* model;
        FileNode node;
        FileFamily family;
    };
    static constexpr size_t resolved_kept = 8;
    std::array<Resolved, resolved_kept> resolved_;
    size_t resolved_count_ = 0; // how many of resolved_ hold a look-up
    size_t resolved_next_ = 0;  // the one the next new look-up replaces
    Descriptors descriptors_;
    std::vector<Fault> faults_;
    // The controller's chip select asserted while the board clocks a
    // transfer onto the bus (the number of its device); -1: none.
    int spi_framing_ = -1;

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

Board& reset_board(const BoardConfig& config = {});

namespace detail {
extern Board* current_board;
// Out of the way of board(), which every emulated call goes through.
[[gnu::cold, gnu::noinline]] Board& first_board();
} // namespace detail

// The board that the emulated kernel calls reach. Tests replace it with
// a fresh one for every case.
inline Board& board() {
    if (detail::current_board == nullptr) {
        return detail::first_board();
    }
    return *detail::current_board;
}

} // namespace sim
