// The configuration layer: the general device operations the panel driver
// and the program use. Pin and transfer results are dropped here, except
// the level that a pin read returns. The pins go through sysfs, or through
// the GPIO character device in a build with OLED_GPIO=chardev; then the
// module's end also releases the lines it holds.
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
