// The text viewer loop, its key table, row zones, line output and the page copy.
#include "dialogs/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "dialogs/buttons.h"
#include "dialogs/gredstr.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/exitchain.h"
#include "support/strutil.h"
#include "windows/windowsl.h"

namespace {

// Shows a string list in a window and lets the user scroll it or pick a line. RunViewer fills a
// Run record and steps through Next: Fit measures and clamps the page, Redraw draws what changed,
// and Wait polls keys, wheel and mouse. Keys, wheel notches and vertical bar steps go through
// ViewerKey, which hands them to ViewKey or ChooseKey. The highlight is an inversion, so it must
// be taken off before top or row changes and put on once afterwards. The page copy and its noted
// colour let RedrawViewer repaint a window without the loop.
constexpr int kFlashMs = 10;
constexpr int16_t kEndColumn = 40;
constexpr int16_t kMaxColumn = 255;

// The unit's state: what the rest of the system reads, and the colour each window's
// page copy was drawn in, so that a repaint looks the same also while another viewer
// (help on F1) runs with its own colour.
struct ViewerRecord {
    ViewerUnit pub;
    std::map<uint32_t, int> pageColour;
};

// A static local is built on first use, so no order of start-up between source files matters.
// ViewerInit later replaces its contents.
ViewerRecord& S() {
    static ViewerRecord record;
    return record;
}

// Column 0 skips HotCopy and gives the stored string whole. RedrawViewer relies on this, because
// the lines of a page copy were already cut when the copy was made.
std::string LineFrom(TListHead* list, int32_t n, int column) {
    std::string text = ListGetStr(list, n);
    if (column != 0) text = HotCopy(text, column, 255);
    return text;
}

// Counts the rows that really hold a line: with 50 lines, 20 rows and top 41 it gives min(20, 10)
// = 10, so End does not land below the list.
int32_t LastRowOfPage(const ViewerState& s) {
    return std::min<int32_t>(s.pageRows, s.Lines() - s.top + 1);
}

// Compares plain byte values, so the range from 'A' to 'z' also takes in the six characters
// between the capital and the small letters.
bool IsSearchKey(int key) {
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'z') || (key >= 128 && key <= 239);
}

// Choose mode: the next line below the current one whose first non-blank character
// is the typed one; the search stops at the last line.
void SearchLine(ViewerState& s, int key) {
    // Starting one below the current line makes a repeated key step on to the next match. Without
    // a match top and row stay as they are.
    for (int32_t n = s.Current() + 1; n <= s.Lines(); ++n) {
        const std::string t = TrimLeft(ListGetStr(s.list, n));
        // The cast keeps bytes above 127 positive where char is signed; otherwise they could not
        // equal keys 128 to 239.
        if (!t.empty() && static_cast<unsigned char>(t[0]) == key) {
            s.top = std::max<int32_t>(n - s.pageRows + 1, 1);
            s.row = std::min<int32_t>(n - s.top + 1, s.pageRows);
            return;
        }
    }
}

// The column moves shared by both modes; -1 when the key is no column move.
int ColumnKey(int key, ViewerState& s) {
    if (key != kc::Right && key != kc::Left && key != kc::Tab && key != kc::Backspace) return -1;
    // With sideways scrolling off the key still counts as handled, so callers do not go on to
    // treat it as another key.
    if (!s.horizontal) return 2;
    const int16_t old = s.column;
    switch (key) {
        case kc::Right:
            if (s.column <= 254) ++s.column;
            break;
        case kc::Left:
            if (s.column > 1) --s.column;
            break;
        case kc::Tab:
            // The limit keeps the sum within 255: column 246 moves to 254, and from 247 on Tab
            // does nothing.
            if (s.column <= 246) s.column = static_cast<int16_t>(s.column + 8);
            break;
        default:
            s.column = s.column > 8 ? static_cast<int16_t>(s.column - 8) : int16_t{1};
            break;
    }
    return s.column != old ? 1 : 2;
}

