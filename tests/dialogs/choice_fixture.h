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
#include "memory/heap.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "platform/host.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/lists.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace dlgtest {

constexpr int kW = 640, kH = 350;
// The exit code when a modal loop asks for input after the script has ended: the
// program ends there, so a loop that fails to finish ends the test binary instead
// of hanging it.
constexpr int kScriptEnded = 97;

using Screen = std::vector<uint8_t>;

inline Screen Snap() {
    const graph::PageView v = graph::GetPageView(graph::GetActivePage());
    return Screen(v.pixels, v.pixels + static_cast<size_t>(v.width) * v.height);
}
inline uint8_t At(const Screen& s, int x, int y) {
    return s[static_cast<size_t>(y) * kW + x];
}

// A rectangle of the screen, one hex digit a pixel, one line a row.
inline std::string Dump(const Screen& s, int x1, int y1, int x2, int y2) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) out += kHex[At(s, x, y) & 15];
        out += '\n';
    }
    return out;
}

inline int DifferingPixels(const Screen& a, const Screen& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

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
        ExitChainInit();
        ListsInit();
        UseScript("");
        HeapInit(1024 * 1024);
        XMSInitWith(4096);
        ResetVMMSettings();
        MsgOnMemError = false;
        HaltOnMemError = false;
        VMMInit();
        GrInit();
        int driver = graph::VGA, mode = graph::VGAMed;
        GrOpen(driver, mode, "");
        ASSERT_EQ(graph::GetMaxY(), kH - 1);
        MouseInit();
        KeyboardInit();
        Keyboard().KeyClick = false;
        WindowsLInit();
        WinsManInit();
        WinsMan().SaveBack = true;
        WinsMan().ReDrawAll = false;
        ButtonsInit();
        PickButtonColours();
        SetBoxInit();
        MenusInit();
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
        host::HeadlessOptions options;
        options.script = script + "\nwait 1000\n";
        options.mouse = mouse;
        std::string error;
        auto h = host::HeadlessHost::Create(options, error);
        ASSERT_TRUE(h) << error;
        ASSERT_TRUE(h->OpenScreen(kW, kH, error)) << error;
        host_ = h.get();
        host::SetHost(std::move(h));
        host::InputInit();
        host::SetEndHandler(EndOfScript);
        if (mouse) MouseReset();
    }

    host::HeadlessHost* host_ = nullptr;
};

}  // namespace dlgtest
