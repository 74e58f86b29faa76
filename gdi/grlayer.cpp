// The graphics layer over the 16-colour device.
#include "gdi/grlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "gdi/graph.h"
#include "gdi/mouse.h"
#include "platform/host.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

using namespace graph;

// Row n describes font n. GrBuildSlots copies it into slot n, and GrGetTextStyle looks up the cell
// size here by slot number, so the order of the rows matters.
const FontMetricsRow FontMetrics[FontMetricsRows] = {
    {8, 8, 100, 100, 100, 100, ""},       {18, 27, 100, 100, 100, 100, "TRIP"},
    {8, 8, 100, 100, 100, 100, "LITT"},   {32, 32, 100, 100, 100, 100, "SANS"},
    {32, 32, 100, 100, 100, 100, "GOTH"}, {32, 32, 100, 100, 100, 100, "SCRI"},
    {32, 32, 100, 100, 100, 100, "SIMP"}, {32, 32, 100, 100, 100, 100, "TSCR"},
    {32, 32, 100, 100, 100, 100, "LCOM"}, {32, 32, 100, 100, 100, 100, "EURO"},
    {32, 32, 100, 100, 100, 100, "BOLD"}, {32, 32, 100, 100, 100, 100, ""},
    {32, 32, 100, 100, 100, 100, ""},     {32, 32, 100, 100, 100, 100, ""},
    {32, 32, 100, 100, 100, 100, ""},     {32, 32, 100, 100, 100, 100, ""},
    {32, 32, 100, 100, 100, 100, ""},     {32, 32, 100, 100, 100, 100, ""},
    {32, 32, 100, 100, 100, 100, ""},     {32, 32, 100, 100, 100, 100, ""},
    {32, 32, 100, 100, 100, 100, ""},
};

// The static is built on the first call, so the state exists for whichever caller comes first. The
// reference stays good for the whole run, but GrInit overwrites what it refers to.
GrLayerState& GrLayer() {
    static GrLayerState s;
    return s;
}

namespace {

constexpr char kMarkupToggle = '~';
// Starts a three-byte sequence: this byte, a kind, a value. Bytes 1, 2, 5 switch to slot 5; bytes
// 1, 3, '~' draw a plain tilde instead of toggling the highlight.
constexpr unsigned char kControl = 1;
constexpr int kControlColour = 1;
constexpr int kControlSlot = 2;
constexpr int kControlLiteral = 3;
constexpr int kTallestPagedScreen = 350;  // above this the device has one page

// What only the layer itself uses.
struct GrLayerOwn {
    CrtStateRec crt;
    std::vector<std::string> args;  // the words GrSetArgs was given
    // While null, GrIsSwitch falls back to searching args.
    SwitchTestFunc switchTest = nullptr;
};

GrLayerOwn& S() {
    static GrLayerOwn s;
    return s;
}

// Folds only a to z. Bytes above 127, such as Cyrillic letters in code page 866, stay as they are
// and so compare case-sensitively.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A switch must match a whole argument: "/hi" matches "/HI", but "/HI2" does not.
bool ArgsHaveSwitch(std::string_view name) {
    std::string want = Upper(name);
    for (const std::string& a : S().args)
        if (Upper(a) == want) return true;
    return false;
}

// An empty string becomes "/", the root directory, so callers that mean the current directory must
// test for empty first, as ProgramHomeDir does.
std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// True when dir holds a regular file whose name ends in suffix (case-insensitive);
// an empty stem matches any name.
bool HasFileEnding(const std::string& dir, std::string_view stem, std::string_view suffix) {
    // The error_code overloads report failure without throwing, so a missing or unreadable
    // directory just counts as having no such file.
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) return false;
    std::string wantStem = Upper(stem), wantSuffix = Upper(suffix);
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        if (!it->is_regular_file(ec)) continue;
        std::string name = Upper(it->path().filename().string());
        // Without this test the subtraction below would wrap around for a name shorter than the
        // suffix.
        if (name.size() < wantSuffix.size()) continue;
        if (name.compare(name.size() - wantSuffix.size(), wantSuffix.size(), wantSuffix) != 0)
            continue;
        // With a stem the whole name must equal stem plus suffix: "EGAVGA.ZOL" passes for
        // "egavga", while "MYEGAVGA.ZOL" passes only the suffix test.
        if (!wantStem.empty() && name != wantStem + wantSuffix) continue;
        return true;
    }
    return false;
}

// The program's home directory; the current directory before the file unit knows it.
std::string ProgramHomeDir() {
    const std::string& home = HomeDir();
    return home.empty() ? std::string("./") : WithSlash(home);
}

// Guards the indexing of FontSlots. The current slot may hold a number that fails this test, since
// GrSetFont records whatever number it is given.
bool SlotExists(int slot) {
    return slot >= 0 && slot < static_cast<int>(GrLayer().FontSlots.size());
}

