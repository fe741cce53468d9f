// The panel driver: a 128 x 128 RGB OLED whose controller takes the SSD1351
// command set, on the SPI link with separate chip-select, data/command and
// reset lines. It owns the panel pins and the two colour registers, and
// only ever writes: it hands each byte with its data/command marking to the
// device layer, which frames it with chip select on the byte link or sends
// it in a run on the burst link (DEV_Config.h).
//
// This flat interface is a thin layer over the default panel driver
// (oled::panel::Driver) on the device layer's default device. The start-up
// takes the SPI device, the lines and the bus speed of the device layer's
// options (by default /dev/spidev0.0, chip select BCM 8, data/command BCM
// 24, reset BCM 25, BCM 26 made an output, 2 MHz).
#pragma once

#include "ssd1351.h"

#include <cstdint>

constexpr int16_t SSD1351_WIDTH = oled::ssd1351::width;
constexpr int16_t SSD1351_HEIGHT = oled::ssd1351::height;

// The controller's commands that the system sends.
namespace ssd1351 = oled::ssd1351;

// The panel pins (BCM GPIO numbers) the start-up drove, from the options:
// 8, 24 and 25 unless they say otherwise; oled_cs is OLED_NO_PIN when the
// wiring has no chip-select line of the program's. The colour registers:
// byte 0 the high byte of the RGB565 colour, byte 1 the low; black at
// the start.
inline constexpr uint8_t OLED_NO_PIN = 0xFF;
extern uint8_t oled_cs;
extern uint8_t oled_dc;
extern uint8_t oled_rst;
extern uint8_t color_byte[2];
extern uint8_t color_fill_byte[2];

void OLED_CS(uint8_t x);
void OLED_DC(uint8_t x);
void OLED_RST(uint8_t x);

void Set_Color(uint16_t color);
void Set_FillColor(uint16_t color);

void Write_Command(uint8_t cmd);
void Write_Data(uint8_t dat);

void RAM_Address();
void Clear_Screen();
int Device_Init();

// Sends what the device layer's burst still holds and raises chip select
// (DEV_SPI_Flush): the bytes handed over are on the panel when it returns.
// Nothing happens on the byte link, which holds nothing.
void Flush_Link();

// Windows, fills and fast primitives.
void Fill_Color(uint16_t color);
void Set_Coordinate(uint16_t x, uint16_t y);
void Set_Address(uint8_t column, uint8_t row);
void Write_text(uint8_t dat);
void Invert(uint8_t v);
void Draw_Pixel(int16_t x, int16_t y);
void Draw_FastHLine(int16_t x, int16_t y, int16_t w);
void Draw_FastVLine(int16_t x, int16_t y, int16_t h);
