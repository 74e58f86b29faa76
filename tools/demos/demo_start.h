// The start of a demonstration program: the host the environment asks for, then the
// layers up to the one the demonstration works, started as the program starts them.
#pragma once

#include "dialogs/start_dialogs.h"
#include "gdi/start_graphics.h"
#include "memory/start_memory.h"
#include "platform/host_choice.h"
#include "platform/input.h"
#include "support/start_support.h"
#include "windows/start_windows.h"

enum class DemoLayers { Graphics, Windows, Dialogs };

inline void StartDemo(int argc, char** argv, DemoLayers top) {
    host::InstallChosenHost();
    host::InputInit();
    StartSupport(argc, argv);
    StartMemory();
    StartGraphics(argc, argv);
    if (top == DemoLayers::Graphics) return;
    StartWindows();
    if (top == DemoLayers::Windows) return;
    StartDialogs();
}
