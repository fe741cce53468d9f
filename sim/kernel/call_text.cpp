// The call log's text: one line a call, in the shape strace gives it,
// with the requests named as the kernel's headers name them.
#include "kernel_call.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/i2c-dev.h>

namespace sim {

namespace {

// Gives nullptr for a request it has no name for, and Call::text then prints the number in hex
// instead. A request added here changes only how the log reads.
const char* request_name(unsigned long request) {
    switch (request) {
    case SPI_IOC_WR_MODE:
        return "SPI_IOC_WR_MODE";
    case SPI_IOC_RD_MODE:
        return "SPI_IOC_RD_MODE";
    case SPI_IOC_WR_MODE32:
        return "SPI_IOC_WR_MODE32";
    case SPI_IOC_RD_MODE32:
        return "SPI_IOC_RD_MODE32";
    case SPI_IOC_WR_LSB_FIRST:
        return "SPI_IOC_WR_LSB_FIRST";
    case SPI_IOC_RD_LSB_FIRST:
        return "SPI_IOC_RD_LSB_FIRST";
    case SPI_IOC_WR_BITS_PER_WORD:
        return "SPI_IOC_WR_BITS_PER_WORD";
    case SPI_IOC_RD_BITS_PER_WORD:
        return "SPI_IOC_RD_BITS_PER_WORD";
    case SPI_IOC_WR_MAX_SPEED_HZ:
        return "SPI_IOC_WR_MAX_SPEED_HZ";
    case SPI_IOC_RD_MAX_SPEED_HZ:
        return "SPI_IOC_RD_MAX_SPEED_HZ";
    // The size of the transfer array is part of this request's number, so only a message of
    // exactly one transfer matches; one of two or more has another number and is logged in hex.
    case SPI_IOC_MESSAGE(1):
        return "SPI_IOC_MESSAGE(1)";
    case I2C_SLAVE:
        return "I2C_SLAVE";
    case I2C_SLAVE_FORCE:
        return "I2C_SLAVE_FORCE";
    case GPIO_GET_CHIPINFO_IOCTL:
        return "GPIO_GET_CHIPINFO_IOCTL";
    case GPIO_GET_LINEINFO_UNWATCH_IOCTL:
        return "GPIO_GET_LINEINFO_UNWATCH_IOCTL";
    case GPIO_V2_GET_LINEINFO_IOCTL:
        return "GPIO_V2_GET_LINEINFO_IOCTL";
    case GPIO_V2_GET_LINEINFO_WATCH_IOCTL:
        return "GPIO_V2_GET_LINEINFO_WATCH_IOCTL";
    case GPIO_V2_GET_LINE_IOCTL:
        return "GPIO_V2_GET_LINE_IOCTL";
    case GPIO_V2_LINE_SET_CONFIG_IOCTL:
        return "GPIO_V2_LINE_SET_CONFIG_IOCTL";
    case GPIO_V2_LINE_GET_VALUES_IOCTL:
        return "GPIO_V2_LINE_GET_VALUES_IOCTL";
    case GPIO_V2_LINE_SET_VALUES_IOCTL:
        return "GPIO_V2_LINE_SET_VALUES_IOCTL";
    case GPIO_GET_LINEINFO_IOCTL:
        return "GPIO_GET_LINEINFO_IOCTL";
    case GPIO_GET_LINEHANDLE_IOCTL:
        return "GPIO_GET_LINEHANDLE_IOCTL";
    case GPIO_GET_LINEEVENT_IOCTL:
        return "GPIO_GET_LINEEVENT_IOCTL";
    default:
        return nullptr;
    }
}

// Printable ASCII stays as it is; every other byte, and the quote and backslash that would make
// the text ambiguous, becomes \x and two hex digits. The bytes 0x41 0x22 0x0A give "A\x22\x0a", so
// a line break in the data never splits a log line.
std::string quoted(const std::vector<uint8_t>& bytes) {
    std::string out = "\"";
    for (const uint8_t b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out + "\"";
}

} // namespace

// Builds the call with its arguments first, then appends the result, which every kind of call
// shares. Data and detail of any length are joined to the string and never pass through the fixed
// buffer.
std::string Call::text() const {
    char buf[160];
    std::string out;
    switch (op) {
    case Op::open:
        // O_RDONLY is zero on Linux and cannot be tested as a bit, so the access mode is masked
        // out and compared. Of the other flags only these two are shown.
        std::snprintf(buf, sizeof buf, "open(\"%s\", %s%s%s)", path.c_str(),
                      (flags & O_ACCMODE) == O_RDONLY   ? "O_RDONLY"
                      : (flags & O_ACCMODE) == O_WRONLY ? "O_WRONLY"
                                                        : "O_RDWR",
                      (flags & O_NONBLOCK) != 0 ? "|O_NONBLOCK" : "",
                      (flags & O_DIRECTORY) != 0 ? "|O_DIRECTORY" : "");
        out = buf;
        break;
    case Op::read:
        // The value is the count asked for, while the bytes after the arrow are what the record
        // holds as read; the count returned follows as the result.
        std::snprintf(buf, sizeof buf, "read(%d <%s>, %llu) -> ", fd, path.c_str(),
                      static_cast<unsigned long long>(value));
        out = buf + quoted(bytes);
        break;
    case Op::write:
        std::snprintf(buf, sizeof buf, "write(%d <%s>, ", fd, path.c_str());
        out = buf + quoted(bytes) + ")";
        break;
    case Op::close:
        std::snprintf(buf, sizeof buf, "close(%d <%s>)", fd, path.c_str());
        out = buf;
        break;
    case Op::ioctl: {
        const char* name = request_name(request);
        char code[24];
        // Made for every request, as the fallback when request_name has no name.
        std::snprintf(code, sizeof code, "0x%lx", request);
        std::snprintf(buf, sizeof buf, "ioctl(%d <%s>, %s, ", fd, path.c_str(), name ? name : code);
        out = buf;
        // A described argument is shown by its detail; without one the raw value is printed in
        // hex.
        if (detail.empty()) {
            std::snprintf(buf, sizeof buf, "0x%llx)", static_cast<unsigned long long>(value));
            out += buf;
        } else {
            out += detail + ")";
        }
        if (!message.empty()) {
            out += " tx " + quoted(bytes);
        }
        break;
    }
    case Op::getdents64:
        std::snprintf(buf, sizeof buf, "getdents64(%d <%s>, %llu) -> ", fd, path.c_str(),
                      static_cast<unsigned long long>(value));
        out = buf + (detail.empty() ? "[]" : detail);
        break;
    case Op::usleep:
        std::snprintf(buf, sizeof buf, "usleep(%llu)", static_cast<unsigned long long>(value));
        out = buf;
        break;
    }
    // The buffer can be used again here because each case has already copied its text into the
    // string. A failure reads like " = -1 EBUSY", and an errno without a known name reads "E?".
    if (result == -1) {
        std::snprintf(buf, sizeof buf, " = -1 %s",
                      strerrorname_np(error) ? strerrorname_np(error) : "E?");
    } else {
        std::snprintf(buf, sizeof buf, " = %ld", result);
    }
    return out + buf;
}

} // namespace sim
