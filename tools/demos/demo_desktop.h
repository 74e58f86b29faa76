// The desktop of the dialog demonstrations: a window over the whole screen with the
// desktop pattern, drawn at once.
#pragma once

#include <cstdint>

#include "dialogs/pattern.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/mouse.h"
#include "windows/winsman.h"

inline void DrawDemoDesktop(WinCore&, int16_t, int16_t, int16_t, int16_t) {
    MouseHide();
    GrClearView();
    DrawDesktopPattern(8);
    MouseShow();
}

inline void OpenDemoDesktop() {
    const uint32_t desktop =
        WinCreate(0, 0, static_cast<int16_t>(graph::GetMaxX()),
                  static_cast<int16_t>(graph::GetMaxY()), "", "", wsDesktopWindow);
    WinOpen(desktop);
    WinAddDraw(desktop, DrawDemoDesktop, nullptr);
    WinRedrawAll();
}
