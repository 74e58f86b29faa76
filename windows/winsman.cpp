#include "windows/winsman.h"

#include <algorithm>

#include "memory/vmm.h"
#include "support/contract.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/strutil.h"
#include "windows/windowsl.h"

namespace {

WinsManState gState;

bool OutOfMemoryState() {
    return VMM().VMMError == vmeOutOfMemory;
}

// Corners are inclusive, so rectangles sharing a single column or row meet: x2 = 100 meets x1 =
// 100 but not x1 = 101.
bool Intersect(const ScreenRec& a, const ScreenRec& b) {
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

int TopPosition() {
    return gState.WinList.Count();
}

// Moves the window at position pos to the top of the list.
void MoveToTop(int pos) {
    // The windows above pos each drop by one: with A B C D and pos 2 the list becomes A C D B.
    // Only the owning pointers move, so a WindowRec pointer held by a caller stays valid, but a
    // position found earlier does not. pos must lie in 1 ... Count().
    auto& items = gState.WinList.Items;
    auto it = items.begin() + (pos - 1);
    std::rotate(it, it + 1, items.end());
}

// Selects the drawing context of a window: drawing state, client viewport, console.
void SelectContext(WinCore& core) {
    GrRestoreState(core.DrawState);
    GrPutView(core.ClientView);
    GrRestoreCrt(core.OwnCrt);
}

void PushState(uint32_t value) {
    gState.StateStack.push_back(value);
}

// The 0 returned for an empty stack is the value WinShowFrom reads as "leave this window alone".
uint32_t PopState() {
    if (!ContractHolds(!gState.StateStack.empty(),
                       "WinShowFrom: more windows to put back than WinHideAbove took off"))
        return 0;
    const uint32_t v = gState.StateStack.back();
    gState.StateStack.pop_back();
    return v;
}

// Drops every record with what it owns in ordinary memory (drawing state, scroll
// bars). Saved images belong to the memory manager, which releases its blocks itself.
void ReleaseList() {
    for (auto& w : gState.WinList.Items) {
        delete w->Core.DrawState;
        w->Core.DrawState = nullptr;
        BarFree(w->VertBar);
        BarFree(w->HorBar);
    }
    gState.WinList.Items.clear();
    gState.WinList.Error = 0;
}

// Closing has to come first because it works through the list. ReleaseList then drops what
// WinCloseAll leaves behind: windows that were never opened, and the whole list when it gives up
// for lack of memory.
void ExitWinsMan() {
    WinCloseAll();
    ReleaseList();
}

void ExitStateStack() {
    gState.StateStack.clear();
}

// A copy of the handles, since closing a window erases its entry and shifts the positions a loop
// would be counting on.
std::vector<uint32_t> HandlesFromTop() {
    std::vector<uint32_t> handles;
    for (int i = TopPosition(); i >= 1; --i) handles.push_back(WinHandleAt(i));
    return handles;
}

}  // namespace

WinsManState& WinsMan() {
    return gState;
}

void WinsManInit() {
    NoteUnitStart("WinsMan");
    ReleaseList();
    // WinCreateEx increments before it issues, so the first handle is 1 and 0 stays free to mean
    // "no window".
    gState.NextHandle = 0;
    gState.StateStack.clear();
    AddExitProc(ExitStateStack, "WinsMan stack");  // runs after the windows are closed
    AddExitProc(ExitWinsMan, "WinsMan");
}

std::string HitResultName(uint32_t result) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kNames[] = {{hrScroll, "hrScroll"},     {hrMoved, "hrMoved"},
                  {hrSized, "hrSized"},       {hrClose, "hrClose"},
                  {hrExposed, "hrExposed"},   {hrMaximized, "hrMaximized"},
                  {hrRestored, "hrRestored"}, {hrThumb, "hrThumb"}};
    if (result == 0) return "0";
    std::string out;
    for (const auto& n : kNames)
        if (result & n.bit) {
            if (!out.empty()) out += "+";
            out += n.name;
            result &= ~n.bit;
        }
    if (result) {
        if (!out.empty()) out += '+';
        out += std::to_string(result);
    }
    return out;
}

std::string WinStateName(uint8_t state) {
    switch (state) {
        case wstClosed:
            return "closed";
        case wstHidden:
            return "hidden";
        case wstShown:
            return "shown";
        case wstSelected:
            return "selected";
        default:
            return "state " + std::to_string(state);
    }
}

// ---------------------------------------------------------------- lookup

