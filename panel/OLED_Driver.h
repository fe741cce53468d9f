// The panel driver: a 128 x 128 RGB OLED whose controller takes the SSD1351
// command set, on the SPI link with separate chip-select, data/command and
// reset lines. It owns the panel pins and the two colour registers, and
// only ever writes: it hands each byte with its data/command marking to the
// device layer (DEV_SPI_Write_Marked), which frames it with chip select
// on the byte link or sends it in a run on the burst link (DEV_Config.h).
// The start-up asks for the bus speed of the device layer's options.
#pragma once

#include <cstdint>

constexpr int16_t SSD1351_WIDTH = 128;
constexpr int16_t SSD1351_HEIGHT = 128;

// The controller's commands that the system sends.
namespace ssd1351 {
constexpr uint8_t SET_COLUMN = 0x15;
constexpr uint8_t SET_ROW = 0x75;
constexpr uint8_t WRITE_RAM = 0x5C;
constexpr uint8_t SET_REMAP = 0xA0;
constexpr uint8_t START_LINE = 0xA1;
constexpr uint8_t DISPLAY_OFFSET = 0xA2;
constexpr uint8_t DISPLAY_ALL_OFF = 0xA4;
constexpr uint8_t DISPLAY_ALL_ON = 0xA5;
constexpr uint8_t DISPLAY_NORMAL = 0xA6;
constexpr uint8_t DISPLAY_INVERSE = 0xA7;
constexpr uint8_t FUNCTION_SELECT = 0xAB;
constexpr uint8_t SLEEP_ON = 0xAE;
constexpr uint8_t SLEEP_OFF = 0xAF;
constexpr uint8_t PHASE_LENGTH = 0xB1;
constexpr uint8_t DISPLAY_ENHANCEMENT = 0xB2;
constexpr uint8_t CLOCK_DIVIDER = 0xB3;
constexpr uint8_t SEGMENT_LOW_VOLTAGE = 0xB4;
constexpr uint8_t SECOND_PRECHARGE = 0xB6;
constexpr uint8_t PRECHARGE_VOLTAGE = 0xBB;
constexpr uint8_t VCOMH = 0xBE;
constexpr uint8_t CONTRAST_ABC = 0xC1;
constexpr uint8_t MASTER_CONTRAST = 0xC7;
constexpr uint8_t MUX_RATIO = 0xCA;
constexpr uint8_t COMMAND_LOCK = 0xFD;
} // namespace ssd1351

// The driver's state, in one record of program lifetime: the panel pins
// (BCM GPIO numbers) and the colour registers (byte 0 the high byte of the
// RGB565 colour, byte 1 the low). The globals below name its fields.
struct OLED_State {
    uint8_t cs;
    uint8_t dc;
    uint8_t rst;
    uint8_t color_byte[2];
    uint8_t color_fill_byte[2];
};

extern uint8_t& oled_cs;
extern uint8_t& oled_dc;
extern uint8_t& oled_rst;
extern uint8_t (&color_byte)[2];
extern uint8_t (&color_fill_byte)[2];

// Puts the record back as a fresh process has it: the pins of the wiring,
// both colours black.
void Reset_Panel_State();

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

// Windows, fills and fast primitives.
void Fill_Color(uint16_t color);
void Set_Coordinate(uint16_t x, uint16_t y);
void Set_Address(uint8_t column, uint8_t row);
void Write_text(uint8_t dat);
void Invert(uint8_t v);
void Draw_Pixel(int16_t x, int16_t y);
void Draw_FastHLine(int16_t x, int16_t y, int16_t w);
void Draw_FastVLine(int16_t x, int16_t y, int16_t h);
