// The browser host (WebAssembly build): the visual page on the page's canvas at 4:3,
// scaled sharply; keys, the mouse and its wheel from the page; the tone through Web
// Audio. Waits give the page back to the browser (Asyncify), so a program waiting
// for the user uses no processor.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace host {

// OPTIGRAD_SCALE=integer (the page's address: ?scale=integer) shows whole multiples
// with bars instead of the sharp 4:3 picture, as in the window.
std::unique_ptr<Host> CreateBrowserHost(std::string& error);

// The download of a saved text file: the program's text (code page 866, CR LF) as
// UTF-8 with LF.
std::string DownloadText(std::string_view stored);

}  // namespace host
