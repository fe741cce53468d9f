// The spidev devices of SPI bus 0, one for each panel (/dev/spidev0.0 on
// chip select 0, /dev/spidev0.1 on chip select 1), and the SPI controller
// behind them: the SPI_IOC_* requests with the mode bits and word sizes
// the controller takes, the granted speed, plain reads and writes, and
// SPI_IOC_MESSAGE transfers read from the caller's records. Each device
// keeps its own mode, word size and speed, as Linux keeps them for each
// SPI device; the controller's traits (its fastest clock, least
// significant bit first, spidev's buffer) are the bus's, shared. A call's
// answer tells the board the bytes it clocked out, in their order and bit
// order on the wire, whether inside one frame of the device's chip select
// (a transfer: a message or a plain write) and which, and how long the bus
// took; the board clocks them onto the bus the panels share, the panel of
// that chip select checking its lines through each transfer, and moves
// its clock on.
//
// The driver's buffer size is its module parameter, read-only in
// /sys/module/spidev/parameters/bufsiz while the device is there; a
// transfer that needs more of it in either direction is refused with
// EMSGSIZE before anything is clocked, as the kernel refuses it.
#pragma once

#include "file_model.h"

#include <linux/spi/spidev.h>
#include <vector>

namespace sim {

struct BoardConfig;

inline constexpr const char* spidev_bufsiz_path = "/sys/module/spidev/parameters/bufsiz";

// How long clocking out `bytes` eight-bit words takes at `speed_hz`.
constexpr uint64_t clocking_ns(uint64_t bytes, uint32_t speed_hz) {
    return bytes * 8 * 1000000000ull / speed_hz;
}

// The value an SPI request carries in (WR_MODE, WR_BITS_PER_WORD,
// WR_MAX_SPEED_HZ), as the record of a call that was refused before it was
// carried out shows it; 0 for other requests.
uint64_t spi_value_carried(unsigned long request, const void* arg);

class Spidev final : public FileModel {
  public:
    explicit Spidev(const BoardConfig& config);

    Lookup find(std::string_view path, FileNode& node) const override;
    int refuse_open(const FileNode& node, int access) const override;
    void list(std::string_view path, std::vector<FolderEntry>& entries) const override;
    long read(OpenFile& file, uint8_t* bytes, size_t count, FileCall& call) override;
    long write(OpenFile& file, const uint8_t* bytes, size_t count, FileCall& call) override;
    int ioctl(OpenFile& file, unsigned long request, void* arg, FileCall& call) override;

    // The settings of device `device` (its chip select's number), and how
    // many transfers went out on it.
    uint8_t mode(size_t device) const { return devices_[device].mode; }
    uint8_t bits(size_t device) const { return devices_[device].bits; }
    uint32_t speed(size_t device) const { return devices_[device].speed; }
    uint64_t transfers(size_t device) const { return devices_[device].transfers; }
    // The level of the controller's chip select of `device`: idle high
    // (low with SPI_CS_HIGH in the device's mode), the other level while
    // `framing` a transfer on it.
    bool chip_select_level(size_t device, bool framing) const {
        const uint8_t mode = devices_[device].mode;
        const bool active_high = (mode & SPI_CS_HIGH) != 0;
        const bool asserted = framing && (mode & SPI_NO_CS) == 0;
        return asserted ? active_high : !active_high;
    }

  private:
    enum Kind : int { device_file, bufsiz_file };

    // What Linux keeps for each SPI device.
    struct Device {
        uint8_t mode = 0;
        uint8_t bits = 8;
        uint32_t speed;
        uint64_t transfers = 0;
    };

    int message(const OpenFile& file, const void* arg, size_t count, FileCall& call);
    [[gnu::always_inline]] int message_of_one(const OpenFile& file, const void* arg,
                                              FileCall& call);
    // The message's `count` records, copied in; `keep`: the call's.
    [[gnu::always_inline]] int transfers(const OpenFile& file, const spi_ioc_transfer* records,
                                         size_t count, FileCall& call, bool keep);
    // Any request, as ioctl() takes it.
    [[gnu::noinline]] int ioctl_in_full(OpenFile& file, unsigned long request, void* arg,
                                        FileCall& call);
    // Room on the wire for the `count` bytes the call in progress clocks
    // out, in place of the last call's.
    uint8_t* wire(size_t count) {
        if (wire_.size() < count) {
            wire_.resize(count);
        }
        wired_ = count;
        return wire_.data();
    }
    // The bytes `out` as they go on the wire in the device's bit order.
    static void in_bit_order(const Device& device, uint8_t* out, size_t count);
    // Tells the board the bytes the call clocked out, and on which device.
    static void clocked(const OpenFile& file, FileCall& call, bool framed, const uint8_t* bytes,
                        size_t count);

    const BoardConfig& config_;
    std::vector<Device> devices_; // one for each panel
    // The bytes of the call in progress, kept for the board: the first
    // wired_ of wire_, which only grows.
    std::vector<uint8_t> wire_;
    size_t wired_ = 0;
};

} // namespace sim
