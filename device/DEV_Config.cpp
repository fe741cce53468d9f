// The configuration layer over pins, the SPI and I2C links and the clock,
// and the burst: the queue of panel bytes that go out as one transfer a
// run of one marking, with the data/command and chip-select levels it
// keeps.
#include "DEV_Config.h"

#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"
#include "gpio_chardev.h"
#include "kernel.h"
#include "sysfs_gpio.h"

#include <cstddef>
#include <fcntl.h>

// OLED_GPIO_CHARDEV, set by a build with OLED_GPIO=chardev, takes the pins
// through the GPIO character device instead of sysfs.
#ifndef OLED_GPIO_CHARDEV
#define OLED_GPIO_CHARDEV 0
#endif
// OLED_LINK_BURST, set by a build with OLED_LINK=burst, queues the bytes
// handed to the burst and keeps the sysfs value files open, so that the
// burst's pin writes are one write each.
#ifndef OLED_LINK_BURST
#define OLED_LINK_BURST 0
#endif

namespace {
constexpr bool pins_through_chardev = OLED_GPIO_CHARDEV != 0;
constexpr bool link_bursts = OLED_LINK_BURST != 0;

// The spidev driver refuses a transfer longer than its buffer, whose size
// is the module's parameter; 4096 bytes unless the system sets another.
constexpr const char* spidev_bufsiz_path = "/sys/module/spidev/parameters/bufsiz";
constexpr uint32_t default_spidev_bufsiz = 4096;
// The queue's own size, the longest transfer it makes: it covers the
// usual spidev.bufsiz= settings. A byte build queues nothing.
constexpr uint32_t burst_capacity = link_bursts ? 65536 : 1;

// The bytes waiting to go out, all of one marking, and that marking.
uint8_t burst_bytes[burst_capacity];
uint32_t burst_count = 0;
uint8_t burst_marking = 0;
// The longest transfer: the spidev buffer size, read at the first byte.
uint32_t burst_limit = 0;
// Whether a byte was handed over since the last flush point: chip select
// is then low, and the next flush point raises it.
bool burst_open = false;

// A pin the burst drives, and the level last written to it; unknown until
// the first write.
enum class Level : uint8_t { unknown, low, high };
struct BurstLine {
    bool named;
    uint16_t pin;
    Level level;
};
BurstLine dc_line = {false, 0, Level::unknown};
BurstLine cs_line = {false, 0, Level::unknown};

constexpr Level level_of(uint8_t value) {
    return value == 0 ? Level::low : Level::high;
}

bool is_line(const BurstLine& line, uint16_t pin) {
    return line.named && line.pin == pin;
}

// What the burst knows of the level of `pin`, if it is one of its lines.
void note_level(uint16_t pin, Level level) {
    if (is_line(dc_line, pin)) {
        dc_line.level = level;
    }
    if (is_line(cs_line, pin)) {
        cs_line.level = level;
    }
}

void pin_write(uint16_t pin, uint8_t value) {
    if constexpr (pins_through_chardev) {
        GPIO_CHARDEV_Write(pin, value);
    } else if constexpr (link_bursts) {
        SYSFS_GPIO_Write_Held(pin, value);
    } else {
        SYSFS_GPIO_Write(pin, value);
    }
}

// Writes the level to the line only when it differs from the last one.
void drive(BurstLine& line, Level level) {
    if (!line.named || line.level == level) {
        return;
    }
    line.level = level;
    pin_write(line.pin, level == Level::high ? 1 : 0);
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

// The spidev buffer size, at most the queue's: the default when the file
// cannot be opened or read or holds no number of bytes.
uint32_t spidev_bufsiz() {
    const int fd = KERNEL_open(spidev_bufsiz_path, O_RDONLY);
    if (fd < 0) {
        return default_spidev_bufsiz;
    }
    char text[16];
    const ssize_t count = KERNEL_read(fd, text, sizeof text);
    KERNEL_close(fd);
    const uint32_t size = count > 0 ? size_in(text, static_cast<size_t>(count)) : 0;
    if (size == 0) {
        return default_spidev_bufsiz;
    }
    return size < burst_capacity ? size : burst_capacity;
}

// One transfer of what the queue holds. The queue is emptied before the
// request, so that an interrupt exit that comes as the request returns
// does not send its bytes again. The result is dropped, as the byte link
// drops its own.
void send_queue() {
    if (!link_bursts || burst_count == 0) {
        return;
    }
    const uint32_t count = burst_count;
    burst_count = 0;
    DEV_HARDWARE_SPI_Transfer(burst_bytes, count);
}

} // namespace

int DEV_ModuleInit() {
    return 0;
}

void DEV_ModuleExit() {
    DEV_SPI_Burst_Flush();
    DEV_HARDWARE_SPI_end();
    DEV_HARDWARE_I2C_end();
    if constexpr (pins_through_chardev) {
        GPIO_CHARDEV_Release();
    } else if constexpr (link_bursts) {
        SYSFS_GPIO_Release_Held();
    }
}

void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode) {
    DEV_SPI_Burst_Flush();
    if constexpr (pins_through_chardev) {
        GPIO_CHARDEV_Mode(Pin, Mode == 0 ? 0 : 1);
    } else {
        SYSFS_GPIO_Export(Pin);
        SYSFS_GPIO_Direction(Pin, Mode == 0 ? 0 : 1);
    }
    // A new direction may bring a new level with it.
    note_level(Pin, Level::unknown);
}