// Stands in for a zero divisor, so that scaling never divides by zero.
int OrHundred(int v) {
    return v == 0 ? 100 : v;
}

// Fixed-pitch advance of one character of the slot.
double CellAdvance(const FontSlotRec& rec) {
    return static_cast<double>(rec.CellWidth) * rec.MultX / OrHundred(rec.DivX);
}

// The slot record that text drawing and measuring go by; a slot that does not
// exist gives the record the current text style describes.
FontSlotRec CurrentSlotRec() {
    // The order matters: the style fills the record first, then GrGetSlot overwrites it if the
    // slot exists and leaves it alone if not.
    FontSlotRec rec;
    GrGetTextStyle(rec);
    GrGetSlot(GrLayer().CurrentSlot, rec);
    return rec;
}

// Both following bytes must be present. In a text of 5 bytes a control byte at index 2 starts a
// sequence, but at index 3 or 4 it is handled as an ordinary character.
bool IsControl(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]) == kControl && i + 2 < text.size();
}

// Reading the result also resets it, so an error from an earlier call is not mistaken for one from
// the next.
void ClearGraphResult() {
    (void)GraphResult();
}

// The graphics layer's message for the code, then the host's reason (when there
// is one) on a line of its own.
[[noreturn]] void GraphicsError(int code, const std::string& reason = "") {
    ConWriteLn("Ошибка графики : "_cp + GraphErrorMsg(code));
    if (!reason.empty()) ConWriteLn(reason);
    Halt(ExitStartFailed);
}

// The visual page and its colours, for the host to present.
bool VisualPageFrame(host::Frame& frame) {
    // Static because the frame only carries a pointer to it, which must outlive this call. Each
    // call refills it, so the host sees the palette as it is at that moment.
    static host::Rgb palette[16];
    // Returning false leaves the frame untouched and tells the host there is nothing to present.
    if (!GraphActive()) return false;
    PageView page = GetPageView(GetVisualPage());
    if (!page.pixels) return false;
    for (int i = 0; i < 16; ++i) {
        RGB c = PixelRGB(i);
        palette[i] = host::Rgb{c.r, c.g, c.b};
    }
    frame.pixels = page.pixels;
    frame.width = page.width;
    frame.height = page.height;
    frame.pitch = page.width;
    frame.page = GetVisualPage();
    frame.palette = palette;
    return true;
}

// The host's screen for the opened mode; its failure is a graphics error too.
void OpenHostScreen() {
    // Must run after InitGraph, because the screen size comes from the opened mode: a largest x of
    // 639 gives a width of 640.
    host::Host* h = host::CurrentHost();
    // GraphicsError does not return, so h is not null from here on.
    if (!h) GraphicsError(grNotDetected, cp866::FromUtf8(host::HostStartError()));
    std::string reason;
    if (!h->OpenScreen(GetMaxX() + 1, GetMaxY() + 1, reason)) {
        // Graphics mode is closed before the message is written to the console and the program
        // halts.
        CloseGraph();
        GraphicsError(grNotDetected, cp866::FromUtf8(reason));
    }
    host::SetFrameSource(VisualPageFrame);
}

}  // namespace

// ---------------------------------------------------------------- start

std::string GrSystemBgiDir() {
    return "/usr/share/optigrad/bgi/";
}

// An empty DataDir falls back to "data/" under the program's home directory.
std::string GrHomeBgiDir() {
    const std::string& data = DataDir();
    return data.empty() ? ProgramHomeDir() + "data/" : WithSlash(data);
}

// The system directory is kept only if it holds egavga.ZOL and at least one file ending in
// FontExt, in either case of letters. Otherwise the home directory is taken without being checked.
// FontExt must be set before this call.
void GrChooseBgiDir(std::string_view systemDir, std::string_view homeDir) {
    std::string dir = WithSlash(std::string(systemDir));
    bool keep = HasFileEnding(dir, "", ".ZOL") && HasFileEnding(dir, "egavga", ".ZOL") &&
                HasFileEnding(dir, "", GrLayer().FontExt);
    GrLayer().BgiDir = keep ? dir : WithSlash(std::string(homeDir));
}

// Restores the starting slots, where index, slot number and font number are equal. Slots added by
// GrNewSlot are dropped. FirstSlots must not exceed FontMetricsRows, as it bounds the index into
// FontMetrics.
void GrBuildSlots() {
    GrLayer().CurrentDriver = 0;
    GrLayer().CurrentSlot = 0;
    GrLayer().FontSlots.clear();
    for (int slot = 0; slot < FirstSlots; ++slot) {
        const FontMetricsRow& m = FontMetrics[slot];
        FontSlotRec rec;
        rec.Slot = static_cast<int16_t>(slot);
        rec.Font = static_cast<int16_t>(slot);
        rec.CharSize = 0;
        rec.Direction = 0;
        rec.Proportional = 1;
        rec.CellWidth = m.CellWidth;
        rec.CellHeight = m.CellHeight;
        rec.MultX = m.MultX;
        rec.DivX = m.DivX;
        rec.MultY = m.MultY;
        rec.DivY = m.DivY;
        GrLayer().FontSlots.push_back(rec);
    }
}