// Works by comparing top and column before and after the key, so a key that runs into a limit
// answers 2 and causes no redraw.
int ViewKey(int key, ViewerState& s) {
    const int32_t lines = s.Lines();
    const int32_t oldTop = s.top;
    const int16_t oldColumn = s.column;
    switch (key) {
        case kc::Down:
            if (s.top < lines) ++s.top;
            break;
        case kc::Up:
            if (s.top > 1) --s.top;
            break;
        case kc::PgDn:
            // Unlike choose mode, paging may go on until the last line stands at the top: with 50
            // lines and 20 rows, top 30 moves to 50, and so does top 31.
            if (s.top <= lines - s.pageRows)
                s.top += s.pageRows;
            else
                s.top = lines;
            break;
        case kc::PgUp:
            s.top = s.top > s.pageRows ? s.top - s.pageRows : 1;
            break;
        case kc::CtrlHome:
        case kc::CtrlPgUp:
            s.top = 1;
            break;
        case kc::CtrlEnd:
        case kc::CtrlPgDn:
            s.top = lines;
            break;
        case kc::Home:
            s.column = 1;
            break;
        case kc::End:
            s.column = kEndColumn;
            break;
        default: {
            const int moved = ColumnKey(key, s);
            return moved < 0 ? 1 : moved;
        }
    }
    return s.top != oldTop || s.column != oldColumn ? 1 : 2;
}

// Answers 1 even when nothing moved. WaitStep takes the highlight off before it passes a key on,
// and the redraw that follows is what puts it back.
int ChooseKey(int key, ViewerState& s) {
    const int32_t lines = s.Lines();
    switch (key) {
        case kc::Down:
            // The highlight moves down to the last filled row first; after that the page scrolls
            // under it, until the last line is in view.
            if (s.row < std::min<int32_t>(lines - s.top + 1, s.pageRows))
                ++s.row;
            else if (s.top + s.pageRows - 1 < lines)
                ++s.top;
            return 1;
        case kc::Up:
            if (s.row > 1)
                --s.row;
            else if (s.top > 1)
                --s.top;
            return 1;
        case kc::PgDn:
            if (s.top + s.pageRows - 1 >= lines)
                s.row = lines - s.top + 1;
            else if (s.top + 2 * s.pageRows - 1 < lines)
                s.top += s.pageRows;
            else
                s.top = lines - s.pageRows + 1;
            return 1;
        case kc::PgUp:
            if (s.top == 1)
                s.row = 1;
            else
                s.top = s.top > s.pageRows ? s.top - s.pageRows : 1;
            return 1;
        case kc::CtrlHome:
        case kc::CtrlPgUp:
            s.row = 1;
            s.top = 1;
            return 1;
        case kc::CtrlEnd:
        case kc::CtrlPgDn:
            // The lower bound serves lists shorter than a page: 5 lines in 20 rows give top 1 and
            // row 5.
            s.top = std::max<int32_t>(lines - s.pageRows + 1, 1);
            s.row = lines - s.top + 1;
            return 1;
        case kc::Home:
            s.row = 1;
            return 1;
        case kc::End:
            s.row = LastRowOfPage(s);
            return 1;
        default:
            // The answer of ColumnKey is used just to see whether the key was taken. Its 2 must
            // not be passed on, or the highlight would stay off.
            if (ColumnKey(key, s) >= 0) return 1;
            if (IsSearchKey(key)) SearchLine(s, key);
            return 1;
    }
}

// The loop's own state besides ViewerState.
struct Run {
    ViewerState s;
    TListHead* zones = nullptr;
    int slot = 0;  // the viewer's draw pair
    // Kept as a fraction and rounded after multiplying, so errors do not add up down the page: at
    // 12.4 row 10 starts at 111.6, rounded to 112, not at 9 * 12 = 108.
    double rowHeight = 8;
    double offset = 0;  // highlight offset below the row's top
    // The top line and column last drawn; RedrawStep compares them with the current ones to decide
    // whether the lines need drawing again.
    int32_t prevTop = 0;
    int16_t prevColumn = 0;
    // The bits of the last hit test. RedrawStep looks in them for an exposed or resized window and
    // then clears them.
    uint32_t hit = 0;
    // False while a key press has cut the drawing short; WaitStep then finishes the page.
    bool pageComplete = false;
};

