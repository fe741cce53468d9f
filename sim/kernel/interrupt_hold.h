// Holding SIGINT while the emulator writes its outputs.
//
// Outputs written at exit run after the program's own exit(): a SIGINT
// then, before the program has a handler of its own, would end the
// process by its default action and leave the files cut short. They are
// written under this hold instead, and a SIGINT that came meanwhile is
// delivered when the hold ends, as it would have been had it come after.
#pragma once

namespace sim {

// Keeps a SIGINT pending from now on. Holds nest.
void hold_interrupt();
// Ends the outermost hold; a SIGINT that arrived meanwhile is delivered
// now: the program's handler runs (or SIGINT's default action is taken).
void release_interrupt();

} // namespace sim
