// The byte link and the burst link.
#include "panel_link.h"

#include "device.h"

#include <cstring>
#include <fcntl.h>

namespace oled::device {

namespace {

// A Raspberry Pi 3's costs: a transfer request beyond its clocking, a pin
// write through sysfs as the byte link makes it (open, write, close), and
// one on a held value file or a held line.
constexpr uint32_t transfer_ns = 10700;
constexpr uint32_t sysfs_pin_write_ns = 24000;
constexpr uint32_t held_pin_write_ns = 3000;

// The spidev driver refuses a transfer longer than its buffer, whose size
// is the module's parameter; 4096 bytes unless the system sets another.
constexpr const char* spidev_bufsiz_path = "/sys/module/spidev/parameters/bufsiz";
constexpr uint32_t default_spidev_bufsiz = 4096;
// The queue's own size, the longest transfer it makes: it covers the
// usual spidev.bufsiz= settings.
constexpr uint32_t burst_capacity = 65536;

uint32_t wire_ns(const Device& device) {
    const uint32_t granted = device.spi_speed();
    const uint32_t hz = granted != 0 ? granted : device.options().spi_hz;
    return static_cast<uint32_t>(8000000000ULL / hz);
}

class ByteLink final : public PanelLink {
  public:
    explicit ByteLink(Device& device) : device_(device) {}

    void name_lines(int32_t dc, int32_t cs) override {
        dc_ = dc;
        cs_ = cs;
    }
    bool lines_are(int32_t dc, int32_t cs) const override { return dc_ == dc && cs_ == cs; }

    void write(uint8_t byte, bool data) override {
        Pins& pins = device_.pins();
        if (cs_ != no_line) {
            pins.write(static_cast<uint16_t>(cs_), 0);
        }
        pins.write(static_cast<uint16_t>(dc_), data ? 1 : 0);
        device_.spi().transfer_byte(byte);
        if (cs_ != no_line) {
            pins.write(static_cast<uint16_t>(cs_), 1);
        }
    }

    void write_data(const uint8_t* bytes, size_t count) override {
        for (size_t i = 0; i < count; i++) {
            write(bytes[i], true);
        }
    }

    // Nothing ever waits.
    void before_pin(int32_t /*pin*/, bool /*mode*/) override {}
    void after_pin(int32_t /*pin*/, bool /*mode*/, uint8_t /*value*/) override {}
    void send() override {}
    void flush() override {}

    LinkCost cost() override {
        const uint32_t pin_ns = device_.pins_are_chardev() ? held_pin_write_ns : sysfs_pin_write_ns;
        return {0, wire_ns(device_) + transfer_ns + 3 * pin_ns};
    }

  private:
    Device& device_;
    int32_t dc_ = no_line;
    int32_t cs_ = no_line;
};

// A pin the burst drives, and the level last written to it; unknown until
// the first write.
enum class Level : uint8_t { unknown, low, high };
struct Line {
    int32_t pin = no_line;
    Level level = Level::unknown;
};

constexpr Level level_of(uint8_t value) {
    return value == 0 ? Level::low : Level::high;
}

// The digits of the buffer-size file, with at most a line feed after
// them; 0 for anything else. Past the queue's size the value no longer
// matters, and the sum stops growing there.
uint32_t size_in(const char* text, size_t length) {
    if (length > 0 && text[length - 1] == '\n') {
        length--;
    }
    if (length == 0) {
        return 0;
    }
    uint32_t size = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
        if (size <= burst_capacity) {
            size = size * 10 + static_cast<uint32_t>(text[i] - '0');
        }
    }
    return size;
}

class BurstLink final : public PanelLink {
  public:
    explicit BurstLink(Device& device)
        : device_(device), bytes_(std::make_unique<uint8_t[]>(burst_capacity)) {}

    void name_lines(int32_t dc, int32_t cs) override {
        flush();
        dc_ = {dc, Level::unknown};
        cs_ = {cs, Level::unknown};
    }
    bool lines_are(int32_t dc, int32_t cs) const override { return dc_.pin == dc && cs_.pin == cs; }

    void write(uint8_t byte, bool data) override {
        start_run(data ? 1 : 0);
        bytes_[count_] = byte;
        count_++;
        if (count_ == limit_) {
            send();
        }
    }

