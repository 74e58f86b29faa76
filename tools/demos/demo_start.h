// The start of a demonstration program: the host the environment asks for, then the
// layers up to the one the demonstration works, started as the program starts them.
#pragma once

#include "dialogs/start_dialogs.h"
#include "gdi/grlayer.h"
#include "gdi/mouse.h"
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

// Opens the screen the switches ask for with the character scale a 350-line screen gets
// at start-up, and shows the mouse's arrow when there is a mouse.
inline void OpenDemoDevice() {
    int driver = 0, mode = 0;
    GrChooseDevice(driver, mode);
    GrOpen(driver, mode, "");
    SlotSet stroked;
    for (int s = 1; s < FontMetricsRows; ++s) stroked.Add(s);
    GrSetScaleOfSlots(stroked, 49, 100, 55, 100, 0);
    GrSetSlotScale(2, 132, 100, 149, 100, 0);
    if (MouseReset()) {
        int previous = 0;
        MouseSetShape(1, previous);
        MouseShow();
    }
}
