// A stand-in kernel that does next to nothing, for measuring what the
// product's own code costs against the emulated board's
// (bench/emulator_cost.sh): linked with the demonstration in place of the
// board's or the emulated board's kernel.
//
// Every call succeeds, with the sizes and records the device layer reads
// back (the GPIO chip's listing and label, its base, the bufsiz file),
// except where the stock emulated board refuses: its SPI controller holds
// the chip select line (BCM 8), so exporting it, opening its sysfs files
// and requesting it on the character device fail, and it takes no
// least-significant-bit-first mode. The demonstration then goes the same
// way through the product, making the same kernel calls, as it does on
// the emulated board; the benchmark checks the count of each. (The
// granting kernel of show_cost grants the chip select too and lists no
// chip: the product's way there is another, as that benchmark needs none.)
#include "kernel.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <linux/gpio.h>
#include <linux/spi/spidev.h>

namespace {

constexpr char export_path[] = "/sys/class/gpio/export";
constexpr char cs_folder[] = "/sys/class/gpio/gpio8/";
constexpr char cs_number[] = "8";
constexpr uint32_t cs_line = 8;
constexpr char chip_folder[] = "/sys/class/gpio/gpiochip";
constexpr char bufsiz_path[] = "/sys/module/spidev/parameters/bufsiz";
constexpr char header_label[] = "pinctrl-bcm2835";

// What a read of an open file gives: a sysfs attribute's line.
struct Content {
    const char* text;
    size_t size;
};
constexpr Content plain = {"0\n", 2};
constexpr Content label = {"pinctrl-bcm2835\n", 16};
constexpr Content bufsiz = {"4096\n", 5};

constexpr size_t max_files = 64;
struct File {
    bool open = false;
    bool is_export = false; // sysfs's export file
    bool listed = false;    // a folder, listed once
    Content content = plain;
};
std::array<File, max_files> files;

// The lowest free descriptor from 3 on, as the kernel hands them out.
int new_descriptor(Content content, bool is_export = false) {
    for (size_t fd = 3; fd < max_files; fd++) {
        if (!files[fd].open) {
            files[fd] = {true, is_export, false, content};
            return static_cast<int>(fd);
        }
    }
    errno = EMFILE;
    return -1;
}

bool ends_with(const char* text, const char* end) {
    const size_t length = std::strlen(text);
    const size_t end_length = std::strlen(end);
    return length >= end_length && std::strcmp(text + length - end_length, end) == 0;
}

// Every folder lists the same: the sysfs class folder's export file and
// one chip, which is all /dev needs too.
size_t list(unsigned char* out, size_t count) {
    constexpr std::array<const char*, 4> names = {".", "..", "export", "gpiochip0"};
    size_t used = 0;
    for (size_t i = 0; i < names.size(); i++) {
        const size_t name_length = std::strlen(names[i]) + 1;
        const size_t length = (offsetof(dirent64, d_name) + name_length + 7) / 8 * 8;
        if (used + length > count) {
            break;
        }
        dirent64 record{};
        record.d_ino = i + 1;
        record.d_off = static_cast<int64_t>(i + 1);
        record.d_reclen = static_cast<uint16_t>(length);
        record.d_type = i < 2 ? DT_DIR : DT_LNK;
        std::memcpy(out + used, &record, offsetof(dirent64, d_name));
        std::memcpy(out + used + offsetof(dirent64, d_name), names[i], name_length);
        used += length;
    }
    return used;
}

} // namespace

int KERNEL_open(const char* path, int /*flags*/) {
    if (std::strncmp(path, cs_folder, sizeof cs_folder - 1) == 0) {
        errno = ENOENT;
        return -1;
    }
    Content content = plain;
    if (std::strncmp(path, chip_folder, sizeof chip_folder - 1) == 0) {
        content = ends_with(path, "/label") ? label : plain;
    } else if (std::strcmp(path, bufsiz_path) == 0) {
        content = bufsiz;
    }
    return new_descriptor(content, std::strcmp(path, export_path) == 0);
}

ssize_t KERNEL_read(int fd, void* buf, size_t count) {
    const Content& content = files[static_cast<size_t>(fd)].content;
    const size_t n = count < content.size ? count : content.size;
    std::memcpy(buf, content.text, n);
    return static_cast<ssize_t>(n);
}

ssize_t KERNEL_write(int fd, const void* buf, size_t count) {
    if (files[static_cast<size_t>(fd)].is_export && count == 1 &&
        std::memcmp(buf, cs_number, 1) == 0) {
        errno = EBUSY;
        return -1;
    }
    return static_cast<ssize_t>(count);
}

int KERNEL_close(int fd) {
    files[static_cast<size_t>(fd)].open = false;
    return 0;
}

int KERNEL_ioctl(int /*fd*/, unsigned long request, void* arg) {
    switch (request) {
    case SPI_IOC_WR_MODE:
        if ((*static_cast<uint8_t*>(arg) & SPI_LSB_FIRST) != 0) {
            errno = EINVAL;
            return -1;
        }
        return 0;
    case SPI_IOC_MESSAGE(1): {
        auto* transfer = static_cast<spi_ioc_transfer*>(arg);
        if (transfer->rx_buf != 0) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the record carries an address
            std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(transfer->rx_buf)), 0,
                        transfer->len);
        }
        return static_cast<int>(transfer->len);
    }
    case GPIO_GET_CHIPINFO_IOCTL: {
        auto* info = static_cast<gpiochip_info*>(arg);
        std::memcpy(info->name, "gpiochip0", sizeof "gpiochip0");
        std::memcpy(info->label, header_label, sizeof header_label);
        info->lines = 54;
        return 0;
    }
    case GPIO_V2_GET_LINE_IOCTL: {
        auto* line = static_cast<gpio_v2_line_request*>(arg);
        if (line->offsets[0] == cs_line) {
            errno = EBUSY;
            return -1;
        }
        line->fd = new_descriptor(plain);
        return line->fd < 0 ? -1 : 0;
    }
    default:
        return 0; // the settings read back as they were written
    }
}

int KERNEL_ioctl_value(int /*fd*/, unsigned long /*request*/, unsigned long /*value*/) {
    return 0;
}

int KERNEL_usleep(useconds_t /*usec*/) {
    return 0;
}

ssize_t KERNEL_getdents64(int fd, void* buf, size_t count) {
    File& folder = files[static_cast<size_t>(fd)];
    if (folder.listed) {
        return 0;
    }
    folder.listed = true;
    return static_cast<ssize_t>(list(static_cast<unsigned char*>(buf), count));
}
