// Message boxes.
#include "dialogs/setbox.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/exitchain.h"
#include "support/strutil.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

// Shows modal boxes whose text lines and buttons come from one string that BoxLine cuts up. A TBox
// carries each call from NewBox to FreeBox: MeasureBox finds the height, LayoutBox the width,
// position and buttons, SetBox opens the window and DrawBoxContents paints it, in that order
// because each step reads fields filled earlier. RunChoice then picks a zone, or PauseInput waits.
// CloseBox takes the window away before the memory goes, since the window holds a pointer to the
// box for RedrawBox. The labels and help topic in Boxes() are shared between calls.
SetBoxState& Boxes() {
    static SetBoxState state;
    return state;
}

namespace {

constexpr int kMaxText = 255;
constexpr int kFrameV = 2;         // vertical frame thickness the layout counts with
constexpr int kFrameSide = 4;      // side frame thickness
constexpr int kBoxColour = 1;      // blue background pattern
constexpr int kBoxTextColour = 7;  // light grey on it, whatever the colour scheme
constexpr uint8_t kBackPattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kButtonPattern[8] = {0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE};
const std::string kOkay = "O'kay";

int Rounded(double v) {
    return static_cast<int>(std::lround(v));
}

// Called before each measurement or text output here, so that widths, heights and drawing agree
// whatever font was selected last. The character scale is set only for a font number other than 0.
void SelectDialogFont() {
    GrSetFont(GrLayer().Fonts.Dialog.Font, graph::HorizDir, GrLayer().Fonts.Dialog.Size);
    if (GrLayer().Fonts.Dialog.Font != 0)
        GrSetCharSize(GrLayer().CharSizeX.Mult, GrLayer().CharSizeX.Div, GrLayer().CharSizeY.Mult,
                      GrLayer().CharSizeY.Div);
}

// The box memory, or nil: the call then shows nothing.
TBox* NewBox(const std::string& title, const std::string& text, uint32_t style) {
    TBox* box = new (std::nothrow) TBox;
    if (!box) return nullptr;
    ListNew(box->zones);
    if (!box->zones) {
        delete box;
        return nullptr;
    }
    box->title = Cap(title, kMaxText);
    box->text = Cap(text, kMaxText);
    box->style = static_cast<int16_t>(style & 0xFFFF);
    return box;
}

void FreeBox(TBox* box) {
    if (box->zones) ListDispose(box->zones);
    delete box;
}

void OpenAndDraw(TBox& box, int dy) {
    MeasureBox(box);
    LayoutBox(box);
    SetBox(box, dy);
    DrawBoxContents(box);
}

}  // namespace

void SetBoxInit() {
    NoteUnitStart("SetBox");
    // Replaces the whole state, so BoxHelpTopic goes back to 0 along with the labels.
    Boxes() = SetBoxState{};
}

bool BoxLine(const std::string& text, int n, TBoxLine& line) {
    line = TBoxLine{};
    if (text.empty() || n < 1) return false;
    int current = 1;
    char kind = BoxTextLine;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? '\0' : text[i];
        if (!end && c != BoxTextLine && c != BoxButtonLine) continue;
        if (current == n) {
            // A BS anywhere in the line turns centring off and is dropped before the cut to
            // MaxBoxLine, so it uses up none of the 90 characters.
            for (size_t j = start; j < i; ++j) {
                if (text[j] == BoxLeftAlign)
                    line.centred = false;
                else
                    line.text += text[j];
            }
            line.text = Cap(line.text, MaxBoxLine);
            line.kind = kind;
            return true;
        }
        if (end) break;
        ++current;
        kind = c;
        start = i + 1;
    }
    return false;
}

std::string BoxLiteral(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return GrLiteral(line);
}

std::string BoxLiteralLines(std::string_view text) {
    std::string plain(text);
    for (char& c : plain)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    // A box is its widest line and 60 pixels of frame and margin; the screen is the
    // limit (without a screen there is nothing to fit).
    const int room = graph::GetMaxX() - 60;
    // Below 64 pixels no sensible wrapping is possible, so the text stays one line.
    if (room < 64) return GrLiteral(plain);
    SelectDialogFont();
    // Measures the literal form because that is what goes into the result; the raw text could have
    // a different width where it contains "~".
    auto fits = [&](std::string_view piece) { return GrTextWidth(GrLiteral(piece)) <= room; };
    std::string out;
    std::string_view rest = plain;
    while (!rest.empty()) {
        if (!out.empty()) out += BoxTextLine;
        if (fits(rest)) {
            out += GrLiteral(rest);
            break;
        }
        // The longest head that fits, then back to its last blank if it has one.
        std::size_t n = 1;
        while (n < rest.size() && fits(rest.substr(0, n + 1))) ++n;
        // The search includes the character just after the head, so a word that ends exactly at
        // the limit stays whole: if only "ab" of "ab cd" fits, the blank at index 2 leaves n = 2.
        // A blank at index 0 is ignored, which keeps n at 1 or more, so every round consumes
        // something and the loop ends.
        const std::size_t blank = rest.substr(0, n + 1).find_last_of(' ');
        if (blank != std::string_view::npos && blank > 0) n = blank;
        std::string_view head = rest.substr(0, n);
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        out += GrLiteral(head);
        rest.remove_prefix(n);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return out;
}

int BoxLineCount(const std::string& text) {
    if (text.empty()) return 0;
    return 1 + static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
               return c == BoxTextLine || c == BoxButtonLine;
           }));
}

