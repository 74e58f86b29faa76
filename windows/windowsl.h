// Window objects: the decoration of a window (frame, title band, buttons, scroll
// bars, hint band), its four states and the moves between them, and what a mouse
// click inside a window does (close, zoom, drag by the title band, scroll).
#pragma once

#include <cstdint>
#include <vector>

#include "windows/winsman.h"

// Decoration metrics, in pixels. FrameHeight becomes 3 and ButtonHeight follows
// the screen height (TitleBarHeightFor) at every Open.
struct WinMetrics {
    int16_t FrameWidth = 4;
    int16_t FrameHeight = 2;
    int16_t ButtonWidth = 16;
    int16_t ButtonHeight = 14;
};
WinMetrics& WinMetric();

// The height of the title bar and its buttons on a screen whose last line is maxY:
// 9 at 200 lines, 14 at 350, 18 otherwise.
int16_t TitleBarHeightFor(int maxY);
// ButtonHeight := the title-bar height for the screen now open.
void SetTitleBarHeight();

// Window colours C0 ... C7: button icon, button face, frame lines, (unused), title
// band, title text, light button edge, dark button edge.
enum { wcIcon, wcFace, wcFrame, wcSpare, wcTitleBand, wcTitleText, wcLight, wcDark };
// Scroll-bar colours S0 ... S9.
enum {
    bcFirstIcon,
    bcFirstFace,
    bcSecondIcon,
    bcSecondFace,
    bcThumbIcon,
    bcThumbFace,
    bcTrack,
    bcSeparator,
    bcLight,
    bcDark
};

// A 10 x 6 one-colour picture: six rows, bit 9 the leftmost column.
using WinIcon = uint16_t[6];
extern const WinIcon IconCross, IconBlank, IconTriangleDown, IconTriangleUp, IconArrowDown,
    IconArrowUp, IconArrowRight, IconArrowLeft;

struct ScrollBarRec {
    std::vector<uint8_t> ThumbBack;  // saved background under the thumb (image); may be empty
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // relative to the window's top-left corner
    int16_t Min = 0, Max = 0, Step = 0, Pos = 0;
    uint8_t RectSet = 0, RangeSet = 0, Drawn = 0;
    uint8_t Colors[10] = {};
};

// Part codes of HorBarHit / VertBarHit.
enum : int {
    bhNone = 0,
    bhForward = 1,  // down or right arrow
    bhBack = 2,     // up or left arrow
    bhPageForward = 11,
    bhPageBack = 12,
};

// The exclusive-or outline shown while a window is dragged.
struct DragBoxRec {
    ScreenRec Box{};    // being dragged
    ScreenRec Drawn{};  // last drawn
    bool Shown = false;
};

// Starts fresh: metrics, colour sets and the working icon store; registers
// WindowsLDone, which takes a drag outline still on the screen away.
void WindowsLInit();
void WindowsLDone();

// Copies the colour set for the device into the window / bar records.
void SetWinColors(WindowRec& win);
void SetBarColors(ScrollBarRec& bar);
// Decoration flags and scroll bars from the style (used when a window is created).
void SetDecoration(WindowRec& win);

// The Open sequence: first show (background saved, area cleared), decoration,
// the viewport shrunk to the client area and taken as the window's own; state 3.
void WinOpenObject(WindowRec& win);
// Frame, title band and title, both scroll bars, hint band and buttons. Leaves the
// viewport inside the frame when the window has one.
void WinRedraw(WindowRec& win);

// The current viewport, console state and drawing state become the window's own.
void WinAccept(WindowRec& win);
// States (WinCore::State): 0 closed, 1 hidden, 2 shown, 3 shown and selected. A
// change a window cannot make sounds the refusal and changes nothing.
// 0 -> 3: the background is saved (unless an erase procedure stands in for it).
void WinFirstShow(WinCore& core);
// -> 3. With redraw the window is painted: by its draw procedures, else from its
// content image, else (coming back from hidden) cleared. A window already on the
// screen keeps its picture when it has neither.
void WinShow(WinCore& core, bool withoutRedraw);
// 3 -> 2 (deselected), 2 -> 1 (its picture saved, its background put back).
void WinStepDown(WinCore& core);
// -> 0: the background put back (a hidden window paints nothing), images, drawing
// state and list attachments released.
void WinCloseCore(WinCore& core);
void WinSetState(uint8_t target, WinCore& core);
// Takes a shown window off the screen (state 1). A window in state 2 is selected
// first, so that no second step down is refused with the sound.
void WinTakeOff(WinCore& core);

