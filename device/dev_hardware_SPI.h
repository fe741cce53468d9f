// The SPI link through a spidev character device, over the default
// device's link (oled::device::SpiLink).
//
// One link at a time: the record hardware_SPI and the transfer record tr
// are shared by every operation, and a transfer is not re-entrant. A start
// on a device that cannot be opened prints "Failed to open SPI device.\n"
// through perror and ends the process with status 1; an end whose close
// fails prints "Failed to close SPI device.\n" through perror.
//
// A link that is not open (before the first start, or after an end) makes
// no request: the settings and transfers then touch no descriptor, print
// nothing, set errno to EBADF and give what a refused request gives. The
// mode-word setters keep their change and return -1; setSpeed keeps the
// previous speed and returns -1; Transfer returns -1 and leaves the bytes as
// they were; TransferByte returns 0. The transfer record is filled in as for
// a request that fails. Ending a link that was never begun is silent; a
// second end reports the failed close it always was, with EBADF, and
// closes nothing.
#pragma once

#include "spi_link.h"

#include <cstdint>
#include <linux/spi/spidev.h>

using HARDWARE_SPI = oled::device::SpiRecord;

// The link record and the transfer record of the default device's link.
extern HARDWARE_SPI& hardware_SPI;
extern spi_ioc_transfer& tr;

void DEV_HARDWARE_SPI_begin(const char* SPI_device);
void DEV_HARDWARE_SPI_beginSet(const char* SPI_device, int mode, uint32_t speed);
void DEV_HARDWARE_SPI_end();

int DEV_HARDWARE_SPI_setSpeed(uint32_t speed);
int DEV_HARDWARE_SPI_Mode(int mode);
int DEV_HARDWARE_SPI_CSEN(int EN);
int DEV_HARDWARE_SPI_ChipSelect(int CS_Mode);
int DEV_HARDWARE_SPI_SetBitOrder(int Order);
int DEV_HARDWARE_SPI_SetBusMode(int mode);
void DEV_HARDWARE_SPI_SetDataInterval(uint16_t us);

// The byte clocked in; 0 when the request fails or the link is not open.
uint8_t DEV_HARDWARE_SPI_TransferByte(uint8_t buf);
int DEV_HARDWARE_SPI_Transfer(uint8_t* buf, uint32_t len);
