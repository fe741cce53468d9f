// One kernel call as the emulated board records it: its kind, what it
// carried, what it got back. The board makes the record and the models of
// its files fill in what only they know; call_text.cpp writes it as a line
// of the call log.
#pragma once

#include <linux/spi/spidev.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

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

} // namespace sim
