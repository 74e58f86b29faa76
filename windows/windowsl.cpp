/*
 * Draws a window's frame, title, buttons, hint and scroll bars, and carries its core through the
 * states closed, hidden, shown and selected. WinOpenObject shows a window, draws its decoration
 * and narrows the viewport to the client area, which WinAccept records and WinShow later brings
 * back. WinSetState walks between the states, keeping background and contents as saved images.
 * WinClick turns a press into a result code, moving, zooming or dragging a thumb on the way. Moves
 * and zooms take the window off the screen, change its rectangles and show it again. WindowsLInit
 * fills the shared metrics, drag box and close icon.
 */
#include "windows/windowsl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/contract.h"
#include "support/exitchain.h"
#include "support/lists.h"
#include "windows/saveimg.h"

namespace {

// The unit's state: the metrics the rest of the system reads (WinMetric), the box a
// drag shows and the working icon store the close button draws from.
struct WindowsLRecord {
    WinMetrics metrics;
    // Box is where the outline should be and Drawn is where it was last painted; the outline can
    // be erased only by painting Drawn a second time.
    DragBoxRec drag;
    uint16_t closeIcon[6] = {};
};

// The record is built at the first call, so it exists whichever unit asks for it first.
WindowsLRecord& S() {
    static WindowsLRecord record;
    return record;
}

// The first table of each pair is for screens that have colour 15, the second uses just 0 and 1.
// The entries stand in the order of the wc and bc indexes, so a new index needs a place in both
// tables.
constexpr uint8_t kWinColours16[8] = {0, 7, 15, 2, 1, 7, 15, 8};
constexpr uint8_t kWinColoursFew[8] = {0, 1, 1, 0, 1, 0, 1, 0};
constexpr uint8_t kBarColours16[10] = {0, 7, 0, 7, 0, 7, 7, 8, 15, 8};
constexpr uint8_t kBarColoursFew[10] = {0, 1, 0, 1, 0, 1, 1, 1, 1, 0};
constexpr uint8_t kChecker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

bool ManyColours() {
    return graph::GetMaxColor() >= 15;
}

int16_t Fw() {
    return S().metrics.FrameWidth;
}
int16_t Fh() {
    return S().metrics.FrameHeight;
}
int16_t Bw() {
    return S().metrics.ButtonWidth;
}
int16_t Bh() {
    return S().metrics.ButtonHeight;
}

void ShiftRect(ScreenRec& r, int a, int b, int c, int d) {
    r.x1 = static_cast<int16_t>(r.x1 + a);
    r.y1 = static_cast<int16_t>(r.y1 + b);
    r.x2 = static_cast<int16_t>(r.x2 + c);
    r.y2 = static_cast<int16_t>(r.y2 + d);
}

// The console's text window in 8x8 cells, 1-based corners; an impossible window
// is ignored as the console library ignores it.
void SetCrtWindow(int col1, int row1, int col2, int row2) {
    // On a 640 x 480 screen this gives 80 columns and 60 rows.
    int cols = (graph::GetMaxX() + 1) / 8;
    int rows = (graph::GetMaxY() + 1) / 8;
    if (col1 < 1 || row1 < 1 || col1 > col2 || row1 > row2 || col2 > cols || row2 > rows) return;
    CrtStateRec& crt = CrtState();
    // The row goes into the high byte and the column into the low byte, both counted from 0:
    // column 3, row 2 is stored as 0x0102.
    crt.WindMin = static_cast<uint16_t>(((row1 - 1) << 8) | (col1 - 1));
    crt.WindMax = static_cast<uint16_t>(((row2 - 1) << 8) | (col2 - 1));
    crt.CursorX = 1;
    crt.CursorY = 1;
}

void SetCrtWindowOfView(int shrink) {
    // The left and top edges are rounded up to a whole cell: a viewport starting at x = 4 gives
    // column 2, whose first pixel is 8. shrink takes cells off the right and bottom.
    SetCrtWindow((GrLayer().ViewRect.x1 + 7) / 8 + 1, (GrLayer().ViewRect.y1 + 7) / 8 + 1,
                 (GrLayer().ViewRect.x2 + 7) / 8 - shrink,
                 (GrLayer().ViewRect.y2 + 7) / 8 - shrink);
}

bool HasDrawProcs(const WinCore& core) {
    for (int i = 0; i < core.Count; ++i)
        if (core.Draw[i]) return true;
    return false;
}

void ScreenView() {
    GrSetView(0, 0, graph::GetMaxX(), graph::GetMaxY());
}

// Saves a rectangle of the current viewport into buf (emptied when it does not fit).
void GetRect(int x1, int y1, int x2, int y2, std::vector<uint8_t>& buf) {
    unsigned size = graph::ImageSize(x1, y1, x2, y2);
    buf.clear();
    // Both values mean that there is no usable image. The buffer then stays empty and PutRect
    // draws nothing from it.
    if (size == 0 || size == 65535) return;
    buf.resize(size);
    graph::GetImage(x1, y1, x2, y2, buf.data());
}

void PutRect(int x, int y, const std::vector<uint8_t>& buf) {
    if (!buf.empty()) graph::PutImage(x, y, buf.data(), graph::CopyPut);
}

// ---- scroll bars, drawn relative to the current viewport (the window's outer one)

void SetDownScroll(ScrollBarRec* bar) {
    // A bar can be drawn once it has both a range and a rectangle; BarCreate gives it just the
    // range.
    if (!bar || !bar->RangeSet || !bar->RectSet) return;
    MouseHidden hidden;
    const int bw = Bw(), bh = Bh();
    const uint8_t* s = bar->Colors;
    bar->Drawn = 1;
    graph::SetFillPattern(kChecker, s[bcTrack]);
    GrBar(bar->x1, bar->y2 - bh - 1, bar->x2, bar->y2);
    DrawButton3D(bar->x1, static_cast<int16_t>(bar->y2 - bh), s[bcFirstIcon], s[bcFirstFace],
                 s[bcLight], s[bcDark], IconArrowLeft);
    // The track under the thumb is saved before the thumb covers it. From here on ThumbBack must
    // hold exactly the pixels beneath the thumb, because MoveThumb puts them back. The thumb is
    // drawn at the place of Min whatever Pos says; RedrawHorScroll then moves it. It is drawn at
    // y2 - bh but moved at y1, so the rectangle must have y2 - y1 equal to the button height.
    GetRect(bar->x1 + bw, bar->y2 - bh, bar->x1 + 2 * bw - 1, bar->y2 - 1, bar->ThumbBack);
    DrawButton3D(static_cast<int16_t>(bar->x1 + bw), static_cast<int16_t>(bar->y2 - bh),
                 s[bcThumbIcon], s[bcThumbFace], s[bcLight], s[bcDark], IconBlank);
    // The right arrow stands two button widths from x2, leaving the last square free below the
    // vertical bar.
    DrawButton3D(static_cast<int16_t>(bar->x2 - 2 * bw), static_cast<int16_t>(bar->y2 - bh),
                 s[bcSecondIcon], s[bcSecondFace], s[bcLight], s[bcDark], IconArrowRight);
    graph::SetColor(s[bcSeparator]);
    GrLine(bar->x1, bar->y2 - bh - 1, bar->x2, bar->y2 - bh - 1);
}

void SetRightScroll(ScrollBarRec* bar) {
    if (!bar || !bar->RangeSet || !bar->RectSet) return;
    MouseHidden hidden;
    const int bw = Bw(), bh = Bh();
    const uint8_t* s = bar->Colors;
    const int16_t left = static_cast<int16_t>(bar->x2 - bw + 1);
    bar->Drawn = 1;
    graph::SetFillPattern(kChecker, s[bcTrack]);
    GrBar(left, bar->y1, bar->x2, bar->y2);
    DrawButton3D(left, bar->y1, s[bcFirstIcon], s[bcFirstFace], s[bcLight], s[bcDark], IconArrowUp);
    // As in the horizontal bar, the track is saved before the thumb is drawn at the place of Min.
    // The thumb's left edge here is x2 - bw + 1, while MoveVertThumb uses x1 + 1; the two agree
    // when x2 - x1 equals the button width.
    GetRect(left, bar->y1 + bh, bar->x2, bar->y1 + 2 * bh - 1, bar->ThumbBack);
    DrawButton3D(left, static_cast<int16_t>(bar->y1 + bh), s[bcThumbIcon], s[bcThumbFace],
                 s[bcLight], s[bcDark], IconBlank);
    DrawButton3D(left, static_cast<int16_t>(bar->y2 - bh + 1), s[bcSecondIcon], s[bcSecondFace],
                 s[bcLight], s[bcDark], IconArrowDown);
    graph::SetColor(s[bcSeparator]);
    GrLine(bar->x2 - bw - 1, bar->y1, bar->x2 - bw - 1, bar->y2);
    GrLine(bar->x2 - bw, bar->y1, bar->x2 - bw, bar->y2);
}

// Moves a thumb of w x h pixels from (ox, oy) to (nx, ny): the thumb's picture is
// lifted, the background saved under it put back, the background at the new place
// saved and the thumb put there. Only the thumb's own rectangles are touched.
void MoveThumb(ScrollBarRec& bar, int ox, int oy, int nx, int ny, int w, int h) {
    std::vector<uint8_t> thumb;
    GetRect(ox, oy, ox + w - 1, oy + h - 1, thumb);
    PutRect(ox, oy, bar.ThumbBack);
    GetRect(nx, ny, nx + w - 1, ny + h - 1, bar.ThumbBack);
    PutRect(nx, ny, thumb);
}

// ---- the exclusive-or drag outline, in the current viewport

void DragDraw(const ScreenRec& r) {
    // Exclusive-or painting is its own inverse: the same rectangle drawn twice leaves the screen
    // as it was. Both drawings need the same viewport and an unchanged picture below. Copy mode is
    // put back so that later lines are drawn normally.
    MouseHidden hidden;
    GrSetWriteMode(graph::XORPut);
    graph::SetColor(graph::GetMaxColor());
    graph::Rectangle(r.x1, r.y1, r.x2, r.y2);
    GrSetWriteMode(graph::CopyPut);
}

void DragShow(const ScreenRec& r) {
    S().drag.Box = r;
    S().drag.Drawn = r;
    DragDraw(r);
    S().drag.Shown = true;
}

void DragMoveBy(int a, int b) {
    ScreenRec& r = S().drag.Box;
    // No movement and an inverted box are both ignored. Redrawing without movement would make the
    // outline flicker while the mouse rests.
    if ((a == 0 && b == 0) || r.x1 > r.x2 || r.y1 > r.y2) return;
    // The viewport's last column and row stay out of the outline's reach, as they always did.
    if (r.x2 + a > GrMaxViewX() - 1 || r.x1 + a < 0 || r.y2 + b > GrMaxViewY() - 1 || r.y1 + b < 0)
        return;
    ShiftRect(r, a, b, a, b);
    if (S().drag.Shown) {
        // The old outline is erased before the new one is painted, and Drawn is updated last so
        // that it keeps matching the screen.
        DragDraw(S().drag.Drawn);
        DragDraw(r);
        S().drag.Drawn = r;
    }
}

void DragHide() {
    if (S().drag.Shown) DragDraw(S().drag.Drawn);
    S().drag.Shown = false;
}

// Follows the mouse with the outline until the left button is released; the
// release point comes back in m.
void DragLoop(const WindowRec& win, MouseStateRec& m, int startX, int startY) {
    DragShow(win.Outer);
    do {
        // The wanted corner is the window's own corner plus the pointer's distance from the press,
        // less where the box is now. With the corner at 100, a press at 120 and the pointer at
        // 150, the box goes to 130. The first pass moves nothing, as the pointer is still at the
        // press.
        DragMoveBy(win.Outer.x1 + m.x - startX - S().drag.Box.x1,
                   win.Outer.y1 + m.y - startY - S().drag.Box.y1);
        MouseRead(m);
    } while (m.left);
    DragHide();
}

uint32_t DragWindow(WindowRec& win, const MouseStateRec& mouse) {
    const int startX = mouse.x, startY = mouse.y;
    ScreenRec before;
    GrGetView(before);
    // When the viewport in use is the window's own client area it has to travel with the window,
    // so WinMove's result stands. A different viewport is put back at the end.
    const bool viewDiffers = before != win.Core.ClientView;
    MouseStateRec m = mouse;
    GrSaveGlobal();
    DragLoop(win, m, startX, startY);
    GrRestoreGlobal();
    // A press without movement skips WinMove, which would take the window off the screen and show
    // it again, but it still answers hrDragged.
    if (m.x != startX || m.y != startY)
        WinMove(win, static_cast<int16_t>(win.Outer.x1 + m.x - startX),
                static_cast<int16_t>(win.Outer.y1 + m.y - startY));
    if (viewDiffers) GrPutView(before);
    return hrDragged;
}

// Where a bar's thumb stands, in positions of travel pixels (the thumb's own
// arithmetic of ReWriteHorScroll and MoveVertThumb).
int HorThumbX(const ScrollBarRec& bar, int pos) {
    // An empty range counts as 1 to avoid a division by zero; Pos equals Min then, so the thumb
    // stays at the start.
    const int range = bar.Max - bar.Min == 0 ? 1 : bar.Max - bar.Min;
    // The two arrows, the thumb and the free square take four button widths. With x1 = 0, x2 = 200
    // and a button width of 14, travel is 144; position 50 in the range 1 to 100 gives 14 + 144 *
    // 49 / 99 = 85, the fraction being dropped.
    const int travel = (bar.x2 - bar.x1) - 4 * Bw();
    return bar.x1 + Bw() + travel * (pos - bar.Min) / range;
}

int VertThumbY(const ScrollBarRec& bar, int pos) {
    const int range = bar.Max - bar.Min == 0 ? 1 : bar.Max - bar.Min;
    // Two arrows and the thumb take three button heights; the + 1 counts both end rows. At Max the
    // thumb ends on the row just above the down arrow, which starts at y2 - bh + 1.
    const int travel = (bar.y2 - bar.y1) + 1 - 3 * Bh();
    return bar.y1 + Bh() +
           static_cast<int>(std::lround(static_cast<double>(travel) * (pos - bar.Min) / range));
}

bool BarLive(const ScrollBarRec* bar) {
    // Callers of DragThumb rely on this test: a Step of 0 would make it divide by zero.
    return bar && bar->RangeSet && bar->RectSet && bar->Drawn && bar->Step != 0;
}

// Whether the screen point (x, y) lies on the thumb of the window's bar.
bool OnVertThumb(const WindowRec& win, int x, int y) {
    const ScrollBarRec* bar = win.VertBar;
    if (!BarLive(bar)) return false;
    // Bar coordinates are relative to the window's outer corner and the mouse's are screen
    // coordinates, so the corner is added before comparing.
    const int ty = win.Outer.y1 + VertThumbY(*bar, bar->Pos);
    return x >= win.Outer.x1 + bar->x2 - Bw() + 1 && x <= win.Outer.x1 + bar->x2 && y >= ty &&
           y < ty + Bh();
}

bool OnHorThumb(const WindowRec& win, int x, int y) {
    const ScrollBarRec* bar = win.HorBar;
    if (!BarLive(bar)) return false;
    const int tx = win.Outer.x1 + HorThumbX(*bar, bar->Pos);
    return x >= tx && x < tx + Bw() && y >= win.Outer.y1 + bar->y2 - Bh() &&
           y <= win.Outer.y1 + bar->y2 - 1;
}

// The thumb follows the pointer until the button is released: the position under
// the pointer's distance from where it took the thumb, by the bar's steps. The
// amount (new position minus old) comes back for the window's owner to scroll.
int DragThumb(WindowRec& win, ScrollBarRec& bar, bool vertical, const MouseStateRec& mouse) {
    const int start = bar.Pos;
    const int travel = vertical ? (bar.y2 - bar.y1) + 1 - 3 * Bh() : (bar.x2 - bar.x1) - 4 * Bw();
    const int range = bar.Max - bar.Min;
    MouseStateRec m = mouse;
    do {
        const int moved = vertical ? m.y - mouse.y : m.x - mouse.x;
        int target = start;
        // The distance is measured from the press, so rounding errors do not add up during a drag.
        // With a travel of 138 pixels and a range of 69, ten pixels make five positions. A bar too
        // short to have any travel leaves the target at the start.
        if (travel > 0)
            target += static_cast<int>(std::lround(static_cast<double>(moved) * range / travel));
        target = std::clamp(target, static_cast<int>(bar.Min), static_cast<int>(bar.Max));
        // Rounds down to a whole number of steps from Min: with Min 1 and Step 5, a target of 14
        // becomes 11. Max itself is a target only when the range is a multiple of Step.
        target = bar.Min + (target - bar.Min) / bar.Step * bar.Step;
        if (target != bar.Pos) {
            if (vertical)
                SetVertPos(win, static_cast<int16_t>(target));
            else
                SetHorPos(win, static_cast<int16_t>(target));
        }
        MouseRead(m);
    } while (m.left);
    return bar.Pos - start;
}

// A page is ten steps. WinClick multiplies this by the bar's Step, so page back with a Step of 2
// asks for -20. An unknown part gives no movement.
int ScrollFactor(int part) {
    switch (part) {
        case bhForward:
            return 1;
        case bhBack:
            return -1;
        case bhPageForward:
            return 10;
        case bhPageBack:
            return -10;
        default:
            return 0;
    }
}

// A window whose size changed and that cannot repaint itself: its old picture no
// longer fits, so it comes back cleared with its decoration drawn at the new size.
void RepaintResized(WindowRec& win) {
    // Draw procedures have already repainted the contents in WinShow, and a window that is off the
    // screen has nothing to repaint.
    if (HasDrawProcs(win.Core) || win.Core.State < wstShown) return;
    MouseHidden hidden;
    GrPutView(win.Core.OuterView);
    GrClearView();
    WinRedraw(win);
    // WinRedraw leaves the viewport just inside the frame, so the client viewport is put back for
    // whoever draws next.
    GrPutView(win.Core.ClientView);
}

void DropContentImage(WinCore& core) {
    if (HasDrawProcs(core)) return;
    // The flag goes with the image. WinShow then finds no contents to put back and clears the
    // hidden window instead of painting a picture of the old size.
    FreeImage(core.ContentImage);
    core.ContentSaved = 0;
}

// Moves the window's rectangles by (a, b, c, d): outer, outer viewport, client
// viewport and the viewport kept in its drawing state.
void ShiftWindow(WindowRec& win, int a, int b, int c, int d) {
    // These rectangles must change together: WinShow uses the outer viewport, then the drawing
    // state, then the client viewport. Missing one would leave later drawing at the old place.
    // There is no drawing state before the first WinAccept.
    ShiftRect(win.Outer, a, b, c, d);
    ShiftRect(win.Core.OuterView, a, b, c, d);
    ShiftRect(win.Core.ClientView, a, b, c, d);
    if (GraphStateRec* s = win.Core.DrawState) {
        s->ViewX1 = static_cast<int16_t>(s->ViewX1 + a);
        s->ViewY1 = static_cast<int16_t>(s->ViewY1 + b);
        s->ViewX2 = static_cast<int16_t>(s->ViewX2 + c);
        s->ViewY2 = static_cast<int16_t>(s->ViewY2 + d);
    }
}

void ResizeBars(WindowRec& win, int dw, int dh) {
    // The vertical bar stays at the right edge and grows downwards; the horizontal bar stays at
    // the bottom and grows to the right. Since their coordinates are relative to the outer corner,
    // a plain move needs no change here.
    if (ScrollBarRec* v = win.VertBar) {
        v->x1 = static_cast<int16_t>(v->x1 + dw);
        v->x2 = static_cast<int16_t>(v->x2 + dw);
        v->y2 = static_cast<int16_t>(v->y2 + dh);
    }
    if (ScrollBarRec* h = win.HorBar) {
        h->y1 = static_cast<int16_t>(h->y1 + dh);
        h->y2 = static_cast<int16_t>(h->y2 + dh);
        h->x2 = static_cast<int16_t>(h->x2 + dw);
    }
}

// Maximise and restore: the window goes to `target`, its bars follow the new size.
void Rezoom(WindowRec& win, const ScreenRec& target, int32_t zoom) {
    // The state is noted first because WinTakeOff leaves the window hidden. It must leave while
    // its rectangles are still the old ones, so that the background goes back to the right place.
    const uint8_t s = win.Core.State;
    WinTakeOff(win.Core);
    const ScreenRec& ov = win.Core.OuterView;
    // ov refers to the live rectangle, so all four differences are taken before ShiftWindow
    // changes it. Going from x 100 ... 300 to 0 ... 639 gives a = -100 and c = 339, and the bars
    // follow a width change of 439.
    const int a = target.x1 - ov.x1, b = target.y1 - ov.y1;
    const int c = target.x2 - ov.x2, d = target.y2 - ov.y2;
    ShiftWindow(win, a, b, c, d);
    ResizeBars(win, c - a, d - b);
    DropContentImage(win.Core);
    WinSetState(s, win.Core);
    RepaintResized(win);
    win.ZoomState = zoom;
}

}  // namespace

