// The sysfs GPIO tree: which paths exist, what its folders list, and what
// writing and reading its attribute files does to the lines.
#include "gpio_sysfs.h"

#include "board_config.h"
#include "gpio_lines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>

namespace sim {

namespace {

// Resolves paths under the GPIO class folder to a node kind and number, then reads or writes the
// shared lines through that node. The number means a sysfs line number for value and direction
// files but a chip index for a chip's attributes, so the kind has to be known before the number is
// used. Writing export takes a free line and adds an entry to folders_, which makes its files
// appear; unexport undoes both. Holder state and folders_ must therefore change together. Reads
// and writes look the line up afresh, since it may have been released while a descriptor was open.
constexpr char gpio_dir[] = "/sys/class/gpio/";
constexpr std::string_view gpio_folder = "/sys/class/gpio";
constexpr char chip_prefix[] = "gpiochip";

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
    // A leading zero is left to strtol, since it marks octal or hex there: "010" is 8 and "0x1b"
    // is 27. A lone "0" is read here.
    if (text.size() <= short_digits && (text[0] != '0' || text.size() == 1)) {
        long value = 0;
        bool digits = true;
        for (const char c : text) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            // At most nine digits, so the largest value is 999999999, below the 2147483647 that a
            // 32-bit long can hold.
            value = value * 10 + (c - '0');
        }
        // A sign or another character is not refused yet; such text falls through to strtol, which
        // accepts "-5".
        if (digits) {
            return value;
        }
    }
    // strtol needs a NUL at the end, which a view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would look like a failure.
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 0);
    // A text with no number leaves `end` at its start, so the second test refuses it as well.
    // strtol skips leading blanks by itself, hence the separate look at the first character, which
    // exists because empty text returned earlier.
    if (errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>(copy[0]))) {
        return std::nullopt;
    }
    return value;
}

// Whether `text` is `word`, or begins with it; the word's length is known
// here, so each is one comparison of a few bytes.
template <size_t n> bool is(std::string_view text, const char (&word)[n]) {
    // n counts the literal's NUL, so the word has n - 1 characters. The length is compared first,
    // which keeps memcmp inside the text.
    return text.size() == n - 1 && std::memcmp(text.data(), word, n - 1) == 0;
}
// Like is(), but text may follow the word; a text shorter than the word fails before any byte is
// compared.
template <size_t n> bool begins(std::string_view text, const char (&word)[n]) {
    return text.size() >= n - 1 && std::memcmp(text.data(), word, n - 1) == 0;
}

} // namespace

// Holds references only, so the config and the chips must outlive this object.
GpioSysfs::GpioSysfs(const BoardConfig& config, GpioChips& chips)
    : config_(config), chips_(chips) {}

// A folder name set in the board's config wins; otherwise the name is built from the base, so base
// 512 gives "gpiochip512".
std::string GpioSysfs::chip_folder_name(size_t chip) const {
    const std::string& name = config_.gpio_chips[chip].folder_name;
    return name.empty() ? chip_prefix + std::to_string(chips_[chip].base) : name;
}

// Only base and label can take another shape; ngpio and the rest are plain files. `chip` must be a
// valid index even for those, as the config entry is looked up first.
AttributeShape GpioSysfs::shape(int kind, size_t chip) const {
    const GpioChipConfig& c = config_.gpio_chips[chip];
    return kind == chip_base_file    ? c.base_shape
           : kind == chip_label_file ? c.label_shape
                                     : AttributeShape::file;
}

// The pointer goes into folders_, so it holds only until the next export or unexport.
const GpioSysfs::LineFolder* GpioSysfs::line_folder(std::string_view name) const {
    for (const LineFolder& folder : folders_) {
        if (name == folder.name) {
            return &folder;
        }
    }
    return nullptr;
}

