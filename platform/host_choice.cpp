#include "platform/host_choice.h"

#include <cstdlib>
#include <cstring>

#include "platform/host_headless.h"
#include "platform/host_sdl.h"

namespace host {

namespace {

bool HeadlessAsked() {
    const char* which = std::getenv("OPTIGRAD_HOST");
    return which && std::strcmp(which, "headless") == 0;
}

}  // namespace

std::unique_ptr<Host> ChooseHost(std::string& error) {
    if (HeadlessAsked()) return HeadlessHost::FromEnvironment(error);
    return CreateSdlHost(error);
}

void InstallChosenHost() {
    std::string error;
    std::unique_ptr<Host> chosen = ChooseHost(error);
    // The headless host needs no device: when it cannot start, its script is at fault.
    SetHost(std::move(chosen), std::move(error),
            HeadlessAsked() ? HostFailure::Input : HostFailure::Device);
}

}  // namespace host
