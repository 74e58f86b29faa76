// The host choice of the web build: the page is the only host there is.
#include "platform/host_browser.h"
#include "platform/host_choice.h"

namespace host {

std::unique_ptr<Host> ChooseHost(std::string& error) {
    return CreateBrowserHost(error);
}

void InstallChosenHost() {
    std::string error;
    std::unique_ptr<Host> chosen = ChooseHost(error);
    SetHost(std::move(chosen), std::move(error));
}

}  // namespace host
