// The edit field GrEdStr, InputField, the label draw procedure and the dialog hooks.
#include "dialogs/gredstr.h"

#include <cmath>
#include <cstdio>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/contract.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/strutil.h"
#include "windows/windowsl.h"

GrEdStrState& EditField() {
    static GrEdStrState state;
    return state;
}

namespace {

constexpr int kCursorColour = 4;  // red, drawn exclusive-or

// One call of the field: the working copy always holds exactly `length` cells.
struct Field {
    int x = 0, y = 0, dy = 0;
    int length = 1;
    std::string cells;
    std::string original;  // padded copy of the text the field was called with
    int cur = 1;           // 1 ... length
    int th = 0;            // text height in pixels
    uint32_t window = 0;
    // The text the field was called with is a proposal: shown selected (inverse)
    // until the first key, which replaces it when it is a character.
    bool selected = false;
    int first = 0;  // cells scrolled off at the left when the field is wider than the window
    // The last character typed went into the last cell: the cursor could not
    // follow it, and the next character would overwrite it.
    bool lastCellTyped = false;
};

std::string Padded(std::string_view text, int length) {
    std::string s(text.substr(0, static_cast<size_t>(length)));
    s.resize(static_cast<size_t>(length), ' ');
    return s;
}

// Pixels from the field's left edge to the right edge of the window's client area.
int Room(const Field& f) {
    return GrMaxViewX() - f.x + 1;
}

std::string_view CellsFrom(const Field& f, int first, int count) {
    return std::string_view(f.cells).substr(static_cast<size_t>(first), static_cast<size_t>(count));
}

// How many cells from `first` on fit in the window (at least one); all of them
// when the whole field fits.
int VisibleCells(const Field& f, int first) {
    const int room = Room(f);
    if (GrTextWidth(f.cells) <= room) return f.length - first;
    int n = 1;
    int width = GrTextWidth(CellsFrom(f, first, 1));
    while (first + n < f.length) {
        width += GrTextWidth(CellsFrom(f, first + n, 1));
        if (width > room) break;
        ++n;
    }
    return n;
}

// Keeps the cursor's cell in view; true when the shown part moved.
bool ScrollToCursor(Field& f) {
    const int before = f.first;
    if (f.cur - 1 < f.first) f.first = f.cur - 1;
    while (f.cur > f.first + VisibleCells(f, f.first)) ++f.first;
    return f.first != before;
}

void DrawCursor(const Field& f) {
    int cx = GrTextWidth(CellsFrom(f, f.first, f.cur - 1 - f.first)) - 1;
    if (cx < 0) cx = 0;
    MouseHidden hidden;
    const int oldColour = graph::GetColor();
    GrSetWriteMode(1);
    graph::SetColor(kCursorColour);
    GrLine(f.x + cx, f.y - 1 + f.dy, f.x + cx, f.y + f.th + f.dy);
    GrLine(f.x + cx + 1, f.y - 1 + f.dy, f.x + cx + 1, f.y + f.th + f.dy);
    GrSetWriteMode(0);
    graph::SetColor(oldColour);
}

void DrawCells(Field& f) {
    f.th = static_cast<int>(std::lround(GrTextHeight(f.cells)));
    const std::string shown(CellsFrom(f, f.first, VisibleCells(f, f.first)));
    MouseHidden hidden;
    graph::SetFillStyle(graph::SolidFill, GrLayer().ClearColor);
    GrBar(f.x, f.y + f.dy, GrMaxViewX(), f.y + f.th - 1 + f.dy);
    int textColour = GrLayer().DialogTextColor;
    const std::string proposal = TrimRight(shown);
    if (f.selected && !proposal.empty()) {
        graph::SetFillStyle(graph::SolidFill, GrLayer().DialogTextColor);
        GrBar(f.x, f.y + f.dy, f.x + GrTextWidth(proposal) - 1, f.y + f.th - 1 + f.dy);
        textColour = GrLayer().ClearColor;
    }
    graph::SetColor(textColour);
    GrOutTextXY(f.x, f.y, shown);
}

void SelectField(const Field& f) {
    WinSelect(f.window);
    graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    GrSetWriteMode(0);
    GrSetFont(GrLayer().Fonts.Editor.Font, graph::HorizDir, GrLayer().Fonts.Editor.Size);
}

void DeleteAt(Field& f, int pos) {
    f.cells.erase(static_cast<size_t>(pos - 1), 1);
    f.cells.push_back(' ');
}

int EndPosition(const Field& f) {
    const size_t last = f.cells.find_last_not_of(' ');
    if (last == std::string::npos) return 1;
    return std::min(static_cast<int>(last) + 2, f.length);
}

// Ctrl-T: the run of non-spaces from cur, or of spaces when cur is on a space.
void DeleteWord(Field& f) {
    size_t from = static_cast<size_t>(f.cur - 1);
    const bool onSpace = f.cells[from] == ' ';
    size_t to = from;
    while (to < f.cells.size() && (f.cells[to] == ' ') == onSpace) ++to;
    f.cells.erase(from, to - from);
    f.cells.resize(static_cast<size_t>(f.length), ' ');
}

// A full field takes no more: a character that would push the last one out (insert)
// or overwrite the one just typed into the last cell (overwrite) is refused with
// the error tone, and the text stays.
bool WouldLoseLastChar(const Field& f) {
    if (LockKeyOn(0)) return f.cells.back() != ' ';
    return f.lastCellTyped && f.cur == f.length && f.cells.back() != ' ';
}

void TypeChar(Field& f, char c) {
    const size_t at = static_cast<size_t>(f.cur - 1);
    if (WouldLoseLastChar(f)) {
        WinRefuse();
        return;
    }
    f.lastCellTyped = f.cur == f.length;
    if (LockKeyOn(0)) {
        f.cells.insert(at, 1, c);
        f.cells.pop_back();
    } else {
        f.cells[at] = c;
    }
    if (f.cur < f.length) ++f.cur;
}

enum class Step { CursorOnly, Redraw, Finish, Escape };

Step ApplyKey(Field& f, int key) {
    // Only typing on keeps the cursor pinned behind the last cell's character.
    if (key < 32 || key > 255) f.lastCellTyped = false;
    switch (key) {
        case kc::Home:
            f.cur = 1;
            return Step::CursorOnly;
        case kc::End:
            f.cur = EndPosition(f);
            return Step::CursorOnly;
        case kc::Left:
            if (f.cur > 1) --f.cur;
            return Step::CursorOnly;
        case kc::Right:
            if (f.cur < f.length) ++f.cur;
            return Step::CursorOnly;
        case kc::Ins:
            return Step::CursorOnly;  // the toggle is the keyboard's own
        case kc::Del:
            DeleteAt(f, f.cur);
            return Step::Redraw;
        case kc::Backspace:
            if (f.cur > 1) DeleteAt(f, --f.cur);
            return Step::Redraw;
        case 19:  // Ctrl-S
            f.cells = Padded(Trim(f.cells), f.length);
            f.cur = 1;
            return Step::Redraw;
        case 21:  // Ctrl-U
            f.cells = UpStr(f.cells);
            return Step::Redraw;
        case 4:  // Ctrl-D
            f.cells = LoStr(f.cells);
            return Step::Redraw;
        case 3:
        case 25:  // Ctrl-C, Ctrl-Y
            f.cells.assign(static_cast<size_t>(f.length), ' ');
            f.cur = 1;
            return Step::Redraw;
        case 12:
        case 18:  // Ctrl-L, Ctrl-R
            f.cells = f.original;
            f.cur = 1;
            return Step::Redraw;
        case 20:  // Ctrl-T
            DeleteWord(f);
            return Step::Redraw;
        case 0:  // served by the key filter
            SelectField(f);
            return Step::Redraw;
        case kc::Enter:
            return Step::Finish;
        case kc::Esc:
            return Step::Escape;
        default:
            if (key >= 32 && key <= 255) TypeChar(f, static_cast<char>(key));
            return Step::Redraw;
    }
}

// The first key after a proposal: a character replaces the whole text, any other
// editing key first drops the selection and then acts as usual. Enter and Esc
// end at once; a key served by the key filter leaves the selection as it is.
Step ApplyKeyToSelection(Field& f, int key) {
    if (!f.selected || key == 0 || key == kc::Enter || key == kc::Esc) return ApplyKey(f, key);
    f.selected = false;
    if (key >= 32 && key <= 255) {
        f.cells.assign(static_cast<size_t>(f.length), ' ');
        f.cur = 1;
    }
    ApplyKey(f, key);
    return Step::Redraw;
}

// One event that does something. The cursor is taken off before anything moves
// or repaints (drawing it again where it is removes it).
Step WaitForAction(Field& f, uint32_t exitMask, uint32_t& mouseReport) {
    for (;;) {
        mouseReport = 0;
        RunIdleProcs();
        if (KeyAvailable()) {
            ScreenRec before{};
            GrGetView(before);
            const int key = GetKey();
            EditField().LastExitKey = static_cast<int16_t>(key);
            // Keys typed meanwhile stay for the next rounds: only a held button
            // is waited out.
            WaitButtonsUp();
            // A key filter may have shown a window meanwhile (F1's help): the cursor
            // is taken off in the field's own window, not in whatever came last.
            ScreenRec after{};
            GrGetView(after);
            if (!(after == before)) SelectField(f);
            DrawCursor(f);
            return ApplyKeyToSelection(f, key);
        }
        if (!Mouse().MousePresent) continue;
        MouseStateRec m;
        MouseRead(m);
        if (m.left) {
            // The click may repaint the window (a drag, moved or not, a window
            // brought forward): the cursor is taken off first, so that drawing it
            // again cannot leave it half drawn.
            DrawCursor(f);
            int16_t dx = 0, dy = 0;
            const uint32_t hit = WinHitTest(m, dx, dy);
            mouseReport = hit;
            if (hit == 0) return Step::Finish;
            if ((hit & hrExposed) && !(exitMask & hrExposed)) {
                SelectField(f);
                return Step::Redraw;
            }
            if (hit & exitMask) {
                EditField().LastExitKey = 0;
                return Step::Finish;
            }
            DrawCursor(f);  // nothing for the field: the cursor back
        } else if (m.right) {
            DrawCursor(f);
            return Step::Escape;
        }
    }
}

}  // namespace

