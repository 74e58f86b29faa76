// Program start: every unit initialised in the fixed order (the exit chain early,
// the frame last), each setting up its own state and registering its clean-up, and
// the settings written at exit bound to the units that hold them.
#pragma once

// Initialises every unit for the program's arguments, layer by layer from the bottom
// (host input, support, memory, graphics, windows, dialogs, frame), then binds the
// settings rows of the configuration file. Called once by the entry point; tests
// call it again to start a fresh program.
void StartUp(int argc, const char* const* argv);

// The frame layer's start (the last of StartUp): text buffers, break and signal
// guards, the error hooks, the network messages, the installed help, the settings
// file, the frame dialogs and the frame itself with its settings bound.
void StartFrame();

// Binds the rows SaveSettings writes to the live settings of the memory manager,
// the window manager, the keyboard, the graphics layer and the frame.
void BindFrameSettings();