WindowRec* WinFind(uint32_t handle) {
    for (int i = TopPosition(); i >= 1; --i) {
        WindowRec* w = gState.WinList.Items[i - 1].get();
        if (w->Core.Handle == handle) return w;
    }
    gState.WinList.Error = WinErrBadHandle;
    return nullptr;
}

int WinIndexOf(uint32_t handle) {
    for (int i = TopPosition(); i >= 1; --i)
        if (gState.WinList.Items[i - 1]->Core.Handle == handle) return i;
    gState.WinList.Error = WinErrNotInList;
    return 0;
}

WindowRec* WinAt(int position) {
    if (position < 1 || position > TopPosition()) return nullptr;
    return gState.WinList.Items[position - 1].get();
}

uint32_t WinHandleAt(int position) {
    WindowRec* w = WinAt(position);
    return w ? w->Core.Handle : 0;
}

// A hidden window counts as open; only state 0 does not.
bool WinIsOpen(uint32_t handle) {
    WindowRec* w = WinFind(handle);
    return w && w->Core.State != wstClosed;
}

namespace {

// The title of the topmost open window that has one, for the host to show.
void AnnounceTopTitle() {
    for (int i = TopPosition(); i >= 1; --i) {
        const WindowRec* w = WinAt(i);
        if (w->Core.State != wstClosed && !w->Core.Title.empty()) {
            NoteTopTitle(w->Core.Title);
            return;
        }
    }
    NoteTopTitle("");
}

}  // namespace

// ---------------------------------------------------------------- creation

namespace {

// A window placed for a larger screen (the fixed dialogs are laid out for 640 x 350)
// that runs past the far edge is moved back towards the near one as far as it can go;
// what still does not fit is then cut by the caller. A window that fits stays put.
void ShiftIntoWorkArea(int16_t& low, int16_t& high, int16_t areaLow, int16_t areaHigh) {
    // With an area of 0 ... 639, a window at 600 ... 700 shifts by min(61, 600) = 61 to 539 ...
    // 639. One at 50 ... 800 shifts by min(161, 50) = 50 to 0 ... 750, and the caller cuts it at
    // 639.
    if (high <= areaHigh || low <= areaLow) return;
    const int shift = std::min(high - areaHigh, low - areaLow);
    low = static_cast<int16_t>(low - shift);
    high = static_cast<int16_t>(high - shift);
}

}  // namespace

uint32_t WinCreate(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title,
                   const std::string& hint, uint32_t style) {
    return WinCreateEx(x1, y1, x2, y2, title, hint, gState.SaveBack, false, style);
}

uint32_t WinCreateEx(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& title,
                     const std::string& hint, bool saveBack, bool contentSaved, uint32_t style) {
    auto rec = std::make_unique<WindowRec>();
    WindowRec& w = *rec;
    ShiftIntoWorkArea(x1, x2, GrLayer().WorkArea.x1, GrLayer().WorkArea.x2);
    ShiftIntoWorkArea(y1, y2, GrLayer().WorkArea.y1, GrLayer().WorkArea.y2);
    ScreenRec r{std::max(x1, GrLayer().WorkArea.x1), std::max(y1, GrLayer().WorkArea.y1),
                std::min(x2, GrLayer().WorkArea.x2), std::min(y2, GrLayer().WorkArea.y2)};
    w.Outer = r;
    w.Core.OuterView = r;
    w.Normal = r;
    w.Core.Window = &w;
    w.Hint = Cap(hint, MaxHintLength);
    w.Core.Title = Cap(Cap(title, MaxHintLength), MaxTitleLength);
    w.Core.SaveBack = saveBack;
    w.Core.ContentSaved = contentSaved;
    w.ZoomState = 0;
    w.Style = style;
    SetWinColors(w);
    SetDecoration(w);
    gState.WinList.Items.push_back(std::move(rec));
    ++gState.NextHandle;
    w.Core.Handle = gState.NextHandle;
    return w.Core.Handle;
}

// ---------------------------------------------------------------- stacking

namespace {

// Which windows from position first up must leave the screen for the target: those
// that meet the target, and every window above one of them that meets it (putting
// back a window's background would otherwise paint over a window above it).
std::vector<bool> WindowsToTakeOff(int first, int target) {
    const int top = TopPosition();
    // Indexed by list position; entry 0 is unused.
    std::vector<bool> off(static_cast<size_t>(top) + 1, false);
    const WindowRec* t = WinAt(target);
    if (!ContractHolds(t != nullptr, "WinHideAbove: the target is not a position in the list"))
        return off;
    for (int c = std::max(first, 1); c <= top; ++c)
        off[c] = c != target && Intersect(WinAt(c)->Outer, t->Outer);
    // Repeats until a pass adds nothing, which carries the overlap up through a chain. If window 2
    // meets the target at 1, and window 3 meets only window 2, the first step marks 2 and this
    // loop marks 3.
    for (bool grown = true; grown;) {
        grown = false;
        for (int c = std::max(first, 1); c <= top; ++c) {
            if (off[c] || c == target) continue;
            for (int d = std::max(first, 1); d < c && !off[c]; ++d)
                if (off[d] && Intersect(WinAt(c)->Outer, WinAt(d)->Outer)) off[c] = grown = true;
        }
    }
    return off;
}

}  // namespace

