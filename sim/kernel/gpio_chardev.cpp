// The GPIO character devices: which chips exist, and what each uAPI v2
// request does to their lines, checked as the kernel checks it.
#include "gpio_chardev.h"

#include "board_config.h"
#include "gpio_lines.h"
#include "kernel_call.h"

#include <linux/gpio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>

namespace sim {

namespace {

// Answers ioctl calls on two kinds of descriptor, told apart by the file's kind: a chip, whose
// file number is an index into the shared chips, and a line request, whose number is an index into
// requests_. A chip call can describe the chip or a line, or take lines. Taking them appends a
// Request and opens a second descriptor, through which the lines are then configured, read and
// driven until closed() releases them. Caller records are copied in, checked whole, and only then
// applied to the GpioLine state shared with sysfs. Lines store the electrical level, so active low
// is applied where values enter or leave.
constexpr std::string_view chip_prefix = "/dev/gpiochip";
// The name given to a request's descriptor when it is opened; it is not a path that find()
// answers.
constexpr const char* line_file_name = "anon_inode:gpio-line";

// Used both as a mask and as the pair to refuse: a line with both bits set is invalid, while one
// with neither keeps the direction it has.
constexpr uint64_t direction_flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t edge_flags = GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING;
constexpr uint64_t drive_flags = GPIO_V2_LINE_FLAG_OPEN_DRAIN | GPIO_V2_LINE_FLAG_OPEN_SOURCE;
// At most one of the three may be set. BIAS_DISABLED is not the same as no pull here: configure()
// clears the holder's bias for it, so an input settles at the line's power-on pull.
constexpr uint64_t bias_flags = GPIO_V2_LINE_FLAG_BIAS_PULL_UP | GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN |
                                GPIO_V2_LINE_FLAG_BIAS_DISABLED;
constexpr uint64_t clock_flags =
    GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME | GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE;
// What a request may ask for; USED is for line information only.
constexpr uint64_t request_flags = GPIO_V2_LINE_FLAG_ACTIVE_LOW | direction_flags | edge_flags |
                                   drive_flags | bias_flags | clock_flags;

// Pairs a flag bit with the word flags_text() prints for it.
struct FlagName {
    uint64_t flag;
    const char* name;
};

// The order here is the order of the words in the log text. A flag left out of this table would
// still be logged, as part of the hex remainder.
constexpr FlagName flag_names[] = {
    {GPIO_V2_LINE_FLAG_USED, "USED"},
    {GPIO_V2_LINE_FLAG_ACTIVE_LOW, "ACTIVE_LOW"},
    {GPIO_V2_LINE_FLAG_INPUT, "INPUT"},
    {GPIO_V2_LINE_FLAG_OUTPUT, "OUTPUT"},
    {GPIO_V2_LINE_FLAG_EDGE_RISING, "EDGE_RISING"},
    {GPIO_V2_LINE_FLAG_EDGE_FALLING, "EDGE_FALLING"},
    {GPIO_V2_LINE_FLAG_OPEN_DRAIN, "OPEN_DRAIN"},
    {GPIO_V2_LINE_FLAG_OPEN_SOURCE, "OPEN_SOURCE"},
    {GPIO_V2_LINE_FLAG_BIAS_PULL_UP, "BIAS_PULL_UP"},
    {GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN, "BIAS_PULL_DOWN"},
    {GPIO_V2_LINE_FLAG_BIAS_DISABLED, "BIAS_DISABLED"},
    {GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME, "EVENT_CLOCK_REALTIME"},
    {GPIO_V2_LINE_FLAG_EVENT_CLOCK_HTE, "EVENT_CLOCK_HTE"},
};

// Flags as the call log shows them: names joined by '|', unknown bits in hex.
std::string flags_text(uint64_t flags) {
    std::string out;
    // Each flag that is named is cleared from the local copy, so what is left after the loop is
    // exactly the unknown bits. INPUT with BIAS_PULL_UP gives "INPUT|BIAS_PULL_UP", and no flags
    // at all give "0".
    for (const FlagName& f : flag_names) {
        if ((flags & f.flag) != 0) {
            out += out.empty() ? "" : "|";
            out += f.name;
            flags &= ~f.flag;
        }
    }
    if (flags != 0) {
        // Room for "0x", the 16 digits of a 64-bit value and the NUL, 19 bytes in all.
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(flags));
        out += out.empty() ? "" : "|";
        out += hex;
    }
    return out.empty() ? "0" : out;
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A name field as the kernel fills it and reads it: up to its first NUL.
std::string name_of(const char (&field)[GPIO_MAX_NAME_SIZE]) {
    // strnlen stops at the field's end, so a name that fills the field with no NUL is still read
    // within bounds.
    return std::string(field, strnlen(field, sizeof field));
}

// Copies at most n - 1 bytes over a zeroed field, so a long name is cut and still ends in a NUL,
// and no stale bytes reach the caller's record.
template <size_t n> void set_name(char (&field)[n], const std::string& text) {
    std::memset(field, 0, n);
    std::memcpy(field, text.data(), std::min(text.size(), n - 1));
}

// A record the caller passed, copied in as the kernel copies it from user
// memory (the caller's buffer need not be aligned for it).
template <typename T> T copied_in(const void* arg) {
    T record;
    std::memcpy(&record, arg, sizeof record);
    return record;
}

template <typename T> bool zero_filled(const T& padding) {
    // Looking at the bytes lets one function serve padding arrays of different lengths; reading an
    // object as unsigned char is allowed by the aliasing rules.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&padding);
    return std::all_of(bytes, bytes + sizeof padding, [](unsigned char b) { return b == 0; });
}

bool at_most_one(uint64_t flags) {
    // Subtracting one flips the lowest set bit and those below it, so the AND drops just that bit.
    // 0b0100 & 0b0011 is 0, one flag; 0b1100 & 0b1011 is 0b1000, two. For zero the subtraction
    // wraps and the result is still 0.
    return (flags & (flags - 1)) == 0;
}

// The combinations of flags a line may be configured with: one direction
// at most; edges only on an input, open drain or source only on an
// output; a bias only with a direction; one of each kind.
bool flags_valid(uint64_t flags) {
    // Refuses bits outside the request set, USED among them, before the combinations are looked
    // at.
    if ((flags & ~request_flags) != 0) {
        return false;
    }
    // Equality with the whole mask means both directions are set. Neither is accepted: the line is
    // then taken as it is.
    if ((flags & direction_flags) == direction_flags) {
        return false;
    }
    if ((flags & edge_flags) != 0 && (flags & GPIO_V2_LINE_FLAG_INPUT) == 0) {
        return false;
    }
    if ((flags & drive_flags) != 0 && (flags & GPIO_V2_LINE_FLAG_OUTPUT) == 0) {
        return false;
    }
    // Either direction will do for a bias, unlike edges and drive, which each need one particular
    // direction.
    if ((flags & bias_flags) != 0 && (flags & direction_flags) == 0) {
        return false;
    }
    return at_most_one(flags & drive_flags) && at_most_one(flags & bias_flags) &&
           at_most_one(flags & clock_flags);
}

// The first attribute of kind `id` that names line `index`, if any.
const gpio_v2_line_attribute* attribute(const gpio_v2_line_config& config, uint32_t id,
                                        size_t index) {
    // Bounded by the array's size as well as by num_attrs, so a count that has not been validated
    // cannot run past attrs.
    for (uint32_t i = 0; i < config.num_attrs && i < GPIO_V2_LINE_NUM_ATTRS_MAX; i++) {
        const gpio_v2_line_config_attribute& a = config.attrs[i];
        if (a.attr.id == id && (a.mask >> index & 1) != 0) {
            // Points into the caller's config, which must outlive the pointer.
            return &a.attr;
        }
    }
    return nullptr;
}

uint64_t line_flags(const gpio_v2_line_config& config, size_t index) {
    // An attribute's flags replace the config's common flags for that line; the two are not
    // merged.
    const gpio_v2_line_attribute* a = attribute(config, GPIO_V2_LINE_ATTR_ID_FLAGS, index);
    return a != nullptr ? a->flags : config.flags;
}

bool output_value(const gpio_v2_line_config& config, size_t index) {
    const gpio_v2_line_attribute* a = attribute(config, GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES, index);
    // A logical value, before active low is applied. A line that no attribute names starts
    // inactive, which on an active-low line means electrically high.
    return a != nullptr && (a->values >> index & 1) != 0;
}

// Must pass before configure() is called, as that method applies the config without checks.
// `lines` is the number of lines in the request, so positions past it are not looked at.
bool config_valid(const gpio_v2_line_config& config, size_t lines) {
    // The count is checked first because the loop below indexes attrs up to it.
    if (config.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX || !zero_filled(config.padding)) {
        return false;
    }
    for (uint32_t i = 0; i < config.num_attrs; i++) {
        const gpio_v2_line_attribute& a = config.attrs[i].attr;
        // The three attribute kinds are consecutive ids, so a range check is enough; id 0, an
        // attribute left blank, is refused when num_attrs counts it.
        if (a.padding != 0 || a.id < GPIO_V2_LINE_ATTR_ID_FLAGS ||
            a.id > GPIO_V2_LINE_ATTR_ID_DEBOUNCE) {
            return false;
        }
    }
    // Checks the flags each line would really get. The common flags therefore matter only for
    // lines without a flags attribute of their own.
    for (size_t i = 0; i < lines; i++) {
        if (!flags_valid(line_flags(config, i))) {
            return false;
        }
    }
    return true;
}

// Gives the common flags and only the number of attributes, so a per-line override shows in the
// log as a count.
std::string config_text(const gpio_v2_line_config& config) {
    std::string out = "flags=" + flags_text(config.flags);
    if (config.num_attrs != 0) {
        out += " attrs=" + std::to_string(config.num_attrs);
    }
    return out;
}

} // namespace

// Keeps references to both arguments, so they must outlive this object.
GpioChardev::GpioChardev(const BoardConfig& config, GpioChips& chips)
    : config_(config), chips_(chips) {}

// /dev/gpiochipN's chip, and the N of a chip.
size_t GpioChardev::chip_of_device(size_t device) const {
    // With chardev_order {1, 0}, device 0 is chip 1 and device 1 is chip 0. A device past the end
    // of the list maps to the chip of its own number.
    return device < config_.chardev_order.size() ? config_.chardev_order[device] : device;
}

// The inverse of chip_of_device(), by search. With chardev_order {1, 0}, chip 1 is found at device
// 0; a chip the list does not name keeps its own number.
size_t GpioChardev::device_of_chip(size_t chip) const {
    for (size_t device = 0; device < config_.chardev_order.size(); device++) {
        if (config_.chardev_order[device] == chip) {
            return device;
        }
    }
    return chip;
}

// /dev/gpiochipN, N in the kernel's decimal, one for each chip.
Lookup GpioChardev::find(std::string_view path, FileNode& node) const {
    if (path.substr(0, chip_prefix.size()) != chip_prefix) {
        return Lookup::elsewhere;
    }
    const std::string_view digits = path.substr(chip_prefix.size());
    // Three digits at most keeps the sum below far from overflow. A leading zero is refused unless
    // it is the whole number, so "gpiochip0" exists and "gpiochip00" does not.
    if (!config_.gpio_chardev || digits.empty() || digits.size() > 3 ||
        (digits[0] == '0' && digits.size() > 1)) {
        return Lookup::missing;
    }
    size_t chip = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return Lookup::missing;
        }
        chip = chip * 10 + static_cast<size_t>(c - '0');
    }
    // Until here `chip` is the device number from the path; it is checked against the number of
    // chips before it is mapped.
    if (chip >= chips_.size()) {
        return Lookup::missing;
    }
    node.kind = chip_file;
    // The node carries the chip's index, not the N of the path, so ioctl() can use it directly.
    // GET_CHIPINFO maps it back to show the device's name.
    node.number = static_cast<int>(chip_of_device(chip));
    return Lookup::found;
}

