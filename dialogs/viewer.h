// The text viewer: shows a string list in a window's client area one line a row and
// scrolls it with keys, mouse and scroll bars; in choose mode one row is highlighted
// and Enter or a click picks it. A copy of the visible page stays attached to the
// window so that the window manager can repaint it, also after the viewer returned.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/lists.h"
#include "windows/winsman.h"

constexpr int ViewMode = 1, ChooseMode = 2;

// WriteLine / DrawLines flags.
constexpr int wlNextRow = 2;                 // then to x = 0 on the next row
constexpr int wlBack = 4;                    // then back to where the text started
constexpr int wlClear = 16;                  // clear the viewport first
constexpr int wlTopRow = 64;                 // first to y = 1
constexpr int wlPage = wlClear | wlNextRow;  // 18: what the viewer draws with

struct ViewerUnit {
    // The lines' colour: ViewTextColor in view mode, AccentColor in choose mode.
    int ViewColour = 14;
};
ViewerUnit& Viewer();

// One viewer run. The current line is top + row - 1.
struct ViewerState {
    TListHead* list = nullptr;
    int mode = ViewMode;
    bool horizontal = true;
    int32_t top = 1;
    int32_t row = 1;     // stays 1 in view mode
    int16_t column = 1;  // first visible character of every line, 1 ... 255
    int16_t pageRows = 1;
    bool escaped = false;
    uint32_t window = 0;
    int32_t Lines() const { return list ? list->Count : 0; }
    int32_t Current() const { return top + row - 1; }
};

// The loop. Starts at the list's current position and leaves it on the current
// line, which is also the result; 0 without a list. The edit list is not used.
int16_t RunViewer(TListHead* list, TListHead* editList, int mode, bool horizontal, bool& escaped,
                  int font, uint32_t& window);
// View mode in the viewer font setting.
void ViewText(TListHead* list, uint32_t& window);
// Choose mode in the given font slot; the chosen line's number. escaped: cancelled.
int16_t ChooseLine(TListHead* list, bool& escaped, int font, uint32_t& window);

// Draw procedure: repaints the page copy attached to its pair with type 7.
void RedrawViewer(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Lets go of the page copy a viewer left in the window, which then repaints its
// client area blank; the viewer's pair stays, typed for a list, so that the next
// run attaches its page there.
void DropViewerPage(uint32_t window);

// Applies one key: -1 end, 0 the window was resized, 1 changed (redraw), 2 nothing
// changed (view mode only).
int ViewerKey(int key, ViewerState& s);

// One zone per row that fits in the viewport (key 0, no hot letter, no topic); the
// old list is disposed; nil when a zone could not be stored.
void BuildLineZones(TListHead* list, TListHead*& zones);

// Line output at the current position (flags above).
void WriteLine(std::string_view text, int flags);
// Line n of the list (empty past the end) from visible column `column` (0 = whole);
// the list's position := n.
void DrawListLine(TListHead* list, int32_t n, int flags, int column);
// Lines a ... b in ViewColour; while `complete` is false a waiting key stops the
// drawing between lines. complete := true when the last line was drawn.
void DrawLines(TListHead* list, int32_t a, int32_t b, int flags, int column, bool& complete);

// Starts fresh: ViewColour := ViewTextColor; the viewer hooks on these operations.
void ViewerInit();
