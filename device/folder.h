// A folder listed through the kernel calls (getdents64), a few records at
// a time, as the GPIO chip look-ups and the board check list
// /sys/class/gpio and /dev. The records are kept in the Folder itself;
// nothing is allocated.
#pragma once

#include "kernel_calls.h"

#include <dirent.h>

#include <cstddef>

namespace oled::device {

class Folder {
  public:
    // Opens the folder (O_RDONLY | O_DIRECTORY); is_open() says whether it
    // could be, with errno set when not.
    Folder(const KernelCalls& calls, const char* path);
    // Closes it if close() did not.
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // The next name listed, "." and ".." among them; nullptr once the
    // listing is over or has failed (then error() says why). A record
    // that does not fit the bytes listed ends that part of the listing.
    const char* next();
    // errno of a listing that failed; 0 while it goes well.
    int error() const { return error_; }
    // Closes the folder: the close's result.
    int close();

  private:
    const KernelCalls& calls_;
    int fd_;
    int error_ = 0;
    bool done_;
    size_t at_ = 0;
    size_t end_ = 0;
    alignas(dirent64) unsigned char records_[1024];
};

} // namespace oled::device
