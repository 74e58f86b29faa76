// The graphics layer: every pixel the system draws goes through here. Opens the
// device, keeps the viewport and clip rectangle, the colour scheme, the font slots
// with their scales, the drawing state stack, and draws and measures marked-up text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------- records

// A screen rectangle in pixels; corners are inclusive.
struct ScreenRec {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const ScreenRec&) const = default;
};

// The console's text window and cursor. Corners hold the column in the low byte and
// the row in the high byte, both from 0; the cursor is 1-based inside the window.
struct CrtStateRec {
    uint16_t WindMin = 0;
    uint16_t WindMax = 0;
    uint8_t CursorX = 1;
    uint8_t CursorY = 1;
    uint8_t TextAttr = 7;
};

// One font slot. Font 0 is the 8x8 bitmap font; a character size of 0 means
// scaled by the user character size. A divisor read as 0 is taken as 100.
struct FontSlotRec {
    int16_t Slot = 0;
    int16_t Font = 0;
    int16_t CharSize = 0;
    int16_t Direction = 0;     // 0 horizontal, 1 vertical
    uint8_t Proportional = 1;  // 1: own widths, 0: fixed pitch
    int16_t CellWidth = 8;     // pixels at scale 1
    int16_t CellHeight = 8;
    int16_t MultX = 100, DivX = 100, MultY = 100, DivY = 100;
};

// Everything needed to put the device back as it was.
struct GraphStateRec {
    int16_t ViewX1 = 0, ViewY1 = 0, ViewX2 = 0, ViewY2 = 0;
    uint8_t ViewClip = 1;
    int16_t FillPattern = 0, FillColor = 0;
    int16_t LineStyle = 0;
    uint16_t LinePattern = 0;
    int16_t LineThickness = 1;
    int16_t TextFont = 0, TextDirection = 0, TextCharSize = 0, TextHoriz = 0, TextVert = 0;
    int16_t PosX = 0, PosY = 0;
    uint8_t Color = 0;
    int16_t Hot = 0, Bright = 0, Clear = 0, Mode = 0;
    uint8_t ViewerFont = 0, ViewerSize = 0, HelpFont = 0, HelpSize = 0, EditorFont = 0,
            EditorSize = 0;
    FontSlotRec TextStyle;
};

// The user character scale as last given to the device (low bytes only).
struct CharScale {
    uint8_t Mult = 100;
    uint8_t Div = 100;
};

// One font setting of a part of the system: the slot and its character size.
struct FontSetting {
    uint8_t Font = 0;
    uint8_t Size = 0;
};

// The font settings of the toolkit. The configuration file fills them at start-up
// (section "Шрифты") and writes them back at the end; the users select them.
struct FontSettings {
    FontSetting Viewer{0, 1};
    FontSetting Help{5, 1};
    FontSetting Editor{0, 1};
    FontSetting Menu{1, 0};
    FontSetting FileSelector{2, 4};
    FontSetting Dialog{1, 0};
    FontSetting WindowTitle{0, 1};
    bool Read = false;  // the section was read at start, so it is written at the end
};

// ---------------------------------------------------------------- state

constexpr int BgiDirMax = 67;  // longest BgiDir
constexpr int FontMetricsRows = 21;
constexpr int FirstSlots = 11;  // slots 0 ... 10 exist after GrInit

// A row of the built-in font table: slot n at start-up.
struct FontMetricsRow {
    int16_t CellWidth, CellHeight;
    int16_t MultX, DivX, MultY, DivY;
    const char* Name;  // four-letter font file name; "" for the bitmap font and rows 11 ...
};
extern const FontMetricsRow FontMetrics[FontMetricsRows];

// What the other units read and write of the graphics layer.
struct GrLayerState {
    std::string BgiDir;     // ends in "/" once GrOpen ran
    int CurrentDriver = 0;  // 0 before the device opens
    ScreenRec ViewRect;     // always written together with the device's viewport
    ScreenRec WorkArea;     // where windows may lie
    ScreenRec ClipRect;     // clip of GrBar, put back from SavedClipRect on window close
    ScreenRec SavedClipRect;
    int WriteMode = 0;  // 0 copy, 1 exclusive-or
    int ActivePage = 0, VisualPage = 0;
    CharScale CharSizeX, CharSizeY;
    GraphStateRec* GlobalState = nullptr;  // nil when not in use
    std::vector<FontSlotRec> FontSlots;    // slot n is element n
    int CurrentSlot = 0;

