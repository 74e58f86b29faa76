// The choice of host for a program that can show a window: made once by its main,
// from the environment:
//   OPTIGRAD_HOST=headless  the headless host (OPTIGRAD_SCRIPT, OPTIGRAD_SHOTS,
//                           OPTIGRAD_MOUSE=0; see host_headless.h);
//   otherwise               the SDL window (host_sdl.h).
// Part of platform_sdl: programs without a window do not link it.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace host {

// The host the environment asks for; nullptr with the reason when it cannot start.
std::unique_ptr<Host> ChooseHost(std::string& error);

// ChooseHost, installed with SetHost (on failure the reason becomes HostStartError,
// reported when the graphics start).
void InstallChosenHost();

}  // namespace host
