// The configuration layer over pins, the SPI and I2C links and the clock.
#include "DEV_Config.h"

#include "dev_hardware_SPI.h"
#include "dev_hardware_i2c.h"
#include "gpio_chardev.h"
#include "kernel.h"
#include "sysfs_gpio.h"

// OLED_GPIO_CHARDEV, set by a build with OLED_GPIO=chardev, takes the pins
// through the GPIO character device instead of sysfs.
#ifndef OLED_GPIO_CHARDEV
#define OLED_GPIO_CHARDEV 0
#endif

namespace {
constexpr bool pins_through_chardev = OLED_GPIO_CHARDEV != 0;
} // namespace

int DEV_ModuleInit() {
    return 0;
}

void DEV_ModuleExit() {
    DEV_HARDWARE_SPI_end();
    DEV_HARDWARE_I2C_end();
    if constexpr (pins_through_chardev) {
        GPIO_CHARDEV_Release();
    }
}

void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode) {
    if constexpr (pins_through_chardev) {
        GPIO_CHARDEV_Mode(Pin, Mode == 0 ? 0 : 1);
    } else {
        SYSFS_GPIO_Export(Pin);
        SYSFS_GPIO_Direction(Pin, Mode == 0 ? 0 : 1);
    }
}

void DEV_Digital_Write(uint16_t Pin, uint8_t Value) {
    if constexpr (pins_through_chardev) {
        GPIO_CHARDEV_Write(Pin, Value);
    } else {
        SYSFS_GPIO_Write(Pin, Value);
    }
}

uint8_t DEV_Digital_Read(uint16_t Pin) {
    if constexpr (pins_through_chardev) {
        return static_cast<uint8_t>(GPIO_CHARDEV_Read(Pin));
    } else {
        return static_cast<uint8_t>(SYSFS_GPIO_Read(Pin));
    }
}

// A pause is counted out in sleeps of one millisecond each.
void DEV_Delay_ms(uint32_t xms) {
    for (uint32_t i = 0; i < xms; i++) {
        KERNEL_usleep(1000);
    }
}

void DEV_SPI_WriteByte(uint8_t Value) {
    DEV_HARDWARE_SPI_TransferByte(Value);
}

void DEV_SPI_Write_nByte(uint8_t* pData, uint32_t Len) {
    DEV_HARDWARE_SPI_Transfer(pData, Len);
}
