// The SPI link of the default device, with the messages and the exit of a
// device that cannot be opened.
#include "dev_hardware_SPI.h"

#include "dev_flat.h"

#include <cstdio>
#include <cstdlib>

// Both references are bound during static initialisation, and the call makes the default device if
// nothing has used it yet, so the order in which source files are initialised does not matter.
// They alias the device's own records rather than copies.
HARDWARE_SPI& hardware_SPI = DEV_Flat_Device().spi().record();
spi_ioc_transfer& tr = DEV_Flat_Device().spi().transfer_record();

namespace {

oled::device::SpiLink& link() {
    return DEV_Flat_Device().spi();
}

// Relies on errno still holding the reason from the failed begin, so nothing that may change it
// belongs between the two.
[[noreturn]] void cannot_open() {
    perror("Failed to open SPI device.\n");
    exit(1);
}

} // namespace

void DEV_HARDWARE_SPI_begin(const char* SPI_device) {
    if (link().begin(SPI_device) < 0) {
        cannot_open();
    }
}

void DEV_HARDWARE_SPI_beginSet(const char* SPI_device, int mode, uint32_t speed) {
    if (link().begin_set(SPI_device, mode, speed) < 0) {
        cannot_open();
    }
}

// A failed close is only reported, so DEV_ModuleExit still goes on to end I2C and release the
// pins.
void DEV_HARDWARE_SPI_end() {
    if (link().end() != 0) {
        perror("Failed to close SPI device.\n");
    }
}

// From here on the link's results go back to the caller as they are, with no message or exit.
int DEV_HARDWARE_SPI_setSpeed(uint32_t speed) {
    return link().set_speed(speed);
}

int DEV_HARDWARE_SPI_Mode(int mode) {
    return link().mode(mode);
}

int DEV_HARDWARE_SPI_CSEN(int EN) {
    return link().csen(EN);
}

int DEV_HARDWARE_SPI_ChipSelect(int CS_Mode) {
    return link().chip_select(CS_Mode);
}

int DEV_HARDWARE_SPI_SetBitOrder(int Order) {
    return link().set_bit_order(Order);
}

int DEV_HARDWARE_SPI_SetBusMode(int mode) {
    return link().set_bus_mode(mode);
}

void DEV_HARDWARE_SPI_SetDataInterval(uint16_t us) {
    link().set_data_interval(us);
}

uint8_t DEV_HARDWARE_SPI_TransferByte(uint8_t buf) {
    return link().transfer_byte(buf);
}

int DEV_HARDWARE_SPI_Transfer(uint8_t* buf, uint32_t len) {
    return link().transfer(buf, len);
}