// ---------------------------------------------------------------- data

const WinIcon IconCross = {0x0186, 0x00CC, 0x0078, 0x0078, 0x00CC, 0x0186};
// With no bit set, DrawIcon paints no pixel; this makes the thumb a plain button.
const WinIcon IconBlank = {0, 0, 0, 0, 0, 0};
const WinIcon IconTriangleDown = {0x01FF, 0x00FE, 0x007C, 0x0038, 0x0010, 0x0000};
const WinIcon IconTriangleUp = {0x0010, 0x0038, 0x007C, 0x00FE, 0x01FF, 0x0000};
const WinIcon IconArrowDown = {0x0010, 0x0010, 0x0010, 0x0054, 0x0038, 0x0010};
const WinIcon IconArrowUp = {0x0010, 0x0038, 0x0054, 0x0010, 0x0010, 0x0010};
const WinIcon IconArrowRight = {0x0000, 0x0004, 0x0002, 0x01FF, 0x0002, 0x0004};
const WinIcon IconArrowLeft = {0x0000, 0x0040, 0x0080, 0x01FF, 0x0080, 0x0040};

WinMetrics& WinMetric() {
    return S().metrics;
}

// The heights belong to screens of 200 lines, 350 lines and everything else. DrawButton3D chooses
// its edge thickness from the same three values.
int16_t TitleBarHeightFor(int maxY) {
    if (maxY == 199) return 9;
    if (maxY == 349) return 14;
    return 18;
}

