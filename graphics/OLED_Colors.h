// The plain RGB565 colours, under the name the demonstration has always
// included them by.
#pragma once

#include "oled/colours.h"
