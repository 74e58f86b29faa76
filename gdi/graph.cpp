// The graphics device: drivers and modes, pages, viewport, colours, styles, lines and bars.
#include "gdi/graph.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "gdi/graph_state.h"
#include "support/cp866.h"
#include "support/exitchain.h"

namespace graph {
namespace detail {

// Intersects the viewport with the screen, inclusive on both ends. With the clip flag off only the
// screen bounds remain, so drawing can leave the viewport but not the page. On a closed device
// width and height are 0, which gives x2 = y2 = -1, an empty clip.
Clip DrawClip() {
    const State& s = S();
    Clip c{0, 0, s.width - 1, s.height - 1};
    if (s.view.clip) {
        c.x1 = std::max(c.x1, s.view.x1);
        c.y1 = std::max(c.y1, s.view.y1);
        c.x2 = std::min(c.x2, s.view.x2);
        c.y2 = std::min(c.y2, s.view.y2);
    }
    return c;
}

namespace {

// The clip test is the only bounds check before the write, so the clip passed in must itself lie
// within the page, as the one from DrawClip does. In XOR mode a second touch with the same colour
// restores the pixel.
inline void Touch(std::uint8_t* pixels, int width, int x, int y, std::uint8_t color, bool xorMode,
                  const Clip& clip) {
    if (x < clip.x1 || x > clip.x2 || y < clip.y1 || y > clip.y2) return;
    std::uint8_t& p = pixels[y * width + x];
    p = xorMode ? static_cast<std::uint8_t>(p ^ color) : color;
}

bool Inside(int x, int y, const Clip& clip) {
    return x >= clip.x1 && x <= clip.x2 && y >= clip.y1 && y <= clip.y2;
}

}  // namespace

// Takes screen coordinates, with the viewport offset already added by the caller. It rejects lines
// that cannot reach the clip, draws plain lines wholly inside it without tests, and sends the rest
// through Touch pixel by pixel.
void DrawLineAbs(int x1, int y1, int x2, int y2, std::uint8_t color, std::uint16_t pattern,
                 int thickness, bool xorMode, const Clip& clip) {
    if (clip.x1 > clip.x2 || clip.y1 > clip.y2) return;
    // A thick line is the thin one plus one pixel on each side, so the rejection test below has to
    // widen the line by the same amount. Otherwise a line just outside the clip would lose its
    // visible edge.
    const int reach = thickness >= 3 ? 1 : 0;
    if (std::max(x1, x2) + reach < clip.x1 || std::min(x1, x2) - reach > clip.x2 ||
        std::max(y1, y2) + reach < clip.y1 || std::min(y1, y2) - reach > clip.y2)
        return;  // wholly on one side of the clip rectangle
    // Picks the axis along which a thick line is widened: mostly horizontal lines grow up and
    // down, steep ones left and right. An exact diagonal counts as flat.
    const bool flat =
        std::labs(static_cast<long>(x2) - x1) >= std::labs(static_cast<long>(y2) - y1);
    std::uint8_t* const pixels = S().active;
    const int width = S().width;
    // The shortcut needs a solid pattern, since this walk passes no step number to select a
    // pattern bit, and no extra width, since side pixels could fall outside the clip even when
    // both ends are inside.
    if (pattern == 0xFFFF && reach == 0 && Inside(x1, y1, clip) && Inside(x2, y2, clip)) {
        // Both ends inside: so is every pixel between them, no test per pixel.
        WalkLine(x1, y1, x2, y2, [&](int x, int y) {
            std::uint8_t& p = pixels[y * width + x];
            p = xorMode ? static_cast<std::uint8_t>(p ^ color) : color;
        });
        return;
    }
    // Step k draws where bit 15 - k mod 16 of the pattern is set; a thick line adds the
    // pixels on either side across the major axis.
    WalkLineSteps(x1, y1, x2, y2, [&](int x, int y, long k) {
        // With pattern 0xF8F8, steps 0 to 4 draw, 5 to 7 are skipped, 8 to 12 draw again, and step
        // 16 starts over at the highest bit. Skipped steps leave the old pixels alone.
        if (!(pattern & (1u << (15 - (k & 15))))) return;
        for (int o = -reach; o <= reach; ++o) {
            if (flat)
                Touch(pixels, width, x, y + o, color, xorMode, clip);
            else
                Touch(pixels, width, x + o, y, color, xorMode, clip);
        }
    });
}

}  // namespace detail

using detail::S;

namespace {

// Columns are driver, mode, width, height, highest pixel value and page count. The highest value
// also serves as a bit mask for colours, so it must be one less than a power of two.
constexpr detail::ModeInfo kModes[] = {
    {CGA, CGAC0, 320, 200, 3, 2},           {CGA, CGAC1, 320, 200, 3, 2},
    {CGA, CGAC2, 320, 200, 3, 2},           {CGA, CGAC3, 320, 200, 3, 2},
    {CGA, CGAHi, 640, 200, 1, 2},           {MCGA, MCGAC0, 320, 200, 3, 2},
    {MCGA, MCGAC1, 320, 200, 3, 2},         {MCGA, MCGAC2, 320, 200, 3, 2},
    {MCGA, MCGAC3, 320, 200, 3, 2},         {MCGA, MCGAMed, 640, 200, 1, 2},
    {MCGA, MCGAHi, 640, 480, 1, 1},         {EGA, EGALo, 640, 200, 15, 4},
    {EGA, EGAHi, 640, 350, 15, 2},          {VGA, VGALo, 640, 200, 15, 4},
    {VGA, VGAMed, 640, 350, 15, 2},         {VGA, VGAHi, 640, 480, 15, 1},
    {IBM8514, IBM8514Lo, 640, 480, 255, 1}, {IBM8514, IBM8514Hi, 1024, 768, 255, 1},
};

// Gives null when the driver does not have that mode number; the same number means different modes
// under different drivers. The pointer leads into the constant table, so the device state can keep
// it.
const detail::ModeInfo* FindMode(int driver, int mode) {
    for (const auto& m : kModes)
        if (m.driver == driver && m.mode == mode) return &m;
    return nullptr;
}

bool KnownDriver(int driver) {
    return driver == CGA || driver == MCGA || driver == EGA || driver == VGA || driver == IBM8514;
}

// The adapter named by OPTIGRAD_ADAPTER: its driver (grNotDetected for NONE), 0 when unset.
int AdapterFromEnvironment() {
    const char* env = std::getenv("OPTIGRAD_ADAPTER");
    // An empty value counts as unset. A name that matches none of the tests below ends up as VGA,
    // not as an error.
    if (!env || !*env) return 0;
    std::string name(env);
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "NONE") return grNotDetected;
    if (name == "EGA") return EGA;
    if (name == "CGA") return CGA;
    if (name == "MCGA") return MCGA;
    if (name == "IBM8514") return IBM8514;
    return VGA;
}

// Whether a machine with the given adapter runs the driver (a VGA also runs EGA and CGA
// modes, an 8514 comes with a VGA beside it).
bool AdapterRuns(int adapter, int driver) {
    switch (adapter) {
        case VGA:
            return driver == VGA || driver == EGA || driver == CGA || driver == MCGA;
        case EGA:
            return driver == EGA || driver == CGA;
        case MCGA:
            return driver == MCGA || driver == CGA;
        case CGA:
            return driver == CGA;
        case IBM8514:
            // Accepts any driver number but 0; InitGraph has already turned unknown numbers away
            // with KnownDriver before asking here.
            return driver != 0;
        default:
            return false;
    }
}

int HighestMode(int driver) {
    switch (driver) {
        case CGA:
            return CGAHi;
        case MCGA:
            return MCGAHi;
        case EGA:
            return EGAHi;
        case IBM8514:
            return IBM8514Hi;
        default:
            return VGAHi;
    }
}

// Keeps just the latest code: a later failure overwrites an earlier one until GraphResult or a
// successful InitGraph clears it.
void SetError(int code) {
    S().result = code;
}

// The standard colours each pixel value shows at InitGraph: the 16 colours in order, the
// CGA palettes in the 4-colour modes, black and white in the 2-colour modes.
void DefaultPalette(detail::State& s) {
    // The identity mapping fills the whole table first, so the branches below replace only the
    // entries their mode uses, and pixel value 0 stays black in each mode.
    for (int i = 0; i < 16; ++i) s.palette[i] = i;
    if (s.maxColour == 1) {
        s.palette[1] = White;
    } else if (s.maxColour == 3) {
        static constexpr int kCga[4][3] = {{LightGreen, LightRed, Yellow},
                                           {LightCyan, LightMagenta, White},
                                           {Green, Red, Brown},
                                           {Cyan, Magenta, LightGray}};
        // The 4-colour modes are numbered 0 to 3 under both CGA and MCGA, so the mode number picks
        // the row. In CGAC1, pixel values 1, 2 and 3 show LightCyan, LightMagenta and White.
        for (int i = 0; i < 3; ++i) s.palette[i + 1] = kCga[s.info->mode & 3][i];
    }
}

// Indexed directly by fill style, so the row order must follow the constants EmptyFill to
// CloseDotFill. UserFill is 12, one past the last row, and needs its own source.
constexpr std::uint8_t kFillPatterns[12][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},                          // EmptyFill
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // SolidFill
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},              // LineFill: horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // LtSlashFill: thin /
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // SlashFill: thick /
    {0x81, 0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03},  // BkSlashFill: thick backslash
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // LtBkSlashFill: thin backslash
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // HatchFill: square grid
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // XHatchFill: diagonal grid
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // InterleaveFill
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // WideDotFill
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // CloseDotFill
};