// Pushes one entry for every position from the top down to first, with 0 for a window left alone.
// The stack thus lines up with positions, and WinShowFrom must later walk the same number of them.
// With first 2 and four windows, the entries for 4, 3, 2 are pushed and come back as 2, 3, 4.
int WinHideAbove(int first, int target) {
    int n = 0;
    const std::vector<bool> off = WindowsToTakeOff(first, target);
    for (int c = TopPosition(); c >= first; --c) {
        WindowRec* w = WinAt(c);
        if (w && off[c]) {
            ++n;
            // Read before WinTakeOff, which changes the state to hidden.
            PushState(w->Core.State);
            WinTakeOff(w->Core);
        } else {
            PushState(0);
        }
    }
    return n;
}

// Goes upwards, the reverse of the hiding order, so each window returns over those below it and
// receives its own entry from the stack.
void WinShowFrom(int first) {
    for (int i = first; i <= TopPosition(); ++i) {
        const uint32_t v = PopState();
        WindowRec* w = WinAt(i);
        if (v > 0 && w) WinSetState(static_cast<uint8_t>(v), w->Core);
    }
}

void WinOpen(uint32_t handle) {
    WindowRec* w = WinFind(handle);
    const int pos = WinIndexOf(handle);
    if (!w || pos == 0 || w->Core.State != wstClosed) return;
    w->PrevTop = WinHandleAt(TopPosition());
    if (pos != TopPosition()) MoveToTop(pos);
    WinOpenObject(*w);
    AnnounceTopTitle();
}

void WinSelect(uint32_t handle) {
    WindowRec* w = WinFind(handle);
    const int pos = WinIndexOf(handle);
    if (!w || pos == 0) return;
    WinCore& core = w->Core;
    if (core.State == wstClosed) {
        SelectContext(core);
        return;
    }
    if (pos != TopPosition()) {
        if (!gState.ReDrawAll) {
            if (WinHideAbove(pos + 1, pos) > 0) WinTakeOff(core);
            WinShowFrom(pos + 1);
        }
        MoveToTop(pos);
        WinShow(core, false);
        AnnounceTopTitle();
    } else {
        // A hidden window on top is not on the screen: it has to be painted to be
        // drawn into.
        WinShow(core, core.State != wstHidden);
    }
}

void WinRelease(uint32_t handle) {
    WindowRec* w = WinFind(handle);
    const int pos = WinIndexOf(handle);
    if (!w || pos == 0 || w->Core.State < wstShown) return;
    // Only the step from shown to hidden puts a background back, which would paint over windows
    // lying above. Stepping from selected to shown leaves the picture alone, so it needs no peel.
    if (w->Core.State == wstShown && pos != TopPosition()) {
        WinHideAbove(pos + 1, pos);
        WinStepDown(w->Core);
        WinShowFrom(pos + 1);
    } else {
        WinStepDown(w->Core);
    }
}

void WinDelete(uint32_t handle) {
    if (!WinIsOpen(handle)) return;
    WindowRec* w = WinFind(handle);
    WinCloseCore(w->Core);
    BarFree(w->VertBar);
    BarFree(w->HorBar);
    const int pos = WinIndexOf(handle);
    if (pos > 0) gState.WinList.Items.erase(gState.WinList.Items.begin() + (pos - 1));
    AnnounceTopTitle();
}

void WinClose(uint32_t handle) {
    const int pos = WinIndexOf(handle);
    if (pos == 0) return;
    const int top = TopPosition();
    if (pos == top || gState.ReDrawAll) {
        WinDelete(handle);
    } else {
        WinHideAbove(pos + 1, pos);
        WinDelete(handle);
        // The windows above moved down by one only if the window left the list (one
        // never opened stays).
        WinShowFrom(TopPosition() < top ? pos : pos + 1);
    }
    if (gState.ReDrawAll) WinRedrawAll();
    GrLayer().ClipRect = GrLayer().SavedClipRect;
}

