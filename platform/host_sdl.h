// The SDL window host: the visual page shown at 4:3 in a resizable window, keys
// and the mouse from the window, the tone as a square wave through SDL audio.
// Closing the window asks the program to end (input.h end handler).
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace host {

// Starts SDL's video (the window itself opens with OpenScreen). nullptr with a
// reason (UTF-8, Russian, naming OPTIGRAD_HOST=headless) when there is no screen:
// neither DISPLAY nor WAYLAND_DISPLAY is set, the server cannot be reached, or
// SDL would fall back to its off-screen or dummy driver. A driver named in
// SDL_VIDEODRIVER is used as named. OPTIGRAD_MOUSE=0 hides the pointer from the
// program.
// OPTIGRAD_SCALE=integer shows the screen by whole factors with bars instead of
// the sharp 4:3 picture (picture_scale.h).
std::unique_ptr<Host> CreateSdlHost(std::string& error);

}  // namespace host
