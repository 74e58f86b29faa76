// A fresh 640x350 16-colour screen with every unit up to the window layer started,
// plus helpers that read the framebuffer and print rectangles of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
#include "support/exitchain.h"
#include "tests/harness/screen.h"
#include "tests/harness/stack.h"
#include "windows/saveimg.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace wintest {

using harness::At;
using harness::Diff;
using harness::Dump;
using harness::kH;
using harness::kW;
using harness::Screen;
using harness::Snap;

inline bool Inside(const ScreenRec& r, int x, int y) {
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

// Copies the rectangle r of `from` into `to`.
inline void CopyRect(const Screen& from, Screen& to, const ScreenRec& r) {
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) At(to, x, y) = At(from, x, y);
}

// Fills the current viewport with a picture that shows misplacement: a colour
// band per row and a diagonal, all derived from `seed`.
inline void PaintView(int seed) {
    const int w = GrMaxViewX(), h = GrMaxViewY();
    for (int y = 0; y <= h; ++y) {
        graph::SetColor((seed + y / 3) % 15 + 1);
        graph::Line(0, y, w, y);
    }
    graph::SetColor(seed % 16);
    graph::Line(0, 0, w, h);
    graph::Line(0, h, w, 0);
}

// Selects the window, paints its client area and releases it.
inline void PaintWindow(uint32_t handle, int seed) {
    WinSelect(handle);
    PaintView(seed);
}

class ScreenTest : public ::testing::Test {
  protected:
    // The arena size and XMS capacity a test starts with (override before SetUp).
    uint32_t heapBytes = 1024 * 1024;
    uint16_t xmsKB = 4096;

    void SetUp() override {
        ASSERT_TRUE(harness::StartStack<Layer::Windows>(
            {.mouse = false},
            {.memory = {.heapBytes = heapBytes, .xmsKilobytes = xmsKB, .reportShortage = false}}));
        int driver = graph::VGA, mode = graph::VGAMed;
        GrOpen(driver, mode, "");
        ASSERT_EQ(graph::GetMaxY(), kH - 1);
        WinsMan().SaveBack = true;
        WinsMan().ReDrawAll = false;
        WinsMan().UsePages = false;
        ClearScreen();
    }

    void TearDown() override {
        WinsManInit();  // drops the windows left open
        ClearExitProcs();
        host::SetHost(nullptr);
    }

    // The desktop colour over the whole screen.
    static void ClearScreen() {
        GrSetView(0, 0, kW - 1, kH - 1);
        GrClearView();
    }

    // Frequencies of the tones sounded since the host was installed.
    static std::vector<int> Tones() {
        std::vector<int> hz;
        if (auto* h = dynamic_cast<host::HeadlessHost*>(host::CurrentHost()))
            for (const auto& t : h->Tones()) hz.push_back(t.hz);
        return hz;
    }

    // A headless host with a mouse, driven by the script given.
    static void UseScriptedMouse(const std::string& script) {
        UseHost(script, true);
        // An exhausted script must not end the test program.
        host::SetEndHandler(nullptr);
        ASSERT_TRUE(MouseReset());
    }

    // Reads the mouse until the script's press arrives (the caller's polling loop).
    static MouseStateRec WaitForPress() {
        MouseStateRec m;
        for (int i = 0; i < 500 && !m.left; ++i) MouseRead(m);
        return m;
    }

    static void UseHost(const std::string& script, bool mouse) {
        ASSERT_TRUE(harness::UseScriptedHost({.script = script, .mouse = mouse}));
    }
};

}  // namespace wintest
