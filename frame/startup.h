// Program start: every unit of the toolkit started in the order of the table of units
// (support/units.h), each setting up its own state and registering its clean-up. The
// frame layer's start procedures are here.
#pragma once

// Initialises every unit up to the frame for the program's arguments in the table's
// order (host input first, the exit chain early, the frame last). Called once by the entry
// point; tests call it again to start a fresh program. The order the units started
// in is kept (UnitStarts).
void StartUp(int argc, const char* const* argv);
