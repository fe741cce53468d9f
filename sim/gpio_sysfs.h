// The sysfs GPIO tree under /sys/class/gpio: the export and unexport
// files and, for an exported line, gpioN/direction and gpioN/value, with
// the kernel's answers. Lines are numbered from the board's GPIO base.
#pragma once

#include "file_model.h"

#include <string>
#include <vector>

namespace sim {

class Board;
class GpioLines;

class GpioSysfs final : public FileModel {
  public:
    GpioSysfs(Board& board, GpioLines& lines);

    Lookup find(std::string_view path, FileNode& node) const override;
    int refuse_open(const FileNode& node, int access) const override;
    long read(OpenFile& file, uint8_t* bytes, size_t count, int& error) override;
    long write(OpenFile& file, const uint8_t* bytes, size_t count, int& error) override;

  private:
    enum Kind : int { export_file, unexport_file, direction_file, value_file };

    // The BCM number of sysfs number `number` (the board may lack it).
    int64_t bcm_of(int number) const;

    // The folder of an exported line: gpioN, N its sysfs number as the
    // kernel writes it. A line's files exist while its folder does.
    struct LineFolder {
        std::string name;
        int bcm;
    };

    Board& board_;
    GpioLines& lines_;
    std::vector<LineFolder> folders_; // in the order the lines were exported
};

} // namespace sim