// Adds up the heights of the lines before i and stops early when the text runs out, which is why a
// large i gives the total. With GetMaxY 479 the step is 2, so a text line takes its height plus 4
// and a button line its height plus 10.
int BoxLineTop(const TBox& box, int i) {
    SelectDialogFont();
    const int step = graph::GetMaxY() / 220;
    int top = 2;
    TBoxLine line;
    for (int j = 1; j < i && BoxLine(box.text, j, line); ++j)
        top += Rounded(GrTextHeight(line.text)) + (line.kind == BoxButtonLine ? 8 : 2) + step;
    return top;
}

int BoxTextWidth(const TBox& box) {
    SelectDialogFont();
    int widest = 0;
    TBoxLine line;
    for (int j = 1; BoxLine(box.text, j, line); ++j)
        widest = std::max(widest, GrTextWidth(line.text));
    return widest;
}

void MeasureBox(TBox& box) {
    SetTitleBarHeight();
    SelectDialogFont();
    box.screenHeight = static_cast<int16_t>(graph::GetMaxY());
    box.screenWidth = static_cast<int16_t>(graph::GetMaxX());
    // With GetMaxY 479 this is 3 + 4 + 4 + 10 = 21 pixels more than the text itself. The minimum
    // below keeps the box from being taller than the screen.
    int height = graph::GetMaxY() / 150 + 2 * kFrameV + 4 + BoxLineTop(box, 255) + 10;
    if (box.style > 2) height += WinMetric().ButtonHeight;
    box.height = static_cast<int16_t>(std::min(height, static_cast<int>(box.screenHeight)));
}

// Needs box.width, so LayoutBox calls it only after setting that. Zones are added in text order,
// one per button line, so zone k belongs to buttons[k - 1] and its number is the answer the caller
// gets. Button lines beyond MaxBoxButtons get no zone.
void BuildBoxZones(TBox& box) {
    ListClear(box.zones);
    box.buttonCount = 0;
    TBoxLine line;
    for (int i = 1; BoxLine(box.text, i, line); ++i) {
        if (line.kind != BoxButtonLine || box.buttonCount >= MaxBoxButtons) continue;
        TZone z;
        z.left = 7;
        z.top = static_cast<int16_t>(BoxLineTop(box, i));
        // Comes to width - 21: a box 200 wide has button zones from x 7 to 179.
        z.right = static_cast<int16_t>(7 + box.width - 20 - 2 * kFrameSide);
        SelectDialogFont();
        // Takes 4 of the 8 extra pixels BoxLineTop reserves for a button line; the rest, plus the
        // step, separates it from the next line.
        z.bottom = static_cast<int16_t>(z.top + Rounded(GrTextHeight(line.text)) + 4);
        z.hotLetter = HotLetter(line.text);
        z.help = Boxes().BoxHelpTopic;
        AddZone(box.zones, z);
        ++box.buttonCount;
    }
}

void LayoutBox(TBox& box) {
    box.width =
        static_cast<int16_t>(std::min(BoxTextWidth(box) + 60, static_cast<int>(box.screenWidth)));
    // Centres the box: screen width 639 and box width 200 give 219.5 + 1, cut to 220.
    box.left = static_cast<int16_t>(std::trunc((box.screenWidth - box.width) / 2.0 + 1));
    box.top = static_cast<int16_t>(std::trunc((box.screenHeight - box.height) / 2.0 + 1));
    BuildBoxZones(box);
    int k = 0;
    TBoxLine line;
    for (int i = 1; BoxLine(box.text, i, line) && k < box.buttonCount; ++i) {
        if (line.kind != BoxButtonLine) continue;
        TButton& b = box.buttons[k];
        // Zones are numbered from 1 and the array from 0, so k is raised between taking the button
        // and asking ZoneRect for its rectangle.
        ++k;
        b.caption = line.text;
        b.centred = line.centred;
        ZoneRect(box.zones, k, b.left, b.top, b.width, b.height);
        b.colours = Buttons().ButtonColours;
        std::copy(std::begin(kButtonPattern), std::end(kButtonPattern), b.pattern);
        b.image = 0;
        b.font = GrLayer().Fonts.Dialog.Font;
        b.charSize = GrLayer().Fonts.Dialog.Size;
    }
}

