// The emulated board: the descriptor table, injected faults, the virtual
// clock with the cost model's charges and the real-time pacing, the call
// log, the folders and their listings, and the dispatch of every call to
// the model of the file it names (sysfs GPIO, the GPIO character device,
// spidev, i2c-dev), acting on what each model's answer says changed; the
// panels' wiring to the GPIO lines and the SPI controller, and the bytes
// the controller clocks out on the bus they share.
#include "board.h"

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

// The board as configured, with one panel at least and no more than it
// has wirings for.
BoardConfig within_range(BoardConfig config) {
    config.panels = std::clamp<size_t>(config.panels, 1, max_panels);
    return config;
}

// Each panel with a memory of noise of its own.
std::vector<Panel> panels_of(const BoardConfig& config) {
    std::vector<Panel> panels;
    for (size_t index = 0; index < config.panels; index++) {
        panels.emplace_back(index == 0 ? config.noise_seed : config.noise_seed_1);
    }
    return panels;
}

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
// written nor read. /dev always is one; every other is one of the models'.
class Folders final : public FileModel {
  public:
    explicit Folders(std::vector<const FileModel*> models) : models_(std::move(models)) {}

    Lookup find(std::string_view path, FileNode& /*node*/) const override {
        return folder(folder_path(path)) ? Lookup::found : Lookup::elsewhere;
    }
    bool folder(std::string_view path) const override {
        if (path == dev_folder) {
            return true;
        }
        return std::any_of(models_.begin(), models_.end(),
                           [path](const FileModel* model) { return model->folder(path); });
    }
    int refuse_open(const FileNode& /*node*/, int access) const override {
        return access != O_RDONLY ? EISDIR : 0;
    }
    long read(OpenFile& /*file*/, uint8_t* /*bytes*/, size_t /*count*/, FileCall& call) override {
        call.error = EISDIR;
        return -1;
    }

  private:
    std::vector<const FileModel*> models_;
};

} // namespace

Board::Board(const BoardConfig& config)
    : config_(within_range(config)), panels_(panels_of(config_)),
      chips_(std::make_unique<GpioChips>(config_)), lines_(&chips_->header().lines),
      gpio_(std::make_unique<GpioSysfs>(config_, *chips_)),
      chardev_(std::make_unique<GpioChardev>(config_, *chips_)),
      spi_(std::make_unique<Spidev>(config_)), i2c_(std::make_unique<I2cDev>(config_)),
      folders_(std::make_unique<Folders>(
          std::vector<const FileModel*>{gpio_.get(), chardev_.get(), spi_.get(), i2c_.get()})),
      // A folder is listed once per process: the cost model charges it nothing.
      models_{{folders_.get(), FileFamily::none},
              {gpio_.get(), FileFamily::sysfs_gpio},
              {chardev_.get(), FileFamily::gpio_chardev},
              {spi_.get(), FileFamily::spidev},
              {i2c_.get(), FileFamily::i2c_dev}},
      charges_(charge_table(config.cost)), wall_(monotonic_clock()),
      wall_at_ns_(config.real_time ? wall_.now_ns() : 0) {
    static constexpr std::array<bool, 2> pulls = {false, true};
    const auto level_of = [this](int bcm) {
        const GpioLine* line = lines_->find(bcm);
        return line != nullptr ? &line->level : &pulls[lines_->level(bcm) ? 1 : 0];
    };
    for (size_t index = 0; index < panels_.size(); index++) {
        const PanelWiring& wiring = panel_wirings[index];
        inputs_.push_back(
            {level_of(wiring.cs_bcm), level_of(wiring.dc_bcm), level_of(wiring.rst_bcm)});
    }
    update_panel_lines();
}

Board::~Board() = default;