void WinCloseAll() {
    const bool redraw = gState.ReDrawAll;
    // Out of memory, closing one by one would need the saved pictures it cannot have.
    if (!redraw && OutOfMemoryState()) return;
    for (uint32_t h : HandlesFromTop()) {
        // Calls WinDelete directly, since WinClose would repaint all remaining windows after each
        // one.
        if (redraw)
            WinDelete(h);
        else
            WinClose(h);
    }
}

void WinRedrawAll() {
    const bool pages = gState.UsePages;
    if (pages) GrSetActivePage(1 - GrLayer().VisualPage);
    if (!OutOfMemoryState()) {
        for (int i = 1; i <= TopPosition(); ++i) {
            WindowRec* w = WinAt(i);
            if (w->Core.State != wstClosed) WinShow(w->Core, false);
        }
    }
    if (pages) GrSetVisualPage(1 - GrLayer().VisualPage);
}

// ---------------------------------------------------------------- per window

int WinAddDraw(uint32_t handle, DrawProc draw, EraseProc erase) {
    // The result 0 has two meanings here: no such window, or no free pair.
    WindowRec* w = WinFind(handle);
    return w ? WinAddPair(w->Core, draw, erase) : 0;
}

void WinAttach(uint32_t handle, int slot, void* data, uint8_t type) {
    if (WindowRec* w = WinFind(handle)) WinSetAttachment(w->Core, slot, data, type);
}

void WinSetTitle(const std::string& title, uint32_t handle) {
    WindowRec* w = WinFind(handle);
    if (!w) return;
    w->Core.Title = Cap(title, MaxTitleLength);
    AnnounceTopTitle();
    if (w->Core.State < wstShown || !w->TitleBar) return;
    // The windows lying over it step aside while the band is redrawn, so that the
    // new title does not paint over them.
    const int pos = WinIndexOf(handle);
    const bool covered = pos != TopPosition();
    GraphStateRec* saved = nullptr;
    GrPushState(saved);
    if (covered) WinHideAbove(pos + 1, pos);
    WinRedraw(*w);
    if (covered) WinShowFrom(pos + 1);
    GrPopState(saved);
}

void WinAccept(uint32_t handle) {
    if (WindowRec* w = WinFind(handle)) WinAccept(*w);
}

void WinRedrawFrame(WinCore& core) {
    WindowRec* w = core.Window ? core.Window : WinFind(core.Handle);
    if (!ContractHolds(w != nullptr, "WinRedrawFrame: the core belongs to no window")) return;
    WinRedraw(*w);
    GrPutView(core.ClientView);
}

void WinMaximize(uint32_t handle) {
    if (WindowRec* w = WinFind(handle)) WinMaximize(*w);
}

void WinToggleZoom(uint32_t handle) {
    WindowRec* w = WinFind(handle);
    if (!w) return;
    if (w->ZoomState == 1)
        WinRestore(*w);
    else
        WinMaximize(*w);
}

uint32_t WinHitTest(const MouseStateRec& mouse, int16_t& dx, int16_t& dy) {
    dx = dy = 0;
    if (!mouse.left || TopPosition() == 0) return 0;
    for (int i = TopPosition(); i >= 1; --i) {
        WindowRec* w = WinAt(i);
        if (!w) break;
        const ScreenRec& o = w->Outer;
        if (!(w->Style & wsDesktop) && mouse.x >= o.x1 && mouse.x <= o.x2 && mouse.y >= o.y1 &&
            mouse.y <= o.y2) {
            ScreenRec before;
            GrGetView(before);
            // Compared before WinSelect changes the viewport. If the caller was drawing elsewhere,
            // its viewport is put back at the end; if it was already in this window, the viewport
            // the click leaves behind stays current, which matters after a move or zoom.
            const bool viewDiffers = before != w->Core.ClientView;
            // Also read before WinSelect, which makes the hit window the top one and would hide
            // the difference tested below.
            const uint32_t top = WinHandleAt(TopPosition());
            const uint32_t handle = w->Core.Handle;
            WinSelect(handle);
            uint32_t result = WinClick(*w, mouse, dx, dy);
            // Tested before hrExposed is added for a window brought forward, so only an exposure
            // reported by WinClick itself causes the full repaint.
            if (gState.ReDrawAll && (result & hrExposed)) WinRedrawAll();
            if (handle != top) result |= hrExposed;
            if (viewDiffers) GrPutView(before);
            return result;
        }
        // Comes after the hit test, so the modal window can itself be hit while those below it are
        // out of reach.
        if (w->Style & wsModal) break;
    }
    return 0;
}