int32_t LastLine(const Run& r) {
    return std::min<int32_t>(r.s.top + r.s.pageRows - 1, r.s.Lines());
}

// Inverting the same row twice restores it, so calls must come in pairs with row, rowHeight and
// offset unchanged between them. Row 3 at height 12 and offset 2 starts at y 26.
void ToggleHighlight(const Run& r) {
    if (r.s.mode != ChooseMode) return;
    InvertZone(0, static_cast<int>(std::lround((r.s.row - 1) * r.rowHeight + r.offset)),
               GrMaxViewX(), static_cast<int>(std::lround(r.rowHeight)));
}

// Replaces the copy held in the viewer's draw pair with the lines now visible, cut at the current
// column. Slots count from 1 and the arrays from 0; a slot below 1 means there is no pair to
// attach to.
void AttachPageCopy(Run& r) {
    WindowRec* w = WinFind(r.s.window);
    if (!w || r.slot < 1) return;
    WinCore& core = w->Core;
    if (core.DataType[r.slot - 1] == ListAttachment && core.Data[r.slot - 1]) {
        TListHead* old = static_cast<TListHead*>(core.Data[r.slot - 1]);
        ListDispose(old);
        // Cleared at once, so the window does not keep a pointer to the disposed list if the new
        // one cannot be created.
        core.Data[r.slot - 1] = nullptr;
    }
    TListHead* copy = nullptr;
    ListNew(copy);
    if (!copy) return;
    for (int32_t n = r.s.top; n <= LastLine(r); ++n)
        ListAddStr(copy, LineFrom(r.s.list, n, r.s.column));
    WinAttach(r.s.window, r.slot, copy, ListAttachment);
    S().pageColour[r.s.window] = Viewer().ViewColour;
}

void SetBars(const Run& r) {
    WindowRec* w = WinFind(r.s.window);
    if (!w) return;
    SetVertPos(*w, static_cast<int16_t>(std::min<int32_t>(r.s.Current(), INT16_MAX)));
    SetHorPos(*w, r.s.column);
}

// Pulls top back so that the last page is full, and moves row to keep the same current line: with
// 50 lines and 20 rows, top 45 and row 1 become top 31 and row 15.
void FitPage(Run& r) {
    ViewerState& s = r.s;
    const int32_t lines = s.Lines();
    // The order of the two limits matters for an empty list: top first drops to 0 and is then
    // raised to 1.
    if (s.top > lines) s.top = lines;
    if (s.top < 1) s.top = 1;
    const int32_t current = s.Current();
    if (s.top + s.pageRows > lines) {
        if (lines >= s.pageRows) {
            s.top = lines - s.pageRows + 1;
            s.row = current - s.top + 1;
        } else {
            const int32_t oldTop = s.top;
            s.top = 1;
            s.row = std::min<int32_t>(oldTop, s.pageRows);
        }
    }
    if (s.top + s.row - 1 > lines) s.row = lines - s.top + 1;
    r.pageComplete = false;
}

