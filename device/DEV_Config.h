// The configuration layer: the general device operations the panel driver
// and the program use. Pin and transfer results are dropped here, except
// the level that a pin read returns. The pins go through sysfs, or through
// the GPIO character device in a build with OLED_GPIO=chardev; then the
// module's end also releases the lines it holds.
//
// The burst: bytes handed over with their data/command marking are kept
// together while the marking stays the same and go out as one transfer of
// up to the spidev buffer size (the panel driver's link in a build with
// OLED_LINK=burst). The data/command pin is written only when the marking
// changes, and chip select is held low from the first byte after a flush
// point to the next flush point. Every byte handed over has gone out
// before a pause begins (DEV_Delay_ms), before any other pin changes
// (DEV_Digital_Write, DEV_GPIO_Mode), before a plain SPI write and before
// the module ends (DEV_ModuleExit, the interrupt exit included). A program
// that ends or hands the link to someone else without one of these calls
// DEV_SPI_Burst_Flush first. In a burst build the sysfs value files are
// opened once and kept open until the module ends. In a byte build
// (OLED_LINK=byte) nothing is queued: each byte handed over goes out at
// once in a chip-select frame of its own, as the byte link sends it.
#pragma once

#include <cstdint>

int DEV_ModuleInit();
void DEV_ModuleExit();

void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode);
void DEV_Digital_Write(uint16_t Pin, uint8_t Value);
uint8_t DEV_Digital_Read(uint16_t Pin);

void DEV_Delay_ms(uint32_t xms);

void DEV_SPI_WriteByte(uint8_t Value);
void DEV_SPI_Write_nByte(uint8_t* pData, uint32_t Len);

// Names the data/command and chip-select pins of the burst, before its
// first byte. Their levels are those last written with DEV_Digital_Write;
// unknown until then, and again after DEV_GPIO_Mode on them.
void DEV_SPI_Burst_Lines(uint16_t DC_Pin, uint16_t CS_Pin);
// Hands one byte to the burst: DC 0 for a command byte (data/command low),
// any other value for a parameter or pixel byte (high).
void DEV_SPI_Burst_Write(uint8_t Value, uint8_t DC);
// A flush point of its own: sends what the burst holds and raises chip
// select. Nothing happens when no byte was handed over since the last one.
void DEV_SPI_Burst_Flush();
