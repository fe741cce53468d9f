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

// The re-map byte of the start-up (65k colours, COM split, colour order
// C-B-A, row by row), and the same with columns and rows both mirrored: the
// picture a half turn round.
constexpr uint8_t OLED_REMAP_UPRIGHT = 0x74;
constexpr uint8_t OLED_REMAP_HALF_TURN = 0x66;

// A picture of the whole panel kept in memory: while the driver has one
// (Set_Frame_Target), every command byte and data byte that would open a
// window or write pixels goes into it instead, with the controller's own
// rules (addresses of 7 bits, a window filled row by row and wrapping), and
// each pixel that takes another value is marked changed. Other commands
// and their parameters go to the panel at once. The graphics library
// keeps the frame and sends it (OLED_GFX.h).
struct OLED_Frame {
    // The picture in panel memory order: pixels[row][column].
    uint16_t pixels[SSD1351_HEIGHT][SSD1351_WIDTH];
    // Per row, a bit a column (column c: bit c % 64 of word c / 64): the
    // pixels changed since they were last sent.
    uint64_t changed[SSD1351_HEIGHT][2];
    // Quarter turns clockwise the drawing is given on its way into the
    // frame: 1 and 3 turn it in memory; 0 and 2 keep it as drawn (a half
    // turn is the controller's re-map, OLED_REMAP_HALF_TURN).
    uint8_t quarter_turns;
};

// The driver's state, in one record of program lifetime: the panel pins
// (BCM GPIO numbers), the colour registers (byte 0 the high byte of the
// RGB565 colour, byte 1 the low), and the frame the bytes go into, if any,
// with the window its bytes have opened. The globals below name the pins
// and the colour registers.
struct OLED_State {
    uint8_t cs;
    uint8_t dc;
    uint8_t rst;
    uint8_t color_byte[2];
    uint8_t color_fill_byte[2];
    OLED_Frame* frame;
    // What the data bytes for the frame are: window addresses, pixels,
    // parameters of a command that went to the panel, or nothing.
    enum class Into : uint8_t { nothing, columns, rows, pixels, panel } into;
    uint8_t params[2];
    uint8_t param_count;
    uint8_t first_column, last_column, first_row, last_row;
    uint8_t column, row;  // the write position in the window
    uint8_t high_byte;    // of the pixel whose low byte comes next
    bool high_byte_known; // whether one has come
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

// The frame the bytes go into from now on, as OLED_Frame says; nullptr:
// to the panel again. The window starts as the whole screen.
void Set_Frame_Target(OLED_Frame* frame);
// Sends one window of the frame to the panel, straight: columns
// first_column to last_column and rows first_row to last_row of panel
// memory (first <= last, all within 0-127), row by row.
void Send_Frame_Window(const OLED_Frame& frame, uint8_t first_column, uint8_t last_column,
                       uint8_t first_row, uint8_t last_row);

// Sends what the device layer's burst still holds and raises chip select
// (DEV_SPI_Flush): the bytes handed over are on the panel when it returns.
// Nothing happens on the byte link, which holds nothing.
void Flush_Link();

// What sending a window costs on the link in use, roughly (the device
// layer's estimate): a fixed part for the window's seven bytes and its
// changes of marking, and a part for each of its pixels, in nanoseconds.
struct OLED_Window_Cost {
    uint64_t fixed_ns;
    uint64_t pixel_ns;
};
OLED_Window_Cost Window_Cost();

// Windows, fills and fast primitives.
void Fill_Color(uint16_t color);
void Set_Coordinate(uint16_t x, uint16_t y);
void Set_Address(uint8_t column, uint8_t row);
void Write_text(uint8_t dat);
void Invert(uint8_t v);
void Draw_Pixel(int16_t x, int16_t y);
void Draw_FastHLine(int16_t x, int16_t y, int16_t w);
void Draw_FastVLine(int16_t x, int16_t y, int16_t h);
