// The spidev device /dev/spidev0.0 and the SPI controller behind it: the
// SPI_IOC_* requests with the mode bits and word sizes the controller
// takes, the granted speed, plain reads and writes, and SPI_IOC_MESSAGE
// transfers read from the caller's records. A call's answer tells the
// board the bytes it clocked out, in their order and bit order on the
// wire, whether inside one frame of the controller's chip select (a
// transfer: a message or a plain write), and how long the bus took; the
// board clocks them into the panel, which checks the lines through each
// transfer, and moves its clock on.
//
// The driver's buffer size is its module parameter, read-only in
// /sys/module/spidev/parameters/bufsiz while the device is there; a
// transfer that needs more of it in either direction is refused with
// EMSGSIZE before anything is clocked, as the kernel refuses it.
#pragma once

#include "file_model.h"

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

    uint8_t mode() const { return mode_; }
    uint8_t bits() const { return bits_; }
    uint32_t speed() const { return speed_; }
    uint64_t transfers() const { return transfers_; }
    // The level of the controller's own chip select: idle high (low with
    // SPI_CS_HIGH), the other level while `framing` a transfer.
    bool chip_select_level(bool framing) const;

  private:
    enum Kind : int { device_file, bufsiz_file };

    int message(const void* arg, size_t count, FileCall& call);
    // One byte after another onto the wire, from the first of a call.
    void clock_out(uint8_t byte);
    // Tells the board the bytes the call clocked out.
    void clocked(FileCall& call, bool framed) const;

    const BoardConfig& config_;
    uint8_t mode_ = 0;
    uint8_t bits_ = 8;
    uint32_t speed_;
    uint64_t transfers_ = 0;
    std::vector<uint8_t> wire_; // the bytes of the call in progress, kept for the board
};

} // namespace sim
