// The i2c-dev model: targets that answer at their addresses, each a bank
// of 256 registers behind a register pointer.
#include "i2c_dev.h"

#include "board_config.h"

#include <dirent.h>
#include <linux/i2c-dev.h>
#include <string>

namespace sim {

// Emulates I2C targets through reads and writes on a descriptor. ioctl_value puts a target address
// on the descriptor; read and write then use that address's registers and pointer, and fail with
// EREMOTEIO when no target answers there. Registers and pointers belong to the address, not the
// descriptor, so descriptors on one target share them. Each register starts out holding its own
// index.
I2cDev::I2cDev(const BoardConfig& config) : config_(config) {
    for (const int address : config_.i2c_targets) {
        auto& regs = registers_[address];
        regs.resize(256);
        for (size_t i = 0; i < regs.size(); i++) {
            regs[i] = static_cast<uint8_t>(i);
        }
    }
}

Lookup I2cDev::find(std::string_view path, FileNode& /*node*/) const {
    if (path != i2c_path) {
        return Lookup::elsewhere;
    }
    return config_.i2c_present ? Lookup::found : Lookup::missing;
}

// The device is a single node in /dev.
void I2cDev::list(std::string_view path, std::vector<FolderEntry>& entries) const {
    if (path == dev_folder && config_.i2c_present) {
        entries.push_back({std::string(i2c_path).substr(dev_folder.size() + 1), DT_CHR});
    }
}

bool I2cDev::answers(int address) const {
    return config_.i2c_targets.count(address) != 0;
}

long I2cDev::read(OpenFile& file, uint8_t* bytes, size_t count, FileCall& call) {
    if (!answers(file.address)) {
        call.error = EREMOTEIO;
        return -1;
    }
    auto& regs = registers_[file.address];
    uint8_t& pointer = pointers_[file.address];
    for (size_t i = 0; i < count; i++) {
        // The pointer is one byte, so it wraps within the 256 registers: from 254, three bytes
        // come from 254, 255 and 0.
        bytes[i] = regs[pointer++];
    }
    return static_cast<long>(count);
}

long I2cDev::write(OpenFile& file, const uint8_t* bytes, size_t count, FileCall& call) {
    if (!answers(file.address)) {
        call.error = EREMOTEIO; // no device acknowledged the address
        return -1;
    }
    if (count > 0) {
        auto& regs = registers_[file.address];
        uint8_t& pointer = pointers_[file.address];
        // The first byte sets the pointer and the rest are stored from there: 10 20 30 in hex puts
        // 20 in register 10 and 30 in 11, leaving the pointer at 12 for the next read.
        pointer = bytes[0];
        for (size_t i = 1; i < count; i++) {
            regs[pointer++] = bytes[i];
        }
    }
    return static_cast<long>(count);
}

int I2cDev::ioctl_value(OpenFile& file, unsigned long request, unsigned long value,
                        FileCall& call) {
    if (request != I2C_SLAVE && request != I2C_SLAVE_FORCE) {
        call.error = ENOTTY;
        return -1;
    }
    if (value > 0x7F) {
        call.error = EINVAL;
        return -1;
    }
    if (request == I2C_SLAVE && config_.i2c_claimed.count(static_cast<int>(value)) != 0) {
        call.error = EBUSY;
        return -1;
    }
    // The address is taken even if no target answers there; the failure comes with the next read
    // or write.
    file.address = static_cast<int>(value);
    return 0;
}

} // namespace sim
