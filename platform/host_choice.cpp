/*
 * Picks the host from the environment: the exact value "headless" gives the scripted host, unset
 * or anything else the SDL window; a failed start hands its reason on.
 */
#include "platform/host_choice.h"

#include <cstdlib>
#include <cstring>

#include "platform/host_headless.h"
#include "platform/host_sdl.h"

namespace host {

std::unique_ptr<Host> ChooseHost(std::string& error) {
    const char* which = std::getenv("OPTIGRAD_HOST");
    if (which && std::strcmp(which, "headless") == 0) return HeadlessHost::FromEnvironment(error);
    return CreateSdlHost(error);
}

void InstallChosenHost() {
    std::string error;
    std::unique_ptr<Host> chosen = ChooseHost(error);
    SetHost(std::move(chosen), std::move(error));
}

}  // namespace host