// The table lookup has no range check of its own; it relies on SetFillStyle refusing styles
// outside EmptyFill to UserFill. For UserFill the pointer leads into the live state, not to a
// copy.
const std::uint8_t* CurrentPattern() {
    const auto& s = S();
    return s.fill.pattern == UserFill ? s.userPattern : kFillPatterns[s.fill.pattern];
}

// Keeps the low bits that the mode can store: colour 17 becomes 1 in a 16-colour mode, and 14
// becomes 0 in a 2-colour mode.
inline std::uint8_t Masked(int color) {
    return static_cast<std::uint8_t>(color & S().maxColour);
}

}  // namespace

// ---- Unit state and device -----------------------------------------------------------------

void GraphUnitInit() {
    NoteUnitStart("Graph");
    CloseGraph();
    detail::State& s = S();
    s = detail::State{};
    detail::ForgetFonts(true);
}

// An unset variable gives 0, which is turned into VGA, while NONE gives a negative code. The error
// is recorded here as well, so InitGraph can simply return when it sees a negative driver.
void DetectGraph(int& driver, int& mode) {
    int adapter = AdapterFromEnvironment();
    if (adapter == 0) adapter = VGA;
    if (adapter < 0) {
        driver = grNotDetected;
        mode = 0;
        SetError(grNotDetected);
        return;
    }
    driver = adapter;
    mode = HighestMode(adapter);
}