void SetTitleBarHeight() {
    S().metrics.ButtonHeight = TitleBarHeightFor(graph::GetMaxY());
}

// Puts the unit's state back to its defaults, so no drag or metric survives from an earlier start.
// WindowsLDone is entered in the exit chain to undo an outline left on the screen.
void WindowsLInit() {
    NoteUnitStart("WindowsL");
    S().metrics = WinMetrics{};
    S().drag = DragBoxRec{};
    for (int i = 0; i < 6; ++i) S().closeIcon[i] = IconCross[i];
    AddExitProc(&WindowsLDone, "WindowsL");
}

void WindowsLDone() {
    // A program that ends during a drag (a signal, the window closed) leaves no outline.
    if (S().drag.Shown) DragDraw(S().drag.Drawn);
    // Clearing the record also clears Shown; a second call would otherwise paint the outline back.
    S().drag = DragBoxRec{};
}

void WinRefuse() {
    Beep(500, 50);
}

void SetWinColors(WindowRec& win) {
    // The choice depends on the graphics mode in use at the call, so the graphics must be running.
    const uint8_t* src = ManyColours() ? kWinColours16 : kWinColoursFew;
    for (int i = 0; i < 8; ++i) win.Colors[i] = src[i];
}

void SetBarColors(ScrollBarRec& bar) {
    const uint8_t* src = ManyColours() ? kBarColours16 : kBarColoursFew;
    for (int i = 0; i < 10; ++i) bar.Colors[i] = src[i];
}

