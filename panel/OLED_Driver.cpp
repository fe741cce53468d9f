// The panel driver: byte protocol, start-up, windows and fast primitives.
#include "OLED_Driver.h"

#include "DEV_Config.h"
#include "dev_hardware_SPI.h"

#include <cstddef>

uint8_t oled_cs = 8;
uint8_t oled_dc = 24;
uint8_t oled_rst = 25;

uint8_t color_byte[2];
uint8_t color_fill_byte[2];

namespace {

using namespace ssd1351;

// BCM 26 is made an output at start-up and never driven afterwards.
constexpr uint16_t spare_pin = 26;

constexpr const char* spi_device = "/dev/spidev0.0";

// One command of the start-up programme and its parameter bytes.
struct InitCommand {
    uint8_t command;
    uint8_t count;
    uint8_t params[3];
};

// Power-on to a blank, configured controller: 21 commands, 26 parameters.
constexpr InitCommand init_programme[] = {
    {COMMAND_LOCK, 1, {0x12}},             // unlock the command interface
    {COMMAND_LOCK, 1, {0xB1}},             // make A2, B1, B3, BB, BE, C1 accessible
    {SLEEP_ON, 0, {}},                     // display off
    {DISPLAY_ALL_OFF, 0, {}},              // all pixels off
    {SET_COLUMN, 2, {0x00, 0x7F}},         // columns 0-127
    {SET_ROW, 2, {0x00, 0x7F}},            // rows 0-127
    {CLOCK_DIVIDER, 1, {0xF1}},            // clock divide ratio, oscillator frequency
    {MUX_RATIO, 1, {0x7F}},                // 128 rows
    {SET_REMAP, 1, {0x74}},                // 65k colours, COM split, C-B-A, row by row
    {START_LINE, 1, {0x00}},               // line 0
    {DISPLAY_OFFSET, 1, {0x00}},           // offset 0
    {FUNCTION_SELECT, 1, {0x01}},          // internal VDD regulator
    {SEGMENT_LOW_VOLTAGE, 3, {0xA0, 0xB5, 0x55}},
    {CONTRAST_ABC, 3, {0xC8, 0x80, 0xC0}}, // colours A, B and C
    {MASTER_CONTRAST, 1, {0x0F}},          // maximum, no reduction
    {PHASE_LENGTH, 1, {0x32}},             // phase 1 and phase 2 lengths
    {DISPLAY_ENHANCEMENT, 3, {0xA4, 0x00, 0x00}},
    {PRECHARGE_VOLTAGE, 1, {0x17}},
    {SECOND_PRECHARGE, 1, {0x01}},
    {VCOMH, 1, {0x05}},
    {DISPLAY_NORMAL, 0, {}},               // normal display
};

} // namespace

void OLED_CS(uint8_t x) { DEV_Digital_Write(oled_cs, x); }

void OLED_DC(uint8_t x) { DEV_Digital_Write(oled_dc, x); }

void OLED_RST(uint8_t x) { DEV_Digital_Write(oled_rst, x); }

void Set_Color(uint16_t color) {
    color_byte[0] = static_cast<uint8_t>(color >> 8);
    color_byte[1] = static_cast<uint8_t>(color);
}

void Set_FillColor(uint16_t color) {
    color_fill_byte[0] = static_cast<uint8_t>(color >> 8);
    color_fill_byte[1] = static_cast<uint8_t>(color);
}

void Write_Command(uint8_t cmd) {
    OLED_CS(0);
    OLED_DC(0);
    DEV_SPI_WriteByte(cmd);
    OLED_CS(1);
}

void Write_Data(uint8_t dat) {
    OLED_CS(0);
    OLED_DC(1);
    DEV_SPI_WriteByte(dat);
    OLED_CS(1);
}

void RAM_Address() {
    Write_Command(SET_COLUMN);
    Write_Data(0x00);
    Write_Data(0x7F);
    Write_Command(SET_ROW);
    Write_Data(0x00);
    Write_Data(0x7F);
}

void Clear_Screen() {
    RAM_Address();
    Write_Command(WRITE_RAM);
    for (int i = 0; i < 128; i++) {
        for (int j = 0; j < 128; j++) {
            Write_Data(0x00);
            Write_Data(0x00);
        }
    }
}

int Device_Init() {
    DEV_GPIO_Mode(spare_pin, 1);
    DEV_GPIO_Mode(oled_rst, 1);
    DEV_GPIO_Mode(oled_dc, 1);
    DEV_GPIO_Mode(oled_cs, 1);

    OLED_RST(1);
    OLED_DC(1);
    OLED_CS(1);

    DEV_HARDWARE_SPI_begin(spi_device);
    // The link's default start asks for least-significant-bit-first order,
    // but the controller reads each byte most significant bit first.
    DEV_HARDWARE_SPI_SetBitOrder(1);

    OLED_CS(0);
    OLED_RST(0);
    DEV_Delay_ms(500);
    OLED_RST(1);
    DEV_Delay_ms(500);

    for (const InitCommand& entry : init_programme) {
        Write_Command(entry.command);
        for (size_t i = 0; i < entry.count; i++) {
            Write_Data(entry.params[i]);
        }
    }

    Clear_Screen();
    Write_Command(SLEEP_OFF);
    return 0;
}
