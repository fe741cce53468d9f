// The configuration layer over the default device: options and flags,
// module start and end, pins, pauses, the plain SPI writes and the panel
// link.
#include "DEV_Config.h"

#include "dev_flat.h"
#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"

#include <cstring>
#include <string>

oled::device::Device& DEV_Flat_Device() {
    static oled::device::Device device(oled::default_options());
    return device;
}

namespace {
oled::device::Device& device() {
    return DEV_Flat_Device();
}
} // namespace

// ---------------------------------------------------------------- options

DEV_Options DEV_Default_Options() {
    return oled::default_options();
}

DEV_Options DEV_Get_Options() {
    return device().options();
}

int DEV_Set_Options(const DEV_Options& options) {
    return device().set_options(options);
}

int DEV_Parse_Flag(const char* word, DEV_Options& options, char* error, size_t size) {
    DEV_Options parsed = options;
    const oled::Result<bool> taken = oled::parse_flag(word, parsed);
    if (!taken) {
        std::snprintf(error, size, "%s", taken.error().message().c_str());
        return -1;
    }
    if (!*taken) {
        return 0;
    }
    options = parsed;
    return 1;
}

void DEV_Options_Text(const DEV_Options& options, char* text, size_t size) {
    std::snprintf(text, size, "%s", oled::options_text(options).c_str());
}

void DEV_Print_Flags(FILE* stream, const DEV_Options& defaults) {
    std::fputs(oled::flags_usage(defaults).c_str(), stream);
}

// ------------------------------------------------------ module and pins

int DEV_ModuleInit() {
    return 0;
}

// The links end, then whatever pins are held go: the character device's
// lines, or the burst's value files (nothing is held on the byte link
// through sysfs).
void DEV_ModuleExit() {
    device().flush();
    DEV_HARDWARE_SPI_end();
    DEV_HARDWARE_I2C_end();
    device().release_pins();
}

void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode) {
    device().gpio_mode(Pin, Mode);
}

void DEV_Digital_Write(uint16_t Pin, uint8_t Value) {
    device().digital_write(Pin, Value);
}

uint8_t DEV_Digital_Read(uint16_t Pin) {
    return device().digital_read(Pin);
}

// A pause is counted out in sleeps of one millisecond each.
void DEV_Delay_ms(uint32_t xms) {
    device().delay_ms(xms, false);
}

void DEV_SPI_WriteByte(uint8_t Value) {
    device().spi_write_byte(Value);
}

void DEV_SPI_Write_nByte(uint8_t* pData, uint32_t Len) {
    device().spi_write_n(pData, Len);
}

// ------------------------------------------------------- the panel link

void DEV_SPI_Lines(uint16_t DC_Pin, uint16_t CS_Pin) {
    device().name_lines(DC_Pin, CS_Pin);
}

void DEV_SPI_Write_Marked(uint16_t DC_Pin, uint16_t CS_Pin, uint8_t Value, uint8_t DC) {
    device().write_marked(DC_Pin, CS_Pin, Value, DC);
}

void DEV_SPI_Flush() {
    device().flush();
}