void GpioChardev::list(std::string_view path, std::vector<FolderEntry>& entries) const {
    if (path != dev_folder || !config_.gpio_chardev) {
        return;
    }
    // Lists device numbers, which run from 0 without gaps whatever order the board gives the
    // chips.
    for (size_t i = 0; i < chips_.size(); i++) {
        entries.push_back({"gpiochip" + std::to_string(i), DT_CHR});
    }
}

int GpioChardev::ioctl(OpenFile& file, unsigned long request, void* arg, FileCall& call) {
    if (file.kind == chip_file) {
        return chip_ioctl(static_cast<size_t>(file.number), request, arg, call);
    }
    // The reference stays valid through the call, because only request_lines(), reached through a
    // chip descriptor, grows requests_.
    Request& held = requests_[static_cast<size_t>(file.number)];
    // Tested ahead of the switch in line_ioctl(), so the frequent call goes straight to the
    // inlined set_values().
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL) {
        return set_values(held, arg, call);
    }
    return line_ioctl(held, request, arg, call);
}

int GpioChardev::chip_ioctl(size_t chip, unsigned long request, void* arg, FileCall& file_call) {
    const bool keep = file_call.keep;
    Call& call = file_call.record;
    int& error = file_call.error;
    const GpioChip& c = chips_[chip];
    switch (request) {
    case GPIO_GET_CHIPINFO_IOCTL: {
        gpiochip_info info{};
        // Uses the device's number, so the name agrees with the /dev path even when the board
        // reorders its chips.
        set_name(info.name, "gpiochip" + std::to_string(device_of_chip(chip)));
        set_name(info.label, c.label);
        info.lines = static_cast<uint32_t>(c.lines.count());
        std::memcpy(arg, &info, sizeof info);
        if (keep) {
            call.detail = "{name=\"" + name_of(info.name) + "\" label=\"" + name_of(info.label) +
                          "\" lines=" + std::to_string(info.lines) + "}";
        }
        return 0;
    }
    case GPIO_V2_GET_LINEINFO_IOCTL: {
        auto info = copied_in<gpio_v2_line_info>(arg);
        // The offset goes into the record before any check, so a refused call still shows which
        // line was asked for.
        call.value = info.offset;
        if (keep) {
            call.detail = "{offset=" + std::to_string(info.offset);
        }
        // The offset is unsigned 32 bits and known() takes 64 signed, so a huge offset stays
        // positive and fails the range check.
        if (!zero_filled(info.padding) || !c.lines.known(info.offset)) {
            if (keep) {
                call.detail += "}";
            }
            error = EINVAL;
            return -1;
        }
        // Saved because the record is cleared next; clearing it keeps the caller's old bytes out
        // of the answer.
        const uint32_t offset = info.offset;
        const GpioLine& line = c.lines[offset];
        info = {};
        info.offset = offset;
        // Only lines of the header chip get a name; on other chips the name stays empty.
        if (chip == chips_.header_index()) {
            set_name(info.name, "GPIO" + std::to_string(offset));
        }
        set_name(info.consumer, line.consumer);
        uint64_t flags = line.output ? GPIO_V2_LINE_FLAG_OUTPUT : GPIO_V2_LINE_FLAG_INPUT;
        // Held by anyone counts: a sysfs export or the kernel's chip select also shows as USED.
        if (line.held()) {
            flags |= GPIO_V2_LINE_FLAG_USED;
        }
        if (line.active_low) {
            flags |= GPIO_V2_LINE_FLAG_ACTIVE_LOW;
        }
        // Direction and active low came from the line's state above, since lines not held by a
        // request have them too. The kinds added here exist only in request_flags, which is zero
        // unless a request holds the line.
        flags |= line.request_flags & (bias_flags | drive_flags | edge_flags);
        info.flags = flags;
        std::memcpy(arg, &info, sizeof info);
        if (keep) {
            call.detail += " name=\"" + name_of(info.name) + "\" consumer=\"" +
                           name_of(info.consumer) + "\" flags=" + flags_text(flags) + "}";
        }
        return 0;
    }
    case GPIO_V2_GET_LINE_IOCTL:
        return request_lines(chip, arg, file_call);
    default:
        error = ENOTTY;
        return -1;
    }
}