    // Colour scheme. Before the device opens: 12, 15, 14, 10, 7, 7.
    int HotColor = 12, BrightColor = 15, ViewTextColor = 14, AccentColor = 10, DialogTextColor = 7,
        ClearColor = 7;

    bool ProportionalFonts = true;  // "Пропорциональные шрифты"
    std::string FontExt = ".ZOL";   // "FontExt", extension of font files
    FontSettings Fonts;
};
GrLayerState& GrLayer();

// Starts fresh: the record above as at program start, the console record reset,
// BgiDir chosen (GrChooseBgiDir(GrSystemBgiDir(), GrHomeBgiDir())) and the font
// slots 0 ... 10 built. Registers nothing on the exit chain: leaving graphics mode
// belongs to the frame.
void GrInit();

// BgiDir := systemDir when it holds a file "*.ZOL", "egavga.ZOL" and a file
// "*" + FontExt (tested in this order); otherwise homeDir. Both end in "/".
void GrChooseBgiDir(std::string_view systemDir, std::string_view homeDir);
// The machine-wide directory of driver and font files, tried first.
std::string GrSystemBgiDir();
// The program's own: its data directory (DataDir: the build tree's "data" folder
// where the build writes the font files, or the installed share/optigrad); the
// "data" folder in the home directory before the file unit knows it.
std::string GrHomeBgiDir();

// Builds FontSlots from FontMetrics rows 0 ... 10; CurrentDriver and CurrentSlot 0.
void GrBuildSlots();

// ---------------------------------------------------------------- switches

// The command-line switch test (names compared upper-cased). The frame installs its
// own; until then the words given to GrSetArgs are searched.
using SwitchTestFunc = bool (*)(std::string_view name);
void GrSetSwitchTest(SwitchTestFunc test);
void GrSetArgs(int argc, const char* const* argv);
bool GrIsSwitch(std::string_view name);

// The adapter detected by the library, with the graphics switches applied:
// /VGA /EGA /CGA /MCGA /IBM8514 in this order, a later one winning, "/HI" taking the
// second mode of each. A detected CGA also sets the menu and dialog fonts to 0.
void GrChooseDevice(int& driver, int& mode);

// ---------------------------------------------------------------- device

// Opens the device. A non-empty directory replaces BgiDir. On failure writes
// "Ошибка графики : " and the library's message on standard output and halts with
// exit code 0. Then colours, viewport and the screen rectangles are set.
void GrOpen(int& driver, int& mode, std::string_view directory);

// Adapts the colour scheme to the device's colour count.
void GrSetColors();
// The "/pc" colour scheme.
void GrSetPcColors();
// A colour equal to ClearColor becomes 0; never above the device's highest colour.
int GrFitColor(int color);

// Pages are forced to 0 on a screen taller than 350 lines. The mouse cursor is
// hidden meanwhile; the visual page is also given to the mouse.
void GrSetActivePage(int page);
void GrSetVisualPage(int page);

// ---------------------------------------------------------------- viewport, drawing
// Coordinates are relative to the viewport unless said otherwise.

// Screen coordinates. The four-argument form clips.
void GrSetView(int x1, int y1, int x2, int y2, bool clip = true);
void GrPutView(const ScreenRec& rect);
void GrGetView(ScreenRec& rect);
// ViewRect shifted corner by corner becomes the viewport, with clipping.
void GrShiftView(int dx1, int dy1, int dx2, int dy2);
// Reread the viewport from the device into ViewRect; the largest x (y) inside it.
int GrMaxViewX();
int GrMaxViewY();

void GrSetWriteMode(int mode);
void GrLine(int x1, int y1, int x2, int y2);
// A bar in the current fill style, clipped to ClipRect; nothing left of or above the
// viewport origin is drawn.
void GrBar(int x1, int y1, int x2, int y2);
// The whole viewport in ClearColor.
void GrClearView();
// The viewport in an 8x8 pattern (8 bytes, top row first). Keeps the rightmost
// column and bottom row of the viewport untouched, as the system always did.
void GrFillView(const uint8_t pattern[8], int color);
// Inverts the colour bits of columns x ... x + width and rows y ... y + height; the
// top-left corner is first moved into ClipRect. A second call restores the picture.
void GrInvertRect(int x, int y, int width, int height);

