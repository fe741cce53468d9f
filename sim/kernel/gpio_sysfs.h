// The sysfs GPIO tree under /sys/class/gpio: the export and unexport
// files, a folder gpiochipN for every chip (N its base) with its base,
// label and ngpio, and, for an exported line, gpioN/direction and
// gpioN/value, with the kernel's answers. Lines are numbered from their
// chip's base. A write that changes a line of the header chip says so in
// its answer, for the board to bring the panel's inputs up to date.
#pragma once

#include "file_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct BoardConfig;
class GpioChips;
enum class AttributeShape : uint8_t;

class GpioSysfs final : public FileModel {
  public:
    GpioSysfs(const BoardConfig& config, GpioChips& chips);

    Lookup find(std::string_view path, FileNode& node) const override;
    int refuse_open(const FileNode& node, int access) const override;
    int open_waits(const FileNode& node, int flags) const override;
    bool folder(std::string_view path) const override;
    void list(std::string_view path, std::vector<FolderEntry>& entries) const override;
    long read(OpenFile& file, uint8_t* bytes, size_t count, FileCall& call) override;
    long write(OpenFile& file, const uint8_t* bytes, size_t count, FileCall& call) override;

  private:
    enum Kind : int {
        export_file,
        unexport_file,
        direction_file,
        value_file,
        chip_base_file,
        chip_label_file,
        chip_ngpio_file,
    };

    // The folder of an exported line: gpioN, N its sysfs number as the
    // kernel writes it. A line's files exist while its folder does.
    struct LineFolder {
        std::string name;
        int number; // sysfs number
    };

    // The folder that `rest` (the path after /sys/class/gpio/) begins
    // with, and what follows it; index into chips or folders_.
    const LineFolder* line_folder(std::string_view name) const;
    int chip_folder(std::string_view name) const;
    std::string chip_folder_name(size_t chip) const;
    // What chip `chip`'s attribute of this kind is (base and label may be
    // other than a file in a broken tree).
    AttributeShape shape(int kind, size_t chip) const;

    long write_number(int kind, std::string_view text, size_t count, FileCall& call);

    const BoardConfig& config_;
    GpioChips& chips_;
    std::vector<LineFolder> folders_; // in the order the lines were exported
};

} // namespace sim
