// The emulated board: sysfs GPIO, spidev, i2c-dev and the clock, answering
// the device layer's kernel calls the way a Raspberry Pi kernel does.
#include "board.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/i2c-dev.h>

namespace sim {

namespace {

constexpr const char* gpio_dir = "/sys/class/gpio/";
constexpr int panel_dc_bcm = 24;
constexpr int panel_rst_bcm = 25;
constexpr int panel_cs_bcm = 8;

// Mode bits the stock controller takes; SPI_LSB_FIRST only when granted.
constexpr uint8_t stock_mode_bits = SPI_CPHA | SPI_CPOL | SPI_CS_HIGH | SPI_NO_CS | SPI_3WIRE;

// Lines BCM 0-8 are pulled up at power-on, the rest pulled down.
bool pull_level(int bcm) {
    return bcm >= 0 && bcm <= 8;
}

uint8_t reversed(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

// The text a sysfs attribute compares with: the bytes with one trailing
// line feed dropped, as the kernel's sysfs_streq and kstrtol accept.
std::string attribute_text(const uint8_t* bytes, size_t count) {
    std::string text(reinterpret_cast<const char*>(bytes), count);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::optional<long> parse_number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    return value;
}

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
    case SPI_IOC_MESSAGE(1):
        return "SPI_IOC_MESSAGE(1)";
    case I2C_SLAVE:
        return "I2C_SLAVE";
    case I2C_SLAVE_FORCE:
        return "I2C_SLAVE_FORCE";
    default:
        return nullptr;
    }
}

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

std::string Call::text() const {
    char buf[160];
    std::string out;
    switch (op) {
    case Op::open:
        std::snprintf(buf, sizeof buf, "open(\"%s\", %s)", path.c_str(),
                      (flags & O_ACCMODE) == O_RDONLY   ? "O_RDONLY"
                      : (flags & O_ACCMODE) == O_WRONLY ? "O_WRONLY"
                                                        : "O_RDWR");
        out = buf;
        break;
    case Op::read:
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
        std::snprintf(code, sizeof code, "0x%lx", request);
        std::snprintf(buf, sizeof buf, "ioctl(%d <%s>, %s, 0x%llx)", fd, path.c_str(),
                      name ? name : code, static_cast<unsigned long long>(value));
        out = buf;
        if (!message.empty()) {
            out += " tx " + quoted(bytes);
        }
        break;
    }
    case Op::usleep:
        std::snprintf(buf, sizeof buf, "usleep(%llu)", static_cast<unsigned long long>(value));
        out = buf;
        break;
    }
    if (result == -1) {
        std::snprintf(buf, sizeof buf, " = -1 %s",
                      strerrorname_np(error) ? strerrorname_np(error) : "E?");
    } else {
        std::snprintf(buf, sizeof buf, " = %ld", result);
    }
    return out + buf;
}

Board::Board(const BoardConfig& config)
    : config_(config), panel_(config.noise_seed), spi_speed_(config.max_speed_hz) {
    for (int bcm = 0; bcm < config_.gpio_lines; bcm++) {
        lines_[bcm + config_.gpio_base].level = pull_level(bcm);
    }
    for (const int address : config_.i2c_targets) {
        auto& regs = i2c_regs_[address];
        regs.resize(256);
        for (size_t i = 0; i < regs.size(); i++) {
            regs[i] = static_cast<uint8_t>(i);
        }
    }
    update_panel_lines();
}

void Board::at_time(uint64_t at_ns, std::function<void()> action) {
    timed_.push_back({at_ns, std::move(action)});
}

void Board::advance(uint64_t ns) {
    now_ns_ += ns;
}

void Board::run_due_actions() {
    for (size_t i = 0; i < timed_.size();) {
        if (timed_[i].at <= now_ns_) {
            auto action = std::move(timed_[i].action);
            timed_.erase(timed_.begin() + static_cast<long>(i));
            action();
        } else {
            i++;
        }
    }
}

