// What the board's descriptor table knows of an open file, and what every
// model of kernel files (sysfs GPIO, the GPIO character device, spidev,
// i2c-dev) answers for it.
//
// The board owns the descriptors, the injected faults, the clock, the call
// log and the panel's wiring; a model owns the files it serves and their
// state. The board asks its models in turn which of them a path names, and
// hands each call on an open descriptor to the model that opened it. A
// model never reaches back to the board: it gets what a call needs as the
// call's arguments (FileCall) and tells the board in its answer what the
// call changed beyond the model's own files (Changes), which the board then
// acts on. Folders are the board's: a model says which folders it has and
// what it lists in them (several models list their devices in /dev). A new
// kind of kernel file is one more model.
#pragma once

#include "cost_model.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Call;
class FileModel;

// The folder of the device nodes, which several models list files in.
inline constexpr std::string_view dev_folder = "/dev";

// A path kept in place: every file a model serves has a short name, so an
// open file holds its path without allocating. Only the path's own
// characters are written or copied.
class PathText {
  public:
    static constexpr size_t capacity = 64;

    PathText() = default;
    PathText(const PathText& other) { assign(other.view()); }
    PathText& operator=(const PathText& other) {
        assign(other.view());
        return *this;
    }
    ~PathText() = default;

    // `path` is at most `capacity` long: the board names no longer file.
    void assign(std::string_view path) { size_ = path.copy(text_.data(), capacity); }
    std::string_view view() const { return {text_.data(), size_}; }

  private:
    std::array<char, capacity> text_; // only the first size_ are set
    size_t size_ = 0;
};

// Which of a model's files a path names.
struct FileNode {
    int kind = 0;    // the model's own numbering of its files
    int number = -1; // the model's object behind it (a GPIO line's BCM number)
};

// One entry of the descriptor table.
struct OpenFile {
    FileModel* model = nullptr; // none: the descriptor is free
    int kind = 0;               // as FileNode
    int number = -1;            // as FileNode
    int flags = 0;              // open flags
    size_t offset = 0;          // read position
    int address = -1;           // I2C target chosen on this descriptor
    PathText path;
};

// The descriptor table: the open file behind each descriptor, and the
// family of its model for what a call on it costs (kept apart, as the
// board looks it up on every call). The board owns it; a model opens a
// file here that no path names (a GPIO line request).
class Descriptors {
  public:
    // Descriptors 0-2 are the standard streams; the table grows past this
    // only when a program keeps more files open.
    static constexpr size_t first_size = 16;

    Descriptors() : files_(first_size), families_(first_size, FileFamily::none) {}

    // (The families' count is the files', and cheaper to work out.)
    bool is_open(int fd) const {
        return fd >= 0 && static_cast<size_t>(fd) < families_.size() &&
               files_[static_cast<size_t>(fd)].model != nullptr;
    }
    // `fd` is open.
    OpenFile& file(int fd) { return files_[static_cast<size_t>(fd)]; }
    FileFamily family(int fd) const { return families_[static_cast<size_t>(fd)]; }

    // The lowest free descriptor from 3 on, as the kernel hands them out,
    // for `node` of `model` opened with `flags` as `path` (for a file no
    // path names, what the log shows for it).
    int open(FileModel& model, FileFamily family, const FileNode& node, int flags,
             std::string_view path) {
        size_t fd = 3;
        while (fd < files_.size() && files_[fd].model != nullptr) {
            fd++;
        }
        if (fd == files_.size()) {
            files_.emplace_back();
            families_.push_back(FileFamily::none);
        }
        OpenFile& file = files_[fd];
        file.model = &model;
        file.kind = node.kind;
        file.number = node.number;
        file.flags = flags;
        file.offset = 0;
        file.address = -1;
        file.path.assign(path);
        families_[fd] = family;
        return static_cast<int>(fd);
    }

  private:
    std::vector<OpenFile> files_;
    std::vector<FileFamily> families_;
};