void GrInit() {
    NoteUnitStart("GrLayer");
    // The record is freed before the assignment below overwrites the only pointer to it.
    delete GrLayer().GlobalState;
    // The reset comes before the directory choice, which reads FontExt, and before the slots are
    // built, which it would wipe out. The arguments and the switch test live in S() and survive
    // it.
    GrLayer() = GrLayerState{};
    S().crt = CrtStateRec{};
    // The low byte is the last column and the high byte the last row, both counted from 0: 79 and
    // 24 describe an 80 by 25 screen.
    S().crt.WindMax = static_cast<uint16_t>(79 | (24 << 8));
    GrChooseBgiDir(GrSystemBgiDir(), GrHomeBgiDir());
    GrBuildSlots();
    // The lists cut columns of texts with hot-letter markup; they keep "~" pairs balanced.
    SetListHotCopy(&HotCopy);
}

// ---------------------------------------------------------------- switches

void GrSetSwitchTest(SwitchTestFunc test) {
    S().switchTest = test;
}

void GrSetArgs(int argc, const char* const* argv) {
    // A second call replaces the earlier words. The loop starts at 1 because argv[0] is the
    // program name.
    S().args.clear();
    for (int i = 1; i < argc; ++i) S().args.emplace_back(argv[i]);
}

// An installed test replaces the argument search entirely; the two are not combined.
bool GrIsSwitch(std::string_view name) {
    return S().switchTest ? S().switchTest(name) : ArgsHaveSwitch(name);
}

// Detection supplies the default, then switches override it. "/HI" has an effect only together
// with a driver switch: alone it leaves the detected mode, while "/VGA /HI" gives mode 2 instead
// of 1.
void GrChooseDevice(int& driver, int& mode) {
    DetectGraph(driver, mode);
    if (driver == VGA) {
        mode = VGAMed;
    } else if (driver == EGA) {
        mode = EGAHi;
    } else if (driver == CGA) {
        mode = CGAHi;
        GrLayer().Fonts.Menu.Font = 0;
        GrLayer().Fonts.Dialog.Font = 0;
    }
    struct Row {
        const char* name;
        int driver, mode, hiMode;
    };
    static const Row rows[] = {
        {"/VGA", VGA, 1, 2},   {"/EGA", EGA, 0, 1},         {"/CGA", CGA, 0, 4},
        {"/MCGA", MCGA, 4, 5}, {"/IBM8514", IBM8514, 0, 1},
    };
    bool hi = GrIsSwitch("/HI");
    // There is no break, so when several driver switches are given the last matching row of the
    // table wins, whatever their order on the command line: "/CGA /VGA" selects CGA.
    for (const Row& r : rows) {
        if (!GrIsSwitch(r.name)) continue;
        driver = r.driver;
        mode = hi ? r.hiMode : r.mode;
    }
}

// ---------------------------------------------------------------- device

void GrOpen(int& driver, int& mode, std::string_view directory) {
    // An empty directory keeps the one GrInit chose. The length limit applies before the slash is
    // added.
    if (!directory.empty())
        GrLayer().BgiDir = WithSlash(std::string(directory.substr(0, BgiDirMax)));
    // The EGA/VGA driver and the triplex and small fonts are compiled in; any other
    // driver or font is a file in BgiDir.
    RegisterBuiltinDriver();
    RegisterBuiltinFont(TriplexFont);
    RegisterBuiltinFont(SmallFont);
    SetFontFileExt(GrLayer().FontExt);
    InitGraph(driver, mode, GrLayer().BgiDir);
    // The result is kept in a variable because reading it resets it; a second read would lose the
    // code that GraphicsError needs.
    int error = GraphResult();
    if (error != grOk) GraphicsError(error);
    OpenHostScreen();
    GrLayer().CurrentDriver = driver;
    // Needs an open device, since the colours are fitted to GetMaxColor.
    GrSetColors();
    int maxX = GetMaxX(), maxY = GetMaxY();
    GrSetView(0, 0, maxX, maxY, true);
    GrLayer().WorkArea = ScreenRec{0, 0, static_cast<int16_t>(maxX), static_cast<int16_t>(maxY)};
    // Drawing starts out unrestricted: GrBar and GrInvertRect cut to ClipRect, which here equals
    // the full screen.
    GrLayer().ClipRect = GrLayer().SavedClipRect = GrLayer().WorkArea;
}