void RedrawStep(Run& r) {
    ViewerState& s = r.s;
    if (s.top < 1) s.top = 1;
    // FitPage leaves row at 0 for an empty list; the highlight and the bars need at least 1.
    if (s.row < 1) s.row = 1;
    {
        MouseHidden hidden;
        graph::MoveTo(0, 0);
        // A highlight moving within the page changes neither top nor column, so the lines are not
        // drawn again and just the inversion moves.
        if (s.top != r.prevTop || s.column != r.prevColumn || (r.hit & (hrExposed | hrSized))) {
            if (s.column == r.prevColumn) BuildLineZones(s.list, r.zones);
            r.pageComplete = false;
            DrawLines(s.list, s.top, LastLine(r), wlPage, s.column, r.pageComplete);
            // The copy is made from the list and not from the screen, so it holds the whole page
            // even when a key stopped the drawing.
            AttachPageCopy(r);
        }
    }
    SetBars(r);
    ToggleHighlight(r);
    // Drawing moves the list's position along with each line, so it is set back to the current
    // line here.
    s.list->Position = s.Current();
    r.hit = 0;
    r.prevTop = s.top;
    r.prevColumn = s.column;
}

// The horizontal bar covers the table: from column 1 to the column at which the
// widest line's end reaches the right edge of the page.
void SetColumnRange(const Run& r) {
    WindowRec* w = WinFind(r.s.window);
    if (!w || !w->HorBar || !r.s.horizontal) return;
    // Every line of the list is read for this, which is why it belongs to the Fit step and not to
    // each redraw.
    int widest = 1;
    for (int32_t n = 1; n <= r.s.Lines(); ++n) {
        const std::string line = ListGetStr(r.s.list, n);
        const int visible = static_cast<int>(
            line.size() - static_cast<size_t>(std::count(line.begin(), line.end(), '~')));
        widest = std::max(widest, visible);
    }
    const int cell = std::max(1, static_cast<int>(std::lround(GrTextWidth("0"))));
    const int pageColumns = std::max(1, (GrMaxViewX() + 1) / cell);
    // With a widest line of 120 and 80 columns on the page the last position is 41, where
    // character 120 stands in the page's last column. Lines that fit give 1.
    const int last = std::clamp(widest - pageColumns + 1, 1, static_cast<int>(kMaxColumn));
    SetHorRange(*w, 1, static_cast<int16_t>(last), 1,
                std::min<int16_t>(r.s.column, static_cast<int16_t>(last)));
}

// Needs the viewer's font and window selected, as both measures depend on them. A largest y of 199
// and a height of 16 give 12 rows; a very low window still counts as one row.
void MeasurePage(Run& r) {
    r.rowHeight = GrTextHeight("ABC");
    if (r.rowHeight < 1) r.rowHeight = 1;
    r.s.pageRows = static_cast<int16_t>(std::max(1.0, std::trunc(GrMaxViewY() / r.rowHeight)));
}

// The loop's steps. Fit runs on into Redraw and Redraw into Wait, so naming a step also asks for
// those after it; End leaves the loop.
enum class Next { Fit, Redraw, Wait, End };

Next FromAnswer(int answer) {
    switch (answer) {
        case -1:
            return Next::End;
        case 0:
            return Next::Fit;
        case 2:
            return Next::Wait;
        default:
            return Next::Redraw;
    }
}

// The highlight is off already (taken off before the click was hit-tested).
// A dragged thumb: the bar's position (the current line, the first column) moved
// by the amount, the page following it.
void FollowThumb(ViewerState& s, int16_t dx, int16_t dy) {
    const int32_t lines = s.Lines();
    // Besides skipping a sideways drag, this keeps an empty list away from the clamp below, whose
    // upper bound must not be less than its lower one.
    if (dy != 0 && lines >= 1) {
        const int32_t target = std::clamp<int32_t>(s.Current() + dy, 1, lines);
        if (s.mode == ChooseMode) {
            const int32_t lastTop = std::max<int32_t>(lines - s.pageRows + 1, 1);
            // Tries to keep the highlight on its row. With 50 lines, 20 rows and row 5, target 35
            // gives top 31 and row 5, while target 45 is held at top 31 and moves to row 15.
            s.top = std::clamp<int32_t>(target - s.row + 1, 1, lastTop);
            s.row = target - s.top + 1;
        } else {
            s.top = target;
        }
    }
    if (dx != 0) s.column = static_cast<int16_t>(std::clamp<int>(s.column + dx, 1, kMaxColumn));
}

