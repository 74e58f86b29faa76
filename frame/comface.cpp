#include "frame/comface.h"

#include <unistd.h>

#include <cmath>

#include "dialogs/buttons.h"
#include "dialogs/menus.h"
#include "dialogs/pattern.h"
#include "frame/framedlg.h"
#include "frame/ini.h"
#include "frame/settings.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/vmm.h"
#include "platform/host.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/strutil.h"
#include "windows/winsman.h"

namespace {

// The unit's state: what the rest of the system reads, the network hooks (filled in by
// the network messages' start, before the frame's), the desktop window, the console
// attribute and the broadcast mode found at start.
struct FrameState {
    ComFaceState pub;
    FrameNetHooks net;
    std::uint32_t desktop = 0;
    std::uint8_t startAttr = 7;  // console attribute found at start
    bool broadcastSaved = false;
    int savedBroadcast = 0;
};

// Built on first use, so SetFrameNetHooks can store its hooks before FrameInit runs; FrameInit
// leaves net alone.
FrameState& S() {
    static FrameState state;
    return state;
}

}  // namespace

ComFaceState& ComFace() {
    return S().pub;
}

namespace {

// Calls f(word) for each word of ParamLine until f returns true.
template <typename F>
bool AnyWord(F f) {
#ifdef __EMSCRIPTEN__
    // A page has no command line: what only a switch starts is left out of it.
    (void)f;
    return false;
#else
    static const CharSet kWordDelims{9, 32};
    const std::string line = UpStr(Trim(ComFace().ParamLine));
    int n = 0;
    for (;;) {
        ++n;
        std::string word = ExtractWord(line, n, kWordDelims);
        if (n == -1) return false;
        if (!word.empty() && f(word)) return true;
    }
#endif
}

void StartRecordingUnlessDemo() {
    if (!IsSwitch("/DD") || IsSwitch("/DEMO")) return;
    DemoStart(DemoRecordFile(), 1);
}

void ApplyClearColour() {
    std::string value = Cap(SwitchValue("/CC"), 20);
    int code = 0;
    std::int32_t colour = TextToLong(value, code);
    if (code == 0) GrLayer().ClearColor = colour;
}

// The console message and the log entry of a device that cannot be opened; ends
// the program with the code of a failed start (never 0: nothing ran).
// The graphics layer's message for the code, and the host's reason (when there
// is one) on a line of its own.
[[noreturn]] void GraphStartFailed(int code, const std::string& reason = "") {
    // The escape sequences go only to a terminal, so redirected output holds just the message.
    if (::isatty(STDOUT_FILENO) == 1) ConWrite("\x1b[2J\x1b[H");
    const std::string message = graph::GraphErrorMsg(code);
    ConWriteLn("Ошибка графики : "_cp + message);
    if (!reason.empty()) ConWriteLn(reason);
    if (ErrorLogOn)
        LogError(code, reason.empty() ? message : message + ": " + reason, "in SetGraph", 0);
    Halt(ExitStartFailed);
}

// The input the host was given cannot be used (a bad script): its reason alone, in
// the console and the log, and the code of a failed start.
[[noreturn]] void InputStartFailed(const std::string& reason) {
    ConWriteLn(reason);
    if (ErrorLogOn) LogError(0, reason, "in SetGraph", 0);
    Halt(ExitStartFailed);
}

void DrawDesktopProc(WinCore&, int16_t, int16_t, int16_t, int16_t) {
    DrawDesktop();
}

void CheckNetInIdle() {
    if (S().net.CheckMessages) S().net.CheckMessages();
}

}  // namespace

std::string DemoRecordFile() {
    return AddSlash(GetTempDir()) + "mubral.dem";
}

void SetFrameNetHooks(const FrameNetHooks& hooks) {
    S().net = hooks;
}
const FrameNetHooks& FrameNet() {
    return S().net;
}

bool IsSwitch(std::string_view name) {
    const std::string wanted = UpStr(Trim(name));
    return AnyWord([&](const std::string& word) { return word == wanted; });
}

std::string SwitchValue(std::string_view prefix) {
    const std::string wanted = UpStr(prefix);
    std::string rest;
    AnyWord([&](const std::string& word) {
        // The first match ends the search: "/CC1 /CC2" gives "1".
        if (word.compare(0, wanted.size(), wanted) != 0) return false;
        rest = word.substr(wanted.size());
        return true;
    });
    return rest;
}

void ReadSwitches() {
    StartRecordingUnlessDemo();
    if (IsSwitch("/NoHalt")) VMM().HaltOnMemError = false;
    if (IsSwitch("/XMS-")) VMM().MemMode = mmNoXMS;
    if (IsSwitch("/XMS+")) VMM().MemMode = mmXMS;
    WinsManState& wm = WinsMan();
    if (IsSwitch("/SaveBack-")) wm.SaveBack = false;
    if (IsSwitch("/SaveBack+")) wm.SaveBack = true;
    if (IsSwitch("/ReDraw+")) wm.ReDrawAll = true;
    if (IsSwitch("/ReDraw-")) wm.ReDrawAll = false;
    wm.UsePages = wm.ReDrawAll;
    if (IsSwitch("/Pages+")) wm.UsePages = true;
    if (IsSwitch("/Pages-")) wm.UsePages = false;
    ApplyClearColour();
    if (LockKeyOn(3)) Keyboard().KeyClick = false;
}