void SetDecoration(WindowRec& win) {
    // The flags are tested in turn and a later one overrides the earlier ones. wsClose with
    // wsScroll gives bars and no close button, while wsFull with wsButtons keeps all the buttons
    // but loses the bars.
    bool frame = false, title = false, left = false, right = false, bars = false;
    const uint32_t st = win.Style;
    if (st & wsPlain) frame = title = left = right = bars = false;
    if (st & wsFrame) {
        frame = true;
        title = left = right = bars = false;
    }
    if (st & wsTitle) {
        frame = title = true;
        left = right = bars = false;
    }
    if (st & wsClose) {
        frame = title = left = true;
        right = bars = false;
    }
    if (st & wsScroll) {
        frame = title = bars = true;
        left = right = false;
    }
    if (st & wsFull) frame = title = bars = left = right = true;
    if (st & wsButtons) {
        frame = title = left = right = true;
        bars = false;
    }
    win.Frame = frame;
    win.TitleBar = title;
    win.LeftButton = left;
    win.RightButtons = right;
    // The bars are allocated below and their pointers stored straight into the window, so it is
    // expected to have none yet. Outer must already be set, because the rectangles are worked out
    // from it.
    if (!bars) return;
    const int fw = Fw(), fh = Fh(), bw = Bw(), bh = Bh();
    // Outer 0 ... 399 by 0 ... 299, a frame of 3 and buttons of 14 x 18 give w = 399 and h = 296.
    // The horizontal bar is then (4, 277) to (395, 295) and the vertical one (381, 23) to (395,
    // 277). Their sizes keep the rules the thumbs need: y2 - y1 is the button height in the first,
    // x2 - x1 the button width in the second.
    const int h = (win.Outer.y2 - win.Outer.y1) - fh;
    const int w = win.Outer.x2 - win.Outer.x1;
    win.HorBar = BarCreate(1, 100, 1, 1);
    if (win.HorBar)
        BarSetRect(*win.HorBar, static_cast<int16_t>(fw + 1), static_cast<int16_t>(h - bh - 1),
                   static_cast<int16_t>(w - fw - 1), static_cast<int16_t>(h - 1));
    win.VertBar = BarCreate(1, 70, 1, 1);
    if (win.VertBar)
        BarSetRect(*win.VertBar, static_cast<int16_t>(w - fw - bw - 1),
                   static_cast<int16_t>(bh + fh + 2), static_cast<int16_t>(w - fw - 1),
                   static_cast<int16_t>((win.Outer.y2 - win.Outer.y1) - bh - fh - 1));
}

// ---------------------------------------------------------------- drawing

void DrawIcon(int16_t x, int16_t y, int width, int height, int color, const uint16_t* icon) {
    // Each word is one row, its highest used bit on the left: at width 10, bit 9 is the first
    // pixel. Columns are counted from 1, so the icon starts at x + 1. Pixels whose bit is clear
    // keep the button's face.
    MouseHidden hidden;
    for (int i = 1; i <= height; ++i)
        for (int j = 1; j <= width; ++j)
            if ((icon[i - 1] >> (width - j)) & 1u) graph::PutPixel(x + j, y + i - 1, color);
}

void DrawButton3D(int16_t x, int16_t y, int iconColour, int faceColour, int lightColour,
                  int darkColour, const uint16_t* icon) {
    // The height is taken afresh from the current screen, so the button fits even after a change
    // of graphics mode.
    SetTitleBarHeight();
    const int bh = S().metrics.ButtonHeight;
    // Heights 9, 14 and 18 give 0, 1 and 2. Above 0 the top and bottom edges are two lines thick.
    // The icon's six rows start at 2 + 2 * g, so in a button of height 18 they fill rows 6 to 11,
    // the middle.
    const int g = bh == 9 ? 0 : (bh == 14 ? 1 : 2);
    const int bw = Bw();
    MouseHidden hidden;
    graph::SetFillStyle(graph::SolidFill, faceColour);
    GrBar(x, y, x + bw - 1, y + bh - 1);
    graph::SetColor(lightColour);
    GrLine(x, y, x + bw - 1, y);
    GrLine(x, y, x, y + bh - 1);
    GrLine(x + 1, y, x + 1, y + bh - 1);
    if (g > 0) GrLine(x, y + 1, x + bw - 1, y + 1);
    const int k = g > 0 ? 1 : 0;
    // The dark edges come after the light ones and take over the corners they share; k leaves the
    // top right corner light on the taller buttons.
    graph::SetColor(darkColour);
    GrLine(x + bw - 1, y + k, x + bw - 1, y + bh - 1);
    GrLine(x + bw - 2, y + k + 1, x + bw - 2, y + bh - 1);
    GrLine(x + 1, y + bh - 1, x + bw - 1, y + bh - 1);
    if (g > 0) GrLine(x + 2, y + bh - 2, x + bw - 1, y + bh - 2);
    DrawIcon(static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 2 + 2 * g), 10, 6, iconColour,
             icon);
}