Next OnScroll(Run& r, int16_t dx, int16_t dy, bool thumb) {
    WindowRec* w = WinFind(r.s.window);
    if (!w) return Next::Wait;
    ViewerState& s = r.s;
    if (thumb) {
        FollowThumb(s, dx, dy);
        return Next::Redraw;
    }
    // One press, one step or page: a held button does not run on to the end.
    FlushInput();
    // The distance reported by the hit test is matched against the bar's step: one step acts as an
    // arrow key, ten as a page key, and other amounts move nothing. Without a bar the step counts
    // as 1.
    const int vstep = w->VertBar ? w->VertBar->Step : 1;
    const int hstep = w->HorBar ? w->HorBar->Step : 1;
    int key = 0;
    if (dy != 0) {
        if (dy == vstep)
            key = kc::Down;
        else if (dy == -vstep)
            key = kc::Up;
        else if (dy == 10 * vstep)
            key = kc::PgDn;
        else if (dy == -10 * vstep)
            key = kc::PgUp;
        if (key) ViewerKey(key, s);
    } else if (dx != 0) {
        if (dx == hstep)
            s.column = std::min<int16_t>(static_cast<int16_t>(s.column + 1), kMaxColumn);
        else if (dx == -hstep)
            s.column = std::max<int16_t>(static_cast<int16_t>(s.column - 1), 1);
        else if (dx == 10 * hstep) {
            if (s.column < 247) s.column = static_cast<int16_t>(s.column + 8);
        } else if (dx == -10 * hstep) {
            s.column = s.column > 8 ? static_cast<int16_t>(s.column - 8) : int16_t{1};
        }
    }
    return Next::Redraw;
}

bool RowHoldsLine(const Run& r, int zone) {
    return zone >= 1 && r.s.top + zone - 1 <= r.s.Lines();
}

Next OnMouse(Run& r) {
    MouseStateRec m;
    MouseRead(m);
    // A click may repaint the window (a drag, moved or not, a window brought
    // forward) or not: the highlight is taken off first, so that putting it on
    // again afterwards leaves exactly one row highlighted either way.
    if (m.left) ToggleHighlight(r);
    int16_t dx = 0, dy = 0;
    const uint32_t hit = WinHitTest(m, dx, dy);
    r.hit = hit;
    const bool choose = r.s.mode == ChooseMode;
    // The click did not touch the frame, so the highlight taken off above goes back on before the
    // click is handled as one inside the page.
    if (hit == 0 && m.left) ToggleHighlight(r);
    if (hit == 0) {
        if (m.left && choose) {
            const int zone = ZoneAtMouse(r.zones);
            if (RowHoldsLine(r, zone)) {
                uint16_t current = static_cast<uint16_t>(r.s.row);
                FlashZone(r.zones, kFlashMs, static_cast<int>(std::lround(r.offset)), current,
                          zone);
                r.s.row = zone;
                EditField().LastExitKey = 13;
                return Next::End;
            }
        } else if (m.right && !m.left) {
            // Without the left button the highlight is still on at this point, so it is taken off
            // before leaving.
            ToggleHighlight(r);
            r.s.escaped = true;
            EditField().LastExitKey = 27;
            return Next::End;
        } else if (m.middle && choose) {
            const int zone = ZoneAtMouse(r.zones);
            if (zone != r.s.row && RowHoldsLine(r, zone)) {
                uint16_t current = static_cast<uint16_t>(r.s.row);
                FlashZone(r.zones, kFlashMs, static_cast<int>(std::lround(r.offset)), current,
                          zone);
                r.s.row = zone;
                return Next::Redraw;
            }
        }
        return Next::Wait;
    }
    if (hit & hrClose) {
        r.s.escaped = true;
        // The exit key 0 lets a caller tell the close box from the right button, which reports 27,
        // although both set escaped.
        EditField().LastExitKey = 0;
        return Next::End;
    }
    // Scrolling leaves the highlight off, because the redraw that follows puts it on at its new
    // place.
    if ((hit & hrScroll) && WinFind(r.s.window)) return OnScroll(r, dx, dy, hit & hrThumb);
    if (hit & hrExposed) WinSelect(r.s.window);
    ToggleHighlight(r);
    if (hit & hrSized) return Next::Fit;
    return Next::Wait;
}

