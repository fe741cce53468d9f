// An I2C link through an i2c-dev character device, for one device. The
// device path and the target address are the caller's; the link holds no
// default.
//
// A link that is not open (before the first start, or after an end)
// touches no descriptor: write and read then make no call and leave the
// buffer as it was, and set_target fails with EBADF as a request on a
// closed descriptor does. Nothing here prints or ends the process.
#pragma once

#include "kernel_calls.h"

#include <cstdint>

namespace oled::device {

struct I2cRecord {
    int32_t fd; // i2c-dev descriptor
};

class I2cLink {
  public:
    explicit I2cLink(const KernelCalls& calls) : calls_(calls) {}
    I2cLink(const I2cLink&) = delete;
    I2cLink& operator=(const I2cLink&) = delete;

    // Opens `path` read-write: 0, or -1 with errno.
    int begin(const char* path);
    // As SpiLink::end: 0 when it closed or was never begun, -1 with errno
    // (EBADF for a second end).
    int end();
    // The I2C_SLAVE request: its result, or -1 with EBADF on a link that
    // is not open.
    int set_target(uint8_t address);
    // One write of `count` bytes; its result is not looked at.
    void write(const uint8_t* bytes, uint32_t count);
    // One write of the register byte, then one read of `count` bytes.
    void read(uint8_t reg, uint8_t* bytes, uint32_t count);

    I2cRecord& record() { return record_; }

  private:
    enum class State : uint8_t { never_begun, open, ended };
    bool usable();

    const KernelCalls& calls_;
    I2cRecord record_{};
    State state_ = State::never_begun;
};

} // namespace oled::device
