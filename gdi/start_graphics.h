// The graphics layer's start: the graphics device, the mouse, the graphics layer
// with the program's switches and the keyboard, each fresh; no screen is opened.
// The memory layer must be started first (the keyboard's recorder keeps its keys in
// the memory manager).
#pragma once

void StartGraphics(int argc, const char* const* argv);
