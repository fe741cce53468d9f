// What the board's descriptor table knows of an open file, and what every
// model of kernel files (sysfs GPIO, the GPIO character device, spidev,
// i2c-dev) answers for it.
//
// The board owns the descriptors, the injected faults, the clock and the
// call log; a model owns the files it serves and their state. The board
// asks its models in turn which of them a path names, and hands each call
// on an open descriptor to the model that opened it. Folders are the
// board's: a model says which folders it has and what it lists in them
// (several models list their devices in /dev). A new kind of kernel file
// is one more model.
#pragma once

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

    // Whether `path` (without a trailing slash) is a folder of this model,
    // as things stand.
    virtual bool folder(std::string_view /*path*/) const { return false; }
    // Appends what this model has in folder `path`, in listing order.
    virtual void list(std::string_view /*path*/, std::vector<FolderEntry>& /*entries*/) const {}
    // A descriptor of one of its files is being closed (after a failed
    // close too: the descriptor is released all the same).
    virtual void closed(OpenFile& /*file*/) {}

    // The calls on an open descriptor: a result, or -1 with `error` set.
    // `call` is the record of the call in progress, for what it carried.
    virtual long read(OpenFile& /*file*/, uint8_t* /*bytes*/, size_t /*count*/, int& error) {
        error = EINVAL;
        return -1;
    }
    virtual long write(OpenFile& /*file*/, const uint8_t* /*bytes*/, size_t /*count*/, int& error) {
        error = EINVAL;
        return -1;
    }
    virtual int ioctl(OpenFile& /*file*/, unsigned long /*request*/, void* /*arg*/, Call& /*call*/,
                      int& error) {
        error = ENOTTY;
        return -1;
    }
    virtual int ioctl_value(OpenFile& /*file*/, unsigned long /*request*/, unsigned long /*value*/,
                            int& error) {
        error = ENOTTY;
        return -1;
    }
};

} // namespace sim