const Fault* Board::fault_for(Op op, const std::string& path, unsigned long request) {
    for (Fault& fault : faults_) {
        if (fault.op != op || fault.times == 0) {
            continue;
        }
        if (!fault.path.empty() && fault.path != path) {
            continue;
        }
        if (op == Op::ioctl && fault.request != 0 && fault.request != request) {
            continue;
        }
        if (fault.times > 0) {
            fault.times--;
        }
        return &fault;
    }
    return nullptr;
}

int Board::new_fd() {
    int fd = 3;
    while (files_.count(fd) != 0) {
        fd++;
    }
    return fd;
}

void Board::finish(Call& call) {
    calls_made_++;
    if (!timed_.empty()) {
        run_due_actions();
    }
    if (call.result == -1) {
        errno = call.error;
    }
    if (on_call) {
        on_call(call);
    }
    if (keep_log_) {
        log_.push_back(std::move(call));
    }
}

bool Board::line_known(int number) const {
    return lines_.count(number) != 0;
}

std::optional<Board::Kind> Board::kind_of(const std::string& path, int& line) const {
    if (path == spidev_path && config_.spidev_present) {
        return Kind::spidev;
    }
    if (path == i2c_path && config_.i2c_present) {
        return Kind::i2c;
    }
    if (!config_.gpio_tree || path.rfind(gpio_dir, 0) != 0) {
        return std::nullopt;
    }
    const std::string rest = path.substr(std::strlen(gpio_dir));
    if (rest == "export") {
        return Kind::gpio_export;
    }
    if (rest == "unexport") {
        return Kind::gpio_unexport;
    }
    int number = 0;
    int used = 0;
    char file[16] = {};
    if (std::sscanf(rest.c_str(), "gpio%d/%15s%n", &number, file, &used) != 2 ||
        static_cast<size_t>(used) != rest.size() ||
        rest != "gpio" + std::to_string(number) + "/" + file) {
        return std::nullopt;
    }
    const auto it = lines_.find(number);
    if (it == lines_.end() || !it->second.exported) {
        return std::nullopt;
    }
    line = number;
    if (std::strcmp(file, "direction") == 0) {
        return Kind::gpio_direction;
    }
    if (std::strcmp(file, "value") == 0) {
        return Kind::gpio_value;
    }
    return std::nullopt;
}

int Board::open(const char* path, int flags) {
    Call call{Op::open, path};
    call.flags = flags;
    int line = -1;
    const auto kind = kind_of(call.path, line);
    const int access = flags & O_ACCMODE;
    if (const Fault* fault = fault_for(Op::open, call.path, 0)) {
        call.result = fault->result;
        call.error = fault->error;
    } else if (!kind) {
        call.result = -1;
        call.error = ENOENT;
    } else if ((*kind == Kind::gpio_export || *kind == Kind::gpio_unexport) && access != O_WRONLY) {
        call.result = -1;
        call.error = EACCES; // write-only attributes
    } else {
        const int fd = new_fd();
        files_[fd] = File{*kind, call.path, flags, line};
        call.fd = fd;
        call.result = fd;
    }
    const int result = static_cast<int>(call.result);
    finish(call);
    return result;
}

// The file a read or write is made on, with its path named in the record;
// or none, with the record's result set, when an injected fault answers the
// call or the descriptor is not open for that direction (EBADF).
Board::File* Board::transfer_file(Call& call, int refused_access) {
    const auto it = files_.find(call.fd);
    if (it != files_.end()) {
        call.path = it->second.path;
    }
    if (const Fault* fault = fault_for(call.op, call.path, 0)) {
        call.result = fault->result;
        call.error = fault->error;
        return nullptr;
    }
    if (it == files_.end() || (it->second.flags & O_ACCMODE) == refused_access) {
        call.result = -1;
        call.error = EBADF;
        return nullptr;
    }
    return &it->second;
}

