// A GPIO chip's sysfs attributes, one reading for the look-up and the check.
#include "chip_attribute.h"

#include "dev_number.h"
#include "gpio_chip_labels.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace oled::device {

// The strlen comparison finds a NUL inside the text: for "ab", NUL, "c" the length is 4 but strlen
// stops at 2. An empty file still counts as plain, with both at 0.
bool ChipAttribute::plain() const {
    return error == 0 && !cut && std::strlen(text) == length;
}

bool ChipAttribute::header_label() const {
    return plain() && gpio_is_header_chip_label(text);
}

int64_t ChipAttribute::number() const {
    return plain() ? DEV_Plain_Number(text, INT32_MAX) : -1;
}

ChipAttribute read_chip_attribute(const KernelCalls& calls, const char* chip, const char* file) {
    ChipAttribute out;
    char path[64];
    const int length = std::snprintf(path, sizeof path, "/sys/class/gpio/%s/%s", chip, file);
    if (length < 0 || length >= static_cast<int>(sizeof path)) {
        out.error = ENAMETOOLONG;
        return out;
    }
    const int fd = calls.open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    const ssize_t count = calls.read(fd, out.text, sizeof out.text - 1);
    // Saved before the close, which may overwrite errno.
    const int error = errno;
    calls.close(fd);
    if (count < 0) {
        out.error = error;
        return out;
    }
    out.length = static_cast<size_t>(count);
    // A full buffer counts as cut even if the file ends right there, and its last byte is then
    // kept, line feed or not. Otherwise "504\n" is read as 4 bytes and leaves length 3.
    out.cut = out.length == sizeof out.text - 1;
    if (!out.cut && out.length > 0 && out.text[out.length - 1] == '\n') {
        out.length--;
    }
    out.text[out.length] = '\0';
    return out;
}

} // namespace oled::device
