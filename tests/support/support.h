// Shared test support, one header for all of it:
//   board_test.h    a fresh emulated board for every test; the call log,
//                   the panel bytes and small pictures of screen regions
//   scratch.h       every test's own, empty scratch folder
//   files.h         whole files, their lines, the names in a folder
//   process.h       programs started without a shell, their outputs and status
//   panel_stream.h  the panel's bytes as address windows; trace files
//   pictures.h      screens, PNG files read back, the two compared
//   demo_screens.h  the pictures the start screen, the greetings, the
//                   bitmap and the demonstration's stages must show
#pragma once

#include "board_test.h"
#include "demo_screens.h"
#include "files.h"
#include "panel_stream.h"
#include "pictures.h"
#include "process.h"
#include "scratch.h"
