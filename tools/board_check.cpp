// The board check: a read-only look at what oled_demo needs, for a user
// whose panel stays dark. One line per item, "ok" or what is wrong and the
// command that fixes it.
//
// It reaches the kernel only through kernel.h, as the layers do, and
// looks with the options oled_demo would run with, so it knows what that
// run will do. It changes nothing: it opens files to see whether it may,
// reads, lists folders and asks the GPIO character device for chip and
// line information, and closes what it opened. No export, no line
// request, no transfer, no write.
#include "board_check.h"

#include "chip_attribute.h"
#include "folder.h"
#include "gpio_chip_labels.h"
#include "kernel.h"

#include <linux/gpio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* gpio_folder = "/sys/class/gpio";
constexpr const char* dev_folder = "/dev";

constexpr const char* enable_spi =
    "sudo raspi-config nonint do_spi 0, or add dtparam=spi=on to /boot/firmware/config.txt, "
    "then reboot";
constexpr const char* join_groups = "sudo usermod -aG spi,gpio $USER, then log in again";

// A line oled_demo drives, and what for.
struct Pin {
    // BCM number, used unchanged as the line's offset on the header's chip; the sysfs number is
    // the chip's base plus this.
    int bcm;
    const char* role;
};

// The lines a run with these options drives, in the order its start-up
// takes them.
std::vector<Pin> pins_of(const DEV_Options& options) {
    std::vector<Pin> pins;
    if (options.spare != oled::no_line) {
        pins.push_back({options.spare, "made an output, not connected"});
    }
    pins.push_back({options.reset, "reset"});
    pins.push_back({options.dc, "data/command"});
    const int32_t cs = oled::chip_select_line(options);
    if (cs != oled::no_line) {
        pins.push_back({cs, "chip select"});
    }
    return pins;
}

// What the check found, a line an item.
struct Report {
    int problems = 0;
    int chip_select = oled::no_line;

    static void ok(const std::string& item) { std::printf("%s: ok\n", item.c_str()); }

    void wrong(const std::string& item, const std::string& what, const std::string& fix) {
        problems++;
        if (fix.empty()) {
            std::printf("%s: %s\n", item.c_str(), what.c_str());
        } else {
            std::printf("%s: %s; fix: %s\n", item.c_str(), what.c_str(), fix.c_str());
        }
    }
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// 0 when `path` opens with `flags` (and is closed again), else the errno.
int may_open(const std::string& path, int flags) {
    const int fd = KERNEL_open(path.c_str(), flags);
    if (fd < 0) {
        // errno is read straight after the failed open, before any other call can overwrite it.
        return errno;
    }
    KERNEL_close(fd);
    return 0;
}

// The names in a folder, without "." and ".."; nothing, with `error`
// set, when it cannot be listed.
std::optional<std::vector<std::string>> folder_names(const char* path, int& error) {
    const oled::device::KernelCalls calls;
    oled::device::Folder folder(calls, path);
    if (!folder.is_open()) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const char* name = folder.next()) {
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            names.emplace_back(name);
        }
    }
    const int failed = folder.error();
    folder.close();
    if (failed != 0) {
        error = failed;
        return std::nullopt;
    }
    return names;
}

using oled::device::ChipAttribute;

// A chip's attribute, read as the device layer's look-up reads it.
ChipAttribute chip_attribute(const std::string& chip, const char* file) {
    const oled::device::KernelCalls calls;
    return oled::device::read_chip_attribute(calls, chip.c_str(), file);
}

