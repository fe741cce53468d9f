// The sysfs GPIO tree: which paths exist, and what writing and reading
// its attribute files does to the lines.
#include "gpio_sysfs.h"

#include "board.h"
#include "gpio_lines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>

namespace sim {

namespace {

constexpr char gpio_dir[] = "/sys/class/gpio/";
constexpr int spi_cs_bcm = 8; // the SPI controller's chip select, CE0

// The text a sysfs attribute compares with: the bytes with one trailing
// line feed dropped, as the kernel's sysfs_streq and kstrtol accept.
std::string_view attribute_text(const uint8_t* bytes, size_t count) {
    std::string_view text(reinterpret_cast<const char*>(bytes), count);
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return text;
}

// A number as strtol reads it in any base, the whole text and no leading
// blank. The words the layer writes (a few decimal digits) are read here
// directly; anything else goes the C library's way.
std::optional<long> parse_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr size_t short_digits = 9; // fits a long on every target
    if (text.size() <= short_digits && (text[0] != '0' || text.size() == 1)) {
        long value = 0;
        bool digits = true;
        for (const char c : text) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (digits) {
            return value;
        }
    }
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>(copy[0]))) {
        return std::nullopt;
    }
    return value;
}

// Whether `text` is `word`, or begins with it; the word's length is known
// here, so each is one comparison of a few bytes.
template <size_t n> bool is(std::string_view text, const char (&word)[n]) {
    return text.size() == n - 1 && std::memcmp(text.data(), word, n - 1) == 0;
}
template <size_t n> bool begins(std::string_view text, const char (&word)[n]) {
    return text.size() >= n - 1 && std::memcmp(text.data(), word, n - 1) == 0;
}

} // namespace

GpioSysfs::GpioSysfs(Board& board, GpioLines& lines) : board_(board), lines_(lines) {}

int64_t GpioSysfs::bcm_of(int number) const {
    return int64_t{number} - board_.config().gpio_base;
}

// The tree has export and unexport, and the folder of each exported line
// with its direction and value.
Lookup GpioSysfs::find(std::string_view path, FileNode& node) const {
    if (!begins(path, gpio_dir)) {
        return Lookup::elsewhere;
    }
    if (!board_.config().gpio_tree) {
        return Lookup::missing;
    }
    const std::string_view rest = path.substr(sizeof gpio_dir - 1);
    if (is(rest, "export") || is(rest, "unexport")) {
        node.kind = rest[0] == 'e' ? export_file : unexport_file;
        return Lookup::found;
    }
    for (const LineFolder& folder : folders_) {
        const size_t length = folder.name.size();
        if (rest.size() <= length || rest[length] != '/' ||
            rest.compare(0, length, folder.name) != 0) {
            continue;
        }
        const std::string_view file = rest.substr(length);
        if (is(file, "/value")) {
            node.kind = value_file;
        } else if (is(file, "/direction")) {
            node.kind = direction_file;
        } else {
            return Lookup::missing;
        }
        node.number = folder.bcm;
        return Lookup::found;
    }
    return Lookup::missing;
}

int GpioSysfs::refuse_open(const FileNode& node, int access) const {
    const bool write_only = node.kind == export_file || node.kind == unexport_file;
    return write_only && access != O_WRONLY ? EACCES : 0;
}

long GpioSysfs::write(OpenFile& file, const uint8_t* bytes, size_t count, int& error) {
    const std::string_view text = attribute_text(bytes, count);
    const auto number = parse_number(text);
    switch (file.kind) {
    case export_file: {
        // The number is taken as an int, cut to its low bits.
        const int64_t bcm = number ? bcm_of(static_cast<int>(*number)) : -1;
        if (!number || !lines_.known(bcm)) {
            error = EINVAL;
            return -1;
        }
        GpioLine& line = lines_[bcm];
        if (line.exported || (board_.config().cs_owned_by_spi && bcm == spi_cs_bcm)) {
            error = EBUSY;
            return -1;
        }
        line.exported = true;
        folders_.push_back(
            {"gpio" + std::to_string(bcm + board_.config().gpio_base), static_cast<int>(bcm)});
        return static_cast<long>(count);
    }
    case unexport_file: {
        const int64_t bcm = number ? bcm_of(static_cast<int>(*number)) : -1;
        if (!number || !lines_.known(bcm) || !lines_[bcm].exported) {
            error = EINVAL;
            return -1;
        }
        lines_[bcm].exported = false;
        folders_.erase(std::find_if(folders_.begin(), folders_.end(),
                                    [bcm](const LineFolder& f) { return f.bcm == bcm; }));
        return static_cast<long>(count);
    }
    case direction_file: {
        GpioLine& line = lines_[file.number];
        if (!line.exported) {
            error = ENODEV;
            return -1;
        }
        if (text == "in") {
            line.output = false;
            line.level = GpioLines::pull_level(file.number);
        } else if (text == "out" || text == "low") {
            line.output = true;
            line.level = false;
        } else if (text == "high") {
            line.output = true;
            line.level = true;
        } else {
            error = EINVAL;
            return -1;
        }
        board_.update_panel_lines();
        return static_cast<long>(count);
    }
    case value_file: {
        GpioLine& line = lines_[file.number];
        if (!line.exported) {
            error = ENODEV;
            return -1;
        }
        if (!line.output) {
            error = EPERM;
            return -1;
        }
        if (!number) {
            error = EINVAL;
            return -1;
        }
        const bool level = *number != 0;
        if (line.level != level) {
            line.level = level;
            board_.update_panel_lines();
        }
        return static_cast<long>(count);
    }
    default:
        error = EINVAL;
        return -1;
    }
}

long GpioSysfs::read(OpenFile& file, uint8_t* bytes, size_t count, int& error) {
    if (file.kind != direction_file && file.kind != value_file) {
        error = EINVAL;
        return -1;
    }
    const GpioLine& line = lines_[file.number];
    if (!line.exported) {
        error = ENODEV;
        return -1;
    }
    std::string_view content;
    if (file.kind == value_file) {
        content = line.level ? "1\n" : "0\n";
    } else {
        content = line.output ? "out\n" : "in\n";
    }
    if (file.offset >= content.size()) {
        return 0;
    }
    const size_t n = std::min(count, content.size() - file.offset);
    std::memcpy(bytes, content.data() + file.offset, n);
    file.offset += n;
    return static_cast<long>(n);
}

} // namespace sim