// The request is checked completely before the current device is touched, so a failed call leaves
// an open device open with its pages intact. Only driver and the stored error change, plus mode if
// detection ran.
void InitGraph(int& driver, int& mode, std::string_view fontDir) {
    if (driver == Detect) {
        DetectGraph(driver, mode);
        if (driver < 0) return;
    }
    int fail = grOk;
    const int adapter = AdapterFromEnvironment();
    // The order decides which error is reported: an unknown driver first, then one the adapter
    // cannot run, then a bad mode. A negative driver, such as the code left by an earlier failure,
    // reports grNotDetected, while 4 reports grInvalidDriver.
    if (!KnownDriver(driver))
        fail = driver < 0 ? grNotDetected : grInvalidDriver;
    else if (adapter != 0 && !AdapterRuns(adapter, driver))
        fail = grNotDetected;
    else if (!FindMode(driver, mode))
        fail = grInvalidMode;
    if (fail != grOk) {
        SetError(fail);
        driver = fail;
        return;
    }
    CloseGraph();
    detail::State& s = S();
    s.info = FindMode(driver, mode);
    s.width = s.info->width;
    s.height = s.info->height;
    s.maxColour = s.info->maxColour;
    // Each page is a separate zeroed buffer of one byte per pixel; VGALo gets four of 640 * 200 =
    // 128000 bytes.
    s.pages.assign(static_cast<std::size_t>(s.info->pages),
                   std::vector<std::uint8_t>(
                       static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), 0));
    s.activePage = s.visualPage = 0;
    // The drawing code writes through this cached pointer, so it must be set anew whenever the
    // pages are reallocated or the active page changes.
    s.active = s.pages[0].data();
    std::string dir(fontDir);
    // Fonts already loaded came from the old directory, so a change drops them. Reopening with the
    // same directory keeps them.
    if (s.fontDir != dir) detail::ForgetFonts(false);
    s.fontDir = dir;
    s.view = {0, 0, s.width - 1, s.height - 1, true};
    s.cpX = s.cpY = 0;
    s.color = s.maxColour;
    DefaultPalette(s);
    s.line = {SolidLn, 0xFFFF, NormWidth};
    s.writeMode = CopyPut;
    s.fill = {SolidFill, s.maxColour};
    detail::ResetTextSettings();
    s.open = true;
    s.result = grOk;
}