long Board::read(int fd, void* buf, size_t count) {
    Call call{Op::read};
    call.fd = fd;
    call.value = count;
    if (File* found = transfer_file(call, O_WRONLY)) {
        File& file = *found;
        auto* bytes = static_cast<uint8_t*>(buf);
        int error = 0;
        long got = -1;
        switch (file.kind) {
        case Kind::gpio_direction:
        case Kind::gpio_value:
            got = gpio_read(file, bytes, count, error);
            break;
        case Kind::i2c: {
            if (config_.i2c_targets.count(file.i2c_address) == 0) {
                error = EREMOTEIO;
                break;
            }
            auto& regs = i2c_regs_[file.i2c_address];
            uint8_t& pointer = i2c_pointer_[file.i2c_address];
            for (size_t i = 0; i < count; i++) {
                bytes[i] = regs[pointer++];
            }
            got = static_cast<long>(count);
            break;
        }
        case Kind::spidev: {
            // A half-duplex read clocks out zeros.
            for (size_t i = 0; i < count; i++) {
                clock_out(0);
                bytes[i] = 0;
            }
            got = static_cast<long>(count);
            break;
        }
        default:
            error = EINVAL;
            break;
        }
        call.result = got;
        call.error = error;
        if (got > 0) {
            call.bytes.assign(bytes, bytes + got);
        }
    }
    const long result = call.result;
    finish(call);
    return result;
}

long Board::write(int fd, const void* buf, size_t count) {
    Call call{Op::write};
    call.fd = fd;
    call.value = count;
    const auto* bytes = static_cast<const uint8_t*>(buf);
    call.bytes.assign(bytes, bytes + count);
    if (File* found = transfer_file(call, O_RDONLY)) {
        File& file = *found;
        int error = 0;
        long done = -1;
        switch (file.kind) {
        case Kind::i2c: {
            if (config_.i2c_targets.count(file.i2c_address) == 0) {
                error = EREMOTEIO; // no device acknowledged the address
                break;
            }
            if (count > 0) {
                auto& regs = i2c_regs_[file.i2c_address];
                uint8_t& pointer = i2c_pointer_[file.i2c_address];
                pointer = bytes[0];
                for (size_t i = 1; i < count; i++) {
                    regs[pointer++] = bytes[i];
                }
            }
            done = static_cast<long>(count);
            break;
        }
        case Kind::spidev: {
            spi_cs_active_ = true;
            update_panel_lines();
            for (size_t i = 0; i < count; i++) {
                clock_out(bytes[i]);
            }
            spi_cs_active_ = false;
            update_panel_lines();
            advance(count * 8 * 1000000000ull / spi_speed_);
            done = static_cast<long>(count);
            break;
        }
        default:
            done = gpio_write(file, bytes, count, error);
            break;
        }
        call.result = done;
        call.error = error;
    }
    const long result = call.result;
    finish(call);
    return result;
}

int Board::close(int fd) {
    Call call{Op::close};
    call.fd = fd;
    const auto it = files_.find(fd);
    if (it != files_.end()) {
        call.path = it->second.path;
    }
    if (const Fault* fault = fault_for(Op::close, call.path, 0)) {
        // A failed close still releases the descriptor, as on Linux.
        call.result = fault->result;
        call.error = fault->error;
        if (it != files_.end()) {
            files_.erase(it);
        }
    } else if (it == files_.end()) {
        call.result = -1;
        call.error = EBADF;
    } else {
        files_.erase(it);
        call.result = 0;
    }
    const int result = static_cast<int>(call.result);
    finish(call);
    return result;
}