// Foreground colours pass through here so that they do not vanish into the background: one equal
// to ClearColor becomes 0. The rest are capped at the device's highest colour, so 12 becomes 1 on
// a two-colour device.
int GrFitColor(int color) {
    if (color == GrLayer().ClearColor) color = 0;
    return std::min(color, GetMaxColor());
}

// With at least 16 colours each role gets its own fitted colour. With fewer, text and accents all
// take the highest colour on a background of 0, and HotColor is left as it was.
void GrSetColors() {
    int maxColour = GetMaxColor();
    if (maxColour >= 15) {
        S().crt.TextAttr = 15;
        GrLayer().DialogTextColor = GrFitColor(8);
        GrLayer().ViewTextColor = GrFitColor(8);
        GrLayer().AccentColor = GrFitColor(GrLayer().AccentColor);
        GrLayer().HotColor = GrFitColor(12);
    } else {
        S().crt.TextAttr = static_cast<uint8_t>(maxColour);
        GrLayer().DialogTextColor = GrLayer().ViewTextColor = GrLayer().AccentColor = maxColour;
        GrLayer().ClearColor = 0;
    }
}

void GrSetPcColors() {
    GrLayer().ViewTextColor = GrLayer().DialogTextColor = GrLayer().AccentColor = GrFitColor(0);
    GrLayer().HotColor = GrFitColor(14);
}

namespace {
int FitPage(int page) {
    // A largest y of 349 keeps the requested page, while 479 forces page 0.
    return GetMaxY() > kTallestPagedScreen ? 0 : page;
}
}  // namespace

void GrSetActivePage(int page) {
    // Lives until the function returns, so the mouse pointer stays hidden throughout the switch.
    MouseHidden hidden;
    page = FitPage(page);
    SetActivePage(page);
    GrLayer().ActivePage = page;
}

void GrSetVisualPage(int page) {
    MouseHidden hidden;
    page = FitPage(page);
    SetVisualPage(page);
    GrLayer().VisualPage = page;
    // The mouse gets the fitted page, not the requested one, so that it follows the page really
    // shown.
    MouseSetPage(page);
}

// ---------------------------------------------------------------- viewport