namespace {

void Edit(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
          uint32_t exitMask, uint32_t& mouseReport, uint32_t window, bool proposal) {
    escaped = false;
    mouseReport = 0;
    Field f;
    f.x = x;
    f.y = y;
    // A field of no cells has nowhere to put the cursor: it gets one.
    f.length = ContractHolds(maxLength >= 1, "GrEdStr: the field has no cells") ? maxLength : 1;
    f.cells = Padded(text, f.length);
    f.original = f.cells;
    f.window = window;
    f.selected = proposal;
    SelectField(f);
    f.dy = GrLayer().Fonts.Editor.Font == 0 ? 0 : 2;

    bool redraw = true;
    for (;;) {
        if (ScrollToCursor(f)) redraw = true;
        if (redraw) DrawCells(f);
        DrawCursor(f);
        const Step step = WaitForAction(f, exitMask, mouseReport);
        if (step == Step::Finish || step == Step::Escape) {
            escaped = step == Step::Escape;
            break;
        }
        redraw = step == Step::Redraw;
    }
    if (f.selected) {  // the field stays drawn: as plain text once it is left
        f.selected = false;
        DrawCells(f);
    }
    text = TrimRight(f.cells);
    if (mouseReport == 0) FlushInput();
}

}  // namespace

void GrEdStr(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
             uint32_t exitMask, uint32_t& mouseReport, uint32_t window) {
    Edit(x, y, maxLength, text, escaped, exitMask, mouseReport, window, false);
}