// Works by putting a fresh state in place of the global one, so that draw can use the ordinary
// drawing functions unchanged, and then moving the screen's state back.
bool DrawApart(int width, int height, void (*draw)(void* context), void* context,
               std::vector<std::uint32_t>& rgb) {
    int driver = VGA, mode = VGAMed;
    if (width <= 640 && height <= 350) {
        mode = VGAMed;
    } else if (width <= 640 && height <= 480) {
        mode = VGAHi;
    } else {
        driver = IBM8514;
        mode = IBM8514Hi;
    }
    const detail::ModeInfo* info = FindMode(driver, mode);
    // Checked before the screen's state is moved, so a refusal has nothing to undo. A size of
    // 641x100 already selects the 1024x768 mode, and only sizes beyond that mode, or not positive,
    // fail here.
    if (width <= 0 || height <= 0 || !info || width > info->width || height > info->height)
        return false;
    // The screen's device steps aside whole; its pages keep their memory.
    detail::State screen = std::move(S());
    // ResetTextSettings below overwrites the text settings, so they are saved here and put back
    // once the screen's state has returned.
    const detail::SavedTextSettings screenText = detail::SaveTextSettings();
    S() = detail::State{};
    // The directory and extension are copied so that fonts selected inside draw are looked up in
    // the same place as for the screen.
    S().fontDir = screen.fontDir;
    S().fontExt = screen.fontExt;
    detail::State& s = S();
    s.info = info;
    s.width = info->width;
    s.height = info->height;
    s.maxColour = info->maxColour;
    s.pages.assign(1,
                   std::vector<std::uint8_t>(
                       static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), 0));
    s.active = s.pages[0].data();
    s.color = s.maxColour;
    s.fill = {SolidFill, s.maxColour};
    DefaultPalette(s);
    detail::ResetTextSettings();
    s.open = true;
    // The mode is usually larger than the picture. The viewport puts the picture in the top-left
    // corner, and clipping keeps drawing from spilling outside it.
    s.view = {0, 0, width - 1, height - 1, true};
    draw(context);
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are a full mode width apart, not a picture width. The conversion has to run
            // before the screen's state returns, because PixelRGB uses the palette and mode that
            // are current, including changes made by draw.
            const RGB c = PixelRGB(s.active[y * s.width + x]);
            rgb[static_cast<std::size_t>(y * width + x)] =
                (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    // Moving the page vectors hands over their buffers without copying pixels, so the saved active
    // pointer still points into its page.
    S() = std::move(screen);
    detail::RestoreTextSettings(screenText);
    return true;
}