void GrSetView(int x1, int y1, int x2, int y2, bool clip) {
    // ViewRect mirrors the device's viewport in screen coordinates. GrBar and GrInvertRect convert
    // with it, so a viewport set directly on the device would leave them with a stale origin until
    // RereadView runs.
    SetViewPort(x1, y1, x2, y2, clip);
    GrLayer().ViewRect = ScreenRec{static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                                   static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
}

void GrPutView(const ScreenRec& rect) {
    GrSetView(rect.x1, rect.y1, rect.x2, rect.y2, true);
}

void GrGetView(ScreenRec& rect) {
    rect = GrLayer().ViewRect;
}

// Each edge moves by its own amount: view 10,10,100,100 with 1,1,-1,-1 shrinks to 11,11,99,99.
// Clipping is switched on whatever it was before.
void GrShiftView(int dx1, int dy1, int dx2, int dy2) {
    GrSetView(GrLayer().ViewRect.x1 + dx1, GrLayer().ViewRect.y1 + dy1, GrLayer().ViewRect.x2 + dx2,
              GrLayer().ViewRect.y2 + dy2, true);
}

namespace {
// Takes the device's own settings as the truth and brings ViewRect back in line with them.
void RereadView() {
    ViewPortType vp;
    GetViewSettings(vp);
    GrLayer().ViewRect = ScreenRec{static_cast<int16_t>(vp.x1), static_cast<int16_t>(vp.y1),
                                   static_cast<int16_t>(vp.x2), static_cast<int16_t>(vp.y2)};
}
}  // namespace

// Gives the largest x inside the view, one less than its width: a view from 10 to 109 gives 99.
int GrMaxViewX() {
    RereadView();
    return GrLayer().ViewRect.x2 - GrLayer().ViewRect.x1;
}

int GrMaxViewY() {
    RereadView();
    return GrLayer().ViewRect.y2 - GrLayer().ViewRect.y1;
}

void GrSetWriteMode(int mode) {
    SetWriteMode(mode);
    // Remembered so that GrSaveState can store it.
    GrLayer().WriteMode = mode;
}

void GrLine(int x1, int y1, int x2, int y2) {
    Line(x1, y1, x2, y2);
}

void GrBar(int x1, int y1, int x2, int y2) {
    // ClipRect is in screen coordinates and the bar in view coordinates, so the view's origin is
    // subtracted. With ClipRect 0 to 639 and a view starting at 100, the limits are -100 and 539,
    // and a bar from 50 to 600 is drawn from 50 to 539.
    int cx1 = GrLayer().ClipRect.x1 - GrLayer().ViewRect.x1,
        cy1 = GrLayer().ClipRect.y1 - GrLayer().ViewRect.y1;
    int cx2 = GrLayer().ClipRect.x2 - GrLayer().ViewRect.x1,
        cy2 = GrLayer().ClipRect.y2 - GrLayer().ViewRect.y1;
    int left = std::max({x1, cx1, 0});
    int top = std::max({y1, cy1, 0});
    // The right and bottom edges are not raised to 0: a bar wholly left of or above
    // the origin must draw nothing, not a stray column or row at 0.
    int right = std::min(x2, cx2);
    int bottom = std::min(y2, cy2);
    if (right >= left && bottom >= top) Bar(left, top, right, bottom);
}

void GrClearView() {
    MouseHidden hidden;
    // The fill style is not put back, so later bars use it until another is set.
    SetFillStyle(SolidFill, GrLayer().ClearColor);
    // The screen size is just an upper bound here; GrBar cuts it to ClipRect.
    GrBar(0, 0, GetMaxX(), GetMaxY());
}

void GrFillView(const uint8_t pattern[8], int color) {
    SetFillPattern(pattern, color);
    // The calls to GrMaxViewX and GrMaxViewY also refresh ViewRect from the device before GrBar
    // uses it.
    GrBar(0, 0, GrMaxViewX() - 1, GrMaxViewY() - 1);
}

// Inverts by copying the rectangle into a buffer and writing it back in place with NotPut, so the
// current colour and fill style play no part.
void GrInvertRect(int x, int y, int width, int height) {
    int cx1 = GrLayer().ClipRect.x1 - GrLayer().ViewRect.x1,
        cy1 = GrLayer().ClipRect.y1 - GrLayer().ViewRect.y1;
    x = std::max({x, cx1, 0});
    y = std::max({y, cy1, 0});
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Drops any older error, so that the test after ImageSize sees only that call's result.
    ClearGraphResult();
    unsigned size = ImageSize(x, y, x + width, y + height);
    if (size == 0 || GraphResult() != grOk) return;  // empty, or too large for one image
    std::vector<uint8_t> buffer(size);
    GetImage(x, y, x + width, y + height, buffer.data());
    PutImage(x, y, buffer.data(), NotPut);
}

// ---------------------------------------------------------------- console

CrtStateRec& CrtState() {
    return S().crt;
}
void GrSaveCrt(CrtStateRec& rec) {
    rec = S().crt;
}
void GrRestoreCrt(const CrtStateRec& rec) {
    S().crt = rec;
}

// ---------------------------------------------------------------- drawing state

void GrSaveState(GraphStateRec* rec) {
    // Ignoring null is what lets GrPushState and GrSaveGlobal pass on a failed allocation without
    // checking it.
    if (!rec) return;
    rec->PosX = static_cast<int16_t>(GetX());
    rec->PosY = static_cast<int16_t>(GetY());
    rec->Color = static_cast<uint8_t>(GetColor());
    rec->Hot = static_cast<int16_t>(GrLayer().HotColor);
    rec->Bright = static_cast<int16_t>(GrLayer().BrightColor);
    rec->Clear = static_cast<int16_t>(GrLayer().ClearColor);
    rec->Mode = static_cast<int16_t>(GrLayer().WriteMode);
    LineSettingsType line;
    GetLineSettings(line);
    rec->LineStyle = static_cast<int16_t>(line.lineStyle);
    rec->LinePattern = static_cast<uint16_t>(line.pattern);
    rec->LineThickness = static_cast<int16_t>(line.thickness);
    TextSettingsType text;
    GetTextSettings(text);
    rec->TextFont = static_cast<int16_t>(text.font);
    rec->TextDirection = static_cast<int16_t>(text.direction);
    rec->TextCharSize = static_cast<int16_t>(text.charSize);
    rec->TextHoriz = static_cast<int16_t>(text.horiz);
    rec->TextVert = static_cast<int16_t>(text.vert);
    ViewPortType vp;
    GetViewSettings(vp);
    rec->ViewX1 = static_cast<int16_t>(vp.x1);
    rec->ViewY1 = static_cast<int16_t>(vp.y1);
    rec->ViewX2 = static_cast<int16_t>(vp.x2);
    rec->ViewY2 = static_cast<int16_t>(vp.y2);
    rec->ViewClip = vp.clip ? 1 : 0;
    FillSettingsType fill;
    GetFillSettings(fill);
    rec->FillPattern = static_cast<int16_t>(fill.pattern);
    rec->FillColor = static_cast<int16_t>(fill.color);
    rec->ViewerFont = GrLayer().Fonts.Viewer.Font;
    rec->ViewerSize = GrLayer().Fonts.Viewer.Size;
    rec->HelpFont = GrLayer().Fonts.Help.Font;
    rec->HelpSize = GrLayer().Fonts.Help.Size;
    rec->EditorFont = GrLayer().Fonts.Editor.Font;
    rec->EditorSize = GrLayer().Fonts.Editor.Size;
    // Holds the current slot number and the user scale, which the device's text settings above do
    // not carry.
    GrGetTextStyle(rec->TextStyle);
}

void GrRestoreState(const GraphStateRec* rec) {
    if (!rec) return;
    SetColor(rec->Color);
    GrLayer().HotColor = rec->Hot;
    GrLayer().BrightColor = rec->Bright;
    GrLayer().ClearColor = rec->Clear;
    GrSetWriteMode(rec->Mode);
    SetLineStyle(rec->LineStyle, rec->LinePattern, rec->LineThickness);
    GrSetFont(rec->TextFont, rec->TextDirection, rec->TextCharSize);
    GrSetView(rec->ViewX1, rec->ViewY1, rec->ViewX2, rec->ViewY2, rec->ViewClip != 0);
    SetFillStyle(rec->FillPattern, rec->FillColor);
    // Must follow GrSetFont above, which overwrites the current slot and the scale; this call puts
    // the saved ones back.
    GrSetTextStyle(rec->TextStyle);
    // Setting the viewport moves the position to its origin, so the stored position
    // (viewport-relative) is put back last.
    MoveTo(rec->PosX, rec->PosY);
}

// The old value of p is overwritten without being freed, so p must not own a record. Each push
// needs a GrPopState to restore and free it. If memory runs out p is null and the pop does
// nothing.
void GrPushState(GraphStateRec*& p) {
    p = new (std::nothrow) GraphStateRec;
    GrSaveState(p);
}

void GrPopState(GraphStateRec*& p) {
    if (!p) return;
    GrRestoreState(p);
    delete p;
    // Makes a second pop of the same pointer harmless.
    p = nullptr;
}

// There is a single global record, so saves do not nest: a second one overwrites the first. After
// saving, the view is opened to the full screen with clipping on.
void GrSaveGlobal() {
    if (!GrLayer().GlobalState) GrLayer().GlobalState = new (std::nothrow) GraphStateRec;
    GrSaveState(GrLayer().GlobalState);
    GrSetView(0, 0, GetMaxX(), GetMaxY(), true);
}

// Restores and frees the record, so GrReapplyGlobal has no effect until the next GrSaveGlobal.
void GrRestoreGlobal() {
    GrPopState(GrLayer().GlobalState);
}

// Keeps the record, so the same state can be applied again and again.
void GrReapplyGlobal() {
    GrRestoreState(GrLayer().GlobalState);
}

// ---------------------------------------------------------------- fonts

void GrSetCharSize(int multX, int divX, int multY, int divY) {
    SetUserCharSize(multX, divX, multY, divY);
    // The copies hold one byte per part, so each part must lie within 0 to 255 for GrGetTextStyle
    // to return what the device was given.
    GrLayer().CharSizeX = CharScale{static_cast<uint8_t>(multX), static_cast<uint8_t>(divX)};
    GrLayer().CharSizeY = CharScale{static_cast<uint8_t>(multY), static_cast<uint8_t>(divY)};
}

void GrGetSlotScale(int slot, int& multX, int& divX, int& multY, int& divY) {
    // A slot that does not exist reports 100/100, the unscaled size.
    multX = divX = multY = divY = 100;
    if (!SlotExists(slot)) return;
    const FontSlotRec& r = GrLayer().FontSlots[static_cast<size_t>(slot)];
    multX = r.MultX;
    divX = r.DivX;
    multY = r.MultY;
    divY = r.DivY;
}

void GrSetSlotScale(int slot, int multX, int divX, int multY, int divY, int size) {
    if (!SlotExists(slot)) return;
    FontSlotRec& r = GrLayer().FontSlots[static_cast<size_t>(slot)];
    // The size is stored even when 0, whereas a scale part of 0 means keep the present one: 150,
    // 0, 0, 0 with size 4 changes only MultX and CharSize.
    r.CharSize = static_cast<int16_t>(size);
    if (multX != 0) r.MultX = static_cast<int16_t>(multX);
    if (divX != 0) r.DivX = static_cast<int16_t>(divX);
    if (multY != 0) r.MultY = static_cast<int16_t>(multY);
    if (divY != 0) r.DivY = static_cast<int16_t>(divY);
}

void GrSetScaleOfSlots(const SlotSet& set, int multX, int divX, int multY, int divY, int size) {
    // Slots numbered FontMetricsRows or higher are not reached, even if they are in the set.
    for (int slot = 0; slot < FontMetricsRows; ++slot)
        if (set.Has(slot)) GrSetSlotScale(slot, multX, divX, multY, divY, size);
}

void GrSetFont(int slot, int direction, int size) {
    // A number without a slot is taken as a font number and drawn at 100/100.
    int font = SlotExists(slot) ? GrLayer().FontSlots[static_cast<size_t>(slot)].Font : slot;
    int multX, divX, multY, divY;
    GrGetSlotScale(slot, multX, divX, multY, divY);
    GrSetCharSize(multX, divX, multY, divY);
    SetTextStyle(font, direction, size);
    // Keeps an error raised while selecting the font from turning up in a later, unrelated check.
    ClearGraphResult();
    GrLayer().CurrentSlot = slot;
}

void GrGetSlot(int slot, FontSlotRec& rec) {
    // The record is left as it was for a missing slot; CurrentSlotRec and GrSelectSlot fill it
    // beforehand and count on this.
    if (!SlotExists(slot)) return;
    rec = GrLayer().FontSlots[static_cast<size_t>(slot)];
    // Corrects only the caller's copy; the stored slot keeps its zero.
    if (rec.DivX == 0) rec.DivX = 100;
    if (rec.DivY == 0) rec.DivY = 100;
}

void GrGetTextStyle(FontSlotRec& rec) {
    rec.Slot = static_cast<int16_t>(GrLayer().CurrentSlot);
    rec.Font = static_cast<int16_t>(GrLayer().CurrentSlot);
    // Outside the table the record's cell size is left as the caller had it.
    if (GrLayer().CurrentSlot >= 0 && GrLayer().CurrentSlot < FontMetricsRows) {
        rec.CellWidth = FontMetrics[GrLayer().CurrentSlot].CellWidth;
        rec.CellHeight = FontMetrics[GrLayer().CurrentSlot].CellHeight;
    }
    // Unlike GrGetSlot, this corrects the layer's own stored scale as well as the result.
    if (GrLayer().CharSizeX.Div == 0) GrLayer().CharSizeX.Div = 100;
    if (GrLayer().CharSizeY.Div == 0) GrLayer().CharSizeY.Div = 100;
    rec.MultX = GrLayer().CharSizeX.Mult;
    rec.DivX = GrLayer().CharSizeX.Div;
    rec.MultY = GrLayer().CharSizeY.Mult;
    rec.DivY = GrLayer().CharSizeY.Div;
    rec.CharSize = 0;
    rec.Direction = 0;
    rec.Proportional = GrLayer().ProportionalFonts ? 1 : 0;
}

void GrSetTextStyle(const FontSlotRec& rec) {
    GrSetFont(rec.Font, rec.Direction, rec.CharSize);
    // GrSetFont has just treated rec.Font as a slot number, recorded it as current and loaded that
    // slot's scale. These two lines replace both with the record's values, so they must come after
    // it.
    GrLayer().CurrentSlot = rec.Slot;
    GrSetCharSize(rec.MultX, rec.DivX, rec.MultY, rec.DivY);
}

// The new slot starts with the same font and scale as its source but can then be scaled
// separately. It always gets a number above 0, so 0 signals that the source does not exist.
int GrNewSlot(int slot) {
    if (!SlotExists(slot)) return 0;
    FontSlotRec copy = GrLayer().FontSlots[static_cast<size_t>(slot)];
    GrLayer().FontSlots.push_back(copy);
    int number = static_cast<int>(GrLayer().FontSlots.size()) - 1;
    GrLayer().FontSlots.back().Slot = static_cast<int16_t>(number);
    return number;
}

void GrDeleteSlot(int slot) {
    if (!SlotExists(slot)) return;
    // Slots above the deleted one move down by one index, so numbers held for them no longer fit.
    // Deleting the last slot moves nothing.
    GrLayer().FontSlots.erase(GrLayer().FontSlots.begin() + slot);
}

// Returns the slot that was current so the caller can switch back. For a missing slot the record
// still holds the present style, which is simply applied again.
int GrSelectSlot(int slot) {
    int previous = GrLayer().CurrentSlot;
    FontSlotRec rec;
    GrGetTextStyle(rec);
    GrGetSlot(slot, rec);
    GrSetTextStyle(rec);
    return previous;
}

// ---------------------------------------------------------------- marked-up text

void GrOutTextXY(int x, int y, std::string_view text) {
    MouseHidden hidden;
    int c0 = GetColor();
    int y0 = GetY();
    FontSlotRec slot = CurrentSlotRec();
    // Kept as a fraction so that rounding errors do not add up: an advance of 10.56 puts
    // characters at 0, 11 and 21, while rounding each advance would put the third at 22.
    double pen = x;
    bool highlight = false;
    int plainColour = c0;
    // With two colours a hot letter in its own colour vanishes on half the backgrounds
    // (colour 12 becomes black): it keeps the colour of its text.
    const bool twoColours = GetMaxColor() < 2;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == kMarkupToggle) {
            highlight = !highlight;
            continue;
        }
        if (IsControl(text, i)) {
            int kind = static_cast<unsigned char>(text[i + 1]);
            int value = static_cast<unsigned char>(text[i + 2]);
            // Steps over the kind and value bytes; the loop's own increment then passes the
            // control byte.
            i += 2;
            if (kind == kControlColour)
                plainColour = value;
            else if (kind == kControlSlot)
                GrSetFont(value, 0, 0);
            // A literal goes on to be drawn without being tested as markup again. Unknown kinds
            // are dropped with all three bytes.
            if (kind != kControlLiteral) continue;
            ch = static_cast<char>(value);
        }
        SetColor(highlight && !twoColours ? GrLayer().HotColor : plainColour);
        std::string one(1, ch);
        double advance = slot.Proportional ? TextWidth(one) : CellAdvance(slot);
        OutTextXY(static_cast<int>(std::lround(pen)), y, one);
        pen += advance;
    }
    SetColor(c0);
    // The position moves to the end of the text but keeps its earlier y, so successive GrOutText
    // calls continue along one line.
    MoveTo(static_cast<int>(std::lround(pen)), y0);
}