namespace {

void RedrawFrame(const WindowRec& win) {
    MouseHidden hidden;
    const int fw = Fw(), fh = Fh(), bh = Bh();
    // The viewport first covers the whole window for the frame, then is narrowed to the inside. It
    // is left like that on purpose: RedrawTitle draws in it and WinOpenObject cuts the client area
    // out of it.
    GrPutView(win.Outer);
    const int frameColour = GrFitColor(win.Colors[wcFrame]);
    graph::SetColor(frameColour);
    int W = GrMaxViewX(), H = GrMaxViewY();
    // Four bars clear the border strip alone; the window's contents are not touched.
    graph::SetFillStyle(graph::SolidFill, GrLayer().ClearColor);
    GrBar(1, 1, W - 1, fh - 1);
    GrBar(1, 1, fw - 1, H - 1);
    GrBar(W - fw + 1, 1, W - 1, H - 1);
    GrBar(1, H - fh - 1, W - 1, H - 1);
    graph::Rectangle(0, 0, W, H);
    graph::Rectangle(fw, fh, W - fw, H - fh);
    GrSetView(win.Outer.x1 + fw + 1, win.Outer.y1 + fh + 1, win.Outer.x2 - fw - 1,
              win.Outer.y2 - fh - 1);
    SetCrtWindowOfView(0);
    // The viewport has changed, so its largest coordinates must be read again before the title
    // band is drawn.
    W = GrMaxViewX();
    H = GrMaxViewY();
    graph::SetFillStyle(graph::SolidFill, win.Colors[wcTitleBand]);
    GrBar(1, 0, W, bh);
    graph::SetColor(GrLayer().ClearColor);
    graph::Rectangle(0, bh + 1, W, H);
    graph::SetColor(frameColour);
    GrLine(0, bh, W - 1, bh);
}

// The end of a title that is too wide for the band between its buttons, after "...":
// the end names what the window shows (a folder and its mask, say).
std::string FitTitleEnd(const std::string& title, int room) {
    const std::string mark = "...";
    const int length = static_cast<int>(title.size());
    // Each pass starts one place further into the title, so the first result that fits keeps the
    // longest end. When even the mark with the last character is too wide, or the title is shorter
    // than two characters, the result is empty.
    for (int from = 2; from <= length; ++from) {
        std::string cut = mark + HotCopy(title, from, length);
        if (GrTextWidth(cut) <= room) return cut;
    }
    return "";
}

void RedrawTitle(const WindowRec& win) {
    MouseHidden hidden;
    GrSetFont(GrLayer().Fonts.WindowTitle.Font, 0, 1);
    std::string title = win.Core.Title;
    int w = GrTextWidth(title);
    const int h = static_cast<int>(std::lround(GrTextHeight(title)));
    graph::SetColor(win.Colors[wcTitleText]);
    const int outerWidth = win.Outer.x2 - win.Outer.x1 + 1;
    int x = (outerWidth - w - 4) / 2;
    // The band between the close button and the zoom buttons, in the title's viewport.
    const int left = win.LeftButton ? Bw() + 1 : 1;
    // With an outer width of 400, a button width of 14 and a frame of 3 this is 362. The first
    // zoom button starts at 364 in this viewport, so a small gap remains.
    const int right = win.RightButtons ? outerWidth - 2 * Bw() - 2 * Fw() - 4 : GrMaxViewX() - 1;
    // The title is centred in the whole window at first. If it would then touch a button, it is
    // shortened and centred between the buttons instead.
    if (x < left || x + w - 1 > right) {
        title = FitTitleEnd(title, right - left + 1);
        w = GrTextWidth(title);
        x = left + (right - left + 1 - w) / 2;
    }
    GrOutTextXY(x, (Bh() - h) / 2, title);
}

void RedrawHorScroll(WindowRec& win) {
    if (!win.HorBar) return;
    SetHorScroll(win);
    ScrollBarRec& bar = *win.HorBar;
    // SetHorScroll has just drawn the thumb at the place of Min. Pos must say the same before
    // SetHorPos runs, or MoveThumb would lift the thumb's picture from a place where it is not.
    if (bar.Pos != bar.Min) {
        const int16_t old = bar.Pos;
        bar.Pos = bar.Min;
        SetHorPos(win, old);
    }
}

void RedrawVertScroll(WindowRec& win) {
    if (!win.VertBar) return;
    SetVertScroll(win);
    ScrollBarRec& bar = *win.VertBar;
    // Same reason as in RedrawHorScroll: Pos has to match the freshly drawn thumb before the thumb
    // is moved.
    if (bar.Pos != bar.Min) {
        const int16_t old = bar.Pos;
        bar.Pos = bar.Min;
        SetVertPos(win, old);
    }
}

void RedrawHint(const WindowRec& win) {
    if (win.Hint.empty()) return;
    GraphStateRec* saved = nullptr;
    // The hint is drawn in screen coordinates. The state is put back afterwards because
    // WinOpenObject still needs the viewport that RedrawFrame left.
    GrPushState(saved);
    ScreenView();
    const int fw = Fw(), fh = Fh(), bw = Bw(), bh = Bh();
    const int left = win.Outer.x1 + fw + 1;
    const int right = win.Outer.x2 - fw - 1 - (win.VertBar ? bw : 0);
    // The hint stands above the horizontal bar when there is one. It takes bh + 1 rows, the same
    // number that WinOpenObject removes from the client area.
    const int top = win.Outer.y2 - fh - 1 - bh - (win.HorBar ? bh : 0);
    const int bottom = top + bh;
    {
        MouseHidden hidden;
        graph::SetFillStyle(graph::SolidFill, GrFitColor(7));
        GrBar(left, top, right, bottom);
        graph::SetColor(GrFitColor(9));
        GrSetFont(2, 0, 0);
        const int th = static_cast<int>(std::lround(GrTextHeight(win.Hint)));
        GrOutTextXY(left + 9, top + (bh - th) / 2, win.Hint);
    }
    GrPopState(saved);
}

void RedrawButtons(const WindowRec& win) {
    if (!win.LeftButton && !win.RightButtons) return;
    GraphStateRec* saved = nullptr;
    GrPushState(saved);
    ScreenView();
    const int fw = Fw(), fh = Fh(), bw = Bw();
    const uint8_t* c = win.Colors;
    const int16_t y = static_cast<int16_t>(win.Outer.y1 + fh + 1);
    if (win.LeftButton)
        DrawButton3D(static_cast<int16_t>(win.Outer.x1 + fw + 1), y, c[wcIcon], c[wcFace],
                     c[wcLight], c[wcDark], S().closeIcon);
    if (win.RightButtons) {
        // The left one of the pair restores and the right one maximises; WinClick tests the same
        // places, so both must change together.
        const int16_t x = static_cast<int16_t>(win.Outer.x2 - 2 * bw - fw);
        DrawButton3D(x, y, c[wcIcon], c[wcFace], c[wcLight], c[wcDark], IconTriangleDown);
        DrawButton3D(static_cast<int16_t>(x + bw + 1), y, c[wcIcon], c[wcFace], c[wcLight],
                     c[wcDark], IconTriangleUp);
    }
    GrPopState(saved);
}

}  // namespace

void WinRedraw(WindowRec& win) {
    // A line style left by other drawing would otherwise show in the frame. The order below
    // matters: the frame sets the viewport and paints the band that the title is written on, and
    // the buttons come last, on top of that band.
    graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    if (win.Frame) RedrawFrame(win);
    if (win.TitleBar) RedrawTitle(win);
    RedrawHorScroll(win);
    RedrawVertScroll(win);
    RedrawHint(win);
    RedrawButtons(win);
}

void WinOpenObject(WindowRec& win) {
    SetTitleBarHeight();
    if (graph::GetMaxY() >= 200) S().metrics.FrameHeight = 3;
    // A window already selected is shown again; any other goes through WinFirstShow, which accepts
    // just a closed one.
    if (win.Core.State == wstSelected)
        WinShow(win.Core, false);
    else
        WinFirstShow(win.Core);
    MouseHidden hidden;
    WinRedraw(win);
    const int bw = Bw(), bh = Bh();
    // The viewport is still the inside of the frame. Each part present takes its share: the title
    // bar from the top, the horizontal bar and the hint from the bottom, the vertical bar from the
    // right.
    if (win.TitleBar) GrShiftView(1, bh + 2, 0, 0);
    if (win.HorBar) GrShiftView(0, 0, 0, -bh);
    if (win.VertBar) GrShiftView(0, 0, -(bw + 1), 0);
    if (!win.Hint.empty()) GrShiftView(0, 0, 0, -(bh + 1));
    SetCrtWindowOfView(1);
    // WinFirstShow accepted the whole outer area; this second call replaces it with the finished
    // client area and its text window.
    WinAccept(win);
}

