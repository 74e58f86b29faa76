#include "frame/startup.h"

#include "frame/comface.h"
#include "frame/emergency.h"
#include "frame/framedlg.h"
#include "frame/netmsg.h"
#include "frame/settings.h"
#include "gdi/graph.h"
#include "gdi/keyboard.h"
#include "memory/vmm.h"
#include "platform/host.h"
#include "platform/input.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/units.h"

namespace {

// Before a run-time error report: the graphics screen goes, the console shows.
void LeaveGraphicsForReport() {
    graph::CloseGraph();
    if (host::Host* h = host::CurrentHost()) h->CloseScreen();
}

}  // namespace

namespace unitstart {

void BreakGuard(const UnitStart&) {
    BreakGuardInit();
}

void NetMsg(const UnitStart&) {
    NetInit();
}

void IntGuard(const UnitStart& start) {
    // The error unit sounds and leaves the graphics screen through the layers above it.
    if (start.program) {
        SetErrorToneFunc(&Beep);
        SetErrorTextModeFunc(&LeaveGraphicsForReport);
    }
    IntGuardInit();
}

void EmergencyKey(const UnitStart&) {
    EmergencyKeyInit();
}

void Settings(const UnitStart&) {
    SettingsInit();
}

void FrameDlg(const UnitStart&) {
    FrameDlgInit();
}

void ComFace(const UnitStart&) {
    FrameInit();
}

}  // namespace unitstart

void StartUp(int argc, const char* const* argv) {
    ClearUnitStarts();
    host::InputInit();  // first: it puts SIGINT back to its default, the error unit then takes it
    // A scripted host has nobody at the terminal to answer a shortage report.
    const host::Host* h = host::CurrentHost();
    StartUnits<StackUpTo(Layer::Frame)>({
        .argc = argc,
        .argv = argv,
        .memory = {.wait = h && h->Scripted() ? nullptr : &WaitForEnterOnTerminal},
        .program = true,
    });
}
