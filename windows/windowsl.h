// Window objects: the decoration of a window (frame, title band, buttons, scroll
// bars, hint band), its four states and the moves between them, and what a mouse
// click inside a window does (close, zoom, drag by the title band, scroll).
#pragma once

#include <cstdint>
#include <vector>

#include "windows/winsman.h"

// Decoration metrics, in pixels. FrameHeight becomes 3 and ButtonHeight follows
// the screen height (9 at 200 lines, 14 at 350, 18 otherwise) at every Open.
struct WinMetrics {
    int16_t FrameWidth = 4;
    int16_t FrameHeight = 2;
    int16_t ButtonWidth = 16;
    int16_t ButtonHeight = 14;
};
WinMetrics& WinMetric();

// Window colours C0 ... C7: button icon, button face, frame lines, (unused), title
// band, title text, light button edge, dark button edge.
enum { wcIcon, wcFace, wcFrame, wcSpare, wcTitleBand, wcTitleText, wcLight, wcDark };
// Scroll-bar colours S0 ... S9.
enum {
    bcFirstIcon, bcFirstFace, bcSecondIcon, bcSecondFace, bcThumbIcon, bcThumbFace,
    bcTrack, bcSeparator, bcLight, bcDark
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
    bhForward = 1,      // down or right arrow
    bhBack = 2,         // up or left arrow
    bhPageForward = 11,
    bhPageBack = 12,
};

// The exclusive-or outline shown while a window is dragged.
struct DragBoxRec {
    ScreenRec Box{};    // being dragged
    ScreenRec Drawn{};  // last drawn
    bool Shown = false;
};

// Starts fresh: metrics, colour sets and the working icon store.
void WindowsLInit();

// Copies the colour set for the device into the window / bar records.
void SetWinColors(WindowRec& win);
void SetBarColors(ScrollBarRec& bar);
// Decoration flags and scroll bars from the style (used when a window is created).
void SetDecoration(WindowRec& win);

void WinOpenObject(WindowRec& win);    // the Open sequence
// Frame, title band and title, both scroll bars, hint band and buttons. Leaves the
// viewport inside the frame when the window has one.
void WinRedraw(WindowRec& win);

void WinAccept(WindowRec& win);
void WinFirstShow(WinCore& core);
void WinShow(WinCore& core, bool withoutRedraw);
void WinStepDown(WinCore& core);
void WinCloseCore(WinCore& core);
void WinSetState(uint8_t target, WinCore& core);
// Takes a shown window off the screen (state 1). A window in state 2 is selected
// first, so that no second step down is refused with the sound.
void WinTakeOff(WinCore& core);

uint32_t WinClick(WindowRec& win, const MouseStateRec& mouse, int16_t& dx, int16_t& dy);
void WinMove(WindowRec& win, int16_t x, int16_t y);
void WinMaximize(WindowRec& win);
void WinRestore(WindowRec& win);

// Draw pairs and attachments.
int WinAddPair(WinCore& core, DrawProc draw, EraseProc erase);
int WinDrawIndex(const WinCore& core, DrawProc draw);
void WinSetAttachment(WinCore& core, int slot, void* data, uint8_t type);

// Scroll bars.
ScrollBarRec* BarCreate(int16_t min, int16_t max, int16_t step, int16_t pos);
void BarSetRange(ScrollBarRec& bar, int16_t min, int16_t max, int16_t step, int16_t pos);
// x1 = -1 shifts x1 and x2 by x2 instead of setting them; y1 = -1 likewise.
void BarSetRect(ScrollBarRec& bar, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void BarFree(ScrollBarRec*& bar);
void SetHorScroll(WindowRec& win);
void SetVertScroll(WindowRec& win);
// Move the thumb by a steps; coordinates of the current viewport are the window's.
void ReWriteHorScroll(ScrollBarRec* bar, int16_t a);
void MoveVertThumb(ScrollBarRec* bar, int16_t a);
void SetHorPos(WindowRec& win, int16_t target);
void SetVertPos(WindowRec& win, int16_t target);
void SetHorRange(WindowRec& win, int16_t min, int16_t max, int16_t step, int16_t pos);
void SetVertRange(WindowRec& win, int16_t min, int16_t max, int16_t step, int16_t pos);
// Which part of the bar the screen point (x, y) hits (bh* codes).
int HorBarHit(const WindowRec& win, int16_t x, int16_t y);
int VertBarHit(const WindowRec& win, int16_t x, int16_t y);

// A 3-D button with its icon, top-left at (x, y) in viewport coordinates.
void DrawButton3D(int16_t x, int16_t y, int iconColor, int faceColor, int lightColor,
                  int darkColor, const uint16_t* icon);
void DrawIcon(int16_t x, int16_t y, int width, int height, int color, const uint16_t* icon);

// The refusal sound of a state change a window cannot make.
void WinRefuse();
