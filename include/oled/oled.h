// The object interface of the 128 x 128 OLED panel's driver: options and
// the flags that set them, errors as values, panels as objects that own
// their link, and drawing on a target. Nothing in it prints, ends the
// process or lives at file scope.
#pragma once

#include "canvas.h"
#include "colours.h"
#include "error.h"
#include "options.h"
#include "panel.h"
#include "target.h"