// The mouse wheel: three lines a notch, as the arrow keys would move them.
Next OnWheel(Run& r, int notches) {
    ToggleHighlight(r);
    const int key = notches > 0 ? kc::Up : kc::Down;
    for (int i = 0; i < 3 * std::abs(notches); ++i) ViewerKey(key, r.s);
    return Next::Redraw;
}

// Makes one pass in a fixed order: idle procedures, a key, an unfinished page, the wheel, then the
// mouse. With nothing to do it answers Wait and the loop calls it again, so idle procedures run
// once per pass.
Next WaitStep(Run& r) {
    RunIdleProcs();
    // An idle procedure may have drawn elsewhere; selecting the window brings back the viewer's
    // own drawing state.
    WinSelect(r.s.window);
    if (KeyAvailable()) {
        const int key = GetKey();
        FlushInput();
        EditField().LastExitKey = static_cast<int16_t>(key);
        if (key == 0) WinSelect(r.s.window);
        ToggleHighlight(r);
        return FromAnswer(ViewerKey(key, r.s));
    }
    if (!r.pageComplete) {
        // The keyboard is idle: finish the page that a key interrupted.
        r.pageComplete = true;
        MouseHidden hidden;
        ToggleHighlight(r);
        graph::MoveTo(0, 0);
        DrawLines(r.s.list, r.s.top, LastLine(r), wlPage, r.s.column, r.pageComplete);
        ToggleHighlight(r);
    }
    if (const int notches = MouseWheel()) return OnWheel(r, notches);
    return OnMouse(r);
}

void StartWindow(Run& r, int font) {
    ViewerState& s = r.s;
    WindowRec* w = WinFind(s.window);
    MouseHidden hidden;
    // Brought forward first, so that the thumbs are not drawn over a window on top.
    WinSelect(s.window);
    if (w) {
        SetVertRange(*w, 1, static_cast<int16_t>(std::clamp<int32_t>(s.Lines(), 1, INT16_MAX)), 1,
                     static_cast<int16_t>(std::min<int32_t>(s.top, INT16_MAX)));
        // A provisional full range; when sideways scrolling is on, the first Fit step narrows it
        // to the text's width.
        SetHorRange(*w, 1, kMaxColumn, 1, 1);
    }
    r.slot = WinAddDraw(s.window, RedrawViewer, nullptr);
    if (w) WinRedrawFrame(w->Core);
    // The font must be set before the zones are built, since their heights are measured in it.
    GrSetFont(font, graph::HorizDir, GrLayer().Fonts.Viewer.Size);
    BuildLineZones(s.list, r.zones);
}

}  // namespace