void GrOutText(std::string_view text) {
    GrOutTextXY(GetX(), GetY(), text);
}

// Must follow the same rules as GrOutTextXY, or measured and drawn text would differ. "~F~ile"
// gives "File", and a literal sequence gives its value byte.
std::string GrStripMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kMarkupToggle) continue;
        if (IsControl(text, i)) {
            if (static_cast<unsigned char>(text[i + 1]) == kControlLiteral) out += text[i + 2];
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Escapes tildes and control bytes so that arbitrary text is drawn as it stands: "a~b" becomes a,
// 1, 3, ~, b. GrStripMarkup turns the result back into the original.
std::string GrLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == kMarkupToggle || static_cast<unsigned char>(c) == kControl) {
            out += static_cast<char>(kControl);
            out += static_cast<char>(kControlLiteral);
        }
        out += c;
    }
    return out;
}

// Measures the whole text in the current slot and ignores slot switches inside it. In fixed pitch
// the division drops the fraction: 3 characters of width 32 at 33/100 give 31.
int GrTextWidth(std::string_view text) {
    std::string plain = GrStripMarkup(text);
    FontSlotRec slot = CurrentSlotRec();
    if (slot.Proportional) return TextWidth(plain);
    return slot.MultX * (slot.CellWidth * static_cast<int>(plain.size())) / OrHundred(slot.DivX);
}

