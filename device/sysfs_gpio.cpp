// The sysfs pins of the default device.
#include "sysfs_gpio.h"

#include "dev_flat.h"

namespace {
// Asks for the default device's object on each call, so the base found by the first look-up serves
// the later calls too.
oled::device::SysfsGpio& gpio() {
    return DEV_Flat_Device().sysfs();
}
} // namespace

int32_t SYSFS_GPIO_Export(int32_t Pin) {
    return gpio().export_pin(Pin);
}

int32_t SYSFS_GPIO_Unexport(int32_t Pin) {
    return gpio().unexport_pin(Pin);
}

int32_t SYSFS_GPIO_Direction(int32_t Pin, int32_t Dir) {
    return gpio().direction(Pin, Dir);
}

// Any nonzero value, 2 or -1 alike, is written as "1".
int32_t SYSFS_GPIO_Write(int32_t Pin, int32_t value) {
    return gpio().write(Pin, value);
}

int32_t SYSFS_GPIO_Read(int32_t Pin) {
    return gpio().read(Pin);
}
