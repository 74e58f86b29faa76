// windows_demo: the desktop with overlapping windows of every style, worked with the
// mouse as a user would: a click brings a window forward, the title band drags it,
// the close area closes it, the zoom buttons maximise and restore it, the scroll
// arrows and tracks move its thumbs. With the switch "/Log" each action is written
// on standard output ("moved Полное окно 100 52 370 252", "closed ..."). Esc ends.
// Runs in the window or headless like optigrad; used by the screen pictures and the
// check in a real window.
#include <cstdio>
#include <string>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/heap.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "tools/demos/demo_start.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace {

constexpr int kKeyEsc = 27;

struct DemoWindow {
    int x1, y1, x2, y2;
    uint32_t style;
    std::string title, hint, text;
    int color;
};

void Say(const std::string& what, const WindowRec& w) {
    if (!GrIsSwitch("/Log")) return;
    std::printf("%s %s %d %d %d %d\n", what.c_str(), cp866::ToUtf8(w.Core.Title).c_str(),
                w.Outer.x1, w.Outer.y1, w.Outer.x2, w.Outer.y2);
    std::fflush(stdout);
}

void OpenDevice() {
    OpenDemoDevice();
    GrLayer().ClearColor = 15;
}

void StartUnits(int argc, char** argv) {
    StartDemo<DemoLayers::Windows>(argc, argv);
    WinsMan().SaveBack = true;
    WinsMan().ReDrawAll = false;
    WinsMan().UsePages = false;
}

// The contents of a window: its colour and its text, kept in slots 1 and 2.
// A frame-only window keeps its (empty) band: its client area includes the band,
// so the contents start below it.
void PaintContents(const WinCore& core) {
    const WindowRec& w = *core.Window;
    const int top = w.Frame && !w.TitleBar ? WinMetric().ButtonHeight + 1 : 0;
    MouseHide();
    graph::SetFillStyle(graph::SolidFill,
                        static_cast<int>(reinterpret_cast<intptr_t>(core.Data[0])));
    GrBar(0, top, GrMaxViewX(), GrMaxViewY());
    graph::SetColor(0);
    GrSelectSlot(0);
    GrOutTextXY(6, top + 6, *static_cast<const std::string*>(core.Data[1]));
    MouseShow();
}

// A window that repaints itself at any size (the full window zooms).
void DrawSelf(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    WinRedrawFrame(core);
    PaintContents(core);
}

void OpenWindow(const DemoWindow& d) {
    const uint32_t h =
        WinCreate(static_cast<int16_t>(d.x1), static_cast<int16_t>(d.y1),
                  static_cast<int16_t>(d.x2), static_cast<int16_t>(d.y2), d.title, d.hint, d.style);
    WinAddDraw(h, (d.style & wsFull) ? DrawSelf : nullptr, nullptr);
    WinAddDraw(h, nullptr, nullptr);
    WinAttach(h, 1, reinterpret_cast<void*>(static_cast<intptr_t>(d.color)), 0);
    WinAttach(h, 2, const_cast<std::string*>(&d.text), 0);
    WinOpen(h);
    PaintContents(WinFind(h)->Core);
    WinRelease(h);
}

void OpenDesktop() {
    GrLayer().WorkArea = ScreenRec{0, 0, static_cast<int16_t>(graph::GetMaxX()),
                                   static_cast<int16_t>(graph::GetMaxY())};
    const uint32_t desk =
        WinCreate(GrLayer().WorkArea.x1, GrLayer().WorkArea.y1, GrLayer().WorkArea.x2,
                  GrLayer().WorkArea.y2, "", "", wsDesktopWindow);
    WinOpen(desk);
    WinRelease(desk);
    static const DemoWindow windows[] = {
        {12, 12, 212, 132, wsFrame, "", "", "wsFrame", 14},
        {150, 40, 370, 160, wsTitle, "Заголовок"_cp, "", "wsTitle", 11},
        {300, 20, 520, 140, wsClose, "Кнопка закрытия"_cp, "", "wsClose", 10},
        {40, 150, 280, 320, wsScroll, "Полосы прокрутки"_cp, "", "wsScroll", 13},
        {230, 130, 500, 330, wsFull, "Полное окно"_cp, "Подсказка внизу окна"_cp, "wsFull", 7},
        {420, 170, 630, 300, wsButtons, "Кнопки"_cp, "", "wsButtons", 12},
    };
    for (const DemoWindow& d : windows) OpenWindow(d);
}

void Scroll(WindowRec& w, int16_t dx, int16_t dy) {
    if (dx && w.HorBar) SetHorPos(w, static_cast<int16_t>(w.HorBar->Pos + dx));
    if (dy && w.VertBar) SetVertPos(w, static_cast<int16_t>(w.VertBar->Pos + dy));
}

void WaitRelease(MouseStateRec& m) {
    while (m.left) MouseRead(m);
}

void Run() {
    for (;;) {
        if (KeyAvailable() && GetKey() == kKeyEsc) return;
        MouseStateRec m;
        MouseRead(m);
        if (!m.left) continue;
        int16_t dx = 0, dy = 0;
        const uint32_t r = WinHitTest(m, dx, dy);
        WindowRec* top = WinAt(WinsMan().WinList.Count());
        if (r != 0 && top) {
            if (r & hrClose) {
                Say("closed", *top);
                WinClose(top->Core.Handle);
            } else if (r & hrMoved) {
                Say("moved", *top);
            } else if (r & hrMaximized) {
                Say("maximised", *top);
            } else if (r & hrRestored) {
                Say("restored", *top);
            } else if (r & hrScroll) {
                Scroll(*top, dx, dy);
            } else if (r & hrExposed) {
                Say("selected", *top);
            }
        }
        WaitRelease(m);
    }
}

}  // namespace

int main(int argc, char** argv) {
    StartUnits(argc, argv);
    OpenDevice();
    OpenDesktop();
    Run();
    WinCloseAll();
    Halt(0);
}
