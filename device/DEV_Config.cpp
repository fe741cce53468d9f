// The configuration layer over pins, the SPI and I2C links and the clock;
// the options the layer runs with and the flags that set them; and the
// panel link: each byte framed on the byte link, or queued by the burst,
// one transfer a run of one marking, with the data/command and chip-select
// levels it keeps. The layer's state is the one record of dev_state.h.
#include "DEV_Config.h"

#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"
#include "dev_number.h"
#include "dev_state.h"
#include "gpio_chardev.h"
#include "kernel.h"
#include "sysfs_gpio.h"

#include <cstddef>
#include <cstring>
#include <fcntl.h>

// The build's defaults, from its options: OLED_DEFAULT_LINK_BURST for
// -DOLED_LINK=burst, OLED_DEFAULT_SPI_HZ, OLED_DEFAULT_GPIO_CHARDEV or
// OLED_DEFAULT_GPIO_AUTO, and OLED_DEFAULT_GPIO_BASE for a fixed number.
#ifndef OLED_DEFAULT_SPI_HZ
#define OLED_DEFAULT_SPI_HZ 2000000
#endif

DEV_State dev_state;

namespace {

constexpr DEV_Options build_defaults() {
    DEV_Options options{DEV_Link::byte, OLED_DEFAULT_SPI_HZ, DEV_Gpio::sysfs, DEV_GPIO_BASE_AUTO};
#ifdef OLED_DEFAULT_LINK_BURST
    options.link = DEV_Link::burst;
#endif
#if defined(OLED_DEFAULT_GPIO_CHARDEV)
    options.gpio = DEV_Gpio::chardev;
#elif defined(OLED_DEFAULT_GPIO_AUTO)
    options.gpio = DEV_Gpio::automatic;
#endif
#ifdef OLED_DEFAULT_GPIO_BASE
    options.gpio_base = OLED_DEFAULT_GPIO_BASE;
#endif
    return options;
}

constexpr bool valid(const DEV_Options& options) {
    return (options.link == DEV_Link::byte || options.link == DEV_Link::burst) &&
           options.spi_hz >= 1 && options.spi_hz <= DEV_SPI_HZ_MAX &&
           (options.gpio == DEV_Gpio::sysfs || options.gpio == DEV_Gpio::chardev ||
            options.gpio == DEV_Gpio::automatic) &&
           options.gpio_base >= DEV_GPIO_BASE_AUTO;
}
static_assert(valid(build_defaults()), "the build's options: OLED_SPI_HZ 1 to 20000000");

// ------------------------------------------------------------------ flags

// The value of `word` when it is --NAME=VALUE; nullptr when it is another
// word. A bare --NAME gives "", which no flag takes.
const char* value_of(const char* word, const char* name) {
    const size_t length = std::strlen(name);
    if (std::strncmp(word, name, length) != 0) {
        return nullptr;
    }
    if (word[length] == '\0') {
        return "";
    }
    return word[length] == '=' ? &word[length + 1] : nullptr;
}

int refuse(char* error, size_t size, const char* word, const char* accepted) {
    std::snprintf(error, size, "%s: %s", word, accepted);
    return -1;
}

const char* link_word(DEV_Link link) {
    return link == DEV_Link::burst ? "burst" : "byte";
}

// The base as its flag gives it: "auto" or the number.
struct BaseWord {
    char text[16];
};
BaseWord base_word(int32_t base) {
    BaseWord word = {"auto"};
    if (base != DEV_GPIO_BASE_AUTO) {
        std::snprintf(word.text, sizeof word.text, "%d", static_cast<int>(base));
    }
    return word;
}

const char* gpio_word(DEV_Gpio gpio) {
    switch (gpio) {
    case DEV_Gpio::chardev:
        return "chardev";
    case DEV_Gpio::automatic:
        return "auto";
    case DEV_Gpio::sysfs:
        break;
    }
    return "sysfs";
}

// -------------------------------------------------------------- the pins

// The pins go through the character device or sysfs, as the options say;
// auto decides at the first pin operation and holds to it.
DEV_Pins pins() {
    if (dev_state.pins == DEV_Pins::undecided) {
        switch (dev_state.options.gpio) {
        case DEV_Gpio::sysfs:
            dev_state.pins = DEV_Pins::sysfs;
            break;
        case DEV_Gpio::chardev:
            dev_state.pins = DEV_Pins::chardev;
            break;
        case DEV_Gpio::automatic:
            dev_state.pins = SYSFS_GPIO_Present() ? DEV_Pins::sysfs : DEV_Pins::chardev;
            break;
        }
    }
    return dev_state.pins;
}

bool link_bursts() {
    return dev_state.options.link == DEV_Link::burst;
}

// ------------------------------------------------------------- the burst

DEV_Burst_State& burst = dev_state.burst;

constexpr DEV_Level level_of(uint8_t value) {
    return value == 0 ? DEV_Level::low : DEV_Level::high;
}

bool is_line(const DEV_Burst_Line& line, uint16_t pin) {
    return line.named && line.pin == pin;
}

// What the burst knows of the level of `pin`, if it is one of its lines.
void note_level(uint16_t pin, DEV_Level level) {
    if (is_line(burst.dc, pin)) {
        burst.dc.level = level;
    }
    if (is_line(burst.cs, pin)) {
        burst.cs.level = level;
    }
}

// The burst's pin writes go to value files held open.
void pin_write(uint16_t pin, uint8_t value) {
    if (pins() == DEV_Pins::chardev) {
        GPIO_CHARDEV_Write(pin, value);
    } else if (link_bursts()) {
        SYSFS_GPIO_Write_Held(pin, value);
    } else {
        SYSFS_GPIO_Write(pin, value);
    }
}

// Writes the level to the line only when it differs from the last one.
void drive(DEV_Burst_Line& line, DEV_Level level) {
    if (!line.named || line.level == level) {
        return;
    }
    line.level = level;
    pin_write(line.pin, level == DEV_Level::high ? 1 : 0);
}

// The spidev driver refuses a transfer longer than its buffer, whose size
// is the module's parameter; 4096 bytes unless the system sets another.
constexpr const char* spidev_bufsiz_path = "/sys/module/spidev/parameters/bufsiz";
constexpr uint32_t default_spidev_bufsiz = 4096;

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
        if (size <= DEV_BURST_CAPACITY) {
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
    return size < DEV_BURST_CAPACITY ? size : DEV_BURST_CAPACITY;
}

// One transfer of what the queue holds. The queue is emptied before the
// request, so that an interrupt exit that comes as the request returns
// does not send its bytes again. The result is dropped, as the byte link
// drops its own.
void send_queue() {
    if (burst.count == 0) {
        return;
    }
    const uint32_t count = burst.count;
    burst.count = 0;
    DEV_HARDWARE_SPI_Transfer(burst.bytes, count);
}

void queue_byte(uint8_t value, uint8_t dc) {
    if (burst.limit == 0) {
        burst.limit = spidev_bufsiz();
    }
    const uint8_t marking = dc == 0 ? 0 : 1;
    if (burst.count > 0 && marking != burst.marking) {
        send_queue();
    }
    if (!burst.open) {
        burst.open = true;
        drive(burst.cs, DEV_Level::low);
    }
    if (burst.count == 0) {
        drive(burst.dc, level_of(marking));
        burst.marking = marking;
    }
    burst.bytes[burst.count] = value;
    burst.count++;
    if (burst.count == burst.limit) {
        send_queue();
    }
}

} // namespace