// ---------------------------------------------------------------- states

void WinAccept(WindowRec& win) {
    WinCore& core = win.Core;
    // Takes the viewport, text window and drawing state in use now as the window's own, so they
    // must be set up before the call. The drawing state is allocated once, reused by later calls
    // and deleted by WinCloseCore.
    GrGetView(core.ClientView);
    GrSaveCrt(core.OwnCrt);
    if (!core.DrawState) core.DrawState = new GraphStateRec;
    GrSaveState(core.DrawState);
}

void WinFirstShow(WinCore& core) {
    if (core.State != wstClosed) {
        WinRefuse();
        return;
    }
    // The caller's viewport and text window must be noted before the window's own replace them;
    // WinCloseCore puts them back.
    GrGetView(core.PrevView);
    GrSaveCrt(core.PrevCrt);
    GrPutView(core.OuterView);
    // SaveView takes the current viewport, so this comes after GrPutView and before the clearing.
    // A window with an erase procedure needs no image, since that procedure repaints the
    // background. If nothing could be saved, BackImage is 0 and hiding clears the area instead.
    if (core.SaveBack && !core.Erase[0])
        SaveView(core.BackImage);
    else
        core.BackImage = 0;
    {
        MouseHidden hidden;
        GrClearView();
    }
    if (ContractHolds(core.Window != nullptr, "WinFirstShow: the core is not a window record's"))
        WinAccept(*core.Window);
    if (core.ContentSaved && !core.Draw[0])
        SaveView(core.ContentImage);
    else
        core.ContentImage = 0;
    core.State = wstSelected;
}

// Makes an open window the selected one from whatever state it is in. With withoutRedraw its
// pixels are left alone and just the viewport, drawing state and text window are switched.
void WinShow(WinCore& core, bool withoutRedraw) {
    if (core.State == wstClosed) return;
    GrGetView(core.PrevView);
    GrPutView(core.OuterView);
    if (!withoutRedraw) {
        // While the window was hidden the screen below may have changed, so the background is
        // taken again before anything is painted over it.
        if (core.State == wstHidden && core.SaveBack && !core.Erase[0]) {
            FreeImage(core.BackImage);
            SaveView(core.BackImage);
        }
        if (HasDrawProcs(core)) {
            MouseHidden hidden;
            // The draw procedures expect the window's own viewport and colours, and the extent
            // passed to them is read from that viewport.
            GrRestoreState(core.DrawState);
            for (int i = 0; i < core.Count; ++i)
                if (core.Draw[i])
                    core.Draw[i](core, 0, 0, static_cast<int16_t>(GrMaxViewX()),
                                 static_cast<int16_t>(GrMaxViewY()));
        } else if (core.ContentSaved && core.ContentImage) {
            // The contents were saved from the outer viewport, which is still set here, so they
            // return to the same place with the decoration included. The image is used once and
            // then freed.
            RestoreView(core.ContentImage);
            FreeImage(core.ContentImage);
            core.ContentSaved = 0;
        } else if (core.State == wstHidden) {
            // Only a window that was off the screen is cleared: one that is shown
            // keeps the picture it has there.
            MouseHidden hidden;
            GrClearView();
        }
    }
    core.State = wstSelected;
    GrRestoreState(core.DrawState);
    GrPutView(core.ClientView);
    GrRestoreCrt(core.OwnCrt);
}

void WinStepDown(WinCore& core) {
    // Goes down one state per call. Selected to shown changes just the viewport; shown to hidden
    // takes the picture off the screen. Hidden and closed windows are refused with a sound.
    if (core.State <= wstHidden) {
        WinRefuse();
        return;
    }
    if (core.State == wstSelected) {
        core.State = wstShown;
        GrPutView(core.PrevView);
        return;
    }
    GrPutView(core.OuterView);
    GrRestoreCrt(core.OwnCrt);
    FreeImage(core.ContentImage);
    // Without a first draw procedure nobody could repaint the contents, so they are saved. This
    // must happen before the background is painted over them.
    if (!core.Draw[0] || core.Count == 0) {
        core.ContentSaved = 1;
        SaveView(core.ContentImage);
    }
    {
        MouseHidden hidden;
        const ScreenRec& p = core.PrevView;
        if (core.Erase[0])
            core.Erase[0](core, p.x1, p.y1, p.x2, p.y2);
        else if (core.SaveBack && core.BackImage)
            RestoreView(core.BackImage);
        else
            GrClearView();
    }
    core.State = wstHidden;
    GrPutView(core.PrevView);
}

void WinCloseCore(WinCore& core) {
    if (core.State == wstClosed) {
        WinRefuse();
        return;
    }
    // The saved background belongs to the outer viewport, so that one is set before it is put
    // back.
    GrPutView(core.OuterView);
    // A hidden window has already left the screen; painting its old background
    // again could cover what was drawn there since.
    if (core.State != wstHidden) {
        MouseHidden hidden;
        if (core.Erase[0]) {
            GrPutView(core.PrevView);
            GrRestoreCrt(core.PrevCrt);
            const ScreenRec& p = core.PrevView;
            core.Erase[0](core, p.x1, p.y1, p.x2, p.y2);
        } else if (core.SaveBack && core.BackImage) {
            RestoreView(core.BackImage);
        } else {
            GrClearView();
        }
    }
    // Done for hidden windows too: the caller's viewport and text window come back whatever way
    // the picture was removed.
    GrPutView(core.PrevView);
    GrRestoreCrt(core.PrevCrt);
    FreeImage(core.BackImage);
    FreeImage(core.ContentImage);
    delete core.DrawState;
    core.DrawState = nullptr;
    // Lists attached with the type ListAttachment belong to the window and are disposed of here.
    // Data of other types is left alone and stays with whoever attached it.
    for (int i = 0; i < core.Count; ++i)
        if (core.DataType[i] == ListAttachment && core.Data[i]) {
            TListHead* list = static_cast<TListHead*>(core.Data[i]);
            ListDispose(list);
            core.Data[i] = nullptr;
        }
    core.State = wstClosed;
}

// A closed window cannot be opened from here, because WinShow ignores it; that takes WinFirstShow.
// Asking for the state the window already has does nothing.
void WinSetState(uint8_t target, WinCore& core) {
    if (!ContractHolds(target <= wstSelected, "WinSetState: the states are 0 ... 3")) return;
    if (core.State == target) return;
    switch (target) {
        case wstClosed:
            WinCloseCore(core);
            break;
        case wstHidden:
            // Two steps down from 3; from 2 the second one is refused with the sound.
            WinStepDown(core);
            WinStepDown(core);
            break;
        case wstShown:
            if (core.State == wstHidden)
                WinShow(core, false);
            else if (core.State == wstSelected)
                WinStepDown(core);
            break;
        case wstSelected:
            WinShow(core, false);
            break;
    }
}

void WinTakeOff(WinCore& core) {
    if (core.State <= wstHidden) return;
    // The window is selected first so that the two steps down both succeed; starting from shown,
    // the second step would be refused with a sound.
    WinSetState(wstSelected, core);
    WinSetState(wstHidden, core);
}

