// Folder listings: the records getdents64 fills in, laid out as the kernel
// writes struct linux_dirent64, walked one name at a time.
#include "folder.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>

namespace oled::device {

namespace {

// Where a record keeps its length and its name.
constexpr size_t record_length_at = offsetof(dirent64, d_reclen);
constexpr size_t record_name_at = offsetof(dirent64, d_name);

} // namespace

Folder::Folder(const KernelCalls& calls, const char* path)
    : calls_(calls), fd_(calls.open(path, O_RDONLY | O_DIRECTORY)), done_(fd_ < 0) {}

Folder::~Folder() {
    if (fd_ >= 0) {
        close();
    }
}

const char* Folder::next() {
    for (;;) {
        if (at_ + record_name_at < end_) {
            uint16_t record_length = 0;
            std::memcpy(&record_length, &records_[at_ + record_length_at], sizeof record_length);
            if (record_length > record_name_at && at_ + record_length <= end_) {
                const char* name = reinterpret_cast<const char*>(&records_[at_ + record_name_at]);
                at_ += record_length;
                return name;
            }
        }
        if (done_) {
            return nullptr;
        }
        const ssize_t length = calls_.getdents64(fd_, records_, sizeof records_);
        at_ = 0;
        end_ = length > 0 ? static_cast<size_t>(length) : 0;
        if (length <= 0) {
            done_ = true;
            error_ = length < 0 ? errno : 0;
            return nullptr;
        }
    }
}

int Folder::close() {
    const int fd = fd_;
    fd_ = -1;
    done_ = true;
    return calls_.close(fd);
}

} // namespace oled::device
