// The spidev model: the controller's settings, and the bytes of every
// transfer as they go out on the wire.
#include "spidev.h"

#include "board_config.h"
#include "kernel_call.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <string>
#include <vector>

namespace sim {

namespace {

// Mode bits the stock controller takes; SPI_LSB_FIRST only when granted.
constexpr uint8_t stock_mode_bits = SPI_CPHA | SPI_CPOL | SPI_CS_HIGH | SPI_NO_CS | SPI_3WIRE;

uint8_t reversed(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

// A byte link's transfers are a byte each: copied in place, and longer
// ones by the library.
void copy_bytes(uint8_t* to, const uint8_t* from, size_t count) {
    if (count == 1) {
        *to = *from;
    } else {
        std::copy_n(from, count, to);
    }
}
void zero_bytes(uint8_t* to, size_t count) {
    if (count == 1) {
        *to = 0;
    } else {
        std::fill_n(to, count, uint8_t{0});
    }
}

// Whether a transfer receives into no buffer, or into one that does not
// overlap the one it sends from.
bool apart(const uint8_t* tx, const uint8_t* rx, size_t length) {
    if (rx == nullptr) {
        return true;
    }
    const auto first = reinterpret_cast<uintptr_t>(tx);
    const auto second = reinterpret_cast<uintptr_t>(rx);
    return first + length <= second || second + length <= first;
}

// Whether a transfer's buffers are one, or do not overlap (or one of them
// is missing): then what it sends does not depend on the order in which
// its bytes are read and received.
bool apart_or_alike(const uint8_t* tx, const uint8_t* rx, size_t length) {
    if (tx == nullptr || rx == nullptr || tx == rx) {
        return true;
    }
    const auto first = reinterpret_cast<uintptr_t>(tx);
    const auto second = reinterpret_cast<uintptr_t>(rx);
    return first + length <= second || second + length <= first;
}

} // namespace

uint64_t spi_value_carried(unsigned long request, const void* arg) {
    if (request == SPI_IOC_WR_MODE || request == SPI_IOC_WR_BITS_PER_WORD) {
        return *static_cast<const uint8_t*>(arg);
    }
    if (request == SPI_IOC_WR_MAX_SPEED_HZ) {
        uint32_t v;
        std::memcpy(&v, arg, sizeof v);
        return v;
    }
    return 0;
}

Spidev::Spidev(const BoardConfig& config)
    : config_(config), devices_(std::min(config.panels, max_panels), {0, 8, config.max_speed_hz}) {}

// The device of a chip select that no panel hangs on is no name of this
// board's at all, as where the kernel's device tree leaves it out.
Lookup Spidev::find(std::string_view path, FileNode& node) const {
    if (path == spidev_bufsiz_path) {
        node.kind = bufsiz_file;
        return config_.spidev_present ? Lookup::found : Lookup::missing;
    }
    for (size_t device = 0; device < devices_.size(); device++) {
        if (path == panel_wirings[device].spidev) {
            node.kind = device_file;
            node.number = static_cast<int>(device);
            return config_.spidev_present ? Lookup::found : Lookup::missing;
        }
    }
    return Lookup::elsewhere;
}

// Each device is a single node in /dev.
void Spidev::list(std::string_view path, std::vector<FolderEntry>& entries) const {
    if (path != dev_folder || !config_.spidev_present) {
        return;
    }
    for (size_t device = 0; device < devices_.size(); device++) {
        entries.push_back(
            {std::string(panel_wirings[device].spidev).substr(dev_folder.size() + 1), DT_CHR});
    }
}

// The module parameter is read-only (0444).
int Spidev::refuse_open(const FileNode& node, int access) const {
    return node.kind == bufsiz_file && access != O_RDONLY ? EACCES : 0;
}

void Spidev::in_bit_order(const Device& device, uint8_t* out, size_t count) {
    if ((device.mode & SPI_LSB_FIRST) != 0) {
        // The panel still reads most significant bit first.
        std::transform(out, out + count, out, reversed);
    }
}

// The bytes stay on the wire (or in the caller's buffer) until the call
// returns, after the board has taken them.
void Spidev::clocked(const OpenFile& file, FileCall& call, bool framed, const uint8_t* bytes,
                     size_t count) {
    call.changes.clocked = bytes;
    call.changes.clocked_count = count;
    call.changes.framed = framed;
    call.changes.chip_select = static_cast<size_t>(file.number);
}

// The parameter file holds the size and a line feed. On the device, a
// half-duplex read clocks out zeros.
long Spidev::read(OpenFile& file, uint8_t* bytes, size_t count, FileCall& call) {
    if (file.kind == bufsiz_file) {
        const std::string content = std::to_string(config_.spi_bufsiz) + "\n";
        if (file.offset >= content.size()) {
            return 0;
        }
        const size_t n = std::min(count, content.size() - file.offset);
        std::copy_n(content.data() + file.offset, n, bytes);
        file.offset += n;
        return static_cast<long>(n);
    }
    if (count > config_.spi_bufsiz) {
        call.error = EMSGSIZE;
        return -1;
    }
    const Device& device = devices_[static_cast<size_t>(file.number)];
    uint8_t* const out = wire(count);
    std::fill_n(out, count, uint8_t{0});
    in_bit_order(device, out, count);
    std::fill_n(bytes, count, uint8_t{0});
    clocked(file, call, false, wire_.data(), wired_);
    return static_cast<long>(count);
}

long Spidev::write(OpenFile& file, const uint8_t* bytes, size_t count, FileCall& call) {
    if (count > config_.spi_bufsiz) {
        call.error = EMSGSIZE;
        return -1;
    }
    const Device& device = devices_[static_cast<size_t>(file.number)];
    uint8_t* const out = wire(count);
    std::copy_n(bytes, count, out);
    in_bit_order(device, out, count);
    clocked(file, call, true, wire_.data(), wired_);
    call.changes.bus_ns = clocking_ns(count, device.speed);
    return static_cast<long>(count);
}

int Spidev::ioctl(OpenFile& file, unsigned long request, void* arg, FileCall& file_call) {
    if (request == SPI_IOC_MESSAGE(1) && file.kind == device_file && !file_call.keep) {
        // The usual request, as below, on a way of its own.
        spi_ioc_transfer one;
        std::memcpy(&one, arg, sizeof one);
        return transfers(file, &one, 1, file_call, false);
    }
    return ioctl_in_full(file, request, arg, file_call);
}

int Spidev::ioctl_in_full(OpenFile& file, unsigned long request, void* arg, FileCall& file_call) {
    int& error = file_call.error;
    Call& call = file_call.record;
    if (file.kind == bufsiz_file) {
        error = ENOTTY;
        return -1;
    }
    // A transfer first: nearly every request is one.
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 &&
        _IOC_DIR(request) == _IOC_WRITE) {
        const size_t size = _IOC_SIZE(request);
        if (size == 0 || size % sizeof(spi_ioc_transfer) != 0) {
            error = EINVAL;
            return -1;
        }
        const size_t count = size / sizeof(spi_ioc_transfer);
        return count == 1 ? message_of_one(file, arg, file_call)
                          : message(file, arg, count, file_call);
    }
    Device& device = devices_[static_cast<size_t>(file.number)];
    const uint8_t supported =
        static_cast<uint8_t>(stock_mode_bits | (config_.lsb_first_granted ? SPI_LSB_FIRST : 0));
    auto u8 = static_cast<uint8_t*>(arg);
    uint32_t u32 = 0;
    switch (request) {
    case SPI_IOC_WR_MODE:
        call.value = *u8;
        if ((*u8 & ~supported) != 0) {
            error = EINVAL;
            return -1;
        }
        device.mode = *u8;
        file_call.changes.panel_lines = true;
        return 0;
    case SPI_IOC_RD_MODE:
        *u8 = device.mode;
        call.value = *u8;
        return 0;
    case SPI_IOC_WR_MODE32:
        std::memcpy(&u32, arg, sizeof u32);
        call.value = u32;
        if ((u32 & ~static_cast<uint32_t>(supported)) != 0) {
            error = EINVAL;
            return -1;
        }
        device.mode = static_cast<uint8_t>(u32);
        file_call.changes.panel_lines = true;
        return 0;
    case SPI_IOC_RD_MODE32:
        u32 = device.mode;
        std::memcpy(arg, &u32, sizeof u32);
        call.value = u32;
        return 0;
    case SPI_IOC_WR_LSB_FIRST:
        call.value = *u8;
        if (*u8 != 0 && !config_.lsb_first_granted) {
            error = EINVAL;
            return -1;
        }
        device.mode = static_cast<uint8_t>(*u8 != 0 ? device.mode | SPI_LSB_FIRST
                                                    : device.mode & ~SPI_LSB_FIRST);
        return 0;
    case SPI_IOC_RD_LSB_FIRST:
        *u8 = (device.mode & SPI_LSB_FIRST) != 0 ? 1 : 0;
        call.value = *u8;
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD:
        call.value = *u8;
        if (*u8 != 0 && *u8 != 8) {
            error = EINVAL; // the controller moves 8-bit words only
            return -1;
        }
        device.bits = 8;
        return 0;
    case SPI_IOC_RD_BITS_PER_WORD:
        *u8 = device.bits;
        call.value = *u8;
        return 0;
    case SPI_IOC_WR_MAX_SPEED_HZ: {
        const uint32_t limit = config_.max_speed_hz;
        std::memcpy(&u32, arg, sizeof u32);
        call.value = u32;
        device.speed = (u32 == 0 || u32 > limit) ? limit : u32;
        return 0;
    }
    case SPI_IOC_RD_MAX_SPEED_HZ:
        std::memcpy(arg, &device.speed, sizeof device.speed);
        call.value = device.speed;
        return 0;
    default:
        break;
    }
    error = ENOTTY;
    return -1;
}

// The records are copied out of the caller's memory first, as the kernel
// does, in place for the usual one or few; the record of the call keeps
// them and the bytes sent only when someone reads it.
// The usual message, one record, has a copy of the body of its own.
inline int Spidev::message_of_one(const OpenFile& file, const void* arg, FileCall& file_call) {
    spi_ioc_transfer one;
    std::memcpy(&one, arg, sizeof one);
    return transfers(file, &one, 1, file_call, file_call.keep);
}

int Spidev::message(const OpenFile& file, const void* arg, size_t count, FileCall& file_call) {
    std::vector<spi_ioc_transfer> records(count);
    std::memcpy(records.data(), arg, count * sizeof(spi_ioc_transfer));
    return transfers(file, records.data(), count, file_call, file_call.keep);
}

inline int Spidev::transfers(const OpenFile& file, const spi_ioc_transfer* records, size_t count,
                             FileCall& file_call, bool keep) {
    Device& device = devices_[static_cast<size_t>(file.number)];
    int& error = file_call.error;
    Call& call = file_call.record;
    if (keep) {
        call.message.assign(records, records + count);
    }
    // The driver's buffer holds what goes out and what comes in, each
    // direction on its own: a message that needs more is refused first.
    uint64_t total = 0;
    uint64_t sent = 0;
    uint64_t received = 0;
    for (size_t i = 0; i < count; i++) {
        total += records[i].len;
        sent += records[i].tx_buf != 0 ? records[i].len : 0;
        received += records[i].rx_buf != 0 ? records[i].len : 0;
    }
    const uint32_t buffer = config_.spi_bufsiz;
    if (sent > buffer || received > buffer) {
        call.value = total;
        error = EMSGSIZE;
        return -1;
    }
    for (size_t i = 0; i < count; i++) {
        if (records[i].bits_per_word != 0 && records[i].bits_per_word != 8) {
            error = EINVAL;
            return -1;
        }
    }
    call.value = total;
    const uint32_t limit = config_.max_speed_hz;
    uint64_t bus_ns = 0;
    // The record carries the caller's buffers as addresses.
    const auto sent_from = [](const spi_ioc_transfer& t) {
        return reinterpret_cast<const uint8_t*>( // NOLINT(performance-no-int-to-ptr)
            static_cast<uintptr_t>(t.tx_buf));
    };
    const auto received_into = [](const spi_ioc_transfer& t) {
        return reinterpret_cast<uint8_t*>( // NOLINT(performance-no-int-to-ptr)
            static_cast<uintptr_t>(t.rx_buf));
    };
    if (count == 1 && (device.mode & SPI_LSB_FIRST) == 0 && records[0].tx_buf != 0 &&
        apart(sent_from(records[0]), received_into(records[0]), records[0].len)) {
        // One record whose bytes go out as they are, read from a buffer of
        // their own: the board takes them there, before the call returns.
        const spi_ioc_transfer& t = records[0];
        const uint8_t* const tx = sent_from(t);
        if (t.rx_buf != 0) {
            zero_bytes(received_into(t), t.len); // the panel drives nothing back
        }
        if (keep) {
            call.bytes.insert(call.bytes.end(), tx, tx + t.len);
        }
        const uint32_t speed = t.speed_hz == 0 ? device.speed : std::min(t.speed_hz, limit);
        device.transfers++;
        bus_ns += clocking_ns(t.len, speed) + uint64_t{t.delay_usecs} * 1000;
        clocked(file, file_call, true, tx, t.len);
        file_call.changes.bus_ns = bus_ns;
        return static_cast<int>(total);
    }
    uint8_t* const out = wire(static_cast<size_t>(total));
    size_t at = 0;
    for (size_t i = 0; i < count; i++) {
        const spi_ioc_transfer& t = records[i];
        const uint8_t* const tx = sent_from(t);
        uint8_t* const rx = received_into(t);
        uint8_t* const sent_here = out + at;
        if (apart_or_alike(tx, rx, t.len)) {
            // Every byte read before any is received: the same bytes as
            // one after another.
            if (tx != nullptr) {
                copy_bytes(sent_here, tx, t.len);
            } else {
                zero_bytes(sent_here, t.len);
            }
            if (rx != nullptr) {
                zero_bytes(rx, t.len); // the panel drives nothing back
            }
        } else {
            for (uint32_t j = 0; j < t.len; j++) {
                sent_here[j] = tx[j];
                rx[j] = 0;
            }
        }
        if (keep) {
            call.bytes.insert(call.bytes.end(), sent_here, sent_here + t.len);
        }
        in_bit_order(device, sent_here, t.len);
        at += t.len;
        const uint32_t speed = t.speed_hz == 0 ? device.speed : std::min(t.speed_hz, limit);
        device.transfers++;
        bus_ns += clocking_ns(t.len, speed) + uint64_t{t.delay_usecs} * 1000;
    }
    clocked(file, file_call, true, wire_.data(), wired_);
    file_call.changes.bus_ns = bus_ns;
    return static_cast<int>(total);
}

} // namespace sim
