// The SPI link: start, settings, transfers and end over a spidev device.
#include "dev_hardware_SPI.h"

#include "dev_state.h"
#include "kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

HARDWARE_SPI& hardware_SPI = dev_state.spi.record;
spi_ioc_transfer& tr = dev_state.spi.tr;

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

DEV_Spi_State& state = dev_state.spi;
using Link = DEV_Link_State;

uint64_t address_of(const void* p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// Every request on the link's descriptor goes through here. A link that is
// not open has no descriptor of its own (the field holds 0 before the first
// start, and after an end a number that another file may have taken by now),
// so its requests reach no file: they fail as a request on a closed
// descriptor does, with EBADF, and each operation carries on as it does when
// its request fails.
int request(unsigned long code, void* arg) {
    if (state.link != Link::open) {
        errno = EBADF;
        return -1;
    }
    return KERNEL_ioctl(hardware_SPI.fd, code, arg);
}

int write_mode() {
    return request(SPI_IOC_WR_MODE, &hardware_SPI.mode) == -1 ? -1 : 1;
}

void open_device(const char* SPI_device) {
    hardware_SPI.fd = KERNEL_open(SPI_device, O_RDWR);
    if (hardware_SPI.fd < 0) {
        perror("Failed to open SPI device.\n");
        exit(1);
    }
    state.link = Link::open;
}

void exchange_word_size() {
    request(SPI_IOC_WR_BITS_PER_WORD, &state.bits);
    request(SPI_IOC_RD_BITS_PER_WORD, &state.bits);
}

} // namespace

void DEV_HARDWARE_SPI_begin(const char* SPI_device) {
    open_device(SPI_device);
    hardware_SPI.mode = 0;
    exchange_word_size();
    tr.bits_per_word = state.bits;
    DEV_HARDWARE_SPI_Mode(0);
    DEV_HARDWARE_SPI_ChipSelect(0);
    DEV_HARDWARE_SPI_SetBitOrder(0);
    DEV_HARDWARE_SPI_setSpeed(2000000);
    DEV_HARDWARE_SPI_SetDataInterval(0);
}

void DEV_HARDWARE_SPI_beginSet(const char* SPI_device, int mode, uint32_t speed) {
    hardware_SPI.mode = 0;
    open_device(SPI_device);
    exchange_word_size();
    DEV_HARDWARE_SPI_Mode(mode);
    DEV_HARDWARE_SPI_ChipSelect(0);
    DEV_HARDWARE_SPI_setSpeed(speed);
    DEV_HARDWARE_SPI_SetDataInterval(0);
}

void DEV_HARDWARE_SPI_end() {
    hardware_SPI.mode = 0;
    switch (state.link) {
    case Link::never_begun:
        return;
    case Link::ended:
        // A second end: report it as the failed close it always was,
        // without closing a descriptor that is no longer ours.
        errno = EBADF;
        perror("Failed to close SPI device.\n");
        return;
    case Link::open:
        state.link = Link::ended;
        if (KERNEL_close(hardware_SPI.fd) != 0) {
            perror("Failed to close SPI device.\n");
        }
        return;
    }
}

int DEV_HARDWARE_SPI_setSpeed(uint32_t speed) {
    const uint32_t previous = hardware_SPI.speed;
    hardware_SPI.speed = speed;
    uint32_t granted = speed;
    if (request(SPI_IOC_WR_MAX_SPEED_HZ, &granted) == -1) {
        hardware_SPI.speed = previous;
        return -1;
    }
    if (request(SPI_IOC_RD_MAX_SPEED_HZ, &granted) == -1) {
        hardware_SPI.speed = previous;
        return -1;
    }
    hardware_SPI.speed = granted;
    tr.speed_hz = granted;
    return 1;
}

int DEV_HARDWARE_SPI_Mode(int mode) {
    hardware_SPI.mode &= 0xFC;
    hardware_SPI.mode |= static_cast<uint16_t>(mode);
    return write_mode();
}

int DEV_HARDWARE_SPI_CSEN(int EN) {
    if (EN == 1) {
        hardware_SPI.mode |= no_cs;
    } else {
        hardware_SPI.mode &= static_cast<uint16_t>(~no_cs);
    }
    return write_mode();
}

int DEV_HARDWARE_SPI_ChipSelect(int CS_Mode) {
    if (CS_Mode == 0) {
        hardware_SPI.mode &= static_cast<uint16_t>(~(cs_high | no_cs));
    } else if (CS_Mode == 1) {
        hardware_SPI.mode |= cs_high;
        hardware_SPI.mode &= static_cast<uint16_t>(~no_cs);
    } else if (CS_Mode == 3) {
        hardware_SPI.mode |= no_cs;
    }
    return write_mode();
}

int DEV_HARDWARE_SPI_SetBitOrder(int Order) {
    if (Order == 0) {
        hardware_SPI.mode |= lsb_first;
    } else if (Order == 1) {
        hardware_SPI.mode &= static_cast<uint16_t>(~lsb_first);
    }
    return write_mode();
}

int DEV_HARDWARE_SPI_SetBusMode(int mode) {
    if (mode == 0) {
        hardware_SPI.mode |= three_wire;
    } else if (mode == 1) {
        hardware_SPI.mode &= static_cast<uint16_t>(~three_wire);
    }
    return write_mode();
}

void DEV_HARDWARE_SPI_SetDataInterval(uint16_t us) {
    hardware_SPI.delay = us;
    tr.delay_usecs = us;
}

uint8_t DEV_HARDWARE_SPI_TransferByte(uint8_t buf) {
    state.byte_sent[0] = buf;
    // A failed request leaves the receive buffer as it was: the byte is then 0.
    state.byte_received[0] = 0;
    tr.len = 1;
    tr.tx_buf = address_of(state.byte_sent);
    tr.rx_buf = address_of(state.byte_received);
    request(SPI_IOC_MESSAGE(1), &tr);
    return state.byte_received[0];
}

int DEV_HARDWARE_SPI_Transfer(uint8_t* buf, uint32_t len) {
    tr.len = len;
    tr.tx_buf = address_of(buf);
    tr.rx_buf = address_of(buf);
    return request(SPI_IOC_MESSAGE(1), &tr) > 0 ? 1 : -1;
}
