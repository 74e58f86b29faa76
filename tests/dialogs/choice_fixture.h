// A fresh 640x350 screen with every unit the dialogs stand on started, input from a
// headless script, and helpers to look at the screen while a modal loop waits.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/buttons.h"
#include "dialogs/menus.h"
#include "dialogs/setbox.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/vmm.h"
#include "platform/host.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/lists.h"
#include "tests/harness/screen.h"
#include "tests/harness/stack.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace dlgtest {

using harness::kH;
using harness::kW;
// The exit code when a modal loop asks for input after the script has ended: the
// program ends there, so a loop that fails to finish ends the test binary instead
// of hanging it.
constexpr int kScriptEnded = 97;

using harness::At;
using harness::DifferingPixels;
using harness::Dump;
using harness::Screen;
using harness::Snap;

// What the test wants to look at while a loop waits: called from the loop's idle
// procedures, once per wait step.
inline std::function<void()>& WhileWaiting() {
    static std::function<void()> f;
    return f;
}
inline void IdleHook() {
    if (WhileWaiting()) WhileWaiting()();
}

inline void EndOfScript() {
    std::fprintf(stderr, "test: the input script has ended inside a modal loop\n");
    Halt(kScriptEnded);
}

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_ = harness::StartStack<Layer::Dialogs>(
            Scripted(""),
            {.memory = {.heapBytes = 1024 * 1024, .xmsKilobytes = 4096, .reportShortage = false}});
        ASSERT_TRUE(host_);
        int driver = graph::VGA, mode = graph::VGAMed;
        GrOpen(driver, mode, "");
        ASSERT_EQ(graph::GetMaxY(), kH - 1);
        Keyboard().KeyClick = false;
        WinsMan().SaveBack = true;
        WinsMan().ReDrawAll = false;
        // The dialogs are tried without the help viewer in front of the keys and the
        // zones (the help viewer's own tests start it again).
        Keyboard().KeyFilter = nullptr;
        Buttons().ZoneHelpViewer = nullptr;
        PickButtonColours();
        WhileWaiting() = nullptr;
        AddIdleProc(IdleHook);
        GrSetView(0, 0, kW - 1, kH - 1);
        GrClearView();
    }

    void TearDown() override {
        WhileWaiting() = nullptr;
        WinsManInit();  // drops the window records left by the test
        ClearExitProcs();
        host::SetHost(nullptr);
    }

    // Replaces the input with a script (one step a line, as the headless host reads
    // it) and a mouse. The screen stays as it is. A quiet second follows the script,
    // so that a loop may still look for input once it has ended; a loop that goes on
    // waiting meets the end of the script and ends the test binary.
    void UseScript(const std::string& script, bool mouse = true) {
        host_ = harness::UseScriptedHost(Scripted(script, mouse));
        ASSERT_TRUE(host_);
        if (mouse) MouseReset();
    }

    static harness::ScriptedHost Scripted(const std::string& script, bool mouse = true) {
        return {.script = script + "\nwait 1000\n", .mouse = mouse, .end = EndOfScript};
    }

    host::HeadlessHost* host_ = nullptr;
};

}  // namespace dlgtest
