// The i2c-dev device /dev/i2c-1: I2C_SLAVE and I2C_SLAVE_FORCE choose the
// target on a descriptor; a write sets the target's register pointer and
// stores what follows, a read returns registers from the pointer on.
#pragma once

#include "file_model.h"

#include <map>
#include <vector>

namespace sim {

struct BoardConfig;

class I2cDev final : public FileModel {
  public:
    explicit I2cDev(const BoardConfig& config);

    Lookup find(std::string_view path, FileNode& node) const override;
    void list(std::string_view path, std::vector<FolderEntry>& entries) const override;
    long read(OpenFile& file, uint8_t* bytes, size_t count, FileCall& call) override;
    long write(OpenFile& file, const uint8_t* bytes, size_t count, FileCall& call) override;
    int ioctl_value(OpenFile& file, unsigned long request, unsigned long value,
                    FileCall& call) override;

    // Each answering target's 256 registers, by address.
    std::map<int, std::vector<uint8_t>>& registers() { return registers_; }

  private:
    bool answers(int address) const;

    const BoardConfig& config_;
    std::map<int, std::vector<uint8_t>> registers_;
    std::map<int, uint8_t> pointers_;
};

} // namespace sim