void SetBox(TBox& box, int dy) {
    box.window = WinCreate(box.left, box.top, static_cast<int16_t>(box.left + box.width - 1),
                           static_cast<int16_t>(box.top + box.height + dy), box.title, "",
                           static_cast<uint16_t>(box.style));
    WinOpen(box.window);
    if (WinFind(box.window)) {
        const int slot = WinAddDraw(box.window, RedrawBox, nullptr);
        // Attaches the box itself, not a copy, so it must stay at the same address until the
        // window is closed.
        if (slot > 0) WinAttach(box.window, slot, &box, BoxAttachment);
    }
}

void DrawBoxContents(TBox& box) {
    MouseHidden hidden;
    // With two colours the half-tone background would swallow the text: it is left solid.
    static constexpr uint8_t kSolidBack[8] = {};
    GrFillView(graph::GetMaxColor() < 2 ? kSolidBack : kBackPattern, kBoxColour);
    int k = 0;
    TBoxLine line;
    for (int i = 1; BoxLine(box.text, i, line); ++i) {
        SelectDialogFont();
        if (line.kind == BoxButtonLine) {
            // Button lines are met in the same order as in LayoutBox, so k finds the matching
            // entry; lines beyond buttonCount are not drawn.
            if (k < box.buttonCount) DrawButton(box.buttons[k++]);
            continue;
        }
        // Centring uses the width of the current view, while a line that held a BS starts at x 10.
        box.lineX = static_cast<int16_t>(
            line.centred ? std::trunc((GrMaxViewX() - GrTextWidth(line.text)) / 2.0 + 1) : 10);
        graph::SetColor(kBoxTextColour);
        GrOutTextXY(box.lineX, BoxLineTop(box, i), line.text);
    }
}

// Ignores the damaged rectangle and repaints the full contents; without an attached box it draws
// nothing.
void RedrawBox(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    if (auto* box = static_cast<TBox*>(WinDrawData(core, RedrawBox, BoxAttachment)))
        DrawBoxContents(*box);
}

void CloseBox(TBox& box) {
    {
        MouseHidden hidden;
        WinClose(box.window);
        box.window = 0;
    }
    ListDispose(box.zones);
}

uint8_t ChoiceBoxStyled(const std::string& title, const std::string& text, uint8_t defaultButton,
                        uint32_t style) {
    TBox* box = NewBox(title, text, style);
    if (!box) return 0;
    OpenAndDraw(*box, -8);
    uint8_t result = 0;
    if (box->buttonCount == 0) {
        // Nothing to choose: the box reads like a notice and is cancelled by any input.
        PauseInput();
    } else {
        // Brings the default into 1 ... buttonCount: of two buttons, 0 selects the first and 9 the
        // second. The zero-button case must be handled before this, as no valid position exists
        // there.
        int current = std::max<int>(defaultButton, 1);
        current = std::min<int>(current, box->buttonCount);
        box->zones->Position = current;
        const TKeySet chars{kc::Tab, kc::Space};
        const TKeySet extended{kc::Home, kc::Up, kc::End, kc::Down};
        box->choice = RunChoice(box->zones, chars, extended, box->window);
        // Values outside 1 ... 255 leave the result at 0, the answer for a cancel.
        if (box->choice >= 1 && box->choice <= 255) result = static_cast<uint8_t>(box->choice);
    }
    CloseBox(*box);
    FreeBox(box);
    return result;
}

uint8_t ChoiceBox(const std::string& title, const std::string& text, uint8_t defaultButton) {
    return ChoiceBoxStyled(title, text, defaultButton, wsClose);
}

uint8_t YesNoBoxStyled(const std::string& title, const std::string& text, uint8_t defaultButton,
                       uint32_t style) {
    // The labels are read at each call, so a changed YesLabel or NoLabel shows in the next box.
    const std::string full = BoxText(Cap(text, kMaxText), {Cap(Boxes().YesLabel, MaxBoxLabel),
                                                           Cap(Boxes().NoLabel, MaxBoxLabel)});
    return ChoiceBoxStyled(title, full, defaultButton, style);
}

uint8_t YesNoBox(const std::string& title, const std::string& text, uint8_t defaultButton) {
    return YesNoBoxStyled(title, text, defaultButton, wsClose);
}

void InfoBox(const std::string& title, const std::string& text) {
    // The added CR starts an empty text line, which sets the button apart from the message. The
    // answer is dropped, so a cancel and the button count the same.
    ChoiceBox(title, BoxText(Cap(text, kMaxText) + BoxTextLine, {kOkay}), 1);
}

void WaitBox(const std::string& title, const std::string& text) {
    // Button lines still get zones and are drawn, but RunChoice is not called, so there is no
    // answer to return.
    TBox* box = NewBox(title, text, wsTitle);
    if (!box) return;
    OpenAndDraw(*box, +8);
    PauseInput();
    CloseBox(*box);
    FreeBox(box);
}