// Each line in turn is looked up and taken, as the kernel does: a bad
// offset or a held line refuses the whole request, and nothing is taken.
int GpioChardev::request_lines(size_t chip, void* arg, FileCall& file_call) {
    auto r = copied_in<gpio_v2_line_request>(arg);
    const bool keep = file_call.keep;
    Call& call = file_call.record;
    int& error = file_call.error;
    // The count is not validated yet, so it is capped for the log loop, which would otherwise read
    // past r.offsets. After validation it equals num_lines.
    const uint32_t count = std::min<uint32_t>(r.num_lines, GPIO_V2_LINES_MAX);
    call.value = r.offsets[0];
    std::string consumer = name_of(r.consumer);
    if (keep) {
        call.detail = "{offsets=[";
        for (uint32_t i = 0; i < count; i++) {
            call.detail += (i == 0 ? "" : ",") + std::to_string(r.offsets[i]);
        }
        call.detail += "] consumer=\"" + consumer + "\" " + config_text(r.config);
        if (r.num_lines != 1) {
            call.detail += " num_lines=" + std::to_string(r.num_lines);
        }
    }
    // Closes the record's text on each way out. It captures r by reference, so on success it
    // prints the descriptor stored in r.fd just before.
    const auto done = [&](int result) {
        if (keep) {
            call.detail += result == 0 ? " fd=" + std::to_string(r.fd) + "}" : "}";
        }
        return result;
    };
    if (r.num_lines == 0 || r.num_lines > GPIO_V2_LINES_MAX || !zero_filled(r.padding) ||
        !config_valid(r.config, r.num_lines)) {
        error = EINVAL;
        return done(-1);
    }
    GpioLines& lines = chips_[chip].lines;
    // Only checks here; holders are set in a later loop, once every line has passed, so a refusal
    // needs no undoing.
    for (uint32_t i = 0; i < count; i++) {
        if (!lines.known(r.offsets[i])) {
            error = EINVAL;
            return done(-1);
        }
        // Searches the offsets before this one. A duplicate counts as busy, as if its first
        // mention had already taken the line: {17, 17} fails with EBUSY at the second entry.
        const bool twice = std::find(r.offsets, r.offsets + i, r.offsets[i]) != r.offsets + i;
        if (twice || lines[r.offsets[i]].held()) {
            error = EBUSY;
            return done(-1);
        }
    }
    // A held line then always shows some consumer. The log text was built earlier and keeps the
    // empty name.
    if (consumer.empty()) {
        consumer = "?";
    }
    Request held{chip, std::vector<uint32_t>(r.offsets, r.offsets + count)};
    for (const uint32_t offset : held.offsets) {
        lines[offset].holder = GpioLine::Holder::request;
        lines[offset].consumer = consumer;
    }
    // The entry must be in place before the descriptor is opened, since its index becomes the
    // descriptor's file number.
    requests_.push_back(held);
    configure(requests_.back(), &r.config, file_call);
    // The kernel's anonymous file: a descriptor that no path names.
    const FileNode line{line_file, static_cast<int>(requests_.size() - 1)};
    r.fd =
        file_call.descriptors.open(*this, FileFamily::gpio_chardev, line, O_RDWR, line_file_name);
    // Returns the whole record, of which only fd has changed.
    std::memcpy(arg, &r, sizeof r);
    return done(0);
}

