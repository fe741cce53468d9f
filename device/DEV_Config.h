// The configuration layer: the general device operations the panel driver
// and the program use, and the options they run with. Pin and transfer
// results are dropped here, except the level that a pin read returns.
//
// This flat interface is a thin layer over one default device of the
// object interface (oled/oled.h), which a program of its own should use:
// there each panel is an object and every error a value.
//
// Options. The link, the bus speed, the GPIO interface, the GPIO number
// base and the wiring are chosen when the program starts: DEV_Set_Options,
// before the first pin or link operation, or the flags DEV_Parse_Flag
// reads. Without either the build's defaults hold (DEV_Default_Options; a
// plain build's are the byte link at 2 MHz, sysfs, the base looked up,
// /dev/spidev0.0 with D/C on BCM 24 and reset on BCM 25), and with those
// every kernel call is the defined one. The options' interrupt names the
// program's request to stop and the function its safe points call.
//
// The panel link: each panel byte is handed over with its data/command
// marking (DEV_SPI_Write_Marked). On the byte link it goes out at once in
// a chip-select frame of its own; on the burst link (--link=burst) bytes
// of one marking go out together in one transfer of up to the spidev
// buffer size (oled::device::PanelLink). Every byte handed over has gone
// out before a pause begins (DEV_Delay_ms), before any other pin changes
// (DEV_Digital_Write, DEV_GPIO_Mode), before a plain SPI write and before
// the module ends (DEV_ModuleExit). A program that ends or hands the link
// to someone else without one of these calls DEV_SPI_Flush first. On the
// burst link the sysfs value files are opened once and kept open until
// the module ends; with --gpio=chardev the module's end releases the lines
// it holds.
#pragma once

#include "oled/options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using DEV_Options = oled::Options;
using DEV_Link = oled::Link;
using DEV_Gpio = oled::Gpio;
inline constexpr int32_t DEV_GPIO_BASE_AUTO = oled::gpio_base_auto;
inline constexpr uint32_t DEV_SPI_HZ_MAX = oled::spi_hz_max;

// The options the library was built with (-DOLED_LINK=burst and the like
// change them); a plain build's are byte, 2000000, sysfs, auto.
DEV_Options DEV_Default_Options();
// The options in force.
DEV_Options DEV_Get_Options();
// Takes the options for the operations that follow: before the first pin
// or link operation. 0, or -1 when a value is out of range or the layer is
// in use already; then nothing changes.
int DEV_Set_Options(const DEV_Options& options);

// Reads one command-line word into `options`: 1 when it is one of the
// flags oled::parse_flag reads (--link=byte|burst, --spi-hz=HZ,
// --gpio=sysfs|chardev|auto, --gpio-base=auto|N, --frame, --rotate=N,
// --spi-device=PATH, --dc=BCM, --reset=BCM); 0 when it is none of them
// (options unchanged); -1 when it is one of them with a value it refuses,
// and then `error` (of `size` bytes) says which values it takes.
int DEV_Parse_Flag(const char* word, DEV_Options& options, char* error, size_t size);
// The options as the flags that give them, in `text` of `size` bytes:
// "--link=byte --spi-hz=2000000 --gpio=sysfs --gpio-base=auto".
void DEV_Options_Text(const DEV_Options& options, char* text, size_t size);
// The lines a program's usage message gives the flags, one a line, each
// ending in a line feed; they name the defaults of `defaults`.
void DEV_Print_Flags(FILE* stream, const DEV_Options& defaults);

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
// A flush point of its own: sends what the burst holds and raises chip
// select. Nothing happens when no byte was handed over since the last one,
// and on the byte link, which holds nothing.
void DEV_SPI_Flush();
