// The SPI link of one device through a spidev character device: start,
// settings, transfers and end, each a short fixed sequence of requests.
//
// The record (speed, mode word, data interval, descriptor) and the
// transfer record are the link's own; a transfer is not re-entrant. A
// link that is not open (before the first start, or after an end) makes
// no request: the settings and transfers then touch no descriptor, set
// errno to EBADF and give what a refused request gives. The mode-word
// setters keep their change and return -1; set_speed keeps the previous
// speed and returns -1; transfer returns -1 and leaves the bytes as they
// were; transfer_byte returns 0. The transfer record is filled in as for a
// request that fails. Nothing here prints or ends the process.
#pragma once

#include "kernel_calls.h"

#include <linux/spi/spidev.h>

#include <cstdint>

namespace oled::device {

struct SpiRecord {
    uint32_t speed; // Hz, as last granted by the device
    uint16_t mode;  // requested mode flags; the device gets the low byte
    uint16_t delay; // microseconds after each transfer
    int32_t fd;     // spidev descriptor; the number stays after the end
};

class SpiLink {
  public:
    explicit SpiLink(const KernelCalls& calls) : calls_(calls) {}
    SpiLink(const SpiLink&) = delete;
    SpiLink& operator=(const SpiLink&) = delete;

    // Opens `path` read-write and makes the default start's requests
    // (word size, mode 0, chip select active low, least significant bit
    // first, 2 MHz, no delay), whatever they answer. -1, with errno, when
    // the device cannot be opened: then no request is made.
    int begin(const char* path);
    // As begin with the given SPI mode and speed, no bit-order request, and
    // the transfer record's word size left as it was.
    int begin_set(const char* path, int mode, uint32_t speed);
    // Closes the descriptor of an open link. 0 when it closed, or when the
    // link was never begun (nothing to end); -1 with errno when the close
    // failed, or with EBADF when the link was ended already (its number
    // may belong to another file by now, and is not closed again).
    int end();

    int set_speed(uint32_t speed);
    int mode(int mode);
    int csen(int en);
    int chip_select(int cs_mode);
    int set_bit_order(int order);
    int set_bus_mode(int mode);
    void set_data_interval(uint16_t us);

    // The byte clocked in; 0 when the request fails or the link is not open.
    uint8_t transfer_byte(uint8_t byte);
    // In place: the bytes clocked in replace those sent. 1 when the
    // request returns a count above 0, else -1.
    int transfer(uint8_t* bytes, uint32_t count);

    bool is_open() const { return state_ == State::open; }
    SpiRecord& record() { return record_; }
    const SpiRecord& record() const { return record_; }
    spi_ioc_transfer& transfer_record() { return tr_; }
    uint8_t bits() const { return bits_; }

  private:
    enum class State : uint8_t { never_begun, open, ended };

    int request(unsigned long code, void* arg);
    int write_mode();
    int open_device(const char* path);
    void exchange_word_size();

    const KernelCalls& calls_;
    SpiRecord record_{};
    spi_ioc_transfer tr_{};
    uint8_t bits_ = 8;
    // The one-byte transfer's send and receive buffers; they live as long
    // as tr_, which keeps their addresses after the transfer.
    uint8_t byte_sent_[1]{};
    uint8_t byte_received_[1]{};
    State state_ = State::never_begun;
};

} // namespace oled::device
