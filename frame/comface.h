// The application frame: the command-line switches, the graphics device with the
// fonts and colours chosen for it, the desktop window, the frame's place on the exit
// chain and in idle time, and the settings it saves and restores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the rest of the system reads and sets of the frame.
struct ComFaceState {
    // Diagnostic trace: when on, units write trace lines such as "Init ComFace" on the
    // console. A fixed setting of the system, off; FrameInit leaves it as it is.
    bool TraceOn = false;
    // All command-line parameters, each preceded by one blank (built by FrameInit).
    std::string ParamLine;
    // "DoPattern" (section "Screen"): the desktop shows the pattern instead of colour
    // bands.
    bool DoPattern = true;
};
ComFaceState& ComFace();

// The file "/DD" records into, in the temporary directory.
std::string DemoRecordFile();

// ---- Network seam ------------------------------------------------------------------
// The network-message unit fills this in at its start (before FrameInit, which keeps
// it). Empty members mean no network shell: nothing is saved, set or checked.
struct FrameNetHooks {
    int (*GetBroadcastMode)() = nullptr;  // the mode in force now
    void (*SetBroadcastMode)(int mode) = nullptr;
    void (*CheckMessages)() = nullptr;  // idle check, without asking for a reply
};
void SetFrameNetHooks(const FrameNetHooks& hooks);
const FrameNetHooks& FrameNet();

// ---- Switches ------------------------------------------------------------------------
// Whether a word of ParamLine equals name (both trimmed and upper-cased).
bool IsSwitch(std::string_view name);
// The rest of the first word that begins with prefix (upper-cased); "" when none.
std::string SwitchValue(std::string_view prefix);

// Applies the frame's switches in their fixed order, so that of a pair the later in
// this order wins whatever the command line's order: "/DD" (unless "/DEMO"),
// "/NoHalt", "/XMS-", "/XMS+", "/SaveBack-", "/SaveBack+", "/ReDraw+", "/ReDraw-",
// then UsePages := ReDrawAll, "/Pages+", "/Pages-", "/CCn"; Scroll Lock on turns
// the key click off.
void ReadSwitches();

// Chooses and opens the graphics device (graphics switches, "/HI"), picks the
// dialog colours, the window defaults by screen height and resets the mouse unless
// "/NoMouse". A device that cannot be opened ends the program with exit code 0
// after the message on the console.
void SetGraph();

// Font settings from the configuration file (screens above 200 lines), "/FONT",
// and the user character scale chosen by the screen height.
void LoadFonts();
// The user character scale (multipliers over 100) for a screen of maxY + 1 lines.
void CharScaleFor(int maxY, int& h, int& v);

// Opens the full-screen desktop window once (when open is true) and draws it;
// chooses the "/pc" or the standard colour scheme.
void OpenDesktop(bool open);
// Handle of the desktop window, 0 before OpenDesktop opened it.
std::uint32_t DesktopWindow();
// The desktop's drawing: the pattern when DoPattern, else GetMaxColor horizontal
// bands of colours 1, 2, ... each GetMaxY div GetMaxColor pixels high.
void DrawDesktop();

// DemoEndHook: a played recording has ended; the default key filter comes back
// and the status line shows its label again.
void DemoEnd();

// Exit step, last of all: the console attribute found at start and the broadcast
// mode saved by FrameInit are put back.
void FrameDone();

// The frame's initialisation, last of the toolkit units: builds ParamLine, installs
// the disk-error box as MemIOErrorFunc, FrameDone first and SaveSettings last on
// the exit chain, the network check in idle time, DemoEnd as DemoEndHook, and sets
// the broadcast mode to 3 after saving it. Tests call it again to start fresh.
void FrameInit();