int16_t RunViewer(TListHead* list, TListHead*, int mode, bool horizontal, bool& escaped, int font,
                  uint32_t& window) {
    EditField().LastExitKey = 0;
    escaped = false;
    if (!list) return 0;
    Run r;
    ViewerState& s = r.s;
    s.list = list;
    s.mode = mode;
    s.horizontal = horizontal;
    s.window = window;
    // A position beyond the end is pulled back to the last line; together with the lower bound
    // below, an empty list starts at top 1.
    if (list->Position > list->Count) list->Position = list->Count;
    s.top = std::max<int32_t>(list->Position, 1);
    s.row = 1;

    StartWindow(r, font);
    const int previousSlot = GrSelectSlot(font);
    // Every WinSelect puts the window's own drawing state back: the viewer font
    // becomes the window's own, so that the loop and RedrawViewer draw in it.
    WinAccept(window);
    MeasurePage(r);
    r.offset = font == 0 ? 0 : r.rowHeight / 6;
    // Column 0 makes LineFrom return whole lines when sideways scrolling is off.
    s.column = horizontal ? 1 : 0;
    // Differs from top on purpose, so the first redraw draws the page. FitPage can lower top from
    // here but not raise it, so the two cannot become equal before that.
    r.prevTop = s.top + 1;
    r.prevColumn = s.column;
    // A viewer may run inside another (help on F1): the outer one gets its colour back.
    const int outerColour = Viewer().ViewColour;
    Viewer().ViewColour = mode == ChooseMode ? GrLayer().AccentColor : GrLayer().ViewTextColor;

    Next next = Next::Fit;
    while (next != Next::End) {
        switch (next) {
            case Next::Fit:
                WinSelect(s.window);  // after a resize: the new client area
                MeasurePage(r);
                SetColumnRange(r);
                FitPage(r);
                [[fallthrough]];
            case Next::Redraw:
                RedrawStep(r);
                [[fallthrough]];
            case Next::Wait:
                next = WaitStep(r);
                break;
            case Next::End:
                break;
        }
    }
    // The zones belong to this run and go with it; the page copy is left with the window for later
    // repaints.
    ListDispose(r.zones);
    const int32_t current = s.Current();
    list->Position = current;
    escaped = s.escaped;
    GrSelectSlot(previousSlot);
    Viewer().ViewColour = outerColour;
    FlushInput();
    return static_cast<int16_t>(current);
}

void ViewText(TListHead* list, uint32_t& window) {
    bool escaped = false;
    RunViewer(list, nullptr, ViewMode, true, escaped, GrLayer().Fonts.Viewer.Font, window);
}

int16_t ChooseLine(TListHead* list, bool& escaped, int font, uint32_t& window) {
    return RunViewer(list, nullptr, ChooseMode, true, escaped, font, window);
}

// Handles the keys common to both modes first, so Enter, Esc and F5 work on an empty list too.
int ViewerKey(int key, ViewerState& s) {
    switch (key) {
        case kc::Enter:
            return -1;
        case kc::Esc:
            s.escaped = true;
            return -1;
        case kc::F5:
            // F5 enlarges the window and, pressed again, gives it its size back
            // (as the two buttons at the right of its title band do).
            WinToggleZoom(s.window);
            return 0;
        case 0:
            WinSelect(s.window);
            return 1;
        default:
            break;
    }
    // The key tables count on at least one line. Choose mode still answers 1, because its
    // highlight has to be put back.
    if (!s.list || s.Lines() < 1) return s.mode == ChooseMode ? 1 : 2;
    return s.mode == ChooseMode ? ChooseKey(key, s) : ViewKey(key, s);
}

void RedrawViewer(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    // A window with draw procedures is repainted by them alone: its decoration
    // comes first, then the page inside it.
    WinRedrawFrame(core);
    GrClearView();
    auto* page = static_cast<TListHead*>(WinDrawData(core, RedrawViewer, ListAttachment));
    if (!page) return;
    // Takes the font from the window's saved drawing state, so the page looks right after the
    // viewer has ended.
    if (const GraphStateRec* st = core.DrawState)
        GrSetFont(st->TextFont, st->TextDirection, st->TextCharSize);
    graph::MoveTo(0, 0);
    const int colour = Viewer().ViewColour;
    // DrawLines reads the shared colour, so the page's own colour is put there for the drawing and
    // the former one restored afterwards.
    if (auto it = S().pageColour.find(core.Handle); it != S().pageColour.end())
        Viewer().ViewColour = it->second;
    bool complete = false;
    DrawLines(page, 1, page->Count, wlPage, 0, complete);
    Viewer().ViewColour = colour;
}

