#include "frame/startup.h"

#include <cstdint>

#include "dialogs/buttons.h"
#include "dialogs/gredstr.h"
#include "dialogs/grhelp.h"
#include "dialogs/menus.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "frame/comface.h"
#include "frame/emergency.h"
#include "frame/framedlg.h"
#include "frame/ini.h"
#include "frame/netmsg.h"
#include "frame/settings.h"
#include "frame/textbuf.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/start_memory.h"
#include "memory/vmm.h"
#include "platform/host.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/safefile.h"
#include "windows/start_windows.h"
#include "windows/winsman.h"

namespace {

// Before a run-time error report: the graphics screen goes, the console shows.
void LeaveGraphicsForReport() {
    graph::CloseGraph();
    if (host::Host* h = host::CurrentHost()) h->CloseScreen();
}

}  // namespace

namespace {

// Help is off until a help file is there: "optigrad.hlp" in the data folder.
void LoadInstalledHelp() {
    const std::string file = DataDir() + "optigrad.hlp";
    if (FileExists(file)) LoadHelpFile(file);
}

}  // namespace

void StartUp(int argc, const char* const* argv) {
    ClearUnitStarts();
    host::InputInit();  // first: it puts SIGINT back to its default, the error unit then takes it
    // The units in their fixed order: each sets up its own state and registers its
    // clean-up, so the order of the clean-ups at the end follows from this one. It
    // crosses the layers (the text buffers and the Ctrl-Break guard before the keyboard,
    // the network messages between the viewer and the help viewer), so the layers'
    // own starts, which the tests use, are called only where they fall in one piece.
    SetProgramArgs(argc, argv);
    DosInit();
    graph::GraphUnitInit();
    ListsInit();
    FileUtilInit();
    RemoveLeftovers();  // what this user's copies that were killed left beside their files
    ExitChainInit();
    MouseInit();
    GrInit();
    GrSetArgs(argc, argv);
    ErrorInit();
    // A scripted host has nobody at the terminal to answer a shortage report.
    const host::Host* h = host::CurrentHost();
    StartMemory({.wait = h && h->Scripted() ? nullptr : &WaitForEnterOnTerminal});
    StartWindows();
    TextBufInit();
    BreakGuardInit();
    KeyboardInit();
    HelpDataInit();
    LoadInstalledHelp();
    GrEdStrInit();
    ViewerInit();  // after the edit field: the viewer's hooks replace its text forms
    NetInit();
    GrHelpInit();
    ButtonsInit();
    SetBoxInit();
    MenusInit();
    SetErrorToneFunc(&Beep);
    SetErrorTextModeFunc(&LeaveGraphicsForReport);
    IntGuardInit();  // after every other unit has set its signal handlers
    EmergencyKeyInit();
    SettingsInit();
    FrameDlgInit();
    FrameInit();  // after NetInit: it takes the network hooks
}
