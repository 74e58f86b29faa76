/*
 * Drives the window manager with a repeatable random sequence, keeping the handles of the windows
 * it has opened so that later steps can pick among them. Each step is logged before it is carried
 * out, and the plan's callbacks fill windows, react to selections and may stop the run.
 */
#include "tests/harness/random_windows.h"

#include <algorithm>

#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace harness {

bool RandomWindows::Run() {
    for (int step = 0; step < plan_.steps; ++step) {
        Step();
        if (plan_.stepped && !plan_.stepped(*this)) return false;
    }
    return true;
}

void RandomWindows::Step() {
    // With fewestOpen at 1 or more, an empty list forces an open, so the other operations get a
    // real handle.
    const int op = open_.size() < plan_.fewestOpen ? 0 : Pick(plan_.kinds);
    const uint32_t h =
        open_.empty() ? 0 : open_[static_cast<size_t>(Pick(static_cast<int>(open_.size())))];
    log_ += std::to_string(op) + ":" + std::to_string(h) + " ";
    const int styleCount = static_cast<int>(plan_.styles.size());
    if (op == 0) {
        const int x = Pick(plan_.spreadX), y = Pick(plan_.spreadY);
        const uint32_t w = WinCreate(static_cast<int16_t>(x), static_cast<int16_t>(y),
                                     static_cast<int16_t>(x + plan_.smallest + Pick(300)),
                                     static_cast<int16_t>(y + plan_.smallest + Pick(200)),
                                     plan_.title, "", plan_.styles[Pick(styleCount)]);
        if (plan_.opened)
            plan_.opened(*this, w);
        else
            WinOpen(w);
        open_.push_back(w);
    } else if (op == 1) {
        WinSelect(h);
        if (plan_.selected) plan_.selected(*this);
    } else if (op == 2) {
        // A released window stays in the list and can be picked again; only closing removes its
        // handle.
        WinRelease(h);
    } else if (op == 3) {
        WinClose(h);
        open_.erase(std::find(open_.begin(), open_.end(), h));
    } else if (op == 4) {
        WinSelect(h);
        WinMove(*WinFind(h), static_cast<int16_t>(Pick(640)), static_cast<int16_t>(Pick(350)));
    } else if (op == 5) {
        WinSelect(h);
        if (plan_.zoom)
            plan_.zoom(h);
        else
            WinMaximize(*WinFind(h));
    } else {
        WinSelect(h);
        WinRestore(*WinFind(h));
    }
}

}  // namespace harness