// What a click at the screen point of `mouse` does inside the window: hrClose in the
// left end of the title band, hrMaximize / hrRestore on the zoom buttons (0 when the
// window is already so), hrDragged after following the mouse with an outline until
// the button is released (the window moves once, on release), hrScroll with the
// amount in dx or dy on a scroll bar, else 0.
uint32_t WinClick(WindowRec& win, const MouseStateRec& mouse, int16_t& dx, int16_t& dy);
// Moves a shown window's top-left to (x, y) in screen pixels, kept inside WorkArea.
void WinMove(WindowRec& win, int16_t x, int16_t y);
// A shown window fills WorkArea / gets its normal rectangle back. A window without
// draw procedures comes back cleared with its decoration at the new size.
void WinMaximize(WindowRec& win);
void WinRestore(WindowRec& win);

// Draw pairs and attachments. A pair's number 1 ... 9; a draw procedure already
// registered keeps its number; 0 when nine pairs exist. A nil draw procedure always
// takes a new pair (it only opens an attachment slot).
int WinAddPair(WinCore& core, DrawProc draw, EraseProc erase);
// The pair of a draw procedure, 0 when it has none.
int WinDrawIndex(const WinCore& core, DrawProc draw);
// Only slots 1 ... Count; other slots are ignored.
void WinSetAttachment(WinCore& core, int slot, void* data, uint8_t type);
// What a draw procedure keeps for its window: the attachment in the slot of `draw`,
// when it is of `type` (nullptr otherwise). `draw` must be one of the window's draw
// procedures (a contract break otherwise).
void* WinDrawData(const WinCore& core, DrawProc draw, uint8_t type);

// Scroll bars. Ranges keep min <= pos <= max and step <= max - min.
ScrollBarRec* BarCreate(int16_t min, int16_t max, int16_t step, int16_t pos);
void BarSetRange(ScrollBarRec& bar, int16_t min, int16_t max, int16_t step, int16_t pos);
// x1 = -1 shifts x1 and x2 by x2 instead of setting them; y1 = -1 likewise.
void BarSetRect(ScrollBarRec& bar, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void BarFree(ScrollBarRec*& bar);
// Draws the window's horizontal / vertical bar with its thumb at the minimum.
void SetHorScroll(WindowRec& win);
void SetVertScroll(WindowRec& win);
// Moves a drawn thumb by a steps (right / up for a > 0), stopping at the ends of the
// range; the current viewport must be the window's outer one. Only the thumb's own
// rectangles are redrawn.
void ReWriteHorScroll(ScrollBarRec* bar, int16_t a);
void MoveVertThumb(ScrollBarRec* bar, int16_t a);
// The thumb to a position (with step 1 exactly there); the viewport is kept.
void SetHorPos(WindowRec& win, int16_t target);
void SetVertPos(WindowRec& win, int16_t target);
void SetHorRange(WindowRec& win, int16_t min, int16_t max, int16_t step, int16_t pos);
void SetVertRange(WindowRec& win, int16_t min, int16_t max, int16_t step, int16_t pos);
// Which part of the bar the screen point (x, y) hits (bh* codes).
int HorBarHit(const WindowRec& win, int16_t x, int16_t y);
int VertBarHit(const WindowRec& win, int16_t x, int16_t y);

// A 3-D button with its icon, top-left at (x, y) in viewport coordinates.
void DrawButton3D(int16_t x, int16_t y, int iconColour, int faceColour, int lightColour,
                  int darkColour, const uint16_t* icon);
void DrawIcon(int16_t x, int16_t y, int width, int height, int color, const uint16_t* icon);

// The refusal sound of a state change a window cannot make.
void WinRefuse();