// May be called on a closed device, as InitGraph does without asking first. The stored error,
// palette, colours and styles are left alone; InitGraph sets them to defaults when it opens a
// device.
void CloseGraph() {
    detail::State& s = S();
    s.open = false;
    s.pages.clear();
    s.active = nullptr;
    s.info = nullptr;
    s.width = s.height = 0;
}

bool GraphActive() {
    return S().open;
}

int GraphResult() {
    int r = S().result;
    S().result = grOk;
    return r;
}

namespace {

// The library's own texts, as constant data.
std::string_view KnownGraphError(int code) {
    switch (code) {
        case grOk:
            return cp866::Stored<"Нет ошибок">;
        case grNoInitGraph:
            return cp866::Stored<"Графика не инициализирована">;
        case grNotDetected:
            return cp866::Stored<"Графический адаптер не обнаружен">;
        case grFileNotFound:
            return cp866::Stored<"Файл драйвера не найден">;
        case grInvalidDriver:
            return cp866::Stored<"Неверный графический драйвер">;
        case grNoLoadMem:
            return cp866::Stored<"Недостаточно памяти для загрузки драйвера">;
        case grNoScanMem:
            return cp866::Stored<"Недостаточно памяти для заливки (сканирование)">;
        case grNoFloodMem:
            return cp866::Stored<"Недостаточно памяти для заливки">;
        case grFontNotFound:
            return cp866::Stored<"Файл шрифта не найден">;
        case grNoFontMem:
            return cp866::Stored<"Недостаточно памяти для загрузки шрифта">;
        case grInvalidMode:
            return cp866::Stored<"Неверный графический режим для выбранного драйвера">;
        case grError:
            return cp866::Stored<"Ошибка графики">;
        case grIOerror:
            return cp866::Stored<"Ошибка ввода-вывода графики">;
        case grInvalidFont:
            return cp866::Stored<"Неверный файл шрифта">;
        case grInvalidFontNum:
            return cp866::Stored<"Неверный номер шрифта">;
        default:
            return {};
    }
}

}  // namespace

std::string GraphErrorMsg(int code) {
    // An empty view marks a code without a text of its own. The fallback then ends in the number,
    // so code -20 still shows up in the message.
    const std::string_view known = KnownGraphError(code);
    if (!known.empty()) return std::string(known);
    return "Неизвестная ошибка графики № "_cp + std::to_string(code);
}

int GetGraphMode() {
    // The open test must come first, since CloseGraph sets info to null.
    return S().open ? S().info->mode : 0;
}
int GetDriver() {
    return S().open ? S().info->driver : 0;
}
int GetMaxX() {
    return S().open ? S().width - 1 : 0;
}
int GetMaxY() {
    return S().open ? S().height - 1 : 0;
}
int GetMaxColor() {
    return S().open ? S().maxColour : 15;
}
int PageCount() {
    return S().open ? S().info->pages : 0;
}

int RegisterBuiltinDriver() {
    return VGA;
}

int RegisterBuiltinFont(int font) {
    if (font == TriplexFont || font == SmallFont) return font;
    SetError(grInvalidFont);
    return grInvalidFont;
}

void SetFontFileExt(std::string_view ext) {
    // Has to be compared before the new extension is stored; fonts loaded under the old one would
    // otherwise stay in use.
    if (S().fontExt != ext) detail::ForgetFonts(false);
    S().fontExt = std::string(ext);
}