long Board::gpio_write(File& file, const uint8_t* bytes, size_t count, int& error) {
    const std::string text = attribute_text(bytes, count);
    const auto number = parse_number(text);
    switch (file.kind) {
    case Kind::gpio_export: {
        if (!number || !line_known(static_cast<int>(*number))) {
            error = EINVAL;
            return -1;
        }
        const int line = static_cast<int>(*number);
        Line& state = lines_[line];
        if (state.exported || (config_.cs_owned_by_spi && bcm_of(line) == panel_cs_bcm)) {
            error = EBUSY;
            return -1;
        }
        state.exported = true;
        return static_cast<long>(count);
    }
    case Kind::gpio_unexport: {
        if (!number || !line_known(static_cast<int>(*number)) ||
            !lines_[static_cast<int>(*number)].exported) {
            error = EINVAL;
            return -1;
        }
        lines_[static_cast<int>(*number)].exported = false;
        return static_cast<long>(count);
    }
    case Kind::gpio_direction: {
        Line& state = lines_[file.line];
        if (!state.exported) {
            error = ENODEV;
            return -1;
        }
        if (text == "in") {
            state.output = false;
            state.level = pull_level(bcm_of(file.line));
        } else if (text == "out" || text == "low") {
            state.output = true;
            state.level = false;
        } else if (text == "high") {
            state.output = true;
            state.level = true;
        } else {
            error = EINVAL;
            return -1;
        }
        update_panel_lines();
        return static_cast<long>(count);
    }
    case Kind::gpio_value: {
        Line& state = lines_[file.line];
        if (!state.exported) {
            error = ENODEV;
            return -1;
        }
        if (!state.output) {
            error = EPERM;
            return -1;
        }
        if (!number) {
            error = EINVAL;
            return -1;
        }
        set_line(file.line, *number != 0);
        return static_cast<long>(count);
    }
    default:
        error = EINVAL;
        return -1;
    }
}

long Board::gpio_read(File& file, uint8_t* bytes, size_t count, int& error) {
    const Line& state = lines_[file.line];
    if (!state.exported) {
        error = ENODEV;
        return -1;
    }
    std::string content;
    if (file.kind == Kind::gpio_value) {
        content = state.level ? "1\n" : "0\n";
    } else {
        content = state.output ? "out\n" : "in\n";
    }
    if (file.offset >= content.size()) {
        return 0;
    }
    const size_t n = std::min(count, content.size() - file.offset);
    std::memcpy(bytes, content.data() + file.offset, n);
    file.offset += n;
    return static_cast<long>(n);
}

void Board::set_line(int number, bool level) {
    Line& state = lines_[number];
    if (state.level == level) {
        return;
    }
    state.level = level;
    update_panel_lines();
}

bool Board::exported(int bcm) const {
    const auto it = lines_.find(bcm + config_.gpio_base);
    return it != lines_.end() && it->second.exported;
}

std::optional<bool> Board::output_level(int bcm) const {
    const auto it = lines_.find(bcm + config_.gpio_base);
    if (it == lines_.end() || !it->second.output) {
        return std::nullopt;
    }
    return it->second.level;
}

bool Board::line_level(int bcm) const {
    const auto it = lines_.find(bcm + config_.gpio_base);
    return it != lines_.end() ? it->second.level : pull_level(bcm);
}

std::string Board::direction(int bcm) const {
    const auto it = lines_.find(bcm + config_.gpio_base);
    if (it == lines_.end() || !it->second.exported) {
        return "";
    }
    return it->second.output ? "out" : "in";
}

void Board::update_panel_lines() {
    bool cs = line_level(panel_cs_bcm);
    if (config_.cs_owned_by_spi) {
        // The controller drives its chip select: idle high (low with
        // SPI_CS_HIGH), the other level while a transfer runs.
        const bool active_high = (spi_mode_ & SPI_CS_HIGH) != 0;
        const bool asserted = spi_cs_active_ && (spi_mode_ & SPI_NO_CS) == 0;
        cs = asserted ? active_high : !active_high;
    }
    const bool rst = line_level(panel_rst_bcm);
    const bool dc = line_level(panel_dc_bcm);
    if (rst != panel_.reset_line()) {
        panel_.set_reset(rst);
    }
    if (dc != panel_.dc()) {
        panel_.set_dc(dc);
    }
    if (cs != panel_.cs()) {
        panel_.set_cs(cs);
    }
}

