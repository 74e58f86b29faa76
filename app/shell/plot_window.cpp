/*
 * Shows the course of a freshly run search as a picture in a modal window, where keys change the
 * view, the pair of variables and the replay position. ShowSearchPlot runs the search, fills a
 * state on its stack, opens the window and stays in the key loop until it is closed. The window
 * holds a pointer to that state, so redraws by the window system and repaints after a key use the
 * same data and options.
 */
#include "app/shell/plot_window.h"

#include <algorithm>

#include "app/core/search.h"
#include "app/picture/plot_drawing.h"
#include "app/shell/help_topics.h"
#include "app/shell/optimize.h"
#include "app/shell/search_run.h"
#include "dialogs/grhelp.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/cp866.h"
#include "support/fileutil.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace {

// The cast holds only while PlotAttachment marks nothing but a TPlotWindowState; OpenPlotWindow
// registers the same callback and tag.
TPlotWindowState* StateOf(WinCore& core) {
    return static_cast<TPlotWindowState*>(WinDrawData(core, RedrawPlot, PlotAttachment));
}

// The picture in the selected window's client area.
void DrawClient(const TPlotWindowState& state) {
    GraphStateRec* saved = nullptr;
    GrPushState(saved);
    MouseHide();
    // The view maxima are last coordinates, so a maximum of 599 means a width of 600.
    DrawPlot(state.Data, state.Options, GrMaxViewX() + 1, GrMaxViewY() + 1);
    MouseShow();
    GrPopState(saved);
}

void Repaint(uint32_t window, const TPlotWindowState& state) {
    WinSelect(window);
    DrawClient(state);
}

// The outer rectangle the window opens with: over the main window.
ScreenRec PlotWindowRect() {
    // Without a main window the rectangle comes from the screen: maxima of 639 and 349 give 8, 34,
    // 607, 314.
    if (WindowRec* main = WinFind(Optimize().MainWindow)) return main->Outer;
    const int maxX = graph::GetMaxX(), maxY = graph::GetMaxY();
    return {8, static_cast<int16_t>(maxY * 2 / 20), static_cast<int16_t>(maxX * 19 / 20),
            static_cast<int16_t>(maxY * 18 / 20)};
}

}  // namespace

void RedrawPlot(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    WinRedrawFrame(core);
    if (const TPlotWindowState* state = StateOf(core)) DrawClient(*state);
}

uint32_t OpenPlotWindow(TPlotWindowState& state, const ScreenRec& outer) {
    // Where the host can hand the user a picture (a browser's download), F2 does.
    const uint32_t window = WinCreate(
        outer.x1, outer.y1, outer.x2, outer.y2, "График поиска"_cp,
        CanOfferPicture()
            ? std::string(
                  "Tab - вид, 1...4 - перем., стрелки Home End - проходы, Пробел, F2 - PNG, Esc"_cp)
            : std::string(
                  "Tab - вид, 1...4 - переменные, стрелки Home End - проходы, Пробел - показ, Esc"_cp),
        wsFull | wsModal);
    const int pair = WinAddDraw(window, RedrawPlot, nullptr);
    // Attached before WinOpen, so that a redraw from then on finds its data. The state must
    // outlive the window.
    WinAttach(window, pair, &state, PlotAttachment);
    WinOpen(window);
    DrawClient(state);
    return window;
}

namespace {

// The replay's next position from `at` (0: the whole search) after a key; the
// whole search again at its last row.
int ReplayStep(int at, int rows, int key) {
    // Position 0 is the whole search, so partial ones run from 1 to rows - 1. With 5 rows, Right
    // goes 0, 1, 2, 3, 4, 0, while Left goes from 0 to 4 and down to 1, where it stays.
    if (rows < 2) return 0;
    switch (key) {
        case kc::Right:
            if (at == 0) return 1;
            return at + 1 >= rows ? 0 : at + 1;
        case kc::Left:
            if (at == 0) return rows - 1;
            return std::max(1, at - 1);
        case kc::Home:
            return 1;
        case kc::End:
            return 0;
        default:
            return at;
    }
}

}  // namespace

