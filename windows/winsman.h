// The window manager: one record per window, the stacking list (position 1 at the
// bottom, the last position on top), handles issued from 1 and never reused, and
// the screen repairs when windows are opened, brought forward, stepped back or closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/grlayer.h"
#include "gdi/mouse.h"
#include "windows/saveimg.h"

struct ScrollBarRec;
struct WinCore;
struct WindowRec;

// Paints a window's contents. Called with the window's own drawing state put back
// and the rectangle (0, 0, GrMaxViewX, GrMaxViewY) in viewport coordinates.
using DrawProc = void (*)(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Called instead of putting the background back when the window leaves the screen,
// with the corners of the previous viewport (screen coordinates). Only pair 1 counts.
using EraseProc = void (*)(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

constexpr int MaxWinPairs = 9;  // attachment slots and draw/erase pairs
constexpr int MaxTitleLength = 108;
constexpr int MaxHintLength = 120;

// Window states held in WinCore::State.
enum : uint8_t {
    wstClosed = 0,  // not on the screen
    wstHidden = 1,  // taken off the screen, may come back
    wstShown = 2,
    wstSelected = 3,  // shown and the drawing target (several windows may be)
};

// Style bits. Bits 1 ... 64 choose the decoration; a later bit replaces an earlier.
enum : uint32_t {
    wsPlain = 1,
    wsFrame = 2,
    wsTitle = 4,
    wsClose = 8,
    wsScroll = 16,
    wsFull = 32,
    wsButtons = 64,
    wsModal = 4096,    // WinHitTest looks at no window below this one
    wsDesktop = 8192,  // never hit, no window-part actions
};
constexpr uint32_t wsDesktopWindow = wsDesktop | wsPlain;  // 8193, the full-screen desktop

// Hit-result bits of WinHitTest and WinClick.
enum : uint32_t {
    hrScroll = 1,  // dx or dy holds the amount
    hrMoved = 2,
    hrSized = 4,
    hrClose = 8,
    hrExposed = 32,  // brought forward, or other windows uncovered
    hrMaximized = 64,
    hrRestored = 128,
    // An addition: the thumb of a scroll bar was dragged (with hrScroll); dx or dy
    // holds the bar's new position minus its old one.
    hrThumb = 256,
};
constexpr uint32_t hrDragged = hrMoved | hrExposed;               // 34
constexpr uint32_t hrMaximize = hrSized | hrMaximized;            // 68
constexpr uint32_t hrRestore = hrSized | hrExposed | hrRestored;  // 164

// "Name+Name" of the bits set, for messages and test output.
std::string HitResultName(uint32_t result);
std::string WinStateName(uint8_t state);

// What an attachment slot holds (WinCore::DataType; 0 = nothing known).
enum AttachmentType : uint8_t {
    BoxAttachment = 3,    // a message box (TBox*, dialogs/setbox.h)
    MenuAttachment = 4,   // a menu (TMenu*, dialogs/menus.h)
    ListAttachment = 7,   // a text list (TListHead*), released with the window
    LabelAttachment = 8,  // a label string (const std::string*) owned by the caller
    PlotAttachment = 9,   // a plot window's picture (TPlotWindowState*, app/shell/plot_window.h)
};

// The part of a window handed to draw and erase procedures.
struct WinCore {
    uint8_t State = wstClosed;
    uint32_t Handle = 0;           // 0 until the window joins the list
    void* Data[MaxWinPairs] = {};  // attachment slots 1 ... 9 (index 0 = slot 1)
    uint8_t DataType[MaxWinPairs] = {};
    uint8_t Count = 0;             // slots and draw/erase pairs in use, 0 ... 9
    std::string Title;             // at most 108 characters
    ImageHandle BackImage = 0;     // the screen under the window, 0 when absent
    ImageHandle ContentImage = 0;  // the window's own picture while hidden
    uint8_t SaveBack = 0;          // save the screen under the window when shown
    uint8_t ContentSaved = 0;      // ContentImage holds the window's picture
    ScreenRec PrevView{};          // viewport current before it was shown or selected
    ScreenRec OuterView{};         // equal to the outer rectangle
    ScreenRec ClientView{};        // inside the decoration
    CrtStateRec PrevCrt{};
    CrtStateRec OwnCrt{};
    DrawProc Draw[MaxWinPairs] = {};
    EraseProc Erase[MaxWinPairs] = {};
    GraphStateRec* DrawState = nullptr;  // own fonts, colours and viewport; owned
    WindowRec* Window = nullptr;         // the record this core belongs to
};

struct WindowRec {
    ScreenRec Outer{};  // screen coordinates, corners inclusive
    WinCore Core;
    uint32_t PrevTop = 0;             // handle on top when this one was opened
    ScrollBarRec* VertBar = nullptr;  // owned; nil when absent
    ScrollBarRec* HorBar = nullptr;
    uint8_t Colors[8] = {};    // C0 ... C7, see windowsl.h
    uint8_t LeftButton = 0;    // close button
    uint8_t RightButtons = 0;  // zoom buttons
    uint8_t TitleBar = 0;
    uint8_t Frame = 0;
    int32_t ZoomState = 0;  // 1 while maximised
    uint32_t Style = 0;
    ScreenRec Normal{};  // outer rectangle to go back to after maximising
    std::string Hint;    // at most 120 characters; empty for none
};

// Error stored in WinList's error field for a handle with no window.
constexpr int WinErrBadHandle = 1107;
constexpr int WinErrNotInList = 901;

// The ordered window list: position 1 is the bottom, Count() the top.
struct WinListRec {
    std::vector<std::unique_ptr<WindowRec>> Items;
    int Error = 0;
    int Count() const { return static_cast<int>(Items.size()); }
};

struct WinsManState {
    WinListRec WinList;
    uint32_t NextHandle = 0;
    std::vector<uint32_t> StateStack;
    bool SaveBack = true;    // "SaveBack": background flag of new windows
    bool ReDrawAll = false;  // "ReDrawAll": repaint all windows instead of peeling
    bool UsePages = false;   // "UsePages": repaint on the hidden page
};
WinsManState& WinsMan();

// Starts fresh: an empty list, handles from 1, and the exit steps registered
// (WinCloseAll, then the list and the stack are released).
void WinsManInit();

// Creates a closed window clipped into WorkArea; returns its handle. Title and hint
// are cut to 120 characters, the title then to 108.
uint32_t WinCreate(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title,
                   const std::string& hint, uint32_t style);
uint32_t WinCreateEx(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title,
                     const std::string& hint, bool saveBack, bool contentSaved, uint32_t style);

void WinOpen(uint32_t handle);  // show a closed window on top
// Brings the window forward (the windows above are taken off and put back as they
// were) and makes its client area the viewport, with its drawing state; state 3.
void WinSelect(uint32_t handle);
void WinRelease(uint32_t handle);  // step the window down one state
void WinClose(uint32_t handle);    // take it off the screen and delete it
void WinCloseAll();
void WinRedrawAll();
// Registers a draw/erase pair: its number 1 ... 9, the number an equal draw
// procedure already has, or 0 when nine pairs exist.
int WinAddDraw(uint32_t handle, DrawProc draw, EraseProc erase);
void WinAttach(uint32_t handle, int slot, void* data, uint8_t type);  // slot 1 ... Count
// Stores the title (cut to 108 characters) and redraws the band of a shown window.
void WinSetTitle(const std::string& title, uint32_t handle);
// What a left-button click did, from the top window down (a wsModal window is the
// last looked at, a wsDesktop window is never hit): the hit window is selected and
// acts on the click; the result has hrExposed added when it was not on top. 0 for a
// click on no window. dx, dy: the scroll amounts of hrScroll.
uint32_t WinHitTest(const MouseStateRec& mouse, int16_t& dx, int16_t& dy);
// The current viewport, console state and drawing state become the window's own.
void WinAccept(uint32_t handle);
// For draw procedures: redraws the window's decoration and selects its client area.
void WinRedrawFrame(WinCore& core);
// Maximises a shown window (see windowsl.h); select it first, as a click does.
void WinMaximize(uint32_t handle);
// Gives a maximised window its normal rectangle back, or maximises a normal one:
// what the zoom key does.
void WinToggleZoom(uint32_t handle);

WindowRec* WinFind(uint32_t handle);  // nil (and error 1107) when there is none
int WinIndexOf(uint32_t handle);      // 0 when there is none
WindowRec* WinAt(int position);       // nil outside 1 ... count
uint32_t WinHandleAt(int position);   // 0 outside 1 ... count
bool WinIsOpen(uint32_t handle);      // exists and state != 0
// Takes off the screen every window from the top down to position `first` whose
// outer rectangle meets the target's (corners count), pushing each window's state
// (0 for one left alone) on StateStack; returns how many were taken off.
int WinHideAbove(int first, int target);
// Pops the states pushed by WinHideAbove back onto positions first ... top; a
// window that was shown (2 or 3) comes back selected.
void WinShowFrom(int first);
// Closes an open window and removes it from the list; a window never opened stays.
void WinDelete(uint32_t handle);
