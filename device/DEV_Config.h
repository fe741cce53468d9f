// The configuration layer: the general device operations the panel driver
// and the program use, and the options they run with. Pin and transfer
// results are dropped here, except the level that a pin read returns.
//
// Options. The link, the bus speed, the GPIO interface and the GPIO
// number base are chosen when the program starts: DEV_Set_Options, before
// DEV_ModuleInit, or the flags DEV_Parse_Flag reads. Without either the
// build's defaults hold (DEV_Default_Options; a plain build's are the
// byte link at 2 MHz, sysfs, the base looked up), and with those every
// kernel call is the defined one.
//
// The pins go through sysfs, or through the GPIO character device
// (--gpio=chardev); then the module's end also releases the lines it
// holds. --gpio=auto takes sysfs where /sys/class/gpio has its export
// file (the listing of the base look-up tells), the character device
// otherwise.
//
// The panel link: each panel byte is handed over with its data/command
// marking (DEV_SPI_Write_Marked). On the byte link it goes out at once in
// a chip-select frame of its own: chip select low, data/command, the
// byte in a transfer of its own, chip select high. On the burst link
// (--link=burst) bytes handed over are kept together while the marking
// stays the same and go out as one transfer of up to the spidev buffer
// size; the data/command pin is written only when the marking changes,
// and chip select is held low from the first byte after a flush point to
// the next flush point. Every byte handed over has gone out before a
// pause begins (DEV_Delay_ms), before any other pin changes
// (DEV_Digital_Write, DEV_GPIO_Mode), before a plain SPI write and before
// the module ends (DEV_ModuleExit, the interrupt exit included). A program
// that ends or hands the link to someone else without one of these calls
// DEV_SPI_Flush first. On the burst link the sysfs value files are opened
// once and kept open until the module ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// How the panel's bytes go out.
enum class DEV_Link : uint8_t {
    byte,  // every byte a chip-select frame and a transfer of its own
    burst, // a run of bytes of one marking in one transfer
};
// How the pins are driven.
enum class DEV_Gpio : uint8_t {
    sysfs,     // /sys/class/gpio
    chardev,   // the GPIO character device, /dev/gpiochipN, uAPI v2
    automatic, // sysfs where /sys/class/gpio has its export file, else chardev
};

// The sysfs number of BCM 0 found at run time, from the GPIO chip that
// carries the header's lines.
inline constexpr int32_t DEV_GPIO_BASE_AUTO = -1;
// The panel's serial interface takes at most 20 MHz, a clock cycle of 50 ns.
inline constexpr uint32_t DEV_SPI_HZ_MAX = 20000000;

struct DEV_Options {
    DEV_Link link;
    uint32_t spi_hz; // the bus speed the panel start-up asks for: 1 to DEV_SPI_HZ_MAX
    DEV_Gpio gpio;
    int32_t gpio_base; // DEV_GPIO_BASE_AUTO, or 0 to 2147483647
};

// The options the library was built with (-DOLED_LINK=burst and the like
// change them); a plain build's are byte, 2000000, sysfs, auto.
DEV_Options DEV_Default_Options();
// The options in force.
DEV_Options DEV_Get_Options();
// Takes the options for the operations that follow: before DEV_ModuleInit,
// or at least before the first pin or link operation (a change later
// sends the bytes waiting first, and holds from the next operation on).
// 0, or -1 when a value is out of range; then nothing changes.
int DEV_Set_Options(const DEV_Options& options);

// Reads one command-line word into `options`: 1 when it is one of the
// flags --link=byte|burst, --spi-hz=HZ, --gpio=sysfs|chardev|auto,
// --gpio-base=auto|N; 0 when it is none of them (options unchanged); -1
// when it is one of them with a value it refuses, and then `error` (of
// `size` bytes) says which values it takes.
int DEV_Parse_Flag(const char* word, DEV_Options& options, char* error, size_t size);
// The options as the flags that give them, in `text` of `size` bytes:
// "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto".
void DEV_Options_Text(const DEV_Options& options, char* text, size_t size);
// The lines a program's usage message gives the flags, one a line, each
// ending in a line feed; they name the defaults of `defaults`.
void DEV_Print_Flags(FILE* stream, const DEV_Options& defaults);

// Puts the layer back as a fresh process has it: links not begun, no file
// or line held, no base looked up, nothing queued, the build's options.
// Nothing is closed: for tests whose emulated board starts afresh too.
void DEV_Reset_State();

int DEV_ModuleInit();
void DEV_ModuleExit();

void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode);
void DEV_Digital_Write(uint16_t Pin, uint8_t Value);
uint8_t DEV_Digital_Read(uint16_t Pin);

void DEV_Delay_ms(uint32_t xms);

void DEV_SPI_WriteByte(uint8_t Value);
void DEV_SPI_Write_nByte(uint8_t* pData, uint32_t Len);

// Names the data/command and chip-select pins of the panel link, so that
// the burst knows the levels written to them from here on with
// DEV_Digital_Write (unknown until then, and again after DEV_GPIO_Mode on
// them). The bytes waiting go out first, as at any flush point.
void DEV_SPI_Lines(uint16_t DC_Pin, uint16_t CS_Pin);
// Hands one byte to the panel link, framed by chip select on CS_Pin and
// marked on DC_Pin: DC 0 for a command byte (data/command low), any other
// value for a parameter or pixel byte (high). Pins other than the ones
// named last are named first.
void DEV_SPI_Write_Marked(uint16_t DC_Pin, uint16_t CS_Pin, uint8_t Value, uint8_t DC);
// What panel bytes cost on the link in use, roughly, in nanoseconds on a
// Raspberry Pi 3: each run of bytes of one marking (on the burst link its
// transfer and its data/command write), and each byte (its clocking time
// at the bus speed; on the byte link also its transfer and its three pin
// writes). For choosing between ways of sending the same pixels.
struct DEV_Link_Cost {
    uint32_t run_ns;
    uint32_t byte_ns;
};
DEV_Link_Cost DEV_SPI_Link_Cost();
// A flush point of its own: sends what the burst holds and raises chip
// select. Nothing happens when no byte was handed over since the last one,
// and on the byte link, which holds nothing.
void DEV_SPI_Flush();