// ---- Viewport, position, colours, styles ---------------------------------------------------

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
    detail::State& s = S();
    if (!s.open) return;
    // Together these tests put all four edges on the screen in ascending order. ClearViewPort
    // depends on that, as it writes without any clipping.
    if (x1 < 0 || y1 < 0 || x2 >= s.width || y2 >= s.height || x1 > x2 || y1 > y2) {
        SetError(grError);
        return;
    }
    s.view = {x1, y1, x2, y2, clip};
    s.cpX = s.cpY = 0;
}

void GetViewSettings(ViewPortType& view) {
    view = S().view;
}

void ClearViewPort() {
    detail::State& s = S();
    if (!s.open) return;
    // Cleared row by row because a viewport row can be shorter than a page row; the + 1 is there
    // because the right edge is inclusive. The clip flag plays no part.
    for (int y = s.view.y1; y <= s.view.y2; ++y)
        std::memset(s.active + y * s.width + s.view.x1, 0,
                    static_cast<std::size_t>(s.view.x2 - s.view.x1 + 1));
    s.cpX = s.cpY = 0;
}

void ClearDevice() {
    detail::State& s = S();
    if (!s.open) return;
    std::memset(s.active, 0,
                static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    s.cpX = s.cpY = 0;
}

void MoveTo(int x, int y) {
    // No range check: the position may lie outside the viewport, and drawing from there is clipped
    // later.
    S().cpX = x, S().cpY = y;
}
void MoveRel(int dx, int dy) {
    S().cpX += dx, S().cpY += dy;
}
int GetX() {
    return S().cpX;
}
int GetY() {
    return S().cpY;
}

void SetColor(int color) {
    S().color = color & S().maxColour;
}
int GetColor() {
    return S().color;
}
void SetBkColor(int color) {
    // Only the palette entry changes, not the framebuffer, so existing pixels of value 0 take the
    // new colour wherever they are, including ones drawn on purpose in colour 0.
    S().palette[0] = color & 15;
}
int GetBkColor() {
    return S().palette[0];
}

void SetPalette(int index, int color) {
    // The palette has 16 entries, so the limit is the smaller of 15 and the mode's highest value:
    // 3 in a 4-colour mode, but still 15 in a 256-colour one.
    if (index < 0 || index > std::min(15, S().maxColour)) {
        SetError(grError);
        return;
    }
    S().palette[index] = color & 15;
}

void SetLineStyle(int lineStyle, std::uint16_t pattern, int thickness) {
    // This check also protects the table below, which has entries for styles 0 to 3 only;
    // UserBitLn, 4, must never index it.
    if (lineStyle < SolidLn || lineStyle > UserBitLn ||
        (thickness != NormWidth && thickness != ThickWidth)) {
        SetError(grError);
        return;
    }
    static constexpr std::uint16_t kPatterns[4] = {0xFFFF, 0xCCCC, 0xF8F8, 0xFFF0};
    // The caller's pattern counts only for UserBitLn and is ignored for the other styles.
    // DashedLn, for instance, always gets 0xFFF0: twelve steps drawn, four skipped.
    S().line = {lineStyle, lineStyle == UserBitLn ? pattern : kPatterns[lineStyle], thickness};
}

void GetLineSettings(LineSettingsType& line) {
    line = S().line;
}

void SetWriteMode(int mode) {
    if (mode != CopyPut && mode != XORPut) {
        SetError(grError);
        return;
    }
    S().writeMode = mode;
}

int GetWriteMode() {
    return S().writeMode;
}

void SetFillStyle(int pattern, int color) {
    // UserFill is accepted too and brings back the pattern last given to SetFillPattern, which
    // stays stored while other styles are selected.
    if (pattern < EmptyFill || pattern > UserFill) {
        SetError(grError);
        return;
    }
    S().fill = {pattern, color & S().maxColour};
}

void SetFillPattern(const std::uint8_t pattern[8], int color) {
    // The eight rows are copied, so the caller's array may change or go away afterwards.
    std::memcpy(S().userPattern, pattern, 8);
    S().fill = {UserFill, color & S().maxColour};
}

void GetFillSettings(FillSettingsType& fill) {
    fill = S().fill;
}
void GetFillPattern(std::uint8_t pattern[8]) {
    std::memcpy(pattern, S().userPattern, 8);
}

// ---- Drawing -------------------------------------------------------------------------------

void PutPixel(int x, int y, int color) {
    if (!S().open) return;
    // Lines take the write mode from the state, but here it is not passed on.
    detail::PlotAbs(x + S().view.x1, y + S().view.y1, Masked(color), detail::DrawClip());
}

int GetPixel(int x, int y) {
    const detail::State& s = S();
    if (!s.open) return 0;
    // After the viewport offset is added, only the screen edges are tested. Negative coordinates
    // can therefore read pixels left of or above the viewport, even when clipping is on.
    x += s.view.x1, y += s.view.y1;
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.active[y * s.width + x];
}

void Line(int x1, int y1, int x2, int y2) {
    const detail::State& s = S();
    if (!s.open) return;
    detail::DrawLineAbs(x1 + s.view.x1, y1 + s.view.y1, x2 + s.view.x1, y2 + s.view.y1,
                        static_cast<std::uint8_t>(s.color), s.line.pattern, s.line.thickness,
                        s.writeMode == XORPut, detail::DrawClip());
}

void LineTo(int x, int y) {
    // Drawn before moving, because the old position is the starting point. Both ends are included,
    // so two joined solid lines in XOR mode draw their shared pixel twice and leave it unchanged.
    Line(S().cpX, S().cpY, x, y);
    MoveTo(x, y);
}

void LineRel(int dx, int dy) {
    LineTo(S().cpX + dx, S().cpY + dy);
}

void Rectangle(int x1, int y1, int x2, int y2) {
    // The corners are sorted first, since the side lines below run from y1 + 1 to y2 - 1 and would
    // be wrong for a reversed rectangle.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    Line(x1, y1, x2, y1);
    if (y2 == y1) return;
    Line(x1, y2, x2, y2);
    // The horizontal lines own the corners, so the sides cover only the rows between them. With
    // thin lines, (0,0)-(3,3) takes 4 + 4 + 2 + 2 = 12 pixels, each once; a rectangle two rows
    // high has no sides left.
    if (y2 - y1 < 2) return;
    Line(x1, y1 + 1, x1, y2 - 1);
    // A rectangle one column wide has a single side; drawing it again would erase it in XOR mode.
    if (x2 != x1) Line(x2, y1 + 1, x2, y2 - 1);
}

void Bar(int x1, int y1, int x2, int y2) {
    const detail::State& s = S();
    if (!s.open) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const detail::Clip c = detail::DrawClip();
    // Clipping is done once on the edges, so the row loop below can write without testing pixels.
    const int left = std::max(x1 + s.view.x1, c.x1), right = std::min(x2 + s.view.x1, c.x2);
    const int top = std::max(y1 + s.view.y1, c.y1), bottom = std::min(y2 + s.view.y1, c.y2);
    if (left > right || top > bottom) return;
    const std::uint8_t color = static_cast<std::uint8_t>(s.fill.color);
    const std::uint8_t* pattern = CurrentPattern();
    const std::size_t n = static_cast<std::size_t>(right - left + 1);
    // Pattern columns follow the screen's x, so neighbouring bars join seamlessly: the
    // eight pixels of each pattern row from the bar's left edge on, made once.
    std::uint8_t tiles[8][32];
    // With left = 10 the first pixel tests bit 0x80 >> 2, the pattern's third column. As 32 is a
    // multiple of 8, tiles can be laid end to end without breaking the pattern.
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 32; ++k)
            tiles[r][k] = (pattern[r] & (0x80 >> ((left + k) & 7))) ? color : 0;
    for (int y = top; y <= bottom; ++y) {
        std::uint8_t* row = s.active + y * s.width + left;
        const std::uint8_t bits = pattern[y & 7];
        // Rows that are all set or all clear need no tile. Clear bits write 0 rather than leave
        // the old pixel, so EmptyFill erases the area.
        if (bits == 0xFF || bits == 0) {
            std::memset(row, bits ? color : 0, n);
            continue;
        }
        const std::uint8_t* tile = tiles[y & 7];
        std::size_t i = 0;
        for (; i + 32 <= n; i += 32) std::memcpy(row + i, tile, 32);
        // Fewer than 32 bytes remain here, possibly none, so the copy stays within one tile.
        std::memcpy(row + i, tile, n - i);
    }
}