void GpioChardev::configure(Request& held, const void* config_bytes, FileCall& call) {
    // Takes raw bytes and copies them again, so the argument may be the caller's record or a copy
    // of it.
    const auto config = copied_in<gpio_v2_line_config>(config_bytes);
    GpioLines& lines = chips_[held.chip].lines;
    for (size_t i = 0; i < held.offsets.size(); i++) {
        const uint32_t offset = held.offsets[i];
        GpioLine& line = lines[offset];
        const uint64_t flags = line_flags(config, i);
        line.request_flags = flags;
        line.active_low = (flags & GPIO_V2_LINE_FLAG_ACTIVE_LOW) != 0;
        if ((flags & GPIO_V2_LINE_FLAG_BIAS_PULL_UP) != 0) {
            line.bias = true;
        } else if ((flags & GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN) != 0) {
            line.bias = false;
        } else {
            line.bias.reset();
        }
        if ((flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0) {
            line.output = true;
            // Turns the logical value into the electrical one: value 1 on an active-low line gives
            // true != true, which is low.
            line.level = output_value(config, i) != line.active_low;
        } else if ((flags & GPIO_V2_LINE_FLAG_INPUT) != 0) {
            line.output = false;
            line.level = lines.input_level(offset);
        } else if (!line.output) {
            line.level = lines.input_level(offset); // as it is, but its bias may have changed
        }
    }
    // Reported without comparing old and new state, unlike set_values(), which reports only a real
    // change.
    lines_changed(held.chip, call);
}

int GpioChardev::line_ioctl(Request& held, unsigned long request, void* arg, FileCall& file_call) {
    const bool keep = file_call.keep;
    Call& call = file_call.record;
    int& error = file_call.error;
    GpioLines& lines = chips_[held.chip].lines;
    switch (request) {
    case GPIO_V2_LINE_SET_CONFIG_IOCTL: {
        const auto config = copied_in<gpio_v2_line_config>(arg);
        if (keep) {
            call.detail = "{" + config_text(config) + "}";
        }
        // Validated against the number of lines held, and before anything is applied, so a refused
        // config leaves the lines as they were.
        if (!config_valid(config, held.offsets.size())) {
            error = EINVAL;
            return -1;
        }
        configure(held, &config, file_call);
        return 0;
    }
    case GPIO_V2_LINE_GET_VALUES_IOCTL: {
        auto values = copied_in<gpio_v2_line_values>(arg);
        if (keep) {
            call.detail = "{mask=" + hex(values.mask);
        }
        // A mask that names no line is an error, not an empty read.
        if (values.mask == 0) {
            if (keep) {
                call.detail += "}";
            }
            error = EINVAL;
            return -1;
        }
        // Cleared first, so bits outside the mask or past the held lines come back as 0.
        values.bits = 0;
        for (size_t i = 0; i < held.offsets.size(); i++) {
            const GpioLine& line = lines[held.offsets[i]];
            // The inverse of what set_values() stores: an active-low line that is electrically low
            // reads as 1.
            if ((values.mask >> i & 1) != 0 && line.level != line.active_low) {
                values.bits |= uint64_t{1} << i;
            }
        }
        std::memcpy(arg, &values, sizeof values);
        call.value = values.bits;
        if (keep) {
            call.detail += " bits=" + hex(values.bits) + "}";
        }
        return 0;
    }
    case GPIO_V2_LINE_SET_VALUES_IOCTL:
        return set_values(held, arg, file_call);
    default:
        error = ENOTTY;
        return -1;
    }
}

// A byte link sets the data/command line for every byte: this is on its
// way, the record's text out of it.
inline int GpioChardev::set_values(Request& held, const void* arg, FileCall& file_call) {
    const auto values = copied_in<gpio_v2_line_values>(arg);
    // Recorded before the checks, so a refused call shows its bits too.
    file_call.record.value = values.bits;
    if (file_call.keep) {
        note_values(file_call.record, values.bits, values.mask);
    }
    if (values.mask == 0) {
        file_call.error = EINVAL;
        return -1;
    }
    GpioLines& lines = chips_[held.chip].lines;
    if (held.offsets.size() == 1) {
        // The usual request, of one line: the loops below for it alone.
        if ((values.mask & 1) == 0) {
            return 0;
        }
        GpioLine& line = lines[held.offsets[0]];
        if (!line.output) {
            file_call.error = EPERM;
            return -1;
        }
        // Bit 1 on an active-low line gives low, and bit 0 gives high.
        const bool level = ((values.bits & 1) != 0) != line.active_low;
        // Rewriting the same level succeeds but reports no change.
        if (line.level != level) {
            line.level = level;
            lines_changed(held.chip, file_call);
        }
        return 0;
    }
    // An input among the lines named refuses the whole request.
    for (size_t i = 0; i < held.offsets.size(); i++) {
        if ((values.mask >> i & 1) != 0 && !lines[held.offsets[i]].output) {
            file_call.error = EPERM;
            return -1;
        }
    }
    bool changed = false;
    for (size_t i = 0; i < held.offsets.size(); i++) {
        if ((values.mask >> i & 1) == 0) {
            continue;
        }
        GpioLine& line = lines[held.offsets[i]];
        const bool level = ((values.bits >> i & 1) != 0) != line.active_low;
        // Compares before the level is overwritten, and stays true once one line differs, so
        // several changes are reported once.
        changed = changed || line.level != level;
        line.level = level;
    }
    if (changed) {
        lines_changed(held.chip, file_call);
    }
    return 0;
}

// Static and kept out of line, so building strings stays out of the inlined set_values(), which
// calls it only when the record is kept.
void GpioChardev::note_values(Call& call, uint64_t bits, uint64_t mask) {
    call.detail = "{bits=" + hex(bits) + " mask=" + hex(mask) + "}";
}

// Closing the request's descriptor releases its lines; they keep their
// direction and level.
void GpioChardev::closed(OpenFile& file) {
    // A chip's descriptor holds no lines, so closing it releases nothing.
    if (file.kind != line_file) {
        return;
    }
    Request& held = requests_[static_cast<size_t>(file.number)];
    // Makes a second close of the same request harmless: by then the lines may belong to someone
    // else.
    if (!held.held) {
        return;
    }
    // The entry is marked and not erased, because erasing it would shift the indexes that other
    // open descriptors carry.
    held.held = false;
    GpioLines& lines = chips_[held.chip].lines;
    for (const uint32_t offset : held.offsets) {
        lines[offset].holder = GpioLine::Holder::none;
        lines[offset].consumer.clear();
        // Clears what belonged to the holder, so line info no longer reports its flags and the
        // next holder does not inherit its bias or polarity.
        lines[offset].request_flags = 0;
        lines[offset].active_low = false;
        lines[offset].bias.reset();
    }
}

// Only sets the flag and does not clear it, so a change noted earlier in the same call is kept.
// Other chips are ignored, as the panel hangs on the header chip.
void GpioChardev::lines_changed(size_t chip, FileCall& call) const {
    if (chip == chips_.header_index()) {
        call.changes.panel_lines = true;
    }
}

} // namespace sim