// ---------------------------------------------------------------- console

// The console's state as the text screen keeps it.
CrtStateRec& CrtState();
void GrSaveCrt(CrtStateRec& rec);
void GrRestoreCrt(const CrtStateRec& rec);

// ---------------------------------------------------------------- drawing state

// Nothing happens with a nil record.
void GrSaveState(GraphStateRec* rec);
// Puts back position, colour, scheme, write mode, line style, font, viewport, fill
// and the slot record; not the text justification nor the six font settings.
void GrRestoreState(const GraphStateRec* rec);
// p is a new record owned by the caller (nil when memory is short).
void GrPushState(GraphStateRec*& p);
// Restores from p and releases it; p becomes nil.
void GrPopState(GraphStateRec*& p);
// Saves into GlobalState (made when nil) and makes the whole screen the viewport.
void GrSaveGlobal();
void GrRestoreGlobal();  // GrPopState on GlobalState
void GrReapplyGlobal();  // restores from GlobalState and keeps it

// ---------------------------------------------------------------- fonts

void GrSetCharSize(int multX, int divX, int multY, int divY);
// Selects slot's font (or the number itself beyond the table) with the slot's scale;
// a library error is read and discarded; CurrentSlot := slot always.
void GrSetFont(int slot, int direction, int size);
// Selects a slot's record; returns the slot that was current.
int GrSelectSlot(int slot);
// Copies an existing slot's record (divisors 0 become 100); rec is unchanged else.
void GrGetSlot(int slot, FontSlotRec& rec);
void GrGetTextStyle(FontSlotRec& rec);
void GrSetTextStyle(const FontSlotRec& rec);
// Appends a copy of slot; returns the new slot's number, 0 when there is none.
int GrNewSlot(int slot);
void GrDeleteSlot(int slot);

// For an existing slot: size always, each scale value only when not 0.
void GrSetSlotScale(int slot, int multX, int divX, int multY, int divY, int size);
// 100/100 for a slot that does not exist.
void GrGetSlotScale(int slot, int& multX, int& divX, int& multY, int& divY);
// A set of slot numbers 0 ... 255, one bit each.
struct SlotSet {
    uint64_t Bits[4] = {0, 0, 0, 0};
    SlotSet() = default;
    SlotSet(std::initializer_list<int> slots) {
        for (int s : slots) Add(s);
    }
    void Add(int s) {
        if (s >= 0 && s < 256) Bits[s / 64] |= uint64_t{1} << (s % 64);
    }
    bool Has(int s) const { return s >= 0 && s < 256 && ((Bits[s / 64] >> (s % 64)) & 1u); }
};
// GrSetSlotScale for every slot 0 ... 20 in the set.
void GrSetScaleOfSlots(const SlotSet& set, int multX, int divX, int multY, int divY, int size);

// ---------------------------------------------------------------- marked-up text
// Markup: "~" toggles between the colour current at the call and HotColor; the bytes
// 1, 1, c select colour c for the following unmarked text; 1, 2, s select font slot s
// for the rest of the text (it stays selected); 1, 3, c stand for the character c as
// it is ("~" among them: text from outside shown literally, see GrLiteral). A byte 1
// with fewer than two bytes after it is an ordinary character.

// Draws at (x, y) in the viewport; afterwards the current position is at the end of
// the text, on the line the position was on before.
void GrOutTextXY(int x, int y, std::string_view text);
void GrOutText(std::string_view text);
std::string GrStripMarkup(std::string_view text);
// Text that is shown as it is: every "~" and byte 1 of it is written as 1, 3, c.
std::string GrLiteral(std::string_view text);
// Width in pixels of the text in the current slot, markup not counted.
int GrTextWidth(std::string_view text);
// Height in pixels, following the font selections in the text; the font is put back.
double GrTextHeight(std::string_view text);

// Positions are 1-based as in the system's strings.
// Deletes the first "~" and the next one; returns the second one's position minus 1
// (the hot letter for "~X~"); 0 when there is no "~".
int HotLetterPos(std::string& text);
// The hot letter, or the character 0.
char HotLetter(std::string_view text);
// A substring of count visible characters from position from, keeping a highlight
// that is open there balanced with a leading "~".
std::string HotCopy(std::string_view text, int from, int count);