// A write to the data/command pin sends the bytes that wait with the old
// marking and leaves the burst open; a write to any other pin is a flush
// point.
void DEV_Digital_Write(uint16_t Pin, uint8_t Value) {
    if (is_line(dc_line, Pin)) {
        send_queue();
    } else {
        DEV_SPI_Burst_Flush();
    }
    pin_write(Pin, Value);
    note_level(Pin, level_of(Value));
}

uint8_t DEV_Digital_Read(uint16_t Pin) {
    if constexpr (pins_through_chardev) {
        return static_cast<uint8_t>(GPIO_CHARDEV_Read(Pin));
    } else {
        return static_cast<uint8_t>(SYSFS_GPIO_Read(Pin));
    }
}

// A pause is counted out in sleeps of one millisecond each.
void DEV_Delay_ms(uint32_t xms) {
    DEV_SPI_Burst_Flush();
    for (uint32_t i = 0; i < xms; i++) {
        KERNEL_usleep(1000);
    }
}

// A plain write goes out after the bytes handed to the burst before it.
void DEV_SPI_WriteByte(uint8_t Value) {
    send_queue();
    DEV_HARDWARE_SPI_TransferByte(Value);
}

void DEV_SPI_Write_nByte(uint8_t* pData, uint32_t Len) {
    send_queue();
    DEV_HARDWARE_SPI_Transfer(pData, Len);
}

void DEV_SPI_Burst_Lines(uint16_t DC_Pin, uint16_t CS_Pin) {
    DEV_SPI_Burst_Flush();
    dc_line = {true, DC_Pin, Level::unknown};
    cs_line = {true, CS_Pin, Level::unknown};
}

void DEV_SPI_Burst_Write(uint8_t Value, uint8_t DC) {
    if constexpr (!link_bursts) {
        // The byte link's frame: chip select low, data/command, the byte,
        // chip select high.
        if (cs_line.named) {
            DEV_Digital_Write(cs_line.pin, 0);
        }
        if (dc_line.named) {
            DEV_Digital_Write(dc_line.pin, DC == 0 ? 0 : 1);
        }
        DEV_SPI_WriteByte(Value);
        if (cs_line.named) {
            DEV_Digital_Write(cs_line.pin, 1);
        }
        return;
    }
    if (burst_limit == 0) {
        burst_limit = spidev_bufsiz();
    }
    const uint8_t marking = DC == 0 ? 0 : 1;
    if (burst_count > 0 && marking != burst_marking) {
        send_queue();
    }
    if (!burst_open) {
        burst_open = true;
        drive(cs_line, Level::low);
    }
    if (burst_count == 0) {
        drive(dc_line, level_of(marking));
        burst_marking = marking;
    }
    burst_bytes[burst_count] = Value;
    burst_count++;
    if (burst_count == burst_limit) {
        send_queue();
    }
}

void DEV_SPI_Burst_Flush() {
    if constexpr (!link_bursts) {
        return;
    }
    send_queue();
    if (burst_open) {
        burst_open = false;
        drive(cs_line, Level::high);
    }
}
