// The GPIO character devices /dev/gpiochipN, one for each chip, with the
// kernel's uAPI v2: chip and line information, line requests that hold
// their lines on a descriptor of their own, and the configuration and
// values of the held lines, with the kernel's errors. The lines are the
// very ones sysfs exports: a line held one way is busy the other way.
#pragma once

#include "file_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Board;
class GpioChips;

class GpioChardev final : public FileModel {
  public:
    GpioChardev(Board& board, GpioChips& chips);

    Lookup find(std::string_view path, FileNode& node) const override;
    void list(std::string_view path, std::vector<FolderEntry>& entries) const override;
    int ioctl(OpenFile& file, unsigned long request, void* arg, Call& call, int& error) override;
    void closed(OpenFile& file) override;

  private:
    enum Kind : int { chip_file, line_file };

    // The lines one request holds, by their index in it.
    struct Request {
        size_t chip;
        std::vector<uint32_t> offsets;
        bool held = true;
    };

    int chip_ioctl(size_t chip, unsigned long request, void* arg, Call& call, int& error);
    int line_ioctl(Request& held, unsigned long request, void* arg, Call& call, int& error);
    int request_lines(size_t chip, void* arg, Call& call, int& error);
    // Configures the request's lines as `config` says (direction, level,
    // active low, bias); it was validated.
    void configure(Request& held, const void* config);
    void lines_changed(size_t chip);

    Board& board_;
    GpioChips& chips_;
    std::vector<Request> requests_; // by number; released ones stay
};

} // namespace sim
