// The 16-colour graphics library: a software device with the drivers, modes, drawing, images,
// pages and fonts (one 8x8 bitmap font, stroked fonts 1..20) that the graphics layer and the
// window system draw with. One byte per pixel; the host presents the visual page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace graph {

// ---- Drivers and modes, numbered as the library numbers them -------------------------------

constexpr int Detect = 0;
constexpr int CGA = 1;
constexpr int MCGA = 2;
constexpr int EGA = 3;
constexpr int IBM8514 = 6;
constexpr int VGA = 9;

constexpr int CGAC0 = 0, CGAC1 = 1, CGAC2 = 2, CGAC3 = 3;      // 320x200, 4 colours
constexpr int CGAHi = 4;                                       // 640x200, 2 colours
constexpr int MCGAC0 = 0, MCGAC1 = 1, MCGAC2 = 2, MCGAC3 = 3;  // 320x200, 4 colours
constexpr int MCGAMed = 4;                                     // 640x200, 2 colours
constexpr int MCGAHi = 5;                                      // 640x480, 2 colours
constexpr int EGALo = 0;                                       // 640x200, 16 colours, 4 pages
constexpr int EGAHi = 1;                                       // 640x350, 16 colours, 2 pages
constexpr int VGALo = 0;                                       // 640x200, 16 colours, 4 pages
constexpr int VGAMed = 1;                                      // 640x350, 16 colours, 2 pages
constexpr int VGAHi = 2;                                       // 640x480, 16 colours, 1 page
constexpr int IBM8514Lo = 0;                                   // 640x480, 256 colours
constexpr int IBM8514Hi = 1;                                   // 1024x768, 256 colours
// Every mode at most 350 lines high has at least two pages; taller modes have one.

// ---- Error codes (GraphResult) -------------------------------------------------------------

constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grNoLoadMem = -5;
constexpr int grNoScanMem = -6;
constexpr int grNoFloodMem = -7;
constexpr int grFontNotFound = -8;
constexpr int grNoFontMem = -9;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;
constexpr int grIOerror = -12;
constexpr int grInvalidFont = -13;
constexpr int grInvalidFontNum = -14;

// ---- Colours, styles, modes ----------------------------------------------------------------

constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
              LightGray = 7, DarkGray = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
              LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;

// Write modes of lines and rectangles (CopyPut, XORPut) and put operations of images (all).
constexpr int CopyPut = 0;
constexpr int XORPut = 1;
constexpr int OrPut = 2;
constexpr int AndPut = 3;
constexpr int NotPut = 4;  // copy with every colour bit inverted

// Line styles; the pattern is 16 bits, the highest bit drawn first.
constexpr int SolidLn = 0, DottedLn = 1, CenterLn = 2, DashedLn = 3, UserBitLn = 4;
constexpr int NormWidth = 1, ThickWidth = 3;

// Fill patterns: set bits take the fill colour, clear bits the background (pixel value 0).
constexpr int EmptyFill = 0, SolidFill = 1, LineFill = 2, LtSlashFill = 3, SlashFill = 4,
              BkSlashFill = 5, LtBkSlashFill = 6, HatchFill = 7, XHatchFill = 8, InterleaveFill = 9,
              WideDotFill = 10, CloseDotFill = 11, UserFill = 12;

// Fonts. 0 is the 8x8 bitmap font (all of code page 866); 1 and 2 are built in; 3..10 are
// loaded from "<dir>/<NAME><ext>" (ext ".ZOL" unless SetFontFileExt says otherwise) the first
// time they are selected, dir being the directory given to InitGraph; 11..20 are installed
// with InstallUserFont.
constexpr int DefaultFont = 0, TriplexFont = 1, SmallFont = 2, SansSerifFont = 3, GothicFont = 4,
              ScriptFont = 5, SimplexFont = 6, TriplexScrFont = 7, ComplexFont = 8,
              EuropeanFont = 9, BoldFont = 10;
constexpr int MaxFonts = 21;  // font numbers 0..20
constexpr int HorizDir = 0, VertDir = 1;
constexpr int UserCharSize = 0;  // character size 0: scaled by SetUserCharSize
constexpr int LeftText = 0, CenterText = 1, RightText = 2;
constexpr int BottomText = 0, TopText = 2;  // CenterText also serves vertically

// ---- Records read back ---------------------------------------------------------------------