void Board::clock_out(uint8_t byte) {
    if ((spi_mode_ & SPI_LSB_FIRST) != 0) {
        byte = reversed(byte); // the panel still reads most significant bit first
    }
    panel_.clock_byte(byte);
}

int Board::ioctl(int fd, unsigned long request, void* arg) {
    Call call{Op::ioctl};
    call.fd = fd;
    call.request = request;
    const auto it = files_.find(fd);
    if (it != files_.end()) {
        call.path = it->second.path;
    }
    int error = 0;
    int result = -1;
    if (const Fault* fault = fault_for(Op::ioctl, call.path, request)) {
        // The request is not carried out; record what it carried.
        if (request == SPI_IOC_WR_MODE || request == SPI_IOC_WR_BITS_PER_WORD) {
            call.value = *static_cast<const uint8_t*>(arg);
        } else if (request == SPI_IOC_WR_MAX_SPEED_HZ) {
            uint32_t v;
            std::memcpy(&v, arg, sizeof v);
            call.value = v;
        }
        result = static_cast<int>(fault->result);
        error = fault->error;
    } else if (it == files_.end()) {
        error = EBADF;
    } else if (it->second.kind != Kind::spidev) {
        error = ENOTTY;
    } else {
        result = spi_ioctl(request, arg, call, error);
    }
    call.result = result;
    call.error = error;
    finish(call);
    return result;
}

int Board::spi_ioctl(unsigned long request, void* arg, Call& call, int& error) {
    const uint8_t supported =
        static_cast<uint8_t>(stock_mode_bits | (config_.lsb_first_granted ? SPI_LSB_FIRST : 0));
    auto u8 = static_cast<uint8_t*>(arg);
    uint32_t u32 = 0;
    switch (request) {
    case SPI_IOC_WR_MODE:
        call.value = *u8;
        if ((*u8 & ~supported) != 0) {
            error = EINVAL;
            return -1;
        }
        spi_mode_ = *u8;
        update_panel_lines();
        return 0;
    case SPI_IOC_RD_MODE:
        *u8 = spi_mode_;
        call.value = *u8;
        return 0;
    case SPI_IOC_WR_MODE32:
        std::memcpy(&u32, arg, sizeof u32);
        call.value = u32;
        if ((u32 & ~static_cast<uint32_t>(supported)) != 0) {
            error = EINVAL;
            return -1;
        }
        spi_mode_ = static_cast<uint8_t>(u32);
        update_panel_lines();
        return 0;
    case SPI_IOC_RD_MODE32:
        u32 = spi_mode_;
        std::memcpy(arg, &u32, sizeof u32);
        call.value = u32;
        return 0;
    case SPI_IOC_WR_LSB_FIRST:
        call.value = *u8;
        if (*u8 != 0 && !config_.lsb_first_granted) {
            error = EINVAL;
            return -1;
        }
        spi_mode_ =
            static_cast<uint8_t>(*u8 != 0 ? spi_mode_ | SPI_LSB_FIRST : spi_mode_ & ~SPI_LSB_FIRST);
        return 0;
    case SPI_IOC_RD_LSB_FIRST:
        *u8 = (spi_mode_ & SPI_LSB_FIRST) != 0 ? 1 : 0;
        call.value = *u8;
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD:
        call.value = *u8;
        if (*u8 != 0 && *u8 != 8) {
            error = EINVAL; // the controller moves 8-bit words only
            return -1;
        }
        spi_bits_ = 8;
        return 0;
    case SPI_IOC_RD_BITS_PER_WORD:
        *u8 = spi_bits_;
        call.value = *u8;
        return 0;
    case SPI_IOC_WR_MAX_SPEED_HZ:
        std::memcpy(&u32, arg, sizeof u32);
        call.value = u32;
        spi_speed_ = (u32 == 0 || u32 > config_.max_speed_hz) ? config_.max_speed_hz : u32;
        return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ:
        std::memcpy(arg, &spi_speed_, sizeof spi_speed_);
        call.value = spi_speed_;
        return 0;
    default:
        break;
    }
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 &&
        _IOC_DIR(request) == _IOC_WRITE) {
        const size_t size = _IOC_SIZE(request);
        if (size == 0 || size % sizeof(spi_ioc_transfer) != 0) {
            error = EINVAL;
            return -1;
        }
        return spi_message(arg, size / sizeof(spi_ioc_transfer), call, error);
    }
    error = ENOTTY;
    return -1;
}

