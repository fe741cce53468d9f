// The emulated board: the descriptor table, injected faults, the virtual
// clock with the cost model's charges and the real-time pacing, the call
// log, the folders and their listings, and the dispatch of every call to
// the model of the file it names (sysfs GPIO, the GPIO character device,
// spidev, i2c-dev); the panel's wiring to the GPIO lines and the SPI
// controller.
#include "board.h"

#include "OLED_Wiring.h"

#include "file_model.h"
#include "gpio_chardev.h"
#include "gpio_lines.h"
#include "gpio_sysfs.h"
#include "i2c_dev.h"
#include "spidev.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>

namespace sim {

namespace {

constexpr int panel_dc_bcm = oled_wiring::dc_pin;
constexpr int panel_rst_bcm = oled_wiring::rst_pin;
constexpr int panel_cs_bcm = oled_wiring::cs_pin;

// Descriptors 0-2 are the standard streams; the table grows past this
// only when a program keeps more files open.
constexpr size_t first_descriptors = 16;

using ChargeTable = std::array<std::array<uint64_t, op_kinds>, file_families>;

// The cost model's figure for every kind of call on every family, looked
// up once: a call then costs one addition.
ChargeTable charge_table(CostModel model) {
    const CallCosts& costs = costs_of(model);
    ChargeTable table = {};
    for (int family = 0; family < file_families; family++) {
        for (int op = 0; op < op_kinds; op++) {
            table[static_cast<size_t>(family)][static_cast<size_t>(op)] =
                call_cost_ns(costs, static_cast<FileFamily>(family), static_cast<Op>(op));
        }
    }
    return table;
}

constexpr uint64_t ns_per_s = 1000000000;

uint64_t monotonic_now_ns() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * ns_per_s + static_cast<uint64_t>(now.tv_nsec);
}

void monotonic_sleep_until(uint64_t deadline_ns) {
    const timespec deadline = {static_cast<time_t>(deadline_ns / ns_per_s),
                               static_cast<long>(deadline_ns % ns_per_s)};
    // Absolute, so that neither an overshoot nor the work between sleeps
    // adds up; a deadline already past returns at once. A signal cuts the
    // sleep short (EINTR, never restarted), as it does the real usleep.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

constexpr std::string_view dev_folder = "/dev";

// The records of a listing, laid out as the kernel's struct
// linux_dirent64: inode, offset of the next entry, record length, type
// and the name with its NUL, the record padded to 8 bytes.
static_assert(offsetof(dirent64, d_ino) == 0 && offsetof(dirent64, d_off) == 8 &&
              offsetof(dirent64, d_reclen) == 16 && offsetof(dirent64, d_type) == 18 &&
              offsetof(dirent64, d_name) == 19);
constexpr size_t record_name_at = 19;

size_t record_length(const std::string& name) {
    return (record_name_at + name.size() + 1 + 7) / 8 * 8;
}

// The folder's path without one trailing slash, as the kernel resolves
// "dir/" to dir.
std::string_view folder_path(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

// The folders themselves: opened to be listed (getdents64), neither
// written nor read.
class Folders final : public FileModel {
  public:
    explicit Folders(std::function<bool(std::string_view)> is_folder)
        : is_folder_(std::move(is_folder)) {}

    Lookup find(std::string_view path, FileNode& /*node*/) const override {
        return is_folder_(folder_path(path)) ? Lookup::found : Lookup::elsewhere;
    }
    int refuse_open(const FileNode& /*node*/, int access) const override {
        return access != O_RDONLY ? EISDIR : 0;
    }
    long read(OpenFile& /*file*/, uint8_t* /*bytes*/, size_t /*count*/, int& error) override {
        error = EISDIR;
        return -1;
    }

  private:
    std::function<bool(std::string_view)> is_folder_;
};

} // namespace

Board::Board(const BoardConfig& config)
    : config_(config), panel_(config.noise_seed), chips_(std::make_unique<GpioChips>(config_)),
      lines_(&chips_->header().lines),
      folders_(std::make_unique<Folders>([this](std::string_view p) { return is_folder(p); })),
      gpio_(std::make_unique<GpioSysfs>(*this, *chips_)),
      chardev_(std::make_unique<GpioChardev>(*this, *chips_)),
      spi_(std::make_unique<Spidev>(*this)), i2c_(std::make_unique<I2cDev>(config_)),
      // A folder is listed once per process: the cost model charges it nothing.
      models_{{folders_.get(), FileFamily::none},
              {gpio_.get(), FileFamily::sysfs_gpio},
              {chardev_.get(), FileFamily::gpio_chardev},
              {spi_.get(), FileFamily::spidev},
              {i2c_.get(), FileFamily::i2c_dev}},
      files_(first_descriptors), families_(first_descriptors, FileFamily::none),
      charges_(charge_table(config.cost)), wall_(monotonic_clock()),
      wall_at_ns_(config.real_time ? wall_.now_ns() : 0) {
    update_panel_lines();
}

// /dev always is; every other folder is a model's.
bool Board::is_folder(std::string_view path) const {
    if (path == dev_folder) {
        return true;
    }
    for (const ModelEntry& entry : models_) {
        if (entry.model != folders_.get() && entry.model->folder(path)) {
            return true;
        }
    }
    return false;
}

Board::~Board() = default;

void Board::at_time(uint64_t at_ns, std::function<void()> action) {
    timed_.push_back({at_ns, std::move(action)});
    next_due_ = std::min(next_due_, at_ns);
}

void Board::advance(uint64_t ns) {
    now_ns_ += ns;
}

Board::WallClock Board::monotonic_clock() {
    return {monotonic_now_ns, monotonic_sleep_until};
}

void Board::set_wall_clock(WallClock clock) {
    wall_ = std::move(clock);
    wall_at_ns_ = wall_.now_ns();
    virtual_at_ns_ = now_ns_;
    paced_ns_ = now_ns_;
}

void Board::pace() {
    paced_ns_ = now_ns_;
    wall_.sleep_until_ns(wall_at_ns_ + (now_ns_ - virtual_at_ns_));
}

void Board::run_due_actions() {
    for (size_t i = 0; i < timed_.size();) {
        if (timed_[i].at <= now_ns_) {
            auto action = std::move(timed_[i].action);
            timed_.erase(timed_.begin() + static_cast<long>(i));
            action();
        } else {
            i++;
        }
    }
    next_due_ = no_action;
    for (const Timed& timed : timed_) {
        next_due_ = std::min(next_due_, timed.at);
    }
}

const Fault* Board::fault_for(Op op, std::string_view path, unsigned long request) {
    for (Fault& fault : faults_) {
        if (fault.op != op || fault.times == 0) {
            continue;
        }
        if (!fault.path.empty() && fault.path != path) {
            continue;
        }
        if (op == Op::ioctl && fault.request != 0 && fault.request != request) {
            continue;
        }
        if (fault.times > 0) {
            fault.times--;
        }
        return &fault;
    }
    return nullptr;
}

// The lowest free descriptor from 3 on, as the kernel hands them out.
int Board::new_fd() {
    size_t fd = 3;
    while (fd < files_.size() && files_[fd].model != nullptr) {
        fd++;
    }
    if (fd == files_.size()) {
        files_.emplace_back();
        families_.push_back(FileFamily::none);
    }
    return static_cast<int>(fd);
}

bool Board::fd_open(int fd) const {
    return fd >= 0 && static_cast<size_t>(fd) < files_.size() &&
           files_[static_cast<size_t>(fd)].model != nullptr;
}

inline Board::Target Board::target(Call& call) {
    const bool open = fd_open(call.fd);
    OpenFile* file = open ? &files_[static_cast<size_t>(call.fd)] : nullptr;
    const FileFamily family = open ? families_[static_cast<size_t>(call.fd)] : FileFamily::none;
    const std::string_view path = file != nullptr ? file->path.view() : std::string_view{};
    if (record_ && file != nullptr) {
        call.path.assign(path);
    }
    const Fault* fault = faults_.empty() ? nullptr : fault_for(call.op, path, call.request);
    return {file, fault, family};
}

// The record of a call is made in one place, reused from call to call:
// what the call carried and answered always (that is the call's own
// outcome), its path and bytes only when the log or on_call will read them.
inline Call& Board::begin_call(Op op) {
    record_ = keep_log_ || static_cast<bool>(on_call);
    Call& call = current_;
    call.op = op;
    call.fd = -1;
    call.flags = 0;
    call.request = 0;
    call.value = 0;
    call.result = 0;
    call.error = 0;
    if (record_) {
        call.path.clear();
        call.bytes.clear();
        call.message.clear();
        call.detail.clear();
    }
    return call;
}

// Every call ends here: its charge, the pace of a real-time run, the
// count, due actions, errno and the record.
inline void Board::finish(Call& call, uint64_t charge_ns) {
    const bool recorded = record_;
    now_ns_ += charge_ns;
    if (config_.real_time && now_ns_ - paced_ns_ > pace_slack_ns) {
        pace();
    }
    calls_made_++;
    if (now_ns_ >= next_due_) {
        run_due_actions();
    }
    if (call.result == -1) {
        errno = call.error;
    }
    if (recorded) {
        publish(call);
    }
}

void Board::publish(const Call& call) {
    if (on_call) {
        on_call(call);
    }
    if (keep_log_) {
        log_.push_back(call);
    }
}

// No file the board has is named by a longer path than an open file keeps.
FileModel* Board::claim(std::string_view path, FileNode& node, FileFamily& family) const {
    family = FileFamily::none;
    if (path.size() > PathText::capacity) {
        return nullptr;
    }
    // The files first, as nearly every call names one; a path that no
    // model has as a file may be a folder (which no model has as a file).
    for (const ModelEntry& entry : models_) {
        if (entry.model == folders_.get()) {
            continue;
        }
        const Lookup lookup = entry.model->find(path, node);
        if (lookup == Lookup::found) {
            family = entry.family;
            return entry.model;
        }
        if (lookup == Lookup::missing) {
            family = entry.family;
            break;
        }
    }
    if (folders_->find(path, node) == Lookup::found) {
        family = FileFamily::none;
        return folders_.get();
    }
    return nullptr;
}

int Board::open(const char* path, int flags) {
    Call& call = begin_call(Op::open);
    const std::string_view name = path;
    call.flags = flags;
    if (record_) {
        call.path.assign(name);
    }
    // The path is walked whatever comes of the open: it costs as an open
    // of its family's files.
    FileNode node;
    FileFamily family = FileFamily::none;
    FileModel* const model = claim(name, node, family);
    if (const Fault* fault = faults_.empty() ? nullptr : fault_for(Op::open, name, 0)) {
        call.result = fault->result;
        call.error = fault->error;
    } else if (model == nullptr) {
        call.result = -1;
        call.error = ENOENT;
    } else if ((flags & O_DIRECTORY) != 0 && model != folders_.get()) {
        call.result = -1;
        call.error = ENOTDIR;
    } else if (const int refused = model->refuse_open(node, flags & O_ACCMODE)) {
        call.result = -1;
        call.error = refused;
    } else {
        const int fd = new_fd();
        OpenFile& file = files_[static_cast<size_t>(fd)];
        file.model = model;
        file.kind = node.kind;
        file.number = node.number;
        file.flags = flags;
        file.offset = 0;
        file.address = -1;
        file.path.assign(name);
        families_[static_cast<size_t>(fd)] = family;
        call.fd = fd;
        call.result = fd;
    }
    const int result = static_cast<int>(call.result);
    finish(call, charge(family, Op::open));
    return result;
}

long Board::read(int fd, void* buf, size_t count) {
    Call& call = begin_call(Op::read);
    call.fd = fd;
    call.value = count;
    const Target target = this->target(call);
    if (target.fault != nullptr) {
        call.result = target.fault->result;
        call.error = target.fault->error;
    } else if (target.file == nullptr || (target.file->flags & O_ACCMODE) == O_WRONLY) {
        call.result = -1;
        call.error = EBADF;
    } else {
        auto* bytes = static_cast<uint8_t*>(buf);
        int error = 0;
        const long got = target.file->model->read(*target.file, bytes, count, error);
        call.result = got;
        call.error = error;
        if (record_ && got > 0) {
            call.bytes.assign(bytes, bytes + got);
        }
    }
    const long result = call.result;
    finish(call, charge(target.family, Op::read));
    return result;
}

long Board::write(int fd, const void* buf, size_t count) {
    Call& call = begin_call(Op::write);
    call.fd = fd;
    call.value = count;
    const auto* bytes = static_cast<const uint8_t*>(buf);
    if (record_) {
        call.bytes.assign(bytes, bytes + count);
    }
    const Target target = this->target(call);
    if (target.fault != nullptr) {
        call.result = target.fault->result;
        call.error = target.fault->error;
    } else if (target.file == nullptr || (target.file->flags & O_ACCMODE) == O_RDONLY) {
        call.result = -1;
        call.error = EBADF;
    } else {
        int error = 0;
        call.result = target.file->model->write(*target.file, bytes, count, error);
        call.error = error;
    }
    const long result = call.result;
    finish(call, charge(target.family, Op::write));
    return result;
}

int Board::close(int fd) {
    Call& call = begin_call(Op::close);
    call.fd = fd;
    const Target target = this->target(call);
    if (target.fault != nullptr) {
        // A failed close still releases the descriptor, as on Linux.
        call.result = target.fault->result;
        call.error = target.fault->error;
    } else if (target.file == nullptr) {
        call.result = -1;
        call.error = EBADF;
    } else {
        call.result = 0;
    }
    if (target.file != nullptr) {
        target.file->model->closed(*target.file);
        target.file->model = nullptr; // the descriptor is free
    }
    const int result = static_cast<int>(call.result);
    finish(call, charge(target.family, Op::close));
    return result;
}

int Board::ioctl(int fd, unsigned long request, void* arg) {
    Call& call = begin_call(Op::ioctl);
    call.fd = fd;
    call.request = request;
    const Target target = this->target(call);
    int error = 0;
    int result = -1;
    if (target.fault != nullptr) {
        // The request is not carried out; record what it carried.
        call.value = spi_value_carried(request, arg);
        result = static_cast<int>(target.fault->result);
        error = target.fault->error;
    } else if (target.file == nullptr) {
        error = EBADF;
    } else {
        result = target.file->model->ioctl(*target.file, request, arg, call, error);
    }
    call.result = result;
    call.error = error;
    finish(call, charge(target.family, Op::ioctl));
    return result;
}

int Board::ioctl_value(int fd, unsigned long request, unsigned long value) {
    Call& call = begin_call(Op::ioctl);
    call.fd = fd;
    call.request = request;
    call.value = value;
    const Target target = this->target(call);
    int error = 0;
    int result = -1;
    if (target.fault != nullptr) {
        result = static_cast<int>(target.fault->result);
        error = target.fault->error;
    } else if (target.file == nullptr) {
        error = EBADF;
    } else {
        result = target.file->model->ioctl_value(*target.file, request, value, error);
    }
    call.result = result;
    call.error = error;
    finish(call, charge(target.family, Op::ioctl));
    return result;
}

// A sleep lasts what it asks and its overshoot. The frames hear of it
// first, so that the picture is written while the sleep goes on.
int Board::usleep(uint64_t usec) {
    Call& call = begin_call(Op::usleep);
    call.value = usec;
    const uint64_t slept_ns = usec * 1000 + charge(FileFamily::none, Op::usleep);
    advance(slept_ns);
    if (on_sleep) {
        on_sleep(slept_ns / 1000);
    }
    if (config_.real_time) {
        pace();
    }
    call.result = 0;
    finish(call, 0);
    return 0;
}

int Board::open_anonymous(FileModel& model, FileFamily family, int kind, int number,
                          std::string_view name) {
    const int fd = new_fd();
    families_[static_cast<size_t>(fd)] = family;
    OpenFile& file = files_[static_cast<size_t>(fd)];
    file.model = &model;
    file.kind = kind;
    file.number = number;
    file.flags = O_RDWR;
    file.offset = 0;
    file.address = -1;
    file.path.assign(name);
    return fd;
}

// The entries of the folder: "." and "..", then what each model has in
// it. The open file's offset counts the entries listed so far.
long Board::getdents64(int fd, void* buf, size_t count) {
    Call& call = begin_call(Op::getdents64);
    call.fd = fd;
    call.value = count;
    const Target target = this->target(call);
    if (target.fault != nullptr) {
        call.result = target.fault->result;
        call.error = target.fault->error;
    } else if (target.file == nullptr) {
        call.result = -1;
        call.error = EBADF;
    } else if (target.file->model != folders_.get()) {
        call.result = -1;
        call.error = ENOTDIR;
    } else {
        const std::string_view path = folder_path(target.file->path.view());
        std::vector<FolderEntry> entries = {{".", DT_DIR}, {"..", DT_DIR}};
        for (const ModelEntry& entry : models_) {
            entry.model->list(path, entries);
        }
        // The bus devices, each a single node of its model.
        if (path == dev_folder && config_.spidev_present) {
            entries.push_back({std::string(spidev_path).substr(dev_folder.size() + 1), DT_CHR});
        }
        if (path == dev_folder && config_.i2c_present) {
            entries.push_back({std::string(i2c_path).substr(dev_folder.size() + 1), DT_CHR});
        }
        auto* out = static_cast<unsigned char*>(buf);
        size_t used = 0;
        size_t& next = target.file->offset;
        if (record_) {
            call.detail = "[";
        }
        for (; next < entries.size(); next++) {
            const FolderEntry& entry = entries[next];
            const size_t length = record_length(entry.name);
            if (used + length > count) {
                break;
            }
            const uint64_t inode = std::hash<std::string>{}(std::string(path) + "/" + entry.name);
            const int64_t following = static_cast<int64_t>(next) + 1;
            const auto reclen = static_cast<uint16_t>(length);
            std::memset(out + used, 0, length);
            std::memcpy(out + used, &inode, sizeof inode);
            std::memcpy(out + used + offsetof(dirent64, d_off), &following, sizeof following);
            std::memcpy(out + used + offsetof(dirent64, d_reclen), &reclen, sizeof reclen);
            out[used + offsetof(dirent64, d_type)] = entry.type;
            std::memcpy(out + used + record_name_at, entry.name.c_str(), entry.name.size() + 1);
            used += length;
            if (record_) {
                call.detail += (call.detail.size() > 1 ? ", \"" : "\"") + entry.name + "\"";
            }
        }
        if (record_) {
            call.detail += "]";
        }
        if (used == 0 && next < entries.size()) {
            // Not even the next record fits.
            call.result = -1;
            call.error = EINVAL;
        } else {
            call.result = static_cast<long>(used);
        }
    }
    const long result = call.result;
    finish(call, charge(target.family, Op::getdents64));
    return result;
}

bool Board::exported(int bcm) const {
    const GpioLine* line = lines_->find(bcm);
    return line != nullptr && line->exported();
}

std::optional<bool> Board::output_level(int bcm) const {
    const GpioLine* line = lines_->find(bcm);
    if (line == nullptr || !line->output) {
        return std::nullopt;
    }
    return line->level;
}

bool Board::line_level(int bcm) const {
    return lines_->level(bcm);
}

std::string Board::direction(int bcm) const {
    const GpioLine* line = lines_->find(bcm);
    if (line == nullptr || !line->exported()) {
        return "";
    }
    return line->output ? "out" : "in";
}

uint8_t Board::spi_mode() const {
    return spi_->mode();
}

uint8_t Board::spi_bits() const {
    return spi_->bits();
}

uint32_t Board::spi_speed() const {
    return spi_->speed();
}

uint64_t Board::spi_transfers() const {
    return spi_->transfers();
}

std::map<int, std::vector<uint8_t>>& Board::i2c_registers() {
    return i2c_->registers();
}

void Board::update_panel_lines() {
    const bool cs =
        config_.cs_owned_by_spi ? spi_->chip_select_level() : lines_->level(panel_cs_bcm);
    const bool rst = lines_->level(panel_rst_bcm);
    const bool dc = lines_->level(panel_dc_bcm);
    if (rst != panel_.reset_line()) {
        panel_.set_reset(rst);
    }
    if (dc != panel_.dc()) {
        panel_.set_dc(dc);
    }
    if (cs != panel_.cs()) {
        panel_.set_cs(cs);
    }
}

namespace {
// Never destroyed: exit-time outputs read the board after main returns.
Board* current_board = nullptr;
} // namespace

Board& reset_board(const BoardConfig& config) {
    delete current_board;
    current_board = new Board(config);
    return *current_board;
}

namespace {
// Out of the way of board(), which every emulated call goes through.
[[gnu::cold, gnu::noinline]] Board& first_board() {
    return reset_board();
}
} // namespace

Board& board() {
    if (current_board == nullptr) {
        return first_board();
    }
    return *current_board;
}

} // namespace sim