struct ViewPortType {
    int x1, y1, x2, y2;  // screen coordinates, inclusive
    bool clip;
};
struct LineSettingsType {
    int lineStyle;
    std::uint16_t pattern;
    int thickness;
};
struct FillSettingsType {
    int pattern;
    int color;
};
using FillPatternType = std::uint8_t[8];  // one byte a row, bit 7 = leftmost pixel
struct TextSettingsType {
    int font, direction, charSize, horiz, vert;
};
struct PointType {
    int x, y;
};
struct RGB {
    std::uint8_t r, g, b;
};

// Read access to one page of the framebuffer: width x height bytes, row after row
// (stride = width), each a pixel value 0..GetMaxColor. Valid until CloseGraph / InitGraph.
struct PageView {
    const std::uint8_t* pixels;
    int width, height;
};

// ---- Unit state ----------------------------------------------------------------------------

// Closes the device and forgets loaded and installed fonts, the font file extension and the
// error state: the state at program start. Start-up and tests call it.
void GraphUnitInit();

// ---- Device --------------------------------------------------------------------------------

// Answers the adapter of the machine: VGA/VGAHi. The environment variable OPTIGRAD_ADAPTER
// (VGA, EGA, CGA, MCGA, IBM8514 or NONE, any case) makes it answer another adapter with its
// highest mode; NONE gives driver = grNotDetected.
void DetectGraph(int& driver, int& mode);

// Opens the device. driver Detect means DetectGraph. On success driver and mode hold what was
// opened, every setting is at its default (viewport = screen with clipping, colour =
// GetMaxColor, solid fill in GetMaxColor, solid thin lines, font 0 size 1, left/top
// justification, copy mode, position 0,0, pages 0) and every page is cleared to 0.
// On failure GraphResult gives the error and driver is set to it. Without OPTIGRAD_ADAPTER
// every driver can be opened; with it, only the drivers the named adapter can run.
// fontDir is where font files are looked for (a trailing "/" or "\" is allowed; "" = the
// current directory).
void InitGraph(int& driver, int& mode, std::string_view fontDir);
void CloseGraph();
bool GraphActive();

// The error code of the last failing operation; reading it clears it to grOk.
int GraphResult();
// The library's message for an error code (code page 866 text).
std::string GraphErrorMsg(int code);

int GetGraphMode();
int GetDriver();  // the driver opened, 0 when closed
int GetMaxX();
int GetMaxY();
int GetMaxColor();  // 1, 3, 15 or 255
int PageCount();    // 1, 2 or 4

// Registration of the built-in driver and fonts: both always succeed (they are compiled in)
// and return the driver number (VGA) or the font number. Any other value gives grInvalidFont.
int RegisterBuiltinDriver();
int RegisterBuiltinFont(int font);
// Installs a font file NAME + extension for a free font number 11..20 and returns it
// (grInvalidFontNum when none is free). The file is read when the font is first selected.
int InstallUserFont(std::string_view name);
// The extension of font files, ".ZOL" by default.
void SetFontFileExt(std::string_view ext);

// ---- Viewport, position, colours, styles ---------------------------------------------------

// Screen coordinates, inclusive. An invalid rectangle (negative, beyond the screen, or
// x1 > x2 / y1 > y2) gives grError and changes nothing. Moves the position to 0,0.
void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
void GetViewSettings(ViewPortType& view);
// Fills the viewport with the background (pixel value 0); position 0,0.
void ClearViewPort();
// Clears the whole active page to 0 (the viewport stays as it is); position 0,0.
void ClearDevice();

// Positions are relative to the viewport.
void MoveTo(int x, int y);
void MoveRel(int dx, int dy);
int GetX();
int GetY();

// Colours are masked to GetMaxColor.
void SetColor(int color);
int GetColor();
// Changes what pixel value 0 shows (its palette entry) to the standard colour given.
void SetBkColor(int color);
int GetBkColor();
// Pixel value index shows standard colour color (0..15); 256-colour modes: index 0..15 only.
void SetPalette(int index, int color);

void SetLineStyle(int lineStyle, std::uint16_t pattern, int thickness);
void GetLineSettings(LineSettingsType& line);
// CopyPut or XORPut for Line, LineTo, LineRel and Rectangle; others give grError.
void SetWriteMode(int mode);
int GetWriteMode();

void SetFillStyle(int pattern, int color);
void SetFillPattern(const std::uint8_t pattern[8], int color);  // selects UserFill
void GetFillSettings(FillSettingsType& fill);
void GetFillPattern(std::uint8_t pattern[8]);  // the user pattern

// ---- Drawing (viewport-relative; clipped to the viewport when its flag is set, always to
// the screen; corners inclusive) ------------------------------------------------------------