// ---------------------------------------------------------------- clicks, moves

uint32_t WinClick(WindowRec& win, const MouseStateRec& mouse, int16_t& dx, int16_t& dy) {
    dx = dy = 0;
    if (win.Style & wsDesktop) return 0;
    if (!mouse.left) return 0;
    const int fw = Fw(), fh = Fh(), bw = Bw(), bh = Bh();
    const int x = mouse.x, y = mouse.y;
    const ScreenRec& o = win.Outer;
    // The title band is tested before the bars. Within it the buttons come before dragging, so a
    // press on a button never starts a drag.
    if (win.TitleBar && y >= o.y1 + fh && y <= o.y1 + fh + bh) {
        if (win.LeftButton && x >= o.x1 + fw && x <= o.x1 + fw + bw) return hrClose;
        if (win.RightButtons) {
            // The two zoom buttons share the column x2 - fw - bw, which counts as maximise because
            // that test comes first. A press on the button of the state already reached is
            // swallowed.
            if (x >= o.x2 - fw - bw && x <= o.x2 - fw) {
                if (win.ZoomState == 1) return 0;
                WinMaximize(win);
                return hrMaximize;
            }
            if (x >= o.x2 - fw - 2 * bw && x <= o.x2 - fw - bw) {
                if (win.ZoomState == 0) return 0;
                WinRestore(win);
                return hrRestore;
            }
        }
        // The left end of the band closes even without a close button.
        if (x >= o.x1 + fw && x <= o.x1 + fw + bw) return hrClose;
        if (x >= o.x1 + fw && x <= o.x2 - fw) return DragWindow(win, mouse);
    }
    // SetDecoration makes both bars or neither, so without a vertical bar the search ends here.
    if (!win.VertBar) return 0;
    // The thumbs are tested before the bar parts, since a thumb lies inside the page areas and
    // would otherwise be taken for a page click.
    if (OnVertThumb(win, x, y)) {
        dy = static_cast<int16_t>(DragThumb(win, *win.VertBar, true, mouse));
        // hrThumb tells the owner that the bar was already moved during the drag. For arrows and
        // pages, below, just the wanted amount is returned and the bar stays as it is.
        return hrScroll | hrThumb;
    }
    if (OnHorThumb(win, x, y)) {
        dx = static_cast<int16_t>(DragThumb(win, *win.HorBar, false, mouse));
        return hrScroll | hrThumb;
    }
    const int v = VertBarHit(win, static_cast<int16_t>(x), static_cast<int16_t>(y));
    if (v != 0) {
        dy = static_cast<int16_t>(win.VertBar->Step * ScrollFactor(v));
        return hrScroll;
    }
    const int h = HorBarHit(win, static_cast<int16_t>(x), static_cast<int16_t>(y));
    if (h == 0 || !win.HorBar) return 0;
    dx = static_cast<int16_t>(win.HorBar->Step * ScrollFactor(h));
    return hrScroll;
}

void WinMove(WindowRec& win, int16_t x, int16_t y) {
    if (win.Core.State < wstShown) return;
    // The corner is first kept inside the left and top of the work area, then the right and bottom
    // edges are checked. With a work area of x 0 ... 639 and a window at 100 ... 300, a request
    // for 500 gives dx = 339 and the left edge 439. A window larger than the work area keeps to
    // its right and bottom edges.
    x = std::max<int16_t>(x, GrLayer().WorkArea.x1);
    y = std::max<int16_t>(y, GrLayer().WorkArea.y1);
    int dx = x - win.Outer.x1;
    int dy = y - win.Outer.y1;
    if (win.Outer.x2 + dx > GrLayer().WorkArea.x2) dx = GrLayer().WorkArea.x2 - win.Outer.x2;
    if (win.Outer.y2 + dy > GrLayer().WorkArea.y2) dy = GrLayer().WorkArea.y2 - win.Outer.y2;
    const uint8_t s = win.Core.State;
    // Leaving before the shift puts the background back at the old place; showing again afterwards
    // saves the background of the new one.
    WinTakeOff(win.Core);
    ShiftWindow(win, dx, dy, dx, dy);
    WinSetState(s, win.Core);
}

void WinMaximize(WindowRec& win) {
    if (win.Core.State < wstShown) return;
    // The rectangle is kept before Rezoom changes Outer; WinRestore goes back to it.
    win.Normal = win.Outer;
    Rezoom(win, GrLayer().WorkArea, 1);
}

void WinRestore(WindowRec& win) {
    if (win.Core.State < wstShown) return;
    const ScreenRec normal = win.Normal;
    Rezoom(win, normal, 0);
}

// ---------------------------------------------------------------- pairs, attachments

int WinDrawIndex(const WinCore& core, DrawProc draw) {
    // Slots are counted from 1 so that 0 can mean not found.
    for (int i = 0; i < core.Count; ++i)
        if (core.Draw[i] == draw) return i + 1;
    return 0;
}

int WinAddPair(WinCore& core, DrawProc draw, EraseProc erase) {
    if (draw) {
        // A draw procedure already present keeps its slot and its old erase procedure; the new one
        // is ignored. Without a draw procedure a new slot is taken each time. The result is 0 when
        // the table is full. Showing and hiding use the erase procedure of the first pair alone.
        if (int n = WinDrawIndex(core, draw)) return n;
    }
    if (core.Count >= MaxWinPairs) return 0;
    core.Draw[core.Count] = draw;
    core.Erase[core.Count] = erase;
    ++core.Count;
    return core.Count;
}

void* WinDrawData(const WinCore& core, DrawProc draw, uint8_t type) {
    const int slot = WinDrawIndex(core, draw);
    if (!ContractHolds(slot >= 1 && slot <= MaxWinPairs,
                       "WinDrawData: the draw procedure is not one of the window's"))
        return nullptr;
    // Data attached under another type is answered with null, so the caller does not read it as
    // the wrong kind.
    return core.DataType[slot - 1] == type ? core.Data[slot - 1] : nullptr;
}

void WinSetAttachment(WinCore& core, int slot, void* data, uint8_t type) {
    // A slot not in use is ignored. Data given with the type ListAttachment must be a list head,
    // as WinCloseCore disposes of it.
    if (slot < 1 || slot > core.Count) return;
    core.Data[slot - 1] = data;
    core.DataType[slot - 1] = type;
}

// ---------------------------------------------------------------- scroll bars

ScrollBarRec* BarCreate(int16_t min, int16_t max, int16_t step, int16_t pos) {
    // The caller owns the bar and releases it with BarFree. It is not drawn until BarSetRect has
    // given it a place.
    ScrollBarRec* bar = new ScrollBarRec;
    BarSetRange(*bar, min, max, step, pos);
    bar->ThumbBack.clear();
    bar->Drawn = 0;
    SetBarColors(*bar);
    return bar;
}

void BarSetRange(ScrollBarRec& bar, int16_t min, int16_t max, int16_t step, int16_t pos) {
    pos = std::max(pos, min);
    // An empty list is expected input: min 1, max 0, step 1 and pos 1 end as the range 0 ... 0
    // with Step 0 and Pos 0. A Step of 0 in turn stops every thumb movement and avoids divisions
    // by it.
    if (max < min) min = max;
    step = static_cast<int16_t>(std::min(std::abs(max - min), static_cast<int>(step)));
    pos = std::min(max, pos);
    bar.Min = min;
    bar.Max = max;
    bar.Step = step;
    bar.Pos = pos;
    bar.RangeSet = 1;
}

