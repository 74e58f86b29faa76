// The plot window «График поиска»: the last search drawn as a map of F with its
// path or as F by pass, by the window's own draw procedure, so that it comes back
// whole after being covered, moved, maximised or restored. Tab switches the
// views, 1 ... 4 choose the map's variables, Esc or the close button closes it.
#pragma once

#include <cstdint>

#include "app/core/plot.h"

// The window it draws into and the rectangle it opens at (windows/winsman.h,
// gdi/grlayer.h): the results menu's command needs neither.
struct WinCore;
struct ScreenRec;

// The window's picture state, attached as PlotAttachment; owned by the caller,
// not released with the window.
struct TPlotWindowState {
    TPlotData Data;
    TPlotOptions Options;
};

// The window's draw procedure: decoration, then the picture at the client
// area's size.
void RedrawPlot(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Creates and opens the window at `outer` (screen pixels) with the state
// attached (the caller keeps it alive until the window is closed) and draws it.
uint32_t OpenPlotWindow(TPlotWindowState& state, const ScreenRec& outer);
// What a key does in the window: true when it closes it (Esc). Tab and Shift+Tab
// switch the view, 1 ... 4 change the map's pair; → and ← replay the search a
// row at a time (the first → shows the first row; → at the last row, or End,
// shows the whole search again), Home goes to the first row, Space plays the
// replay (PlayReplay). The picture is drawn again when it changed.
bool PlotWindowKey(uint32_t window, TPlotWindowState& state, int key);

// Plays the replay from the row shown (the first, when the whole search is) a
// step every ReplayPlayMs, to the whole search; any key stops it where it is.
inline constexpr int ReplayPlayMs = 200;
inline constexpr int ReplayPlayTicks = 150;  // a longer search steps several rows at a time
void PlayReplay(uint32_t window, TPlotWindowState& state);
// Polls keys and clicks until Esc or the close button, then closes the window.
void RunPlotWindow(uint32_t window, TPlotWindowState& state);

// The results menu's item (once there is a function): the last request again
// from its start values, drawn in the window until it is closed.
void ShowSearchPlot();
