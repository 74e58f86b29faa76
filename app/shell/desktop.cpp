/*
 * Brings the toolkit up with this program's settings, opens the main window and takes everything
 * down again at the end. OpenProgramScreen must come first: it stores the window handle in the
 * shared Optimize() state, which the select and release calls then use. A command can note
 * OpenWindowCount before it starts and hand that number to CloseWindowsAbove to remove what it
 * left open.
 */
#include "app/shell/desktop.h"

#include <cstdint>

#include "app/shell/help_topics.h"
#include "app/shell/optimize.h"
#include "dialogs/grhelp.h"
#include "dialogs/pattern.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "frame/comface.h"
#include "frame/netmsg.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace {

void OpenMainWindow() {
    const int maxX = graph::GetMaxX(), maxY = graph::GetMaxY();
    Optimize().MainWindow =
        WinCreate(8, static_cast<int16_t>(maxY * 2 / 20), static_cast<int16_t>(maxX * 19 / 20),
                  static_cast<int16_t>(maxY * 18 / 20), "Градиентный метод !"_cp, "", wsFull);
    WinOpen(Optimize().MainWindow);
    // Registers the viewer's redraw routine for this window and keeps the resulting pair for later
    // use.
    Optimize().MainViewerPair = WinAddDraw(Optimize().MainWindow, RedrawViewer, nullptr);
}

}  // namespace

void OpenProgramScreen() {
    // These values go in before the switches are read, so a switch for the same setting has the
    // last word.
    Keyboard().ClickDuration = 5;
    GrLayer().ClearColor = 15;
    ComFace().DoPattern = false;
    Boxes().YesLabel = "~Д~а"_cp;
    Boxes().NoLabel = "~Н~ет"_cp;
    GrHelp().HelpOnHelpTopic = ht::UsingHelp;
    NetMsg().NetHelpTopic = ht::NetMessages;

    ReadSwitches();
    SetGraph();
    LoadFonts();
    OpenDesktop(true);
    // Once more: the switches win over what opening the screen and the desktop set.
    ReadSwitches();
    SetTitleBarHeight();

    // Set before the main window is created, so that both already hold when it opens.
    WinsMan().SaveBack = true;
    WinsMan().ReDrawAll = false;
    OpenMainWindow();
}

void UseTableColour() {
    graph::SetColor(7);
}

void SelectMainWindow() {
    WinSelect(Optimize().MainWindow);
}

void ReleaseMainWindow() {
    WinRelease(Optimize().MainWindow);
}

int OpenWindowCount() {
    return WinsMan().WinList.Count();
}

void CloseWindowsAbove(int count) {
    while (WinsMan().WinList.Count() > count) {
        // Windows are numbered from 1, so the count itself names the newest: with 3 open and a
        // count of 1, the third is closed, then the second.
        const WindowRec* top = WinAt(WinsMan().WinList.Count());
        // Without a record nothing can be closed, and the loop would spin on an unchanged count.
        if (!top) break;
        WinClose(top->Core.Handle);
    }
}

void ShutDown() {
    MouseReset();
    // The windows are closed while graphics mode is still on; CloseGraph ends it only after the
    // half-second wait.
    WinCloseAll();
    WaitMs(500);
    graph::CloseGraph();
    CrtState().TextAttr = 15;
}