void Board::at_time(uint64_t at_ns, std::function<void()> action) {
    timed_.push_back({at_ns, std::move(action)});
    next_due_ = std::min(next_due_, at_ns);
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

inline Board::Target Board::begin_on(Op op, int fd, unsigned long request) {
    Call& call = begin_call(op, fd, request);
    const bool open = descriptors_.is_open(fd);
    OpenFile* file = open ? &descriptors_.file(fd) : nullptr;
    const FileFamily family = open ? descriptors_.family(fd) : FileFamily::none;
    const std::string_view path = file != nullptr ? file->path.view() : std::string_view{};
    if (record_ && file != nullptr) {
        call.path.assign(path);
    }
    const Fault* fault = faults_.empty() ? nullptr : fault_for(op, path, request);
    return {call, file, fault, family};
}

inline bool Board::answered_here(const Target& target, int denied) {
    Call& call = target.call;
    if (target.fault != nullptr) {
        call.result = target.fault->result;
        call.error = target.fault->error;
        return true;
    }
    if (target.file == nullptr || (target.file->flags & O_ACCMODE) == denied) {
        call.result = -1;
        call.error = EBADF;
        return true;
    }
    return false;
}

// The record of a call is made in one place, reused from call to call:
// what the call answered always (that is the call's own outcome), what it
// carried only when the log or on_call will read it.
inline Call& Board::begin_call(Op op, int fd, unsigned long request) {
    const bool record = keep_log_ || static_cast<bool>(on_call);
    record_ = record;
    Call& call = current_;
    call.result = 0;
    call.error = 0;
    if (record) {
        call.op = op;
        call.fd = fd;
        call.flags = 0;
        call.request = request;
        call.value = 0;
        call.path.clear();
        call.bytes.clear();
        call.message.clear();
        call.detail.clear();
    }
    return call;
}

// Every call ends here: its charge, the pace of a real-time run, the
// count, due actions, errno and the record. Its result as it stands here:
// a due action may make calls of its own, which reuse the record.
inline long Board::finish(Call& call, uint64_t charge_ns) {
    return finish(call, charge_ns, record_);
}

inline long Board::finish(Call& call, uint64_t charge_ns, bool recorded) {
    const long result = call.result;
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
    return result;
}

inline long Board::finish(const Target& target, Op op) {
    return finish(target.call, charge(target.family, op));
}

// The model gets the call with what it needs of the board; what its answer
// says changed is acted on at once.
template <typename ModelCall>
inline bool Board::answer(const Target& target, int denied, ModelCall model_call) {
    if (answered_here(target, denied)) {
        return false;
    }
    FileCall file_call(target.call, record_, descriptors_);
    target.call.result = model_call(*target.file->model, *target.file, file_call);
    target.call.error = file_call.error;
    apply(file_call.changes);
    return true;
}

// A model's answer changes the panel's inputs, or brings it bytes, and
// keeps the bus busy for a while.
inline void Board::apply(const Changes& changes) {
    if (changes.names || changes.panel_lines) {
        rename_or_rewire(changes);
    }
    if (changes.framed || changes.clocked_count > 0) {
        deliver(changes);
    }
    now_ns_ += changes.bus_ns;
}

void Board::rename_or_rewire(const Changes& changes) {
    if (changes.names) {
        resolved_count_ = 0;
        resolved_next_ = 0;
    }
    if (changes.panel_lines) {
        update_panel_lines();
    }
}

// A transfer comes inside one frame of its device's chip select, which
// that device's panel hears of from just after it is asserted to just
// before it is released. The clock and data lines are every panel's: each
// takes the bytes while its own chip select is low, and ignores them
// otherwise.
void Board::deliver(const Changes& changes) {
    if (changes.framed && panels_.size() == 1) {
        // The board's one panel, on the one chip select: the transfer whole.
        // Nothing in the transfer moves a line or the panel's inputs, so
        // afterwards only its chip select is left to bring up to date.
        spi_framing_ = 0;
        update_panel(0);
        panels_[0].transfer(changes.clocked, changes.clocked_count);
        spi_framing_ = -1;
        panels_[0].set_cs(panel_cs(0));
        return;
    }
    deliver_to_every_panel(changes);
}

void Board::deliver_to_every_panel(const Changes& changes) {
    Panel* const framed = changes.framed ? &panels_[changes.chip_select] : nullptr;
    if (framed != nullptr) {
        spi_framing_ = static_cast<int>(changes.chip_select);
        update_panel_lines();
        framed->begin_transfer();
    }
    for (Panel& panel : panels_) {
        panel.clock_bytes(changes.clocked, changes.clocked_count);
    }
    if (framed != nullptr) {
        framed->end_transfer();
        spi_framing_ = -1;
        update_panel_lines();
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
FileModel* Board::claim(std::string_view path, FileNode& node, FileFamily& family) {
    if (path.size() > PathText::capacity) {
        family = FileFamily::none;
        return nullptr;
    }
    for (size_t i = 0; i < resolved_count_; i++) {
        const Resolved& resolved = resolved_[i];
        if (resolved.path.view() == path) {
            node = resolved.node;
            family = resolved.family;
            return resolved.model;
        }
    }
    FileModel* const model = look_up(path, node, family);
    Resolved& kept = resolved_[resolved_next_];
    kept.path.assign(path);
    kept.model = model;
    kept.node = node;
    kept.family = family;
    resolved_next_ = (resolved_next_ + 1) % resolved_kept;
    resolved_count_ = std::min(resolved_count_ + 1, resolved_kept);
    return model;
}

FileModel* Board::look_up(std::string_view path, FileNode& node, FileFamily& family) const {
    family = FileFamily::none;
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
    Call& call = begin_call(Op::open, -1, 0);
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
    } else if (const int waits = model->open_waits(node, flags)) {
        call.result = -1;
        call.error = waits;
    } else {
        call.fd = descriptors_.open(*model, family, node, flags, name);
        call.result = call.fd;
    }
    return static_cast<int>(finish(call, charge(family, Op::open)));
}

long Board::read(int fd, void* buf, size_t count) {
    const Target target = begin_on(Op::read, fd);
    target.call.value = count;
    auto* bytes = static_cast<uint8_t*>(buf);
    const bool answered =
        answer(target, O_WRONLY, [&](FileModel& model, OpenFile& file, FileCall& call) {
            return model.read(file, bytes, count, call);
        });
    if (answered && record_ && target.call.result > 0) {
        target.call.bytes.assign(bytes, bytes + target.call.result);
    }
    return finish(target, Op::read);
}

long Board::write(int fd, const void* buf, size_t count) {
    const Target target = begin_on(Op::write, fd);
    target.call.value = count;
    const auto* bytes = static_cast<const uint8_t*>(buf);
    if (record_) {
        target.call.bytes.assign(bytes, bytes + count);
    }
    answer(target, O_RDONLY, [&](FileModel& model, OpenFile& file, FileCall& call) {
        return model.write(file, bytes, count, call);
    });
    return finish(target, Op::write);
}

// A failed close still releases the descriptor, as on Linux.
int Board::close(int fd) {
    const Target target = begin_on(Op::close, fd);
    if (!answered_here(target, -1)) {
        target.call.result = 0;
    }
    if (target.file != nullptr) {
        target.file->model->closed(*target.file);
        target.file->model = nullptr; // the descriptor is free
    }
    return static_cast<int>(finish(target, Op::close));
}

int Board::ioctl(int fd, unsigned long request, void* arg) {
    if (!keep_log_ && !on_call && faults_.empty() && descriptors_.is_open(fd)) {
        // What follows for a call with no record, no fault and an open
        // descriptor, which nearly every one is (a byte link makes two a
        // byte), with nothing left to decide.
        record_ = false;
        Call& call = current_;
        OpenFile& file = descriptors_.file(fd);
        const FileFamily family = descriptors_.family(fd);
        FileCall file_call(call, false, descriptors_);
        call.result = file.model->ioctl(file, request, arg, file_call);
        call.error = file_call.error;
        apply(file_call.changes);
        return static_cast<int>(finish(call, charge(family, Op::ioctl), false));
    }
    return ioctl_in_full(fd, request, arg);
}

int Board::ioctl_in_full(int fd, unsigned long request, void* arg) {
    const Target target = begin_on(Op::ioctl, fd, request);
    if (target.fault != nullptr) {
        // The request is not carried out; record what it carried.
        target.call.value = spi_value_carried(request, arg);
    }
    answer(target, -1, [&](FileModel& model, OpenFile& file, FileCall& call) {
        return model.ioctl(file, request, arg, call);
    });
    return static_cast<int>(finish(target, Op::ioctl));
}

int Board::ioctl_value(int fd, unsigned long request, unsigned long value) {
    const Target target = begin_on(Op::ioctl, fd, request);
    target.call.value = value;
    answer(target, -1, [&](FileModel& model, OpenFile& file, FileCall& call) {
        return model.ioctl_value(file, request, value, call);
    });
    return static_cast<int>(finish(target, Op::ioctl));
}

// A sleep lasts what it asks and its overshoot. The frames hear of it
// first, so that the picture is written while the sleep goes on.
int Board::usleep(uint64_t usec) {
    Call& call = begin_call(Op::usleep, -1, 0);
    call.value = usec;
    const uint64_t slept_ns = usec * 1000 + charge(FileFamily::none, Op::usleep);
    now_ns_ += slept_ns;
    if (on_sleep) {
        on_sleep(slept_ns / 1000);
    }
    if (config_.real_time) {
        pace();
    }
    call.result = 0;
    return static_cast<int>(finish(call, 0));
}

long Board::getdents64(int fd, void* buf, size_t count) {
    const Target target = begin_on(Op::getdents64, fd);
    target.call.value = count;
    if (!answered_here(target, -1)) {
        list_folder(*target.file, static_cast<unsigned char*>(buf), count, target.call);
    }
    return finish(target, Op::getdents64);
}

// The entries of the folder: "." and "..", then what each model has in
// it. The open file's offset counts the entries listed so far.
void Board::list_folder(OpenFile& folder, unsigned char* out, size_t count, Call& call) const {
    if (folder.model != folders_.get()) {
        call.result = -1;
        call.error = ENOTDIR;
        return;
    }
    const std::string_view path = folder_path(folder.path.view());
    std::vector<FolderEntry> entries = {{".", DT_DIR}, {"..", DT_DIR}};
    for (const ModelEntry& entry : models_) {
        entry.model->list(path, entries);
    }
    size_t used = 0;
    size_t& next = folder.offset;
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

uint8_t Board::spi_mode(size_t device) const {
    return spi_->mode(device);
}

uint8_t Board::spi_bits(size_t device) const {
    return spi_->bits(device);
}

uint32_t Board::spi_speed(size_t device) const {
    return spi_->speed(device);
}

uint64_t Board::spi_transfers(size_t device) const {
    return spi_->transfers(device);
}

std::map<int, std::vector<uint8_t>>& Board::i2c_registers() {
    return i2c_->registers();
}

inline void Board::update_panel_lines() {
    for (size_t index = 0; index < inputs_.size(); index++) {
        update_panel(index);
    }
}

inline bool Board::panel_cs(size_t index) const {
    return config_.cs_owned_by_spi
               ? spi_->chip_select_level(index, spi_framing_ == static_cast<int>(index))
               : *inputs_[index].cs;
}

inline void Board::update_panel(size_t index) {
    const PanelInputs& inputs = inputs_[index];
    Panel& panel = panels_[index];
    const bool cs = panel_cs(index);
    const bool rst = *inputs.rst;
    const bool dc = *inputs.dc;
    if (rst != panel.reset_line() || dc != panel.dc()) {
        set_panel_lines(panel, rst, dc);
    }
    panel.set_cs(cs);
}

void Board::set_panel_lines(Panel& panel, bool rst, bool dc) {
    if (rst != panel.reset_line()) {
        panel.set_reset(rst);
    }
    if (dc != panel.dc()) {
        panel.set_dc(dc);
    }
}

// Never destroyed: exit-time outputs read the board after main returns.
Board* detail::current_board = nullptr;

Board& reset_board(const BoardConfig& config) {
    delete detail::current_board;
    detail::current_board = new Board(config);
    return *detail::current_board;
}

Board& detail::first_board() {
    return reset_board();
}

} // namespace sim
