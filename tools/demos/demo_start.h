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

// The layers above `top` are left out at compile time, so that a demonstration links
// only the layers it uses (a debug build keeps every branch it sees).
template <DemoLayers top>
void StartDemo(int argc, char** argv) {
    host::InstallChosenHost();
    host::InputInit();
    StartSupport(argc, argv);
    StartMemory();
    StartGraphics(argc, argv);
    if constexpr (top != DemoLayers::Graphics) {
        StartWindows();
        if constexpr (top != DemoLayers::Windows) StartDialogs();
    }
}
