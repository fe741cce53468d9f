// The default panel driver the flat interface of the panel works on, on the
// device layer's default device; and the canvas the flat drawing goes
// through, on the driver's drawing target.
#pragma once

#include "driver.h"
#include "oled/canvas.h"

oled::panel::Driver& OLED_Flat_Driver();
// The canvas on the flat driver's drawing target (the frame while the
// graphics layer has it on).
oled::Canvas& OLED_Flat_Canvas();