// Replays the slot switches without drawing, so the last one in the text decides the height. They
// change the real drawing state, which is why it is pushed first and popped before returning.
double GrTextHeight(std::string_view text) {
    GraphStateRec* saved = nullptr;
    GrPushState(saved);
    FontSlotRec slot = CurrentSlotRec();
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsControl(text, i)) continue;
        if (static_cast<unsigned char>(text[i + 1]) == kControlSlot) {
            GrSetFont(static_cast<unsigned char>(text[i + 2]), 0, 0);
            slot = CurrentSlotRec();
        }
        i += 2;
    }
    double height = slot.Proportional
                        ? static_cast<double>(TextHeight(text))
                        : static_cast<double>(slot.MultY) * slot.CellHeight / OrHundred(slot.DivY);
    GrPopState(saved);
    return height;
}

// ---------------------------------------------------------------- hot letters

int HotLetterPos(std::string& text) {
    size_t first = text.find(kMarkupToggle);
    if (first == std::string::npos) return 0;
    text.erase(first, 1);
    size_t second = text.find(kMarkupToggle);
    if (second == std::string::npos) return 0;
    text.erase(second, 1);
    return static_cast<int>(second);  // 1-based position of the tilde, minus 1
}

char HotLetter(std::string_view text) {
    std::string copy(text);
    int pos = HotLetterPos(copy);
    // Position 0 means no hot letter and would index before the start of the string.
    if (pos < 1 || pos > static_cast<int>(copy.size())) return '\0';
    return copy[static_cast<size_t>(pos - 1)];
}

// The copy position j runs behind the read position i by the number of leading "~"
// skipped, and the copy reads at j; kept as the system always did it.
std::string HotCopy(std::string_view text, int from, int count) {
    std::string result;
    int len = static_cast<int>(text.size());
    int i = 0, j = 0, s = 0;
    // Positions count from 1. Since j never passes i, and i stops at len, the reads stay inside
    // the text.
    auto at = [&](int pos) { return text[static_cast<size_t>(pos - 1)]; };
    while (i < len && static_cast<int>(result.size()) < count) {
        ++i;
        int k = static_cast<int>(result.size());
        // Tildes are counted only while the result is empty; later ones are copied like other
        // characters.
        if (k == 0 && at(i) == kMarkupToggle) {
            ++s;
            continue;
        }
        ++j;
        if (j < from) continue;
        // An odd count means a highlight was opened in the skipped part, so its tilde is put back.
        // Raising count keeps that tilde from using up a requested character: "~Fi~le" from 2 for
        // 3 gives "~Fi~".
        if (k == 0 && (s % 2) == 1 && at(j) != kMarkupToggle) {
            result += kMarkupToggle;
            ++count;
        }
        result += at(j);
    }
    return result;
}