void DropViewerPage(uint32_t window) {
    WindowRec* w = WinFind(window);
    if (!w) return;
    const int slot = WinDrawIndex(w->Core, RedrawViewer);
    if (slot < 1) return;
    WinCore& core = w->Core;
    if (core.DataType[slot - 1] == ListAttachment && core.Data[slot - 1]) {
        TListHead* page = static_cast<TListHead*>(core.Data[slot - 1]);
        ListDispose(page);
        core.Data[slot - 1] = nullptr;
    }
    core.DataType[slot - 1] = ListAttachment;
}

void BuildLineZones(TListHead* list, TListHead*& zones) {
    ListDispose(zones);
    if (!list) return;
    ListNew(zones);
    if (!zones) return;
    const int maxY = GrMaxViewY(), maxX = GrMaxViewX();
    int y = 0;
    for (int32_t n = 1; y < maxY && n <= list->Count; ++n) {
        const int h = static_cast<int>(std::lround(GrTextHeight(ListGetStr(list, n))));
        TZone z;
        z.left = 0;
        z.top = static_cast<int16_t>(y);
        z.right = static_cast<int16_t>(maxX);
        // Edges are inclusive: a height of 16 gives 0 to 15, then 16 to 31. Counting a height of 0
        // as 1 keeps bottom from falling above top and makes y advance.
        z.bottom = static_cast<int16_t>(y + std::max(h, 1) - 1);
        const int32_t before = zones->Count;
        AddZone(zones, z);
        // An unchanged count shows that the zone was not stored; the whole list is then dropped,
        // so that no partial set remains.
        if (zones->Count == before) {
            ListDispose(zones);
            return;
        }
        y += std::max(h, 1);
    }
}

void WriteLine(std::string_view text, int flags) {
    if (flags & wlClear) GrClearView();
    if (flags & wlTopRow) graph::MoveTo(graph::GetX(), 1);
    // Noted after the clearing and the move to the top row, so wlBack returns to where the text
    // really began. Given together with wlNextRow, wlBack wins because it acts last.
    const int x0 = graph::GetX(), y0 = graph::GetY();
    GrOutText(text);
    if (flags & wlNextRow) graph::MoveTo(0, y0 + static_cast<int>(std::lround(GrTextHeight(text))));
    if (flags & wlBack) graph::MoveTo(x0, y0);
}

void DrawListLine(TListHead* list, int32_t n, int flags, int column) {
    std::string text;
    if (list && n >= 1 && n <= list->Count) text = LineFrom(list, n, column);
    // The position is set even when n is outside the list; the text is then empty, but the flags
    // still clear and move.
    if (list) list->Position = n;
    WriteLine(text, flags);
}

void DrawLines(TListHead* list, int32_t a, int32_t b, int flags, int column, bool& complete) {
    graph::SetColor(Viewer().ViewColour);
    DrawListLine(list, a, flags, column);
    const double rowHeight = GrTextHeight("AAA");
    for (int32_t n = a + 1; n <= b; ++n) {
        if (!complete && KeyWaitingNow()) return;
        if (flags & wlNextRow)
            graph::MoveTo(graph::GetX(), static_cast<int>(std::lround((n - a) * rowHeight)));
        // Clearing is meant for the first line alone; left in, it would wipe the rows already
        // drawn.
        DrawListLine(list, n, flags & ~wlClear, column);
    }
    complete = true;
}

ViewerUnit& Viewer() {
    return S().pub;
}

void ViewerInit() {
    NoteUnitStart("Viewer");
    // Also forgets the noted page colours, so a window without an entry repaints in the current
    // ViewColour.
    S() = ViewerRecord{};
    Viewer().ViewColour = GrLayer().ViewTextColor;
    // The edit field reaches the viewer through these hooks, which are set anew at each start.
    EditField().ViewTextHook = ViewText;
    EditField().ChooseLineHook = ChooseLine;
    EditField().EditLinesHook = [](TListHead* list, TListHead* editList, bool& escaped,
                                   uint32_t& window) {
        // The line-editing mode is not offered: the lines are shown for reading.
        return RunViewer(list, editList, ViewMode, true, escaped, GrLayer().Fonts.Viewer.Font,
                         window);
    };
}