void GrEdStrProposed(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                     uint32_t exitMask, uint32_t& mouseReport, uint32_t window) {
    Edit(x, y, maxLength, text, escaped, exitMask, mouseReport, window, true);
}

void InputField(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                uint32_t window) {
    uint32_t report = 0;
    GrEdStr(x, y, maxLength, text, escaped, hrClose, report, window);
}

void InputFieldProposed(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                        uint32_t window) {
    uint32_t report = 0;
    GrEdStrProposed(x, y, maxLength, text, escaped, hrClose, report, window);
}

void RedrawLabel(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    // A window with draw procedures is repainted by them alone: its decoration and
    // a blank client area come first, also when no prompt is attached.
    WinRedrawFrame(core);
    GrClearView();
    const auto* label =
        static_cast<const std::string*>(WinDrawData(core, RedrawLabel, LabelAttachment));
    if (!label) return;
    if (const GraphStateRec* s = core.DrawState)
        GrSetFont(s->TextFont, s->TextDirection, s->TextCharSize);
    graph::SetColor(GrLayer().DialogTextColor);
    GrOutTextXY(0, 0, *label);
}

// ---- Text-mode versions -------------------------------------------------------------

namespace {

// One line of standard input without its line end; false at its end.
bool ReadConsoleLine(std::string& line) {
    line.clear();
    char part[256];
    while (std::fgets(part, sizeof part, stdin)) {
        line += part;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    return !line.empty();
}

}  // namespace

void TextEditField(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                   uint32_t, uint32_t& mouseReport, uint32_t) {
    escaped = false;
    mouseReport = 0;
    // The console cursor to column x, row y (1-based, as the text screen counts).
    ConWrite("\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H");
    std::string line;
    if (!ReadConsoleLine(line)) {
        escaped = true;
        return;
    }
    line = cp866::FromUtf8(line);
    const size_t keep = maxLength > 0 ? static_cast<size_t>(maxLength - 1) : 0;
    text = line.substr(0, keep);
    EditField().LastExitKey = 13;
}

void TextInputField(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                    uint32_t window) {
    uint32_t report = 0;
    TextEditField(x, y, maxLength, text, escaped, 0, report, window);
}

namespace {

void TextViewText(TListHead* list, uint32_t&) {
    if (!list) return;
    for (int32_t i = 1; i <= list->Count; ++i) ConWriteLn(ListGetStr(list, i));
}

int16_t TextChooseLine(TListHead* list, bool& escaped, int, uint32_t& window) {
    escaped = false;
    if (!list) return 0;
    TextViewText(list, window);
    std::string line;
    if (!ReadConsoleLine(line)) {
        escaped = true;
        return static_cast<int16_t>(list->Position);
    }
    int code = 0;
    const int32_t n = TextToLong(Trim(line), code);
    if (code != 0 || n < 1 || n > list->Count) {
        escaped = true;
        return static_cast<int16_t>(list->Position);
    }
    list->Position = n;
    return static_cast<int16_t>(n);
}

int16_t TextEditLines(TListHead* list, TListHead*, bool& escaped, uint32_t& window) {
    escaped = false;
    TextViewText(list, window);
    return list ? static_cast<int16_t>(list->Position) : int16_t{0};
}

}  // namespace

void GrEdStrInit() {
    NoteUnitStart("GrEdStr");
    EditField().LastExitKey = 0;
    EditField().EditHook = TextEditField;
    EditField().InputHook = TextInputField;
    EditField().ViewTextHook = TextViewText;
    EditField().ChooseLineHook = TextChooseLine;
    EditField().EditLinesHook = TextEditLines;
    EditField().EditHook = GrEdStr;
    EditField().InputHook = InputField;
}
