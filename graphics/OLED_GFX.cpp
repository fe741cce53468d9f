// The graphics library over the panel driver's pixels, runs and windows.
#include "OLED_GFX.h"

#include "OLED_Driver.h"
