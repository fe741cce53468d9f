// The panel driver of the default device: the pins, the colour registers,
// the byte protocol, the start-up, windows and fast primitives.
#include "OLED_Driver.h"

#include "DEV_Config.h"
#include "dev_flat.h"
#include "oled_flat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

uint8_t oled_cs = 8;
uint8_t oled_dc = 24;
uint8_t oled_rst = 25;
uint8_t color_byte[2] = {0, 0};
uint8_t color_fill_byte[2] = {0, 0};

namespace {

struct FlatPanel {
    FlatPanel() : driver(DEV_Flat_Device()), canvas(driver) {}
    oled::panel::Driver driver;
    oled::Canvas canvas;
};

FlatPanel& flat() {
    static FlatPanel panel;
    return panel;
}

oled::panel::Driver& driver() {
    return flat().driver;
}

oled::Target& target() {
    return driver().drawing_target();
}

// The canvas follows the driver's drawing target.
oled::Canvas& canvas() {
    oled::Canvas& drawn = flat().canvas;
    drawn.retarget(target());
    return drawn;
}

uint16_t colour_of(const uint8_t (&reg)[2]) {
    return static_cast<uint16_t>(reg[0] << 8 | reg[1]);
}

uint8_t pin_byte(int32_t line) {
    return line == oled::no_line ? OLED_NO_PIN : static_cast<uint8_t>(line);
}

} // namespace

oled::panel::Driver& OLED_Flat_Driver() {
    return driver();
}

oled::Canvas& OLED_Flat_Canvas() {
    return canvas();
}

void OLED_CS(uint8_t x) {
    if (oled_cs != OLED_NO_PIN) {
        DEV_Digital_Write(oled_cs, x);
    }
}

void OLED_DC(uint8_t x) {
    DEV_Digital_Write(oled_dc, x);
}

void OLED_RST(uint8_t x) {
    DEV_Digital_Write(oled_rst, x);
}

void Set_Color(uint16_t color) {
    color_byte[0] = static_cast<uint8_t>(color >> 8);
    color_byte[1] = static_cast<uint8_t>(color);
}

void Set_FillColor(uint16_t color) {
    color_fill_byte[0] = static_cast<uint8_t>(color >> 8);
    color_fill_byte[1] = static_cast<uint8_t>(color);
}

void Write_Command(uint8_t cmd) {
    target().command(cmd);
}

void Write_Data(uint8_t dat) {
    target().data(dat);
}

void Flush_Link() {
    DEV_SPI_Flush();
}

void RAM_Address() {
    oled::ssd1351::ram_address(target());
}

void Clear_Screen() {
    oled::ssd1351::clear_screen(target());
}

// A device that cannot be opened ends the process, as the link's start
// always has.
int Device_Init() {
    oled::panel::Driver& panel = driver();
    panel.rewire();
    const oled::Options& options = DEV_Flat_Device().options();
    oled_cs = pin_byte(oled::chip_select_line(options));
    oled_dc = pin_byte(options.dc);
    oled_rst = pin_byte(options.reset);
    const oled::Result<void> started = panel.start_up(target());
    if (!started && panel.spi_open_failed()) {
        errno = started.error().code().value();
        perror("Failed to open SPI device.\n");
        exit(1);
    }
    return 0;
}

// Windows, fills and fast primitives.

void Fill_Color(uint16_t color) {
    Set_Color(color);
    canvas().fill(color);
}

void Set_Coordinate(uint16_t x, uint16_t y) {
    canvas().window_from(x, y);
}

// One glyph column: one column wide, eight rows tall. Nothing is checked.
void Set_Address(uint8_t column, uint8_t row) {
    oled::ssd1351::window(target(), column, column, row, static_cast<uint8_t>(row + 7));
}

// Bit 0 is the top pixel. A clear bit is black, never the old content.
void Write_text(uint8_t dat) {
    oled::Target& bytes = target();
    for (int bit = 0; bit < 8; bit++) {
        if ((dat & 0x01) != 0) {
            bytes.data(color_byte[0]);
            bytes.data(color_byte[1]);
        } else {
            bytes.data(0x00);
            bytes.data(0x00);
        }
        dat = static_cast<uint8_t>(dat >> 1);
    }
}

void Invert(uint8_t v) {
    canvas().invert(v != 0);
}

void Draw_Pixel(int16_t x, int16_t y) {
    canvas().pixel(x, y, colour_of(color_byte));
}

void Draw_FastHLine(int16_t x, int16_t y, int16_t w) {
    canvas().hline(x, y, w, colour_of(color_byte));
}

void Draw_FastVLine(int16_t x, int16_t y, int16_t h) {
    canvas().vline(x, y, h, colour_of(color_byte));
}