// What a call on a model's file changed beyond the model's own files, for
// the board to act on once the model has answered.
struct Changes {
    // The files a path names changed (a folder came or went): what the
    // board remembers of earlier look-ups no longer holds.
    bool names = false;
    // A line a panel hangs on may have changed: a line of the header
    // chip, or one of the SPI controller's chip selects (through a
    // device's mode). The board brings the panels' inputs up to date.
    bool panel_lines = false;
    // The bytes the SPI controller clocked out, in the order and the bit
    // order they went on the wire, onto the bus the panels share.
    // `framed`: inside one frame of the controller's chip select number
    // `chip_select` (the device's), as every transfer is, also one of no
    // bytes; a half-duplex read clocks its zeros out unframed.
    const uint8_t* clocked = nullptr;
    size_t clocked_count = 0;
    bool framed = false;
    size_t chip_select = 0;
    // How long the bus was busy with them (their clocking and the
    // transfers' delays): the board's clock moves on by as much.
    uint64_t bus_ns = 0;
};

// One call on an open file as its model takes it: the record of the call in
// progress, for what the call carried and got back, and what the model
// tells the board back.
struct FileCall {
    FileCall(Call& in_progress, bool kept_whole, Descriptors& table)
        : record(in_progress), keep(kept_whole), descriptors(table) {}

    Call& record;
    // Whether the record is kept whole (the log or on_call reads it): only
    // then are its bytes, records and detail worth making.
    const bool keep;
    Descriptors& descriptors;
    int error = 0; // errno when the call answers -1
    Changes changes;
};

// One entry of a folder listing: its name and its type as getdents64
// gives it (DT_REG, DT_DIR, DT_LNK, DT_CHR).
struct FolderEntry {
    std::string name;
    uint8_t type;
};

// A model owns part of the file names: a path is not one of its names,
// one of them that does not exist as things stand (no other model has
// it), or a file it serves.
enum class Lookup { elsewhere, missing, found };

class FileModel {
  public:
    FileModel() = default;
    FileModel(const FileModel&) = delete;
    FileModel& operator=(const FileModel&) = delete;
    virtual ~FileModel() = default;

    // What `path` is to this model as things stand; when it is a file the
    // model serves, `node` says which.
    virtual Lookup find(std::string_view path, FileNode& node) const = 0;
    // 0, or the errno an open with this access mode (O_RDONLY, O_WRONLY,
    // O_RDWR) is refused with.
    virtual int refuse_open(const FileNode& /*node*/, int /*access*/) const { return 0; }
    // 0, or the errno that ends an open with these flags that would wait
    // for ever (a FIFO no one writes, opened without O_NONBLOCK: EINTR, as
    // a signal ends the wait).
    virtual int open_waits(const FileNode& /*node*/, int /*flags*/) const { return 0; }

    // Whether `path` (without a trailing slash) is a folder of this model,
    // as things stand.
    virtual bool folder(std::string_view /*path*/) const { return false; }
    // Appends what this model has in folder `path`, in listing order.
    virtual void list(std::string_view /*path*/, std::vector<FolderEntry>& /*entries*/) const {}
    // A descriptor of one of its files is being closed (after a failed
    // close too: the descriptor is released all the same).
    virtual void closed(OpenFile& /*file*/) {}

    // The calls on an open descriptor: a result, or -1 with `call.error`
    // set; what they changed beyond the model's files in `call.changes`.
    virtual long read(OpenFile& /*file*/, uint8_t* /*bytes*/, size_t /*count*/, FileCall& call) {
        call.error = EINVAL;
        return -1;
    }
    virtual long write(OpenFile& /*file*/, const uint8_t* /*bytes*/, size_t /*count*/,
                       FileCall& call) {
        call.error = EINVAL;
        return -1;
    }
    virtual int ioctl(OpenFile& /*file*/, unsigned long /*request*/, void* /*arg*/,
                      FileCall& call) {
        call.error = ENOTTY;
        return -1;
    }
    virtual int ioctl_value(OpenFile& /*file*/, unsigned long /*request*/, unsigned long /*value*/,
                            FileCall& call) {
        call.error = ENOTTY;
        return -1;
    }
};

} // namespace sim
