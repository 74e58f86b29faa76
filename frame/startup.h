// Program start: every unit initialised in the fixed order (the exit chain early,
// the frame last), each setting up its own state and registering its clean-up.
#pragma once

// Initialises every unit for the program's arguments in the program's fixed order
// (host input first, the exit chain early, the frame last). Called once by the entry
// point; tests call it again to start a fresh program. The order the units started
// in is kept (UnitStarts).
void StartUp(int argc, const char* const* argv);