    // As many write(byte, true), a queue's worth at a time: each piece
    // meets the same checks a byte does, and a full queue goes out at once.
    void write_data(const uint8_t* bytes, size_t count) override {
        while (count > 0) {
            start_run(1);
            const size_t room = limit_ - count_;
            const size_t piece = count < room ? count : room;
            std::memcpy(&bytes_[count_], bytes, piece);
            count_ += static_cast<uint32_t>(piece);
            bytes += piece;
            count -= piece;
            if (count_ == limit_) {
                send();
            }
        }
    }

    // A write to the data/command pin sends the bytes that wait with the
    // old marking and leaves the burst open; any other pin write, and any
    // change of direction, is a flush point.
    void before_pin(int32_t pin, bool mode) override {
        if (!mode && pin == dc_.pin) {
            send();
        } else {
            flush();
        }
    }

    void after_pin(int32_t pin, bool mode, uint8_t value) override {
        const Level level = mode ? Level::unknown : level_of(value);
        if (pin == dc_.pin) {
            dc_.level = level;
        }
        if (pin == cs_.pin) {
            cs_.level = level;
        }
    }

    // One transfer of what the queue holds. The queue is emptied before
    // the request, so that an interrupt exit that comes as the request
    // returns does not send its bytes again; a stop requested before it
    // is acted on first, while the bytes still wait, so that the exit's
    // own flush sends them. The result is dropped, as the byte link drops
    // its own.
    void send() override {
        if (count_ == 0) {
            return;
        }
        device_.calls().safe_point();
        if (count_ == 0) {
            return;
        }
        const uint32_t count = count_;
        count_ = 0;
        device_.spi().transfer(bytes_.get(), count);
    }

    void flush() override {
        send();
        if (open_) {
            open_ = false;
            drive(cs_, Level::high);
        }
    }

    LinkCost cost() override {
        // A transfer more for every buffer's worth of bytes.
        const uint32_t buffer = limit_ != 0 ? limit_ : default_spidev_bufsiz;
        return {transfer_ns + held_pin_write_ns, wire_ns(device_) + transfer_ns / buffer};
    }

  private:
    // What a byte of `marking` meets before it joins the queue: the
    // buffer size read at the first byte, the bytes of the other marking
    // sent, chip select lowered at the first byte after a flush point, and
    // data/command set at the first byte of a run.
    void start_run(uint8_t marking) {
        if (limit_ == 0) {
            limit_ = spidev_bufsiz();
        }
        if (count_ > 0 && marking != marking_) {
            send();
        }
        if (!open_) {
            open_ = true;
            drive(cs_, Level::low);
        }
        if (count_ == 0) {
            drive(dc_, level_of(marking));
            marking_ = marking;
        }
    }

    // Writes the level to the line only when it differs from the last one.
    void drive(Line& line, Level level) {
        if (line.pin == no_line || line.level == level) {
            return;
        }
        line.level = level;
        device_.pins().write(static_cast<uint16_t>(line.pin), level == Level::high ? 1 : 0);
    }

    // The spidev buffer size, at most the queue's: the default when the
    // file cannot be opened or read or holds no number of bytes.
    uint32_t spidev_bufsiz() {
        const KernelCalls& calls = device_.calls();
        const int fd = calls.open(spidev_bufsiz_path, O_RDONLY);
        if (fd < 0) {
            return default_spidev_bufsiz;
        }
        char text[16];
        const ssize_t count = calls.read(fd, text, sizeof text);
        calls.close(fd);
        const uint32_t size = count > 0 ? size_in(text, static_cast<size_t>(count)) : 0;
        if (size == 0) {
            return default_spidev_bufsiz;
        }
        return size < burst_capacity ? size : burst_capacity;
    }

    Device& device_;
    // The bytes waiting to go out, all of one marking, and that marking.
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t count_ = 0;
    uint8_t marking_ = 0;
    // The longest transfer: the spidev buffer size, read at the first byte.
    uint32_t limit_ = 0;
    // Whether a byte was handed over since the last flush point: chip
    // select is then low, and the next flush point raises it.
    bool open_ = false;
    Line dc_;
    Line cs_;
};

} // namespace

std::unique_ptr<PanelLink> make_link(Device& device, Link link) {
    if (link == Link::burst) {
        return std::make_unique<BurstLink>(device);
    }
    return std::make_unique<ByteLink>(device);
}

} // namespace oled::device
