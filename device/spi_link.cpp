// The SPI link: start, settings, transfers and end over a spidev device.
#include "spi_link.h"

#include <cerrno>
#include <fcntl.h>

namespace oled::device {

static_assert(SPI_IOC_WR_MODE == 0x40016b01);
static_assert(SPI_IOC_WR_BITS_PER_WORD == 0x40016b03);
static_assert(SPI_IOC_RD_BITS_PER_WORD == 0x80016b03);
static_assert(SPI_IOC_WR_MAX_SPEED_HZ == 0x40046b04);
static_assert(SPI_IOC_RD_MAX_SPEED_HZ == 0x80046b04);
static_assert(SPI_IOC_MESSAGE(1) == 0x40206b00);

namespace {

// The mode word bits that the setters change, as spidev names them.
constexpr uint16_t cs_high = SPI_CS_HIGH;
constexpr uint16_t lsb_first = SPI_LSB_FIRST;
constexpr uint16_t three_wire = SPI_3WIRE;
constexpr uint16_t no_cs = SPI_NO_CS;

// The speed of the default start.
constexpr uint32_t default_hz = 2000000;

uint64_t address_of(const void* p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// Every request on the link's descriptor goes through here. A link that is
// not open has no descriptor of its own (the field holds 0 before the first
// start, and after an end a number that another file may have taken by now),
// so its requests reach no file: they fail as a request on a closed
// descriptor does, with EBADF, and each operation carries on as it does when
// its request fails.
int SpiLink::request(unsigned long code, void* arg) {
    if (state_ != State::open) {
        errno = EBADF;
        return -1;
    }
    return calls_.ioctl(record_.fd, code, arg);
}

int SpiLink::write_mode() {
    return request(SPI_IOC_WR_MODE, &record_.mode) == -1 ? -1 : 1;
}

int SpiLink::open_device(const char* path) {
    record_.fd = calls_.open(path, O_RDWR);
    if (record_.fd < 0) {
        return -1;
    }
    state_ = State::open;
    return 0;
}

void SpiLink::exchange_word_size() {
    request(SPI_IOC_WR_BITS_PER_WORD, &bits_);
    request(SPI_IOC_RD_BITS_PER_WORD, &bits_);
}

int SpiLink::begin(const char* path) {
    if (open_device(path) < 0) {
        return -1;
    }
    record_.mode = 0;
    exchange_word_size();
    tr_.bits_per_word = bits_;
    mode(0);
    chip_select(0);
    set_bit_order(0);
    set_speed(default_hz);
    set_data_interval(0);
    return 0;
}

int SpiLink::begin_set(const char* path, int spi_mode, uint32_t speed) {
    record_.mode = 0;
    if (open_device(path) < 0) {
        return -1;
    }
    exchange_word_size();
    mode(spi_mode);
    chip_select(0);
    set_speed(speed);
    set_data_interval(0);
    return 0;
}

int SpiLink::end() {
    record_.mode = 0;
    switch (state_) {
    case State::never_begun:
        return 0;
    case State::ended:
        // A second end: the failed close it always was, without closing a
        // descriptor that is no longer ours.
        errno = EBADF;
        return -1;
    case State::open:
        state_ = State::ended;
        return calls_.close(record_.fd) != 0 ? -1 : 0;
    }
    return 0;
}

int SpiLink::set_speed(uint32_t speed) {
    const uint32_t previous = record_.speed;
    record_.speed = speed;
    uint32_t granted = speed;
    if (request(SPI_IOC_WR_MAX_SPEED_HZ, &granted) == -1) {
        record_.speed = previous;
        return -1;
    }
    if (request(SPI_IOC_RD_MAX_SPEED_HZ, &granted) == -1) {
        record_.speed = previous;
        return -1;
    }
    record_.speed = granted;
    tr_.speed_hz = granted;
    return 1;
}

int SpiLink::mode(int spi_mode) {
    record_.mode &= 0xFC;
    record_.mode |= static_cast<uint16_t>(spi_mode);
    return write_mode();
}

int SpiLink::csen(int en) {
    if (en == 1) {
        record_.mode |= no_cs;
    } else {
        record_.mode &= static_cast<uint16_t>(~no_cs);
    }
    return write_mode();
}

int SpiLink::chip_select(int cs_mode) {
    if (cs_mode == 0) {
        record_.mode &= static_cast<uint16_t>(~(cs_high | no_cs));
    } else if (cs_mode == 1) {
        record_.mode |= cs_high;
        record_.mode &= static_cast<uint16_t>(~no_cs);
    } else if (cs_mode == 3) {
        record_.mode |= no_cs;
    }
    return write_mode();
}

int SpiLink::set_bit_order(int order) {
    if (order == 0) {
        record_.mode |= lsb_first;
    } else if (order == 1) {
        record_.mode &= static_cast<uint16_t>(~lsb_first);
    }
    return write_mode();
}

int SpiLink::set_bus_mode(int bus_mode) {
    if (bus_mode == 0) {
        record_.mode |= three_wire;
    } else if (bus_mode == 1) {
        record_.mode &= static_cast<uint16_t>(~three_wire);
    }
    return write_mode();
}

void SpiLink::set_data_interval(uint16_t us) {
    record_.delay = us;
    tr_.delay_usecs = us;
}

uint8_t SpiLink::transfer_byte(uint8_t byte) {
    byte_sent_[0] = byte;
    // A failed request leaves the receive buffer as it was: the byte is then 0.
    byte_received_[0] = 0;
    tr_.len = 1;
    tr_.tx_buf = address_of(byte_sent_);
    tr_.rx_buf = address_of(byte_received_);
    request(SPI_IOC_MESSAGE(1), &tr_);
    return byte_received_[0];
}

int SpiLink::transfer(uint8_t* bytes, uint32_t count) {
    tr_.len = count;
    tr_.tx_buf = address_of(bytes);
    tr_.rx_buf = address_of(bytes);
    return request(SPI_IOC_MESSAGE(1), &tr_) > 0 ? 1 : -1;
}

} // namespace oled::device