void BarSetRect(ScrollBarRec& bar, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // A first corner of -1 means a shift: x2 is then the distance to move by, so (-1, -1, 10, 0)
    // moves the bar ten pixels to the right. Each axis decides for itself, and -1 cannot be given
    // as a real coordinate.
    if (x1 == -1) {
        bar.x1 = static_cast<int16_t>(bar.x1 + x2);
        bar.x2 = static_cast<int16_t>(bar.x2 + x2);
    } else {
        bar.x1 = x1;
        bar.x2 = x2;
    }
    if (y1 == -1) {
        bar.y1 = static_cast<int16_t>(bar.y1 + y2);
        bar.y2 = static_cast<int16_t>(bar.y2 + y2);
    } else {
        bar.y1 = y1;
        bar.y2 = y2;
    }
    bar.RectSet = 1;
}

void BarFree(ScrollBarRec*& bar) {
    if (!bar) return;
    bar->Drawn = 0;
    delete bar;
    bar = nullptr;
}

void SetHorScroll(WindowRec& win) {
    GrSaveGlobal();
    // The bar's coordinates are relative to the outer viewport, so it is set for the drawing and
    // the caller's state is put back.
    GrPutView(win.Core.OuterView);
    SetDownScroll(win.HorBar);
    GrRestoreGlobal();
}

void SetVertScroll(WindowRec& win) {
    GrSaveGlobal();
    GrPutView(win.Core.OuterView);
    SetRightScroll(win.VertBar);
    GrRestoreGlobal();
}

void ReWriteHorScroll(ScrollBarRec* bar, int16_t a) {
    // The thumb's picture is lifted from the screen, so a bar that was never drawn must not be
    // moved.
    if (!bar || !bar->RangeSet || !bar->RectSet || !bar->Drawn || a == 0 || bar->Step == 0) return;
    const int step = bar->Step, pos = bar->Pos;
    int steps = a;
    const int target = pos + steps * step;
    // a counts steps, positive towards Max. A move past an end is cut to the whole steps that
    // still fit: pos 95, Max 100, Step 3 and a = 4 leave one step, to 98.
    if (target > bar->Max) {
        if (pos >= bar->Max) return;
        steps = (bar->Max - pos) / step;
    }
    if (target < bar->Min) {
        if (bar->Min >= pos) return;
        steps = (bar->Min - pos) / step;
    }
    MouseHidden hidden;
    const int newPos = pos + steps * step;
    MoveThumb(*bar, HorThumbX(*bar, pos), bar->y1, HorThumbX(*bar, newPos), bar->y1, Bw(), Bh());
    bar->Pos = static_cast<int16_t>(newPos);
}

void MoveVertThumb(ScrollBarRec* bar, int16_t a) {
    if (!bar || !bar->RangeSet || !bar->RectSet || !bar->Drawn || a == 0 || bar->Step == 0) return;
    const int step = bar->Step, pos = bar->Pos;
    int steps = a;
    // The sign is the reverse of the horizontal bar's: a positive a moves towards Min. With pos
    // 10, Min 1, Step 4 and a = 3 the target is -2, so two steps remain and the new position is 2.
    const int target = pos - steps * step;
    if (target > bar->Max) {
        if (pos >= bar->Max) return;
        steps = (pos - bar->Max) / step;
    }
    if (target < bar->Min) {
        if (bar->Min >= pos) return;
        steps = (pos - bar->Min) / step;
    }
    MouseHidden hidden;
    const int newPos = pos - steps * step;
    MoveThumb(*bar, bar->x1 + 1, VertThumbY(*bar, pos), bar->x1 + 1, VertThumbY(*bar, newPos), Bw(),
              Bh());
    bar->Pos = static_cast<int16_t>(newPos);
}

void SetHorPos(WindowRec& win, int16_t target) {
    if (!win.HorBar) return;
    GrSaveGlobal();
    GrPutView(win.Core.OuterView);
    ReWriteHorScroll(win.HorBar, static_cast<int16_t>(target - win.HorBar->Pos));
    GrRestoreGlobal();
}

void SetVertPos(WindowRec& win, int16_t target) {
    if (!win.VertBar) return;
    GrSaveGlobal();
    GrPutView(win.Core.OuterView);
    MoveVertThumb(win.VertBar, static_cast<int16_t>(win.VertBar->Pos - target));
    GrRestoreGlobal();
}

void SetHorRange(WindowRec& win, int16_t min, int16_t max, int16_t step, int16_t pos) {
    if (!win.HorBar) return;
    // The thumb is moved back towards Min under the old range first. Its place at Min does not
    // depend on the range, so the new range can start there without repainting, with ThumbBack
    // still matching the pixels below the thumb.
    SetHorPos(win, win.HorBar->Min);
    BarSetRange(*win.HorBar, min, max, step, min);
    SetHorPos(win, pos);
}

void SetVertRange(WindowRec& win, int16_t min, int16_t max, int16_t step, int16_t pos) {
    if (!win.VertBar) return;
    SetVertPos(win, win.VertBar->Min);
    BarSetRange(*win.VertBar, min, max, step, min);
    SetVertPos(win, pos);
}

// Kept on purpose: the middle is measured from the window's corner, not from the
// bar's start, so the page-back part is shorter than the page-forward part.
int VertBarHit(const WindowRec& win, int16_t x, int16_t y) {
    const ScrollBarRec* bar = win.VertBar;
    if (!bar) return bhNone;
    const int wx1 = win.Outer.x1, wy1 = win.Outer.y1, bh = Bh();
    const int top = wy1 + bar->y1, bottom = wy1 + bar->y2;
    // For a bar from y1 = 23 to y2 = 277 the middle is 127 rows below the window's corner. With a
    // button height of 18, page back covers 41 to 127 and page forward 127 to 259.
    const int mid = wy1 + (bar->y2 - bar->y1) / 2;
    if (x < wx1 + bar->x1 || x > wx1 + bar->x2 || y < top || y > bottom) return bhNone;
    int part = bhNone;
    // Neighbouring parts share their border row, and the later test wins: the row top + bh is page
    // back and the row mid is page forward.
    if (y >= top && y <= top + bh) part = bhBack;
    if (y >= top + bh && y <= mid) part = bhPageBack;
    if (y >= mid && y <= bottom - bh) part = bhPageForward;
    if (y >= bottom - bh && y <= bottom) part = bhForward;
    return part;
}

// The square beyond the right arrow (under the vertical bar) hits no part.
int HorBarHit(const WindowRec& win, int16_t x, int16_t y) {
    const ScrollBarRec* bar = win.HorBar;
    if (!bar) return bhNone;
    const int wx1 = win.Outer.x1, wy1 = win.Outer.y1, bw = Bw();
    const int left = wx1 + bar->x1, right = wx1 + bar->x2;
    const int mid = wx1 + (bar->x2 - bar->x1) / 2;
    if (x < left || x > right || y < wy1 + bar->y1 || y > wy1 + bar->y2) return bhNone;
    int part = bhNone;
    // Border columns go to the later test, as in VertBarHit. The right arrow is tested where
    // SetDownScroll draws it, between two and one button widths from the end.
    if (x >= left && x <= left + bw) part = bhBack;
    if (x >= left + bw && x <= mid) part = bhPageBack;
    if (x >= mid && x <= right - 2 * bw) part = bhPageForward;
    if (x >= right - 2 * bw && x <= right - bw) part = bhForward;
    return part;
}