void PlayReplay(uint32_t window, TPlotWindowState& state) {
    TPlotOptions& o = state.Options;
    const int rows = static_cast<int>(state.Data.Rows.size());
    if (rows < 2) return;
    // A long search plays in at most ReplayPlayTicks steps.
    const int stride = std::max(1, (rows + ReplayPlayTicks - 1) / ReplayPlayTicks);
    // Play goes on from the position the arrows reached; only the whole search starts over at row
    // 1.
    if (o.ReplayRows == 0) o.ReplayRows = 1;
    Repaint(window, state);
    Real mark = 0;
    Elapsed(mark, true);
    while (o.ReplayRows != 0) {
        RunIdleProcs();
        if (KeyAvailable()) {
            // The key is taken from the queue so that PlotWindowKey never sees it. ReplayRows
            // stays, and the next Space resumes there.
            GetKey();  // any key stops, and does nothing else
            return;
        }
        if (Elapsed(mark, false) * 1000 < ReplayPlayMs) continue;
        Elapsed(mark, true);
        // Reaching or passing the last row gives 0, which shows the whole search and ends the
        // loop: 10 rows with a stride of 3 play as 1, 4, 7, 0.
        o.ReplayRows = o.ReplayRows + stride >= rows ? 0 : o.ReplayRows + stride;
        Repaint(window, state);
    }
}

// Returns true only for Esc, which ends the window's loop. Keys that change an option break out of
// the switch to the repaint at the end; the others return early and spare a redraw.
bool PlotWindowKey(uint32_t window, TPlotWindowState& state, int key) {
    TPlotOptions& o = state.Options;
    switch (key) {
        case kc::Esc:
            return true;
        case kc::F2:
            if (const WindowRec* w = WinFind(window); w && CanOfferPicture())
                OfferPicture(w->Outer.x1, w->Outer.y1, w->Outer.x2, w->Outer.y2,
                             "optigrad-plot.png");
            return false;
        case kc::Right:
        case kc::Left:
        case kc::Home:
        case kc::End: {
            const int next =
                ReplayStep(o.ReplayRows, static_cast<int>(state.Data.Rows.size()), key);
            if (next == o.ReplayRows) return false;
            o.ReplayRows = next;
            break;
        }
        case kc::Space:
            PlayReplay(window, state);
            return false;
        case kc::Tab:
        case kc::ShiftTab:
            o.View = o.View == PlotView::Map ? PlotView::FByPass : PlotView::Map;
            break;
        case '1':
        case '2':
        case '3':
        case '4': {
            // The digits pick map variables, so the other view ignores them.
            if (o.View != PlotView::Map) return false;
            const TPlotPair before = o.Pair;
            o.Pair = ChoosePairVariable(o.Pair, key - '1');
            if (o.Pair.H() == before.H() && o.Pair.V() == before.V()) return false;
            break;
        }
        default:
            return false;
    }
    Repaint(window, state);
    return false;
}

void RunPlotWindow(uint32_t window, TPlotWindowState& state) {
    const HelpContext help(ht::SearchPlot);
    for (;;) {
        RunIdleProcs();
        WinSelect(window);
        if (KeyAvailable()) {
            if (PlotWindowKey(window, state, GetKey())) break;
            continue;
        }
        MouseStateRec m;
        MouseRead(m);
        int16_t dx = 0, dy = 0;
        const uint32_t hit = WinHitTest(m, dx, dy);
        if (hit & hrClose) break;
    }
    // Input still queued is dropped before the window goes, so it does not act on what runs next.
    FlushInput();
    WinClose(window);
}

void ShowSearchPlot() {
    // Puts Step and X back first, so the search repeats the last request from its start point.
    ResetToStart();
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Nowhere);
    WinRelease(Optimize().MainWindow);
    if (!OutputsTable(outcome)) return;
    TPlotWindowState state;
    state.Data = PlotDataOfLastSearch(outcome);
    state.Options.Pair = DefaultPair(state.Data);
    const uint32_t window = OpenPlotWindow(state, PlotWindowRect());
    // Returns only after closing the window, so the pointer attached to it never outlives the
    // local state.
    RunPlotWindow(window, state);
}