// Returns the chip's index, or -1 when no chip has that folder. Callers must test the sign before
// casting it to an unsigned index.
int GpioSysfs::chip_folder(std::string_view name) const {
    if (!begins(name, chip_prefix)) {
        return -1;
    }
    for (size_t i = 0; i < chips_.size(); i++) {
        if (name == chip_folder_name(i)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The tree has export and unexport, the folder of each chip with its
// attributes, and the folder of each exported line with its direction and
// value.
Lookup GpioSysfs::find(std::string_view path, FileNode& node) const {
    if (!begins(path, gpio_dir)) {
        return Lookup::elsewhere;
    }
    if (!config_.gpio_tree) {
        return Lookup::missing;
    }
    const std::string_view rest = path.substr(sizeof gpio_dir - 1);
    if (is(rest, "export") || is(rest, "unexport")) {
        // The two words differ in their first letter, which is enough to tell them apart here.
        node.kind = rest[0] == 'e' ? export_file : unexport_file;
        return Lookup::found;
    }
    const size_t slash = rest.find('/');
    // A name with no slash is at most a folder, which folder() answers; it is no file.
    if (slash == std::string_view::npos) {
        return Lookup::missing;
    }
    const std::string_view name = rest.substr(0, slash);
    // Keeps its leading slash and is compared whole, so a deeper path such as "/value/x" matches
    // nothing.
    const std::string_view file = rest.substr(slash);
    if (const LineFolder* folder = line_folder(name)) {
        if (is(file, "/value")) {
            node.kind = value_file;
        } else if (is(file, "/direction")) {
            node.kind = direction_file;
        } else {
            return Lookup::missing;
        }
        // The line's sysfs number, which read() and write() turn back into a chip and an offset.
        node.number = folder->number;
        return Lookup::found;
    }
    const int chip = chip_folder(name);
    if (chip < 0) {
        return Lookup::missing;
    }
    if (is(file, "/base")) {
        node.kind = chip_base_file;
    } else if (is(file, "/label")) {
        node.kind = chip_label_file;
    } else if (is(file, "/ngpio")) {
        node.kind = chip_ngpio_file;
    } else {
        return Lookup::missing;
    }
    // Here the number is the chip's index, not its base.
    node.number = chip;
    // A folder in a file's place is the board's folders' (folder() below).
    return shape(node.kind, static_cast<size_t>(chip)) == AttributeShape::folder ? Lookup::elsewhere
                                                                                 : Lookup::found;
}

// export and unexport may only be written, a chip's attributes only read.
int GpioSysfs::refuse_open(const FileNode& node, int access) const {
    if (node.kind == export_file || node.kind == unexport_file) {
        // Read-write is refused as well as read-only, because the access mode must be exactly
        // O_WRONLY.
        return access != O_WRONLY ? EACCES : 0;
    }
    if (node.kind == chip_base_file || node.kind == chip_label_file ||
        node.kind == chip_ngpio_file) {
        return access != O_RDONLY ? EACCES : 0;
    }
    return 0;
}

// A FIFO no one writes: its open waits for a writer, without O_NONBLOCK.
int GpioSysfs::open_waits(const FileNode& node, int flags) const {
    // The kind is tested first because only for these files is the node's number a chip index that
    // shape() can take. The wait is reported as EINTR at once instead of blocking.
    const bool fifo = (node.kind == chip_base_file || node.kind == chip_label_file) &&
                      shape(node.kind, static_cast<size_t>(node.number)) == AttributeShape::fifo;
    return fifo && (flags & O_NONBLOCK) == 0 ? EINTR : 0;
}

bool GpioSysfs::folder(std::string_view path) const {
    if (!begins(path, gpio_dir)) {
        // The class folder itself has no trailing slash, so it does not begin with gpio_dir and is
        // compared on its own.
        return path == gpio_folder && config_.gpio_tree;
    }
    if (!config_.gpio_tree) {
        return false;
    }
    const std::string_view name = path.substr(sizeof gpio_dir - 1);
    const size_t slash = name.find('/');
    if (slash != std::string_view::npos) {
        // A chip's base or label made a folder.
        const int chip = chip_folder(name.substr(0, slash));
        const std::string_view file = name.substr(slash);
        const bool attribute = is(file, "/base") || is(file, "/label");
        const int kind = is(file, "/base") ? chip_base_file : chip_label_file;
        // The order matters: chip is -1 for an unknown folder, and shape() must not be reached
        // with that cast to an index.
        return chip >= 0 && attribute &&
               shape(kind, static_cast<size_t>(chip)) == AttributeShape::folder;
    }
    return line_folder(name) != nullptr || chip_folder(name) >= 0;
}

// The class folder lists its chips and exported lines as the links they
// are in sysfs.
void GpioSysfs::list(std::string_view path, std::vector<FolderEntry>& entries) const {
    // Past this check the path is known to name an existing folder, which the chip lookup below
    // relies on when it casts without testing for -1.
    if (!folder(path)) {
        return;
    }
    if (path == gpio_folder) {
        entries.push_back({"export", DT_REG});
        for (size_t i = 0; i < chips_.size(); i++) {
            entries.push_back({chip_folder_name(i), DT_LNK});
        }
        for (const LineFolder& line : folders_) {
            entries.push_back({line.name, DT_LNK});
        }
        entries.push_back({"unexport", DT_REG});
        return;
    }
    const std::string_view name = path.substr(sizeof gpio_dir - 1);
    if (name.find('/') != std::string_view::npos) {
        return; // an attribute made a folder: empty
    }
    if (line_folder(name) != nullptr) {
        entries.push_back({"direction", DT_REG});
        entries.push_back({"value", DT_REG});
    } else {
        // The name is no line's, and folder() accepted it, so it must be a chip's and the index is
        // not negative.
        const auto chip = static_cast<size_t>(chip_folder(name));
        const auto type = [this, chip](int kind) -> uint8_t {
            const AttributeShape s = shape(kind, chip);
            return s == AttributeShape::folder ? DT_DIR
                   : s == AttributeShape::fifo ? DT_FIFO
                                               : DT_REG;
        };
        entries.push_back({"base", type(chip_base_file)});
        entries.push_back({"label", type(chip_label_file)});
        entries.push_back({"ngpio", DT_REG});
    }
}

// A line's folder comes with its export and goes with its unexport.
long GpioSysfs::write_number(int kind, std::string_view text, size_t count, FileCall& call) {
    int& error = call.error;
    const auto number = parse_number(text);
    // The number is taken as an int, cut to its low bits.
    const auto place = number ? chips_.by_number(static_cast<int>(*number)) : std::nullopt;
    // Covers both text that is no number and a number that lies on no chip.
    if (!place) {
        error = EINVAL;
        return -1;
    }
    GpioChip& chip = chips_[place->first];
    GpioLine& line = chip.lines[place->second];
    // Built from the place found: with base 512, offset 17 is number 529 and its folder is
    // "gpio529".
    const int sysfs_number = static_cast<int>(place->second) + chip.base;
    if (kind == unexport_file) {
        // A line held by the kernel or by a character-device request cannot be released from here;
        // it gets the same EINVAL as a free one.
        if (!line.exported()) {
            error = EINVAL;
            return -1;
        }
        line.holder = GpioLine::Holder::none;
        line.consumer.clear();
        // The entry is sure to be found: a line is marked as held by sysfs only where its folder
        // is added below, and erasing end() would be undefined.
        folders_.erase(
            std::find_if(folders_.begin(), folders_.end(),
                         [sysfs_number](const LineFolder& f) { return f.number == sysfs_number; }));
        // Tells the caller that the set of existing paths changed.
        call.changes.names = true;
        // The full count, trailing line feed included, so the writer sees its whole text taken.
        return static_cast<long>(count);
    }
    // Any holder refuses the export, sysfs itself included, so a line has at most one entry in
    // folders_.
    if (line.held()) {
        error = EBUSY;
        return -1;
    }
    line.holder = GpioLine::Holder::sysfs;
    line.consumer = "sysfs";
    // The value file carries electrical levels, so the line must not be marked inverted. Direction
    // and level are left as they were.
    line.active_low = false;
    folders_.push_back({"gpio" + std::to_string(sysfs_number), sysfs_number});
    call.changes.names = true;
    return static_cast<long>(count);
}

long GpioSysfs::write(OpenFile& file, const uint8_t* bytes, size_t count, FileCall& call) {
    int& error = call.error;
    const std::string_view text = attribute_text(bytes, count);
    if (file.kind == export_file || file.kind == unexport_file) {
        return write_number(file.kind, text, count, call);
    }
    if (file.kind != direction_file && file.kind != value_file) {
        error = EINVAL;
        return -1;
    }
    // Used without a test: the number came from a line that was exported, and the chips and their
    // bases stay put, so the lookup succeeds.
    const auto place = chips_.by_number(file.number);
    GpioLines& lines = chips_[place->first].lines;
    GpioLine& line = lines[place->second];
    // A descriptor can outlive its line's export, and the line may since have been taken by a
    // character-device request, which this write must not disturb.
    if (!line.exported()) {
        error = ENODEV;
        return -1;
    }
    const bool header = place->first == chips_.header_index();
    if (file.kind == direction_file) {
        if (text == "in") {
            line.output = false;
            line.level = lines.input_level(place->second);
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
        // Set for any accepted direction on the header chip, even one that leaves the line as it
        // was.
        call.changes.panel_lines = header;
        return static_cast<long>(count);
    }
    // Checked before the text is parsed, so an input answers EPERM even to text that is no number.
    if (!line.output) {
        error = EPERM;
        return -1;
    }
    const auto number = parse_number(text);
    if (!number) {
        error = EINVAL;
        return -1;
    }
    // Any number but 0 drives the line high, so "5" and "-1" act like "1".
    const bool level = *number != 0;
    if (line.level != level) {
        line.level = level;
        call.changes.panel_lines = header;
    }
    return static_cast<long>(count);
}

long GpioSysfs::read(OpenFile& file, uint8_t* bytes, size_t count, FileCall& call) {
    int& error = call.error;
    // The whole text is built again on each read and then cut by the file's offset, so a value
    // read from offset 0 is the line's present level.
    std::string content;
    switch (file.kind) {
    case direction_file:
    case value_file: {
        const auto place = chips_.by_number(file.number);
        const GpioLine& line = chips_[place->first].lines[place->second];
        // As in write(), a descriptor left open past the unexport gets ENODEV instead of another
        // holder's line.
        if (!line.exported()) {
            error = ENODEV;
            return -1;
        }
        if (file.kind == value_file) {
            content = line.level ? "1\n" : "0\n";
        } else {
            content = line.output ? "out\n" : "in\n";
        }
        break;
    }
    case chip_base_file:
        // A FIFO opened without blocking and with no writer reads as end of file at once.
        if (shape(file.kind, static_cast<size_t>(file.number)) == AttributeShape::fifo) {
            return 0; // no writer
        }
        // The board's text, which need not be the number that the line lookups use.
        content = chips_[static_cast<size_t>(file.number)].base_text + "\n";
        break;
    case chip_label_file:
        if (shape(file.kind, static_cast<size_t>(file.number)) == AttributeShape::fifo) {
            return 0;
        }
        content = chips_[static_cast<size_t>(file.number)].label + "\n";
        break;
    case chip_ngpio_file:
        content = chips_[static_cast<size_t>(file.number)].ngpio_text + "\n";
        break;
    default:
        error = EINVAL;
        return -1;
    }
    // After "1\n" has been read, the offset is 2 and further reads return 0 until the offset is
    // moved back.
    if (file.offset >= content.size()) {
        return 0;
    }
    // The test above keeps this subtraction from wrapping. With "out\n" at offset 1 and room for 2
    // bytes, it copies "ut" and moves the offset to 3.
    const size_t n = std::min(count, content.size() - file.offset);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(file.offset), n, bytes);
    file.offset += n;
    return static_cast<long>(n);
}

} // namespace sim