// ---- Pages and colours ---------------------------------------------------------------------

void SetActivePage(int page) {
    detail::State& s = S();
    if (!s.open || page < 0 || page >= s.info->pages) return;
    // The number and the cached pointer must change together: GetActivePage reports the one,
    // drawing follows the other.
    s.activePage = page;
    s.active = s.pages[static_cast<std::size_t>(page)].data();
}

void SetVisualPage(int page) {
    detail::State& s = S();
    if (!s.open || page < 0 || page >= s.info->pages) return;
    s.visualPage = page;
}

int GetActivePage() {
    return S().activePage;
}
int GetVisualPage() {
    return S().visualPage;
}

PageView GetPageView(int page) {
    const detail::State& s = S();
    if (!s.open || page < 0 || page >= s.info->pages) return {nullptr, 0, 0};
    return {s.pages[static_cast<std::size_t>(page)].data(), s.width, s.height};
}

std::string PageText(int x1, int y1, int x2, int y2, int page) {
    const PageView v = GetPageView(page < 0 ? GetActivePage() : page);
    std::string out;
    if (!v.pixels) return out;
    // Clamped to the page before reading. A rectangle that is reversed or wholly outside leaves
    // the loops with nothing to do and gives an empty string.
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, v.width - 1), y2 = std::min(y2, v.height - 1);
    for (int y = y1; y <= y2; ++y) {
        // Only the low four bits are printed, so in a 256-colour mode the values 0x0A and 0x2A
        // both appear as A.
        for (int x = x1; x <= x2; ++x)
            out += "0123456789ABCDEF"[v.pixels[static_cast<std::size_t>(y) * v.width + x] & 15];
        out += '\n';
    }
    return out;
}

RGB StandardColourRGB(int color) {
    static constexpr RGB kColours[16] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    return kColours[color & 15];
}

RGB PixelRGB(int value) {
    const detail::State& s = S();
    // Values are cut to the mode's range first. The low 16 then go through the palette, so
    // SetPalette and SetBkColor show up here; the higher ones are computed and do not depend on
    // it.
    value &= s.open ? s.maxColour : 15;
    if (value < 16) return StandardColourRGB(s.palette[value]);
    // The upper colours of the 256-colour modes: a grey ramp, then a 6x6x6 colour cube.
    if (value < 40) {
        // Spreads 24 steps over the full range: 16 gives 0, 28 gives 133 and 39 gives 255.
        auto g = static_cast<std::uint8_t>((value - 16) * 255 / 23);
        return {g, g, g};
    }
    // Values 40 to 255 become 0 to 215, read as three base-6 digits for red, green and blue, each
    // worth 51. Value 100 gives 60, digits 1, 4, 0, so the colour is (51, 204, 0).
    const int c = (value - 40) % 216;
    auto level = [](int k) { return static_cast<std::uint8_t>(k * 51); };
    return {level(c / 36), level((c / 6) % 6), level(c % 6)};
}

}  // namespace graph