void SetGraph() {
    if (ComFace().TraceOn) ConWrite("SetGraph ");
    int driver = 0, mode = 0;
    GrChooseDevice(driver, mode);
    // The failures known before the device is asked: no adapter, no screen.
    if (driver < 0) GraphStartFailed(driver);
    if (!host::CurrentHost() && host::HostStartFailure() == host::HostFailure::Input)
        InputStartFailed(cp866::FromUtf8(host::HostStartError()));
    if (!host::CurrentHost())
        GraphStartFailed(graph::grNotDetected, cp866::FromUtf8(host::HostStartError()));
    GrOpen(driver, mode, "");
    int error = graph::GraphResult();
    if (error != graph::grOk) GraphStartFailed(error);

    PickButtonColours();
    WinsManState& wm = WinsMan();
    if (graph::GetMaxY() <= 200) {
        wm.SaveBack = true;
        wm.ReDrawAll = true;
    } else {
        wm.SaveBack = false;
        wm.ReDrawAll = true;
        wm.UsePages = true;
    }
    if (IsSwitch("/NoMouse")) {
        Mouse().NoMouse = true;
        return;
    }
    if (MouseReset()) {
        int previous = 0;
        MouseSetShape(1, previous);
        MouseShow();
    }
}

// maxY is the index of the last row, not the line count: a 480-line screen passes 479 and gets 49
// and 81, a 350-line one gets 49 and 55.
void CharScaleFor(int maxY, int& h, int& v) {
    if (maxY <= 200) {
        h = 47;
        v = 40;
    } else if (maxY <= 400) {
        h = 49;
        v = 55;
    } else {
        h = 49;
        v = 81;
    }
}

void LoadFonts() {
    const int maxY = graph::GetMaxY();
    if (maxY > 200) {
        ReadSettingsAtStart();
    } else {
        GrLayer().Fonts.Dialog.Font = 0;
        GrLayer().Fonts.Help.Font = 0;
        GrLayer().Fonts.Menu.Font = 0;
        GrLayer().Fonts.WindowTitle.Font = 0;
        GrLayer().Fonts.Read = false;
    }
    if (IsSwitch("/FONT")) GrLayer().Fonts.Menu.Font = 1;
    GrLayer().Fonts.Menu.Size = 1;

    int h = 0, v = 0;
    CharScaleFor(maxY, h, v);
    GrSetCharSize(h, 100, v, 100);
    // The stroked fonts follow the user scale; the small font (slot 2) gets a larger
    // one of its own, the bitmap font none.
    GrSetScaleOfSlots(SlotSet{1, 3, 4, 5, 6, 7, 8, 9, 10}, h, 100, v, 100, 0);
    GrSetSlotScale(2, static_cast<int>(std::lround(h * 2.7)), 100,
                   static_cast<int>(std::lround(v * 2.7)), 100, 0);
}

void OpenDesktop(bool open) {
    FrameState& s = S();
    if (s.desktop == 0 && open) {
        s.desktop = WinCreateEx(0, 0, static_cast<int16_t>(graph::GetMaxX()),
                                static_cast<int16_t>(graph::GetMaxY()), "", "", false, false,
                                wsDesktopWindow);
        WinOpen(s.desktop);
        WinAddDraw(s.desktop, DrawDesktopProc, nullptr);
    }
    if (open) DrawDesktop();
    if (IsSwitch("/pc")) {
        GrSetPcColors();
        Buttons().ButtonColours = TButtonColours{0, 9, 15, 1};
    } else {
        GrSetColors();
    }
}

std::uint32_t DesktopWindow() {
    return S().desktop;
}

void DrawDesktop() {
    MouseHidden hidden;
    if (ComFace().DoPattern) {
        DrawDesktopPattern(8);
    } else {
        const int c = graph::GetMaxColor();
        const int d = graph::GetMaxY() / c;
        const int width = GrMaxViewX();
        for (int i = 0; i < c; ++i) {
            graph::SetFillStyle(graph::SolidFill, i + 1);
            graph::Bar(0, i * d, width, (i + 1) * d);
        }
    }
}

void DemoEnd() {
    Keyboard().KeyFilter = nullptr;
    if (Menus().StatusWindow != 0) ShowStatus(StatusLabel, 0, 0);
}

void FrameDone() {
    FrameState& s = S();
    CrtState().TextAttr = s.startAttr;
    // The setter is tested again because the hooks may have been replaced since FrameInit.
    // Clearing the flag afterwards keeps a second call from setting the mode again.
    if (s.broadcastSaved && s.net.SetBroadcastMode) s.net.SetBroadcastMode(s.savedBroadcast);
    s.broadcastSaved = false;
}

void FrameInit() {
    NoteUnitStart("ComFace");
    FrameState& s = S();
    if (ComFace().TraceOn) ConWriteLn("Init ComFace");
    ComFace().ParamLine.clear();
    for (int i = 1; i <= ParamCount(); ++i) ComFace().ParamLine += StrCat(" ", ParamStr(i));
    GrSetSwitchTest(&IsSwitch);
    s.desktop = 0;
    s.startAttr = CrtState().TextAttr;
    ComFace().DoPattern = true;

    VMM().MemIOErrorFunc = &DiskErrorBox;
    InsertExitProc(&FrameDone, 1, "FrameDone");
    AddExitProc(&SaveSettings, "SaveSettings");
    host::SetKeepFunc(&SaveSettings);
    AddIdleProc(&CheckNetInIdle);
    Keyboard().DemoEndHook = &DemoEnd;

    s.broadcastSaved = false;
    if (s.net.GetBroadcastMode && s.net.SetBroadcastMode) {
        s.savedBroadcast = s.net.GetBroadcastMode();
        s.broadcastSaved = true;
        s.net.SetBroadcastMode(3);
    }
}