int Board::spi_message(const void* arg, size_t count, Call& call, int& error) {
    call.message.resize(count);
    std::memcpy(call.message.data(), arg, count * sizeof(spi_ioc_transfer));
    uint64_t total = 0;
    for (const spi_ioc_transfer& t : call.message) {
        if (t.bits_per_word != 0 && t.bits_per_word != 8) {
            error = EINVAL;
            return -1;
        }
        total += t.len;
    }
    call.value = total;
    spi_cs_active_ = true;
    update_panel_lines();
    for (const spi_ioc_transfer& t : call.message) {
        const auto* tx = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(t.tx_buf));
        auto* rx = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(t.rx_buf));
        for (uint32_t i = 0; i < t.len; i++) {
            const uint8_t out = tx != nullptr ? tx[i] : 0;
            call.bytes.push_back(out);
            clock_out(out);
            if (rx != nullptr) {
                rx[i] = 0; // the panel drives nothing back
            }
        }
        const uint32_t speed =
            t.speed_hz == 0 ? spi_speed_ : std::min(t.speed_hz, config_.max_speed_hz);
        spi_transfers_++;
        advance(uint64_t{t.len} * 8 * 1000000000ull / speed + uint64_t{t.delay_usecs} * 1000);
    }
    spi_cs_active_ = false;
    update_panel_lines();
    return static_cast<int>(total);
}

int Board::ioctl_value(int fd, unsigned long request, unsigned long value) {
    Call call{Op::ioctl};
    call.fd = fd;
    call.request = request;
    call.value = value;
    const auto it = files_.find(fd);
    if (it != files_.end()) {
        call.path = it->second.path;
    }
    int error = 0;
    int result = -1;
    if (const Fault* fault = fault_for(Op::ioctl, call.path, request)) {
        result = static_cast<int>(fault->result);
        error = fault->error;
    } else if (it == files_.end()) {
        error = EBADF;
    } else if (it->second.kind != Kind::i2c ||
               (request != I2C_SLAVE && request != I2C_SLAVE_FORCE)) {
        error = ENOTTY;
    } else if (value > 0x7F) {
        error = EINVAL;
    } else if (request == I2C_SLAVE && config_.i2c_claimed.count(static_cast<int>(value)) != 0) {
        error = EBUSY;
    } else {
        it->second.i2c_address = static_cast<int>(value);
        result = 0;
    }
    call.result = result;
    call.error = error;
    finish(call);
    return result;
}

int Board::usleep(uint64_t usec) {
    Call call{Op::usleep};
    call.value = usec;
    if (config_.real_time) {
        timespec ts{static_cast<time_t>(usec / 1000000), static_cast<long>(usec % 1000000) * 1000};
        // A signal cuts the sleep short, as it does a real one.
        nanosleep(&ts, nullptr);
    }
    advance(usec * 1000);
    if (on_sleep) {
        on_sleep(usec);
    }
    call.result = 0;
    finish(call);
    return 0;
}

namespace {
// Never destroyed: exit-time outputs read the board after main returns.
Board* current_board = nullptr;
} // namespace

Board& board() {
    if (current_board == nullptr) {
        current_board = new Board();
    }
    return *current_board;
}

Board& reset_board(const BoardConfig& config) {
    delete current_board;
    current_board = new Board(config);
    return *current_board;
}

} // namespace sim