void PutPixel(int x, int y, int color);
int GetPixel(int x, int y);  // 0 outside the screen
void Line(int x1, int y1, int x2, int y2);
void LineTo(int x, int y);
void LineRel(int dx, int dy);
// Each pixel of the outline is drawn once, so an XOR rectangle drawn twice leaves no trace.
void Rectangle(int x1, int y1, int x2, int y2);
// Fills in the fill style and colour; no outline, always copy mode. Corners in any order.
void Bar(int x1, int y1, int x2, int y2);

// ---- Images --------------------------------------------------------------------------------
// Format: 16-bit width-1, 16-bit height-1 (little-endian), then for each row the bit planes
// one after another, ceil(width/8) bytes each, bit 7 = leftmost pixel. Planes: 1 (2 colours),
// 2 (4 colours), 4 (16 colours) or 8 (256 colours).

// Bytes GetImage writes for the rectangle; 0 for an empty rectangle (x2 < x1 or y2 < y1).
// When that is more than 65535 (64 KB), 65535 is returned and grError is set: the caller
// must cut the rectangle into strips.
unsigned ImageSize(int x1, int y1, int x2, int y2);
// The true byte count, with no 64 KB limit (benchmarks, whole-screen copies).
std::size_t ImageBufferSize(int x1, int y1, int x2, int y2);
// Copies the rectangle of the active page into bitmap (ImageBufferSize bytes); pixels
// outside the screen read as 0. Nothing for an empty rectangle.
void GetImage(int x1, int y1, int x2, int y2, void* bitmap);
// Puts an image with its top-left corner at x, y with CopyPut, XORPut, OrPut, AndPut or
// NotPut; clipped like drawing.
void PutImage(int x, int y, const void* bitmap, int op);

// ---- Pages ---------------------------------------------------------------------------------

// Drawing goes to the active page, the host shows the visual page. A page the mode does not
// have is ignored.
void SetActivePage(int page);
void SetVisualPage(int page);
int GetActivePage();
int GetVisualPage();
// Read access for the host and for tests. pixels is null for a page the mode does not have
// or while the device is closed.
PageView GetPageView(int page);
// The framebuffer printed: the rectangle (x1, y1)-(x2, y2) of a page (-1: the active
// one), clipped to it, one hex digit a pixel and a '\n' after each row. Empty while
// the device is closed. For tests and for looking at a picture in a log.
std::string PageText(int x1, int y1, int x2, int y2, int page = -1);

// Draws a picture on a device of its own, apart from the screen: the smallest 16-colour mode
// that holds width x height pixels (the 256-colour one above 640x480) is opened fresh, its
// viewport set to the picture, `draw` called, and the picture read back as 0x00RRGGBB pixels,
// row 0 first; then the screen's device (pages, viewport, colours, styles, text settings) is
// as it was. Gives false, with nothing drawn, when the size is beyond every mode.
bool DrawApart(int width, int height, void (*draw)(void* context), void* context,
               std::vector<std::uint32_t>& rgb);

// The RGB the host shows for a pixel value, through the current palette (2- and 4-colour
// modes have their own fixed colours).
RGB PixelRGB(int value);
// The standard EGA/VGA colours 0..15.
RGB StandardColourRGB(int color);

// ---- Text ----------------------------------------------------------------------------------

// Selects font, direction and character size (0 = user character size for stroked fonts; for
// font 0 size 0 counts as 1). A font that cannot be loaded gives grFontNotFound (or
// grInvalidFont for a bad file) and font 0 is selected instead.
void SetTextStyle(int font, int direction, int charSize);
// Scale of stroked text at character size 0: x by multX/divX, y by multY/divY. A divisor of 0
// is taken as 1.
void SetUserCharSize(int multX, int divX, int multY, int divY);
void SetTextJustify(int horiz, int vert);
void GetTextSettings(TextSettingsType& text);
// Draws in the current colour (copy mode; pixels clipped). At 1:1 a stroked font is its
// nominal cell height high: TRIP 27 pixels, LITT 8, the others 32; font 0 is 8x8 per size.
// Vertical text runs upwards.
void OutTextXY(int x, int y, std::string_view text);
// At the current position; moves it by the text's width for horizontal left-justified text.
void OutText(std::string_view text);
// Width in pixels: the sum of the widths of the characters.
int TextWidth(std::string_view text);
// Height in pixels of the current font and size (the same for every text).
int TextHeight(std::string_view text);

}  // namespace graph
