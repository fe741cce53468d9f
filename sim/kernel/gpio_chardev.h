// The GPIO character devices /dev/gpiochipN, one for each chip, with the
// kernel's uAPI v2: chip and line information, line requests that hold
// their lines on a descriptor of their own, and the configuration and
// values of the held lines, with the kernel's errors. The lines are the
// very ones sysfs exports: a line held one way is busy the other way. A
// request opens its descriptor in the board's table it is handed, and a
// call that changes a line of the header chip says so in its answer.
#pragma once

#include "file_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct BoardConfig;
class GpioChips;

class GpioChardev final : public FileModel {
  public:
    GpioChardev(const BoardConfig& config, GpioChips& chips);

    Lookup find(std::string_view path, FileNode& node) const override;
    void list(std::string_view path, std::vector<FolderEntry>& entries) const override;
    int ioctl(OpenFile& file, unsigned long request, void* arg, FileCall& call) override;
    void closed(OpenFile& file) override;

  private:
    enum Kind : int { chip_file, line_file };

    // The lines one request holds, by their index in it.
    struct Request {
        size_t chip;
        std::vector<uint32_t> offsets;
        bool held = true;
    };

    // /dev/gpiochipN's chip (its place in the board's list), and back.
    size_t chip_of_device(size_t device) const;
    size_t device_of_chip(size_t chip) const;
    int chip_ioctl(size_t chip, unsigned long request, void* arg, FileCall& call);
    int line_ioctl(Request& held, unsigned long request, void* arg, FileCall& call);
    [[gnu::always_inline]] int set_values(Request& held, const void* arg, FileCall& call);
    [[gnu::noinline]] static void note_values(Call& call, uint64_t bits, uint64_t mask);
    int request_lines(size_t chip, void* arg, FileCall& call);
    // Configures the request's lines as `config` says (direction, level,
    // active low, bias); it was validated.
    void configure(Request& held, const void* config, FileCall& call);
    // The lines of `chip` changed: the panel's may have.
    void lines_changed(size_t chip, FileCall& call) const;

    const BoardConfig& config_;
    GpioChips& chips_;
    std::vector<Request> requests_; // by number; released ones stay
};

} // namespace sim
