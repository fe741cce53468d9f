// The one default device the flat interface of the device layer works on,
// made at its first use with the build's default options.
#pragma once

#include "device.h"

oled::device::Device& DEV_Flat_Device();
