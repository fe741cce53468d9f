// What the board's descriptor table knows of an open file, and what every
// model of kernel files (sysfs GPIO, spidev, i2c-dev) answers for it.
//
// The board owns the descriptors, the injected faults, the clock and the
// call log; a model owns the files it serves and their state. The board
// asks its models in turn which of them a path names, and hands each call
// on an open descriptor to the model that opened it. A new kind of kernel
// file is one more model.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sim {

struct Call;
class FileModel;

// A path kept in place: every file a model serves has a short name, so an
// open file holds its path without allocating.
class PathText {
  public:
    static constexpr size_t capacity = 64;

    PathText() = default;
    // `path` is at most `capacity` long: the board names no longer file.
    explicit PathText(std::string_view path) : size_(path.size()) {
        path.copy(text_.data(), size_);
    }
    std::string_view view() const { return {text_.data(), size_}; }

  private:
    std::array<char, capacity> text_{};
    size_t size_ = 0;
};

// One entry of the descriptor table.
struct OpenFile {
    FileModel* model = nullptr; // none: the descriptor is free
    int kind = 0;               // which of the model's files (the model's own numbering)
    int number = -1;            // the model's object behind it (a GPIO line's BCM number)
    int flags = 0;              // open flags
    size_t offset = 0;          // read position
    int address = -1;           // I2C target chosen on this descriptor
    PathText path;
};

class FileModel {
  public:
    FileModel() = default;
    FileModel(const FileModel&) = delete;
    FileModel& operator=(const FileModel&) = delete;
    virtual ~FileModel() = default;

    // Whether `path` names one of this model's files as things stand; if
    // so, `file.kind` and `file.number` say which.
    virtual bool find(std::string_view path, OpenFile& file) const = 0;
    // 0, or the errno an open with this access mode (O_RDONLY, O_WRONLY,
    // O_RDWR) is refused with.
    virtual int refuse_open(const OpenFile& /*file*/, int /*access*/) const { return 0; }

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