// ---------------------------------------------------------------- options

DEV_Options DEV_Default_Options() {
    return build_defaults();
}

DEV_Options DEV_Get_Options() {
    return dev_state.options;
}

int DEV_Set_Options(const DEV_Options& options) {
    if (!valid(options)) {
        return -1;
    }
    DEV_SPI_Flush();
    dev_state.options = options;
    return 0;
}

int DEV_Parse_Flag(const char* word, DEV_Options& options, char* error, size_t size) {
    if (const char* value = value_of(word, "--link")) {
        if (std::strcmp(value, "byte") == 0 || std::strcmp(value, "burst") == 0) {
            options.link = value[1] == 'u' ? DEV_Link::burst : DEV_Link::byte;
            return 1;
        }
        return refuse(error, size, word, "use --link=byte or --link=burst");
    }
    if (const char* value = value_of(word, "--spi-hz")) {
        const int64_t hz = DEV_Plain_Number(value, DEV_SPI_HZ_MAX);
        if (hz < 1) {
            return refuse(error, size, word,
                          "use a whole number of Hz from 1 to 20000000, the panel's limit "
                          "(--spi-hz=16000000)");
        }
        options.spi_hz = static_cast<uint32_t>(hz);
        return 1;
    }
    if (const char* value = value_of(word, "--gpio")) {
        if (std::strcmp(value, "sysfs") == 0) {
            options.gpio = DEV_Gpio::sysfs;
        } else if (std::strcmp(value, "chardev") == 0) {
            options.gpio = DEV_Gpio::chardev;
        } else if (std::strcmp(value, "auto") == 0) {
            options.gpio = DEV_Gpio::automatic;
        } else {
            return refuse(error, size, word, "use --gpio=sysfs, --gpio=chardev or --gpio=auto");
        }
        return 1;
    }
    if (const char* value = value_of(word, "--gpio-base")) {
        if (std::strcmp(value, "auto") == 0) {
            options.gpio_base = DEV_GPIO_BASE_AUTO;
            return 1;
        }
        const int64_t base = DEV_Plain_Number(value, INT32_MAX);
        if (base < 0) {
            return refuse(error, size, word,
                          "use --gpio-base=auto or a whole number from 0 to 2147483647");
        }
        options.gpio_base = static_cast<int32_t>(base);
        return 1;
    }
    return 0;
}

void DEV_Options_Text(const DEV_Options& options, char* text, size_t size) {
    std::snprintf(text, size, "--link=%s --spi-hz=%u --gpio=%s --gpio-base=%s",
                  link_word(options.link), static_cast<unsigned>(options.spi_hz),
                  gpio_word(options.gpio), base_word(options.gpio_base).text);
}