// An attribute's text in quotes, any byte but a printable one as \xNN.
std::string shown(const ChipAttribute& attribute) {
    std::string out = "\"";
    for (size_t i = 0; i < attribute.length; i++) {
        const auto c = static_cast<unsigned char>(attribute.text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + "\"";
}

// What an attribute reads: "reads "TEXT"", or why it has no text the
// kernel writes.
std::string reading(const ChipAttribute& attribute) {
    if (attribute.error != 0) {
        return std::string("cannot be read (") + std::strerror(attribute.error) + ")";
    }
    if (attribute.cut) {
        return "is longer than any the kernel writes (it begins " + shown(attribute) + ")";
    }
    return "reads " + shown(attribute);
}

bool starts_with(const std::string& text, const char* prefix) {
    // A text shorter than the prefix compares unequal, so "gpio" does not start with "gpiochip"
    // and no length test is needed.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string errno_text(int error) {
    return std::strerror(error);
}

// A number as the kernel prints a GPIO base or line count, at most
// INT32_MAX, the largest GPIO number: the device layer's rule, which
// drives no pin on anything else.
std::optional<int32_t> kernel_number(const ChipAttribute& attribute) {
    const int64_t number = attribute.number();
    if (number < 0) {
        return std::nullopt;
    }
    return static_cast<int32_t>(number);
}

// A chip as sysfs lists it: its attributes as read, and its base and line
// count as numbers where they are numbers the kernel gives.
struct SysfsChip {
    std::string name; // gpiochipN
    ChipAttribute label;
    ChipAttribute base_text;
    ChipAttribute lines_text;
    // Empty when the text was refused by kernel_number(), and also when the file could not be
    // read, since that leaves the text empty.
    std::optional<int32_t> base;
    std::optional<int32_t> lines;
};

constexpr const char* corrupt_tree_fix =
    "reboot: the kernel makes no such tree, so something has changed it";

// A GPIO character device whose label names the header's chip.
struct Chardev {
    std::string path;
    std::string label;
    int lines = 0;
    int fd = -1;     // open for the line information
    int refused = 0; // errno of a read-write open that failed, 0 if it opened
};

// What the kernel says about a line: who holds it, if anyone.
struct Holder {
    bool used = false;
    // May be empty although the line is used, so `used` decides whether the line is held, not this
    // name.
    std::string consumer;
};

std::optional<Holder> line_holder(const Chardev& chip, int offset) {
    // Zeroed as a whole because the kernel refuses this request when the padding fields of the
    // structure are not zero.
    gpio_v2_line_info info{};
    info.offset = static_cast<uint32_t>(offset);
    // A failure gives nullopt, which means "not known" rather than "free". check_chardev() reports
    // it as a missing line, while check_sysfs() goes on with the export state alone.
    if (KERNEL_ioctl(chip.fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0) {
        return std::nullopt;
    }
    Holder holder;
    holder.used = (info.flags & GPIO_V2_LINE_FLAG_USED) != 0;
    // Forces a terminator into the last byte, so that building the string from the array cannot
    // run past its end.
    info.consumer[sizeof info.consumer - 1] = '\0';
    holder.consumer = info.consumer;
    return holder;
}

// The character device that carries the header's lines, opened read-write
// where this user may, else read-only for its information.
std::optional<Chardev> find_chardev(bool& any_listed) {
    any_listed = false;
    int error = 0;
    const auto names = folder_names(dev_folder, error);
    if (!names) {
        return std::nullopt;
    }
    for (const std::string& name : *names) {
        if (!starts_with(name, "gpiochip")) {
            continue;
        }
        // Set before the open, so a chip that this user may not open still counts as listed and
        // check_chardev() does not claim that there is no device at all.
        any_listed = true;
        Chardev chip;
        chip.path = std::string(dev_folder) + "/" + name;
        chip.fd = KERNEL_open(chip.path.c_str(), O_RDWR);
        if (chip.fd < 0) {
            // Keeps the errno of the read-write open, since that is the access check_chardev()
            // reports on. The read-only open that follows serves just to query the chip and its
            // lines.
            chip.refused = errno;
            chip.fd = KERNEL_open(chip.path.c_str(), O_RDONLY);
            if (chip.fd < 0) {
                // Neither open succeeded, so there is nothing to close and the search moves on to
                // the next chip.
                continue;
            }
        }
        gpiochip_info info{};
        if (KERNEL_ioctl(chip.fd, GPIO_GET_CHIPINFO_IOCTL, &info) == 0) {
            info.label[sizeof info.label - 1] = '\0';
            if (gpio_is_header_chip_label(info.label)) {
                chip.label = info.label;
                chip.lines = static_cast<int>(info.lines);
                // The first matching chip is returned with its descriptor still open. The caller
                // owns it, and board_check() closes it once the checks are done.
                return chip;
            }
        }
        // Reached when the chip gave no information or has another label; either way its
        // descriptor is not needed any more.
        KERNEL_close(chip.fd);
    }
    return std::nullopt;
}

void check_spi(Report& report, const std::string& spidev) {
    const std::string item = "SPI device " + spidev;
    const int error = may_open(spidev, O_RDWR);
    if (error == 0) {
        report.ok(item);
    } else if (error == ENOENT) {
        // Another SPI device there means SPI is on, and this one not.
        int listed = 0;
        std::string others;
        if (const auto names = folder_names(dev_folder, listed)) {
            for (const std::string& name : *names) {
                if (starts_with(name, "spidev")) {
                    others += (others.empty() ? "/dev/" : ", /dev/") + name;
                }
            }
        }
        if (others.empty()) {
            report.wrong(item, "missing, so SPI is off", enable_spi);
        } else {
            report.wrong(item, "missing, though SPI is on (" + others + ")",
                         "name one of those with --spi-device, or give SPI 0 its second chip "
                         "select (dtoverlay=spi0-2cs in /boot/firmware/config.txt), then reboot");
        }
    } else if (error == EACCES || error == EPERM) {
        report.wrong(item, "not readable and writable by this user (" + errno_text(error) + ")",
                     join_groups);
    } else {
        report.wrong(item, "cannot be opened (" + errno_text(error) + ")", "");
    }
}

// What a line's holder means for oled_demo. `exported_ok`: a sysfs export
// is what a run of the sysfs build leaves behind, and no obstacle to it.
void check_line(Report& report, const Pin& pin, const std::string& item,
                const std::optional<Holder>& holder, bool exported, bool exported_ok,
                const std::string& unexport) {
    if (holder && holder->used && starts_with(holder->consumer, "spi") &&
        pin.bcm == report.chip_select) {
        report.ok(item + ": held by the SPI controller (" + quoted(holder->consumer) +
                  "), which drives chip select itself");
        return;
    }
    const bool sysfs_holds = exported || (holder && holder->used && holder->consumer == "sysfs");
    if (sysfs_holds) {
        if (exported_ok) {
            report.ok(item + ": exported, as a run of oled_demo leaves it");
        } else {
            report.wrong(item, "exported in sysfs, so the GPIO character device cannot have it",
                         unexport);
        }
        return;
    }
    if (holder && holder->used) {
        const std::string by = quoted(holder->consumer.empty() ? "?" : holder->consumer);
        if (holder->consumer == "oled128") {
            report.wrong(item, "held by " + by + ": another oled_demo is running", "stop it first");
        } else {
            report.wrong(
                item, "held by " + by,
                "stop the program that holds it, or free the line from the driver that has "
                "it in /boot/firmware/config.txt");
        }
        return;
    }
    report.ok(item + (holder ? ": free" : ": not exported"));
}

std::string header_labels_text() {
    std::string out;
    const size_t count = std::size(gpio_header_chip_labels);
    for (size_t i = 0; i < count; i++) {
        // Joins the labels as a sentence would: three of them give "a, b or c". The first gets no
        // separator, the last " or " and those between a comma.
        out += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        out += gpio_header_chip_labels[i];
    }
    return out;
}

void check_sysfs(Report& report, const DEV_Options& options,
                 const std::optional<Chardev>& chardev) {
    const std::string tree = std::string("GPIO sysfs tree ") + gpio_folder;
    int error = 0;
    const auto names = folder_names(gpio_folder, error);
    if (!names) {
        if (chardev) {
            report.wrong(
                tree,
                "missing: this kernel has no sysfs GPIO interface, only the GPIO character "
                "device",
                "run with --gpio=chardev (or --gpio=auto)");
        } else {
            report.wrong(tree, "missing, and no GPIO character device either",
                         "run this on a Raspberry Pi whose kernel has GPIO support");
        }
        return;
    }
    report.ok(tree);

    std::vector<SysfsChip> chips;
    const SysfsChip* header = nullptr;
    for (const std::string& name : *names) {
        if (!starts_with(name, "gpiochip")) {
            continue;
        }
        const std::string folder = std::string(gpio_folder) + "/" + name;
        SysfsChip chip;
        chip.name = name;
        chip.label = chip_attribute(name, "label");
        chip.base_text = chip_attribute(name, "base");
        chip.lines_text = chip_attribute(name, "ngpio");
        chip.base = kernel_number(chip.base_text);
        chip.lines = kernel_number(chip.lines_text);
        chips.push_back(chip);
    }
    for (const SysfsChip& chip : chips) {
        if (chip.label.header_label()) {
            header = &chip;
            break;
        }
    }
    if (header == nullptr) {
        std::string listed;
        for (const SysfsChip& chip : chips) {
            listed += (listed.empty() ? "" : ", ") + chip.name + " " +
                      (chip.label.error == 0
                           ? shown(chip.label)
                           : std::string("(label: ") + std::strerror(chip.label.error) + ")");
        }
        report.wrong("GPIO chip",
                     "none labelled " + header_labels_text() + " in " + gpio_folder +
                         " (listed: " + (listed.empty() ? "none" : listed) +
                         "), so the header's lines are not known",
                     "run this on a Raspberry Pi");
        return;
    }
    const std::string chip_item = "GPIO chip " + header->name + " " + shown(header->label);
    bool numbers_known = true;
    if (!header->base) {
        const bool read = header->base_text.error == 0 && !header->base_text.cut;
        report.wrong(chip_item,
                     "its base " + reading(header->base_text) +
                         (read ? ", not a number the kernel gives" : "") +
                         ", so oled_demo drives no pin",
                     corrupt_tree_fix);
        numbers_known = false;
    }
    if (!header->lines || *header->lines == 0) {
        report.wrong(chip_item,
                     "its line count (ngpio) " + reading(header->lines_text) +
                         ", so it has none of the header's lines",
                     corrupt_tree_fix);
        numbers_known = false;
    }
    if (!numbers_known) {
        return;
    }
    const int32_t base = *header->base;
    const int64_t last = int64_t{base} + *header->lines - 1;
    if (last > INT32_MAX) {
        report.wrong(chip_item,
                     "lines " + std::to_string(base) + " to " + std::to_string(last) + " pass " +
                         std::to_string(INT32_MAX) +
                         ", the largest GPIO number, so oled_demo drives no pin past it",
                     corrupt_tree_fix);
        return;
    }
    report.ok(chip_item + ", lines " + std::to_string(base) + " to " + std::to_string(last));

    const int32_t fixed_base = options.gpio_base;
    if (fixed_base == DEV_GPIO_BASE_AUTO) {
        report.ok("GPIO base: --gpio-base=auto finds " + std::to_string(base));
    } else if (fixed_base == base) {
        report.ok("GPIO base: --gpio-base=" + std::to_string(fixed_base));
    } else {
        report.wrong("GPIO base: --gpio-base=" + std::to_string(fixed_base),
                     "the header's lines start at " + std::to_string(base) +
                         ", so every pin misses its line and the panel stays dark",
                     "run with --gpio-base=auto");
    }

    for (const char* file : {"export", "unexport"}) {
        const std::string path = std::string(gpio_folder) + "/" + file;
        const int refused = may_open(path, O_WRONLY);
        if (refused == 0) {
            report.ok("GPIO file " + path + " writable");
        } else {
            report.wrong("GPIO file " + path,
                         "not writable by this user (" + errno_text(refused) + ")", join_groups);
        }
    }

    for (const Pin& pin : pins_of(options)) {
        const int32_t number = base + pin.bcm;
        const std::string item = "BCM " + std::to_string(pin.bcm) + " (" + pin.role + ", sysfs " +
                                 std::to_string(number) + ")";
        if (pin.bcm >= *header->lines) {
            report.wrong(item, "past the chip's " + std::to_string(*header->lines) + " lines",
                         corrupt_tree_fix);
            continue;
        }
        const std::string line_folder = std::string(gpio_folder) + "/gpio" + std::to_string(number);
        const bool exported = may_open(line_folder, O_RDONLY | O_DIRECTORY) == 0;
        if (exported) {
            const int refused = may_open(line_folder + "/value", O_WRONLY);
            if (refused != 0) {
                report.wrong(item,
                             "exported, but its value file is not writable by this user (" +
                                 errno_text(refused) + ")",
                             join_groups);
                continue;
            }
        }
        const std::optional<Holder> holder =
            chardev ? line_holder(*chardev, pin.bcm) : std::nullopt;
        check_line(report, pin, item, holder, exported, true, "");
    }
}

void check_chardev(Report& report, const DEV_Options& options,
                   const std::optional<Chardev>& chardev, bool any_listed) {
    if (!chardev) {
        int error = 0;
        const bool tree = folder_names(gpio_folder, error).has_value();
        const std::string what = any_listed
                                     ? "no /dev/gpiochip* labelled " + header_labels_text()
                                     : std::string("no GPIO character device (/dev/gpiochip*)");
        report.wrong("GPIO chip", what,
                     tree ? "run with --gpio=sysfs"
                          : "run this on a Raspberry Pi whose kernel has GPIO support");
        return;
    }
    const std::string chip = "GPIO chip " + chardev->path + " " + quoted(chardev->label) + ", " +
                             std::to_string(chardev->lines) + " lines";
    if (chardev->refused != 0) {
        report.wrong(
            chip, "not readable and writable by this user (" + errno_text(chardev->refused) + ")",
            join_groups);
    } else {
        report.ok(chip);
    }
    // A sysfs export blocks the line; its number, to unexport it, is the
    // sysfs chip's base plus the line.
    std::optional<int32_t> base;
    int error = 0;
    if (const auto names = folder_names(gpio_folder, error)) {
        for (const std::string& name : *names) {
            if (!starts_with(name, "gpiochip")) {
                continue;
            }
            const ChipAttribute label = chip_attribute(name, "label");
            if (label.plain() && label.text == chardev->label) {
                base = kernel_number(chip_attribute(name, "base"));
                break;
            }
        }
    }
    for (const Pin& pin : pins_of(options)) {
        const std::string item = "BCM " + std::to_string(pin.bcm) + " (" + pin.role + ", line " +
                                 std::to_string(pin.bcm) + " of " + chardev->path + ")";
        const std::string unexport =
            base && int64_t{*base} + pin.bcm <= INT32_MAX
                ? "echo " + std::to_string(*base + pin.bcm) + " > " + gpio_folder + "/unexport"
                : std::string("unexport it from sysfs");
        const std::optional<Holder> holder = line_holder(*chardev, pin.bcm);
        if (!holder) {
            report.wrong(item, "no such line on the chip", "");
            continue;
        }
        check_line(report, pin, item, holder, false, false, unexport);
    }
}

// What --gpio=auto takes, by the device layer's rule: sysfs where
// /sys/class/gpio has its export file (or lists the header's chip).
bool sysfs_present() {
    int error = 0;
    const auto names = folder_names(gpio_folder, error);
    if (!names) {
        return false;
    }
    for (const std::string& name : *names) {
        if (name == "export") {
            return true;
        }
        if (starts_with(name, "gpiochip") && chip_attribute(name, "label").header_label()) {
            return true;
        }
    }
    return false;
}

} // namespace

int board_check(const DEV_Options& options) {
    Report report;
    report.chip_select = oled::chip_select_line(options);
    std::printf("options: %s\n", oled::options_text(options).c_str());
    // The demo's flags that only shape the picture in memory: taken, so
    // that the run's own command line checks, and named as needing nothing.
    if (options.rotate != 0) {
        std::printf("--rotate=%u: the frame in memory, turned for the mounting, nothing the board "
                    "needs\n",
                    static_cast<unsigned>(options.rotate));
    } else if (options.frame) {
        std::printf("--frame: the frame in memory, nothing the board needs\n");
    }
    check_spi(report, options.spi_device);
    bool chardev_pins = options.gpio == DEV_Gpio::chardev;
    if (options.gpio == DEV_Gpio::automatic) {
        chardev_pins = !sysfs_present();
        report.ok(chardev_pins
                      ? "GPIO interface: --gpio=auto takes the GPIO character device, as "
                        "/sys/class/gpio has no export file"
                      : "GPIO interface: --gpio=auto takes sysfs, as /sys/class/gpio has its "
                        "export file");
    }
    bool any_listed = false;
    const std::optional<Chardev> chardev = find_chardev(any_listed);
    if (chardev_pins) {
        check_chardev(report, options, chardev, any_listed);
    } else {
        check_sysfs(report, options, chardev);
    }
    if (chardev) {
        KERNEL_close(chardev->fd);
    }
    if (report.problems == 0) {
        std::printf("all is well\n");
        return 0;
    }
    const int problems = report.problems;
    std::printf("%d %s found: fix %s and run this check again\n", problems,
                problems == 1 ? "problem" : "problems", problems == 1 ? "it" : "them");
    return 1;
}
