// The mouse: presence, the cursor with its show balance and shapes, position and
// buttons, display page. Every operation except MouseReset does nothing without a
// mouse, so callers never have to ask.
#pragma once

#include <cstdint>

struct MouseStateRec {
    std::int16_t x = 0, y = 0;                     // screen pixels of the current mode
    std::uint8_t left = 0, right = 0, middle = 0;  // 1 = down
};

struct MouseHotSpot {
    std::uint8_t x = 0, y = 0;
};

struct MouseUnit {
    bool MousePresent = false;
    std::int16_t ShowBalance = 0;  // shows minus hides, counted only with a mouse
    std::uint8_t CursorShape = 0;  // last shape selected with MouseSetShape (1..3)
    MouseHotSpot HotSpot;          // of the cursor shape last defined
    bool NoMouse = false;          // set by start-up for "/NoMouse": MouseReset finds none
};
MouseUnit& Mouse();

// Fresh state (no mouse, balance 0, shape 0) and MouseDone on the exit chain.
void MouseInit();

// Asks for the mouse: present when the host has a pointer and NoMouse is off. The
// cursor is reset to the default shape, hidden, on page 0; HotSpot (0, 0).
bool MouseReset();
void MouseShow();
void MouseHide();
// Hides the cursor for the lifetime of the guard (hide and show nest by count).
struct MouseHidden {
    MouseHidden() { MouseHide(); }
    ~MouseHidden() { MouseShow(); }
    MouseHidden(const MouseHidden&) = delete;
    MouseHidden& operator=(const MouseHidden&) = delete;
};
// Position and buttons; all zero without a mouse. A button that went down since
// the last read shows as down once, even when it is up again already.
void MouseRead(MouseStateRec& rec);
bool MouseAnyButton();
// The mouse wheel (an addition to the driver's calls): notches turned since the
// last call, positive away from the user (up), as far as the input polls so far
// took them in; 0 without a mouse.
int MouseWheel();
void MouseMoveTo(int x, int y);
// masks: 16 screen-mask words (AND) then 16 cursor-mask words (XOR), row 0 first,
// bit 15 = leftmost pixel.
void MouseDefineCursor(int hotX, int hotY, const std::uint16_t masks[32]);
// The page the cursor is drawn on (it shows only while that page is visible).
void MouseSetPage(int page);
// Shape 1 hand, 2 hourglass, 3 broad hand, 0 the default cursor (the show balance
// is replayed on it). previous := the shape selected before. There is no other
// shape (a contract break).
void MouseSetShape(int shape, int& previous);
// Exit step: with a mouse, reset it once more (the cursor goes) and forget it.
void MouseDone();

// The masks of shape 1..3 (32 words), or of the default cursor for 0.
const std::uint16_t* MouseShapeMasks(int shape);
// Whether the cursor is on the screen now (the driver's own counter is at 0).
bool MouseCursorVisible();