void DEV_Print_Flags(FILE* stream, const DEV_Options& defaults) {
    std::fprintf(stream,
                 "  --link=byte|burst        how the panel's bytes go out: byte, a transfer and\n"
                 "                           three pin writes a byte; burst, a transfer a run of\n"
                 "                           bytes (default: %s)\n"
                 "  --spi-hz=HZ              the bus speed asked for, 1 to 20000000 (default: "
                 "%u)\n"
                 "  --gpio=sysfs|chardev|auto  the pins through /sys/class/gpio, the GPIO\n"
                 "                           character device, or sysfs where it is there\n"
                 "                           (default: %s)\n"
                 "  --gpio-base=auto|N       the sysfs number of BCM 0: looked up, or N (default: "
                 "%s)\n",
                 link_word(defaults.link), static_cast<unsigned>(defaults.spi_hz),
                 gpio_word(defaults.gpio), base_word(defaults.gpio_base).text);
}

void DEV_Reset_State() {
    dev_state = DEV_State{};
}

// ------------------------------------------------------ module and pins

int DEV_ModuleInit() {
    return 0;
}

// The links end, then whatever pins are held go: the character device's
// lines, or the burst's value files (nothing is held on the byte link
// through sysfs).
void DEV_ModuleExit() {
    DEV_SPI_Flush();
    DEV_HARDWARE_SPI_end();
    DEV_HARDWARE_I2C_end();
    GPIO_CHARDEV_Release();
    SYSFS_GPIO_Release_Held();
}

void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode) {
    DEV_SPI_Flush();
    if (pins() == DEV_Pins::chardev) {
        GPIO_CHARDEV_Mode(Pin, Mode == 0 ? 0 : 1);
    } else {
        SYSFS_GPIO_Export(Pin);
        SYSFS_GPIO_Direction(Pin, Mode == 0 ? 0 : 1);
    }
    // A new direction may bring a new level with it.
    note_level(Pin, DEV_Level::unknown);
}

// A write to the data/command pin sends the bytes that wait with the old
// marking and leaves the burst open; a write to any other pin is a flush
// point.
void DEV_Digital_Write(uint16_t Pin, uint8_t Value) {
    if (is_line(burst.dc, Pin)) {
        send_queue();
    } else {
        DEV_SPI_Flush();
    }
    pin_write(Pin, Value);
    note_level(Pin, level_of(Value));
}

uint8_t DEV_Digital_Read(uint16_t Pin) {
    if (pins() == DEV_Pins::chardev) {
        return static_cast<uint8_t>(GPIO_CHARDEV_Read(Pin));
    }
    return static_cast<uint8_t>(SYSFS_GPIO_Read(Pin));
}

// A pause is counted out in sleeps of one millisecond each.
void DEV_Delay_ms(uint32_t xms) {
    DEV_SPI_Flush();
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

// ------------------------------------------------------- the panel link

void DEV_SPI_Lines(uint16_t DC_Pin, uint16_t CS_Pin) {
    DEV_SPI_Flush();
    burst.dc = {true, DC_Pin, DEV_Level::unknown};
    burst.cs = {true, CS_Pin, DEV_Level::unknown};
}

void DEV_SPI_Write_Marked(uint16_t DC_Pin, uint16_t CS_Pin, uint8_t Value, uint8_t DC) {
    if (!is_line(burst.dc, DC_Pin) || !is_line(burst.cs, CS_Pin)) {
        DEV_SPI_Lines(DC_Pin, CS_Pin);
    }
    if (link_bursts()) {
        queue_byte(Value, DC);
        return;
    }
    // The byte link's frame.
    DEV_Digital_Write(CS_Pin, 0);
    DEV_Digital_Write(DC_Pin, DC == 0 ? 0 : 1);
    DEV_SPI_WriteByte(Value);
    DEV_Digital_Write(CS_Pin, 1);
}

namespace {

// A Raspberry Pi 3's costs: a transfer request beyond its clocking, a pin
// write through sysfs as the byte link makes it (open, write, close), and
// one on a held value file or a held line.
constexpr uint32_t transfer_ns = 10700;
constexpr uint32_t sysfs_pin_write_ns = 24000;
constexpr uint32_t held_pin_write_ns = 3000;

} // namespace

DEV_Link_Cost DEV_SPI_Link_Cost() {
    const uint32_t hz = hardware_SPI.speed != 0 ? hardware_SPI.speed : dev_state.options.spi_hz;
    const uint32_t wire_ns = static_cast<uint32_t>(8000000000ULL / hz);
    if (link_bursts()) {
        // A transfer more for every buffer's worth of bytes.
        const uint32_t buffer = burst.limit != 0 ? burst.limit : default_spidev_bufsiz;
        return {transfer_ns + held_pin_write_ns, wire_ns + transfer_ns / buffer};
    }
    const uint32_t pin_ns = pins() == DEV_Pins::chardev ? held_pin_write_ns : sysfs_pin_write_ns;
    return {0, wire_ns + transfer_ns + 3 * pin_ns};
}

void DEV_SPI_Flush() {
    send_queue();
    if (burst.open) {
        burst.open = false;
        drive(burst.cs, DEV_Level::high);
    }
}
