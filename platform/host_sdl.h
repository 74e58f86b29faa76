// The SDL window host: the visual page shown at 4:3 in a resizable window, keys
// and the mouse from the window, the tone as a square wave through SDL audio.
// Closing the window asks the program to end (input.h end handler).
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace host {

// Starts SDL's video (the window itself opens with OpenScreen). nullptr with a
// reason when there is no display. OPTIGRAD_MOUSE=0 hides the pointer from the
// program.
std::unique_ptr<Host> CreateSdlHost(std::string& error);

}  // namespace host
