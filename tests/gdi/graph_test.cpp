/*
 * Checks the graph library through its public calls: a test opens a mode, draws, and reads the
 * result back as page bytes, as a box around the ink, or as the text PageText makes, one hex digit
 * per pixel. The device, viewport, colours, styles and last error are state shared by those calls,
 * so a test sets what it depends on before it draws, and GraphTest puts the unit back to its start
 * around its tests. ImageKernels runs the image layout checks on both versions of the image code.
 * The stroked font tests walk one table of fonts and judge letters by their pixels. The font
 * sheets at the end are written only when an environment variable asks for them.
 */
#include "gdi/graph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gdi/graph_state.h"
#include "support/cp866.h"
#include "support/strutil.h"
#include "tests/gdi/graph_png.h"

namespace {

using namespace graph;

// Gives a result code the name of its constant, so that a failed string comparison prints a name
// and not a number. Codes without a case all become "other", so two different ones of those would
// compare equal.
const char* ErrorName(int code) {
    switch (code) {
        case grOk:
            return "grOk";
        case grNotDetected:
            return "grNotDetected";
        case grInvalidDriver:
            return "grInvalidDriver";
        case grInvalidMode:
            return "grInvalidMode";
        case grFontNotFound:
            return "grFontNotFound";
        case grInvalidFont:
            return "grInvalidFont";
        case grInvalidFontNum:
            return "grInvalidFontNum";
        case grError:
            return "grError";
        default:
            return "other";
    }
}

// Inclusive corners of the smallest box around the pixels that are not 0. It starts inside out (x1
// at 2^30, x2 at -1) so that the first pixel found sets all four sides; with count 0 the corners
// mean nothing, so look at count first.
struct InkBox {
    int count = 0, x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
};

// Scans the whole page in screen coordinates, whatever the viewport is. Ink means a pixel value
// other than 0, so a background colour set through the palette does not count as ink.
InkBox Ink(int page = 0) {
    PageView v = GetPageView(page);
    InkBox b;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            if (v.pixels[y * v.width + x]) {
                ++b.count;
                b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
            }
    return b;
}

// Copies the pixels, because a PageView points at the live buffer and would change with the next
// drawing. The copy holds one byte per pixel, row after row without padding: pixel (x, y) is at y
// * width + x.
std::vector<std::uint8_t> Page(int page = 0) {
    PageView v = GetPageView(page);
    return {v.pixels, v.pixels + v.width * v.height};
}

class GraphTest : public ::testing::Test {
  protected:
    // The adapter variable is cleared first so that the shell the tests run from cannot decide
    // which devices they may open.
    void SetUp() override {
        unsetenv("OPTIGRAD_ADAPTER");
        GraphUnitInit();
    }
    // Repeats the reset, so that an adapter named by a test, or a mode it left open, does not
    // reach the next one.
    void TearDown() override {
        unsetenv("OPTIGRAD_ADAPTER");
        GraphUnitInit();
    }
    // Driver and mode come by value because InitGraph writes its answers back into its arguments;
    // here they land in the copies. The default mode is 640x350 with two pages, which the literal
    // sizes in many tests rely on.
    void Open(int driver = VGA, int mode = VGAMed,
              const std::string& dir = OPTIGRAD_TEST_FONT_DIR) {
        InitGraph(driver, mode, dir);
        // Reading the result also clears it, so the test body begins with no pending error. A
        // failed ASSERT in a helper leaves the helper alone: the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(GraphResult(), grOk);
    }
};

// ---- Device --------------------------------------------------------------------------------

TEST_F(GraphTest, DetectionAnswersVgaOrTheAdapterTheEnvironmentNames) {
    // A null adapter stands for the variable being unset. The names are written in both cases on
    // purpose ("ega", "CGA"): the lookup must not depend on it.
    struct Case {
        const char* adapter;
        int driver, mode;
    } cases[] = {{nullptr, VGA, VGAHi},
                 {"ega", EGA, EGAHi},
                 {"CGA", CGA, CGAHi},
                 {"MCGA", MCGA, MCGAHi},
                 {"IBM8514", IBM8514, IBM8514Hi},
                 {"none", grNotDetected, 0}};
    for (const Case& c : cases) {
        if (c.adapter)
            setenv("OPTIGRAD_ADAPTER", c.adapter, 1);
        else
            unsetenv("OPTIGRAD_ADAPTER");
        // Values that no row expects, so a DetectGraph that leaves its arguments alone fails the
        // comparison.
        int driver = -99, mode = -99;
        DetectGraph(driver, mode);
        EXPECT_EQ(driver, c.driver) << (c.adapter ? c.adapter : "(unset)");
        // Error codes are negative, so this leaves out the "none" row, whose mode of 0 is only a
        // filler.
        if (c.driver > 0) {
            EXPECT_EQ(mode, c.mode) << c.adapter;
        }
    }
}

TEST_F(GraphTest, EveryModeOpensWithItsResolutionColoursAndPages) {
    // The maxima are the last valid values, one less than the sizes: 639 and 349 mean 640x350, and
    // a maxColour of 15 means 16 colours.
    struct Case {
        int driver, mode, maxX, maxY, maxColour, pages;
    } cases[] = {
        {EGA, EGALo, 639, 199, 15, 4},
        {EGA, EGAHi, 639, 349, 15, 2},
        {VGA, VGALo, 639, 199, 15, 4},
        {VGA, VGAMed, 639, 349, 15, 2},
        {VGA, VGAHi, 639, 479, 15, 1},
        {CGA, CGAC0, 319, 199, 3, 2},
        {CGA, CGAHi, 639, 199, 1, 2},
        {MCGA, MCGAMed, 639, 199, 1, 2},
        {MCGA, MCGAHi, 639, 479, 1, 1},
        {IBM8514, IBM8514Lo, 639, 479, 255, 1},
        {IBM8514, IBM8514Hi, 1023, 767, 255, 1},
    };
    for (const Case& c : cases) {
        int driver = c.driver, mode = c.mode;
        InitGraph(driver, mode, "");
        // ASSERT and not EXPECT, since the sizes that follow mean nothing when the mode did not
        // open.
        ASSERT_EQ(GraphResult(), grOk) << c.driver << "/" << c.mode;
        // On success the driver argument must come back unchanged; on failure InitGraph puts an
        // error code there.
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(GetMaxX(), c.maxX) << c.driver << "/" << c.mode;
        EXPECT_EQ(GetMaxY(), c.maxY) << c.driver << "/" << c.mode;
        EXPECT_EQ(GetMaxColor(), c.maxColour) << c.driver << "/" << c.mode;
        EXPECT_EQ(PageCount(), c.pages) << c.driver << "/" << c.mode;
        // A newly opened device draws in its highest colour, for example 15 in the VGA modes and
        // 255 on the IBM8514.
        EXPECT_EQ(GetColor(), c.maxColour);
    }
}

TEST_F(GraphTest, InitGraphFailuresReportTheirCodeInDriverAndGraphResult) {
    // The adapter limits what may be opened: a named EGA refuses VGA, and a named VGA refuses
    // IBM8514. The first two rows fail on the request itself, through a mode the driver lacks and
    // a driver number that does not exist.
    struct Case {
        const char* adapter;
        int driver, mode, error;
    } cases[] = {
        {nullptr, VGA, 7, grInvalidMode},           {nullptr, 42, 0, grInvalidDriver},
        {"none", Detect, 0, grNotDetected},         {"EGA", VGA, VGAMed, grNotDetected},
        {"VGA", IBM8514, IBM8514Lo, grNotDetected},
    };
    for (const Case& c : cases) {
        if (c.adapter)
            setenv("OPTIGRAD_ADAPTER", c.adapter, 1);
        else
            unsetenv("OPTIGRAD_ADAPTER");
        int driver = c.driver, mode = c.mode;
        InitGraph(driver, mode, "");
        EXPECT_EQ(driver, c.error) << ErrorName(driver);
        // The first read after the failure returns the code and resets it, so the order of this
        // line and the next matters.
        EXPECT_STREQ(ErrorName(GraphResult()), ErrorName(c.error));
        EXPECT_EQ(GraphResult(), grOk) << "reading the error clears it";
        // A refused request must not leave a half-opened device behind.
        EXPECT_FALSE(GraphActive());
    }
}

TEST_F(GraphTest, DetectOpensTheDetectedAdapter) {
    setenv("OPTIGRAD_ADAPTER", "EGA", 1);
    // Detect asks InitGraph to choose for itself; it then replaces both arguments with what it
    // opened. With the adapter named EGA that is the 640x350 mode, hence the maximum y of 349.
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), grOk);
    EXPECT_EQ(driver, EGA);
    EXPECT_EQ(GetMaxY(), 349);
}

TEST_F(GraphTest, ErrorMessagesAreDistinctRussianTexts) {
    std::set<std::string> seen;
    // The codes run downwards from grOk at 0, so the loop covers the success text too, and stops
    // after grInvalidFontNum.
    for (int code = 0; code >= grInvalidFontNum; --code) {
        std::string msg = GraphErrorMsg(code);
        EXPECT_FALSE(msg.empty());
        // insert reports false in second when the text is already in the set, which is how two
        // codes with the same message are caught.
        EXPECT_TRUE(seen.insert(msg).second) << code;
    }
    // The library's texts are code page 866 bytes, so the expected literal goes through _cp before
    // it is compared.
    EXPECT_EQ(GraphErrorMsg(grNotDetected), std::string("Графический адаптер не обнаружен"_cp));
}

// ---- Drawing -------------------------------------------------------------------------------

TEST_F(GraphTest, BarFillsWithThePatternAlignedToTheScreen) {
    Open();
    // Each byte is one row of the pattern, its highest bit the leftmost column. 0xF0 sets columns
    // 0 to 3 and again 8 to 11; 0x81 sets 0, 7, 8 and 15.
    const std::uint8_t pattern[8] = {0xF0, 0x81, 0, 0, 0, 0, 0, 0xFF};
    SetFillPattern(pattern, LightRed);
    SetViewPort(2, 0, 20, 20, true);
    Bar(-2, 0, 9, 1);  // screen 0..11 x 0..1, columns 0 and 1 outside the viewport
    // The viewport starts at x 2, yet the pattern still counts from screen column 0: row 0 keeps
    // columns 2, 3 and 8 to 11 of 0xF0. Were it aligned to the viewport or to the bar, the C's
    // would be shifted. Both corners given to PageText are inclusive, so 0 to 12 is 13 digits.
    EXPECT_EQ(PageText(0, 0, 12, 2),
              "00CC0000CCCC0\n"
              "0000000CC0000\n"
              "0000000000000\n");
}

// Bars of many widths from every column phase: each pixel is the pattern bit of its
// screen column and row, nothing beyond the bar is touched.
TEST_F(GraphTest, PatternBarsOfAnyWidthFollowTheScreenColumns) {
    Open();
    const std::uint8_t pattern[8] = {0xA5, 0x3C, 0x81, 0x7E, 0x01, 0x80, 0xF0, 0x0F};
    SetFillPattern(pattern, Cyan);
    // Eight starting columns in a row give all eight positions within a pattern byte, and the
    // widths lie on and beside multiples of 8, 32 and 64, where code that fills several pixels at
    // once changes its path.
    for (int left = 3; left < 11; ++left)
        for (int width : {1, 7, 8, 9, 31, 32, 33, 40, 63, 64, 65, 200}) {
            ClearDevice();
            // The top moves along with the left edge, so the pattern row at which the bar begins
            // changes as well.
            const int top = 5 + left, bottom = top + 9;
            Bar(left, top, left + width - 1, bottom);
            int wrong = 0;
            // The scan goes one pixel beyond the bar on all four sides, where 0 is wanted, so that
            // a fill that overruns is counted.
            for (int y = top - 1; y <= bottom + 1; ++y)
                for (int x = left - 1; x <= left + width; ++x) {
                    const bool inside = x >= left && x < left + width && y >= top && y <= bottom;
                    // Row and bit are taken from screen coordinates, not from the bar's corner:
                    // column 10 tests 0x80 >> 2 = 0x20. The last row of a bar at top 8 is 17,
                    // which uses pattern[1].
                    const int want = inside && (pattern[y & 7] & (0x80 >> (x & 7))) ? Cyan : 0;
                    if (GetPixel(x, y) != want) ++wrong;
                }
            // One check on the count gives a single message per bar, where a check per pixel could
            // print thousands.
            EXPECT_EQ(wrong, 0) << "bar from column " << left << ", " << width << " wide";
        }
}

TEST_F(GraphTest, BarIsClippedToTheViewportOnlyWhenClipping) {
    Open();
    SetFillStyle(SolidFill, Yellow);
    // With clipping on, the large bar shrinks to the viewport itself, screen 2 to 4 in both
    // directions.
    SetViewPort(2, 2, 4, 4, true);
    Bar(-5, -5, 10, 10);
    // With clipping off the viewport only moves the origin: the bar from 0 to 3 lands on screen
    // columns 6 to 9 of row 2, past the viewport's right edge at 7.
    SetViewPort(6, 2, 7, 3, false);
    Bar(0, 0, 3, 0);
    EXPECT_EQ(PageText(0, 1, 10, 5),
              "00000000000\n"
              "00EEE0EEEE0\n"
              "00EEE000000\n"
              "00EEE000000\n"
              "00000000000\n");
}

TEST_F(GraphTest, XorLineDrawnTwiceLeavesNoTrace) {
    Open();
    // The line is drawn over colour 1 and not over an empty page, so that the XOR has something to
    // combine with and to restore.
    SetFillStyle(SolidFill, Blue);
    Bar(0, 0, 7, 3);
    const auto before = Page();
    SetWriteMode(XORPut);
    SetColor(White);
    Line(0, 0, 7, 3);
    // White over blue is 15 ^ 1 = 14, shown as E. The slope of 3 rows in 7 columns gives two
    // pixels a row.
    EXPECT_EQ(PageText(0, 0, 7, 3),
              "EE111111\n"
              "11EE1111\n"
              "1111EE11\n"
              "111111EE\n");
    // The second pass gives 14 ^ 15 = 1 again, but only if it visits exactly the same pixels as
    // the first.
    Line(0, 0, 7, 3);
    EXPECT_EQ(Page(), before);
}

TEST_F(GraphTest, XorRectangleTouchesEachOutlinePixelOnce) {
    Open();
    SetWriteMode(XORPut);
    SetColor(LightGreen);
    // If the sides shared their corner pixels, a corner would be XOR-ed twice and come out as 0,
    // so the four A's at the corners are the real check.
    Rectangle(1, 1, 4, 3);
    EXPECT_EQ(PageText(0, 0, 5, 4),
              "000000\n"
              "0AAAA0\n"
              "0A00A0\n"
              "0AAAA0\n"
              "000000\n");
    Rectangle(4, 3, 1, 1);  // the same outline again, corners given the other way round
    EXPECT_EQ(Ink().count, 0);
    struct Case {
        // Flat and tiny outlines, where opposite sides fall together or meet: 5,5 to 5,9 is a
        // single column of 5 pixels, and 1,1 to 3,2 has no interior, so all 3 * 2 = 6 pixels are
        // set once.
        int x1, y1, x2, y2, pixels;
    } flat[] = {
        {5, 5, 5, 9, 5}, {7, 7, 9, 7, 3}, {3, 3, 3, 3, 1}, {1, 1, 2, 2, 4}, {1, 1, 3, 2, 6}};
    for (const Case& c : flat) {
        Rectangle(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(Ink().count, c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // Drawing it again erases it, which leaves the page empty for the count of the next case.
        Rectangle(c.x1, c.y1, c.x2, c.y2);
    }
}

TEST_F(GraphTest, LineStylesAndThickness) {
    Open();
    SetColor(Cyan);
    // The 16 bits are used from the highest down, one a pixel, and then start over: 0xA5F0 is 1010
    // 0101 1111 0000, and pixels 16 to 19 show 1010 again.
    SetLineStyle(UserBitLn, 0xA5F0, NormWidth);
    Line(0, 0, 19, 0);
    // A thick line is three pixels wide and centred on its coordinates, so y 3 covers rows 2 to 4.
    SetLineStyle(SolidLn, 0, ThickWidth);
    Line(0, 3, 5, 3);
    EXPECT_EQ(PageText(0, 0, 19, 4),
              "30300303333300003030\n"
              "00000000000000000000\n"
              "33333300000000000000\n"
              "33333300000000000000\n"
              "33333300000000000000\n");
}

TEST_F(GraphTest, LineToMovesTheCurrentPositionRelativeToTheViewport) {
    Open();
    SetViewPort(10, 10, 100, 100, true);
    // Positions count from the viewport's corner: (1, 1) is screen (11, 11). LineTo then runs to
    // screen x 13, and LineRel goes 2 down from there, to (3, 3).
    MoveTo(1, 1);
    LineTo(3, 1);
    LineRel(0, 2);
    EXPECT_EQ(GetX(), 3);
    EXPECT_EQ(GetY(), 3);
    // PageText takes screen coordinates even while a viewport is set. The F's are colour 15, the
    // drawing colour after opening.
    EXPECT_EQ(PageText(10, 10, 14, 14),
              "00000\n"
              "0FFF0\n"
              "000F0\n"
              "000F0\n"
              "00000\n");
}

TEST_F(GraphTest, PixelsAreClippedAndMaskedToTheColours) {
    Open(CGA, CGAHi);
    SetViewPort(1, 1, 2, 2, true);
    PutPixel(0, 0, 3);   // 2 colours: 3 & 1 = 1
    PutPixel(2, 0, 1);   // outside the viewport
    PutPixel(-1, 0, 1);  // outside too
    EXPECT_EQ(PageText(0, 0, 3, 2), "0000\n0100\n0000\n");
    // GetPixel does count from the viewport: (0, 0) reads the pixel at screen (1, 1).
    EXPECT_EQ(GetPixel(0, 0), 1);
    // A position outside the screen reads as 0 and is not an error.
    EXPECT_EQ(GetPixel(-5, -5), 0);
}

TEST_F(GraphTest, ClearViewPortClearsOnlyTheViewport) {
    Open();
    SetFillStyle(SolidFill, Red);
    Bar(0, 0, 5, 2);
    // A single row of three pixels inside the red bar, so that red remains on all sides to show a
    // clear that goes too far.
    SetViewPort(1, 1, 3, 1, true);
    // Moves the position away from 0 first; otherwise the check that clearing the viewport resets
    // it would pass without any reset.
    MoveTo(2, 2);
    ClearViewPort();
    EXPECT_EQ(GetX(), 0);
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
    EXPECT_EQ(PageText(0, 0, 5, 2), "444444\n400044\n444444\n");
}

TEST_F(GraphTest, InvalidViewPortIsRefused) {
    Open();
    // Refused because the left edge lies right of the right edge. The next one is refused because
    // x 640 is one past the last column of this mode.
    SetViewPort(5, 5, 4, 10, true);
    EXPECT_EQ(GraphResult(), grError);
    SetViewPort(0, 0, 640, 10, true);
    EXPECT_EQ(GraphResult(), grError);
    ViewPortType v;
    GetViewSettings(v);
    // Both refused calls must leave the viewport as it was, here the full screen from opening the
    // mode.
    EXPECT_EQ(v.x2, 639);
    EXPECT_EQ(v.y2, 349);
}

// ---- Pages and palette ---------------------------------------------------------------------

TEST_F(GraphTest, DrawingGoesToTheActivePageOnly) {
    Open();
    // Selects where drawing goes; the page on view is a separate setting and stays at 0 until
    // SetVisualPage.
    SetActivePage(1);
    SetFillStyle(SolidFill, Green);
    Bar(0, 0, 3, 3);
    EXPECT_EQ(GetVisualPage(), 0);
    EXPECT_EQ(Ink(0).count, 0);
    // The bar from 0 to 3 in both directions is 4 * 4 = 16 pixels, all of them on page 1.
    EXPECT_EQ(Ink(1).count, 16);
    SetVisualPage(1);
    EXPECT_EQ(GetVisualPage(), 1);
}

TEST_F(GraphTest, APageTheModeLacksIsIgnored) {
    // This mode has a single page, so page 1 does not exist: both requests are ignored, and its
    // view has a null pixel pointer that callers must test for.
    Open(VGA, VGAHi);
    SetActivePage(1);
    SetVisualPage(1);
    EXPECT_EQ(GetActivePage(), 0);
    EXPECT_EQ(GetVisualPage(), 0);
    EXPECT_EQ(GetPageView(1).pixels, nullptr);
}

TEST_F(GraphTest, PaletteShowsTheStandardColoursAndFollowsTheBackground) {
    Open();
    EXPECT_EQ(PixelRGB(LightRed).r, 0xFF);
    EXPECT_EQ(PixelRGB(LightRed).g, 0x55);
    // Brown is the exception among the dark colours: its green is half strength, 0x55, where a
    // regular dark yellow would have 0xAA.
    EXPECT_EQ(PixelRGB(Brown).g, 0x55);
    EXPECT_EQ(PixelRGB(Black).b, 0);
    SetBkColor(Blue);
    // The background colour changes what pixel value 0 looks like; the values stored in the page
    // stay the same.
    EXPECT_EQ(PixelRGB(0).b, 0xAA);
    EXPECT_EQ(GetBkColor(), Blue);
    Open(CGA, CGAHi);
    // In a two-colour mode value 1 is the bright foreground, not the blue it stands for with 16
    // colours.
    EXPECT_EQ(PixelRGB(1).r, 0xFF);
}

// ---- Images --------------------------------------------------------------------------------

TEST_F(GraphTest, ImageSizeIsThePlanarSizeWithItsHeader) {
    struct Case {
        int driver, mode, x2, y2;
        // The size is 4 bytes of header plus rows * planes * eight-pixel groups, with one plane
        // per bit of colour. For 33x29 in 16 colours that is 29 * 4 * 5 + 4 = 584. Ten pixels with
        // 256 colours take 8 * 2 + 4 = 20, and the CGA modes have 2 planes or 1.
        unsigned size;
    } cases[] = {
        {VGA, VGAMed, 0, 0, 8},     {VGA, VGAMed, 7, 0, 8},         {VGA, VGAMed, 8, 1, 20},
        {VGA, VGAMed, 32, 28, 584}, {VGA, VGAMed, 639, 349, 65535}, {CGA, CGAHi, 639, 199, 16004},
        {CGA, CGAC0, 15, 0, 8},     {IBM8514, IBM8514Lo, 9, 0, 20},
    };
    for (const Case& c : cases) {
        int driver = c.driver, mode = c.mode;
        InitGraph(driver, mode, "");
        EXPECT_EQ(ImageSize(0, 0, c.x2, c.y2), c.size) << c.driver << " " << c.x2 << "x" << c.y2;
    }
    // A rectangle whose right edge lies left of its left edge has no size: the answer is 0.
    EXPECT_EQ(ImageSize(5, 0, 4, 0), 0u);
    Open();
    // The real size, 112004 bytes, does not fit in 16 bits, so ImageSize answers 65535 and sets an
    // error. A buffer must not be sized from that answer.
    EXPECT_EQ(ImageSize(0, 0, 639, 349), 65535u);
    EXPECT_EQ(GraphResult(), grError);
    // ImageBufferSize gives the full size without the 16-bit limit, so it is the one to use for
    // large rectangles.
    EXPECT_EQ(ImageBufferSize(0, 0, 639, 349), 4u * 80 * 350 + 4);
}

TEST_F(GraphTest, GetThenPutRestoresTheRectangleExactly) {
    Open();
    // Neighbours differ by 7 across and by 3 down, modulo 16, so an image that comes back a pixel
    // or a row out of place does not match.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 45; ++x) PutPixel(x, y, (x * 7 + y * 3) % 16);
    const auto before = Page();
    // Columns 3 to 41 begin and end inside an eight-pixel group, so the bits have to be shifted on
    // the way out and back.
    std::vector<std::uint8_t> image(ImageSize(3, 2, 41, 27));
    GetImage(3, 2, 41, 27, image.data());
    // The header holds two 16-bit numbers, low byte first, and both are one less than the size: 41
    // - 3 = 38 and 27 - 2 = 25.
    EXPECT_EQ(image[0] | (image[1] << 8), 38);  // width - 1
    EXPECT_EQ(image[2] | (image[3] << 8), 25);  // height - 1
    // Wipes the area with colour 0, so that what is seen afterwards can only come from PutImage.
    SetFillStyle(SolidFill, 0);
    Bar(0, 0, 50, 50);
    PutImage(3, 2, image.data(), CopyPut);
    PageView v = GetPageView(0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 45; ++x) {
            const bool inside = x >= 3 && x <= 41 && y >= 2 && y <= 27;
            // The loop covers more than the rectangle: outside it the wiped 0 must remain. 640 is
            // the row length of the mode opened above.
            ASSERT_EQ(v.pixels[y * 640 + x],
                      inside ? before[static_cast<std::size_t>(y * 640 + x)] : 0)
                << x << "," << y;
        }
}

TEST_F(GraphTest, PutOperationsCombineTheImageWithTheScreen) {
    Open();
    // Image row 0 1 5 A F, background 3 3 3 3 3.
    const int src[5] = {0, 1, 5, 10, 15};
    for (int x = 0; x < 5; ++x) PutPixel(x, 0, src[x]);
    std::vector<std::uint8_t> image(ImageSize(0, 0, 4, 0));
    GetImage(0, 0, 4, 0, image.data());
    struct Case {
        // Worked against the background of 3: for the image pixel 5, XOR gives 5 ^ 3 = 6, OR gives
        // 7 and AND gives 1. NotPut does not look at the screen and gives 15 - 5 = A.
        int op;
        const char* expect;
    } cases[] = {{CopyPut, "015AF\n"},
                 {XORPut, "3269C\n"},
                 {OrPut, "337BF\n"},
                 {AndPut, "01123\n"},
                 {NotPut, "FEA50\n"}};
    for (const Case& c : cases) {
        // The row is set back to 3 before each operation, because the previous one has overwritten
        // it.
        for (int x = 0; x < 5; ++x) PutPixel(x, 1, 3);
        PutImage(0, 1, image.data(), c.op);
        EXPECT_EQ(PageText(0, 1, 4, 1), c.expect) << "op " << c.op;
    }
}

TEST_F(GraphTest, NotPutTwiceRestoresAndPutIsClippedToTheViewport) {
    Open();
    for (int x = 0; x < 6; ++x) PutPixel(x, 0, x + 1);
    const auto before = Page();
    std::vector<std::uint8_t> image(ImageSize(0, 0, 5, 0));
    GetImage(0, 0, 5, 0, image.data());
    PutImage(0, 0, image.data(), NotPut);
    // Takes the inverted pixels, so that putting them inverted once more gives the original
    // colours.
    GetImage(0, 0, 5, 0, image.data());
    PutImage(0, 0, image.data(), NotPut);
    EXPECT_EQ(Page(), before);
    // The buffer still holds the inverted row, so it is read again before the clipping part.
    GetImage(0, 0, 5, 0, image.data());
    SetViewPort(10, 3, 13, 5, true);
    // Lands on screen columns 8 to 13, and the viewport begins at 10, so the first two pixels are
    // cut and 3 4 5 6 remain. The put after it covers columns 11 to 16 and loses its right half,
    // leaving 1 2 3.
    PutImage(-2, 1, image.data(), CopyPut);
    PutImage(1, 2, image.data(), CopyPut);
    EXPECT_EQ(PageText(9, 3, 14, 6),
              "000000\n"
              "034560\n"
              "001230\n"
              "000000\n");
}

// The planar layout itself at widths around the eight-pixel groups: each row is plane 0
// of every group, then plane 1 ..., bit 7 the leftmost pixel, the bits past the width 0.
// Put back elsewhere, copied and XOR-ed, the rectangle comes back pixel for pixel.
// Run with the processor's eight-group kernels (where it has them) and with the portable
// code alone.
class ImageKernels : public GraphTest, public ::testing::WithParamInterface<bool> {
  protected:
    // UseImageGroups8 returns the setting it replaces. It is a switch for the whole process, so
    // the old value is kept here and put back in TearDown.
    void SetUp() override { was = detail::UseImageGroups8(GetParam()); }
    void TearDown() override { detail::UseImageGroups8(was); }
    bool was = false;
};
// The names given here end up in the test names, so a failure tells which of the two code paths it
// came from.
INSTANTIATE_TEST_SUITE_P(Kernels, ImageKernels, ::testing::Values(true, false),
                         [](const auto& kernel) { return kernel.param ? "Fast" : "Portable"; });

TEST_P(ImageKernels, ImagesOfEveryWidthHoldTheirPlanesAndComeBackWhole) {
    Open();
    // The x * y term makes the rows differ by more than a shift, so that mixed-up rows or planes
    // show.
    auto colour = [](int x, int y) { return (x * 5 + y * 11 + x * y) & 15; };
    // Eight groups are 64 pixels, so 63, 64, 65, 127 and 128 lie where a run of eight groups is
    // just missed, just filled or just passed.
    for (int width : {1, 7, 8, 9, 15, 16, 17, 24, 33, 47, 63, 64, 65, 72, 127, 128, 200, 300}) {
        // Column 21 is 5 pixels into its group, so reading the image has to shift the bits.
        const int height = 3, x0 = 21, y0 = 40;
        ClearDevice();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) PutPixel(x0 + x, y0 + y, colour(x, y));
        std::vector<std::uint8_t> image(ImageSize(x0, y0, x0 + width - 1, y0 + height - 1));
        GetImage(x0, y0, x0 + width - 1, y0 + height - 1, image.data());
        // Rounded up: 9 pixels take 2 groups, and the second one has seven unused bits.
        const int groups = (width + 7) / 8;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int plane = 0; plane < 4; ++plane)
                for (int g = 0; g < groups; ++g) {
                    // Builds the expected byte from the colours: bit `plane` of pixel g * 8 + k
                    // goes to bit 7 - k, and positions past the width add nothing, which demands
                    // zeros in the padding.
                    int want = 0;
                    for (int k = 0; k < 8; ++k) {
                        const int x = g * 8 + k;
                        if (x < width && (colour(x, y) >> plane & 1)) want |= 0x80 >> k;
                    }
                    // Past the 4 bytes of header, a row takes 4 * groups bytes. With width 9 (2
                    // groups), row 1, plane 2, group 1 is at 4 + (1 * 4 + 2) * 2 + 1 = 17.
                    if (image[static_cast<std::size_t>(4 + (y * 4 + plane) * groups + g)] != want)
                        ++wrong;
                }
        EXPECT_EQ(wrong, 0) << "width " << width << ": plane bytes that differ";
        // Column 300 is 4 pixels into its group, another phase than the source at 21, so the put
        // cannot pass by copying groups as they are.
        const int x1 = 300, y1 = 100;
        PutImage(x1, y1, image.data(), CopyPut);
        // The three copies stand 10 rows apart, which keeps the one-pixel border checked around
        // each 3-row image clear of the next.
        PutImage(x1, y1 + 10, image.data(), CopyPut);
        PutImage(x1, y1 + 10, image.data(), XORPut);  // to 0
        PutImage(x1, y1 + 20, image.data(), XORPut);  // on 0: the image
        // Begins at -1 and ends at the size itself, so the border of pixels around each copy must
        // still be 0 from ClearDevice.
        for (int y = -1; y <= height; ++y)
            for (int x = -1; x <= width; ++x) {
                const bool inside = x >= 0 && x < width && y >= 0 && y < height;
                const int want = inside ? colour(x, y) : 0;
                ASSERT_EQ(GetPixel(x1 + x, y1 + y), want)
                    << "width " << width << " copy at " << x << "," << y;
                ASSERT_EQ(GetPixel(x1 + x, y1 + 10 + y), 0)
                    << "width " << width << " XOR twice at " << x << "," << y;
                ASSERT_EQ(GetPixel(x1 + x, y1 + 20 + y), want)
                    << "width " << width << " XOR at " << x << "," << y;
            }
    }
}

// Every put operation on rows of many widths and phases: the eight-group kernels give the
// same screen as the portable code, pixel for pixel.
TEST_F(GraphTest, ImageKernelsAgreeOnEveryOperation) {
    Open();
    // Fills the top 60 rows with pseudo-random colours. The seed is the lambda's own copy, so each
    // call with the same number paints the same picture, which the comparison of the two runs
    // depends on.
    auto paint = [](unsigned seed) {
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 640; ++x) {
                seed = seed * 1103515245u + 12345u;
                PutPixel(x, y, static_cast<int>(seed >> 16) & 15);
            }
    };
    struct Rect {
        int x1, y1, x2, y2, to;
    };
    // The first covers whole rows of 80 groups. The second is 515 pixels wide and changes from
    // phase 3 both at the source and, at column 11, the target. The third is 128 pixels, exactly
    // 16 groups, between aligned columns.
    const Rect rects[] = {{0, 0, 639, 19, 0}, {3, 5, 517, 24, 11}, {64, 0, 191, 9, 200}};
    auto run = [&](bool fast) {
        const bool was = detail::UseImageGroups8(fast);
        std::vector<std::vector<std::uint8_t>> screens;
        for (const Rect& r : rects)
            for (int op : {CopyPut, XORPut, OrPut, AndPut, NotPut}) {
                ClearDevice();
                paint(7);
                std::vector<std::uint8_t> image(ImageBufferSize(r.x1, r.y1, r.x2, r.y2));
                GetImage(r.x1, r.y1, r.x2, r.y2, image.data());
                // Row 30 lies below the source rectangles, which end at row 24 at the latest, and
                // still on painted rows, so that OR and AND have a varied background to work on.
                PutImage(r.to, 30, image.data(), op);
                // The image goes in before the screen, so even indices are images and odd ones
                // screens. The message below relies on this: index 15 is the screen of case 7, the
                // second rectangle with OrPut.
                screens.push_back(image);
                std::vector<std::uint8_t> screen;
                for (int y = 0; y < 60; ++y)
                    for (int x = 0; x < 640; ++x)
                        screen.push_back(static_cast<std::uint8_t>(GetPixel(x, y)));
                screens.push_back(screen);
            }
        // Put back before returning, so that the switch does not stay on the last path tried.
        detail::UseImageGroups8(was);
        return screens;
    };
    const auto fast = run(true), portable = run(false);
    ASSERT_EQ(fast.size(), portable.size());
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would try to print the contents of
    // both vectors when they differ.
    for (std::size_t i = 0; i < fast.size(); ++i)
        EXPECT_TRUE(fast[i] == portable[i]) << (i % 2 ? "screen" : "image") << " of case " << i / 2;
}

TEST_F(GraphTest, GetImageReadsZeroOutsideTheScreen) {
    Open();
    SetFillStyle(SolidFill, White);
    Bar(0, 0, 1, 1);
    // The rectangle is 4x4, and its first two rows and columns lie off the screen; only its lower
    // right quarter covers the white bar.
    std::vector<std::uint8_t> image(ImageSize(-2, -2, 1, 1));
    GetImage(-2, -2, 1, 1, image.data());
    SetFillStyle(SolidFill, Blue);
    // A blue ground under the target, so that the zeros read from outside are seen to be written:
    // without them the result would show 1 where it must show 0.
    Bar(0, 0, 5, 5);
    PutImage(2, 2, image.data(), CopyPut);
    EXPECT_EQ(PageText(2, 2, 5, 5), "0000\n0000\n00FF\n00FF\n");
}

// ---- Text ----------------------------------------------------------------------------------

TEST_F(GraphTest, BitmapGlyphIsDrawnInTheCurrentColour) {
    Open();
    SetColor(Yellow);
    OutTextXY(0, 0, "Б"_cp);
    EXPECT_EQ(PageText(0, 0, 7, 7),
              "EEEEEE00\n"
              "EE000000\n"
              "EE000000\n"
              "EEEEEE00\n"
              "EE000EE0\n"
              "EE000EE0\n"
              "EEEEEE00\n"
              "00000000\n");
}

TEST_F(GraphTest, EveryUpperByteOfTheBitmapFontHasInk) {
    Open();
    // Stops at 254, because byte 255 is the blank tested after the loop.
    for (int b = 128; b < 255; ++b) {
        ClearDevice();
        OutTextXY(0, 0, std::string(1, static_cast<char>(b)));
        EXPECT_GT(Ink().count, 0) << "byte " << b;
    }
    ClearDevice();
    OutTextXY(0, 0, "\xFF");  // the no-break space is blank
    EXPECT_EQ(Ink().count, 0);
}

TEST_F(GraphTest, BitmapTextScalesJustifiesAndMovesThePosition) {
    Open();
    SetTextStyle(DefaultFont, HorizDir, 2);
    // Three characters of 8 pixels, doubled: 3 * 8 * 2 = 48.
    EXPECT_EQ(TextWidth("abc"), 48);
    EXPECT_EQ(TextHeight("abc"), 16);
    SetTextStyle(DefaultFont, HorizDir, 1);
    SetTextJustify(RightText, BottomText);
    OutTextXY(100, 50, "\xDB\xDB");  // two full blocks ending at x 99, bottom row 50
    InkBox b = Ink();
    // Right justification ends the text just before x: two cells are 16 pixels, so they cover 84
    // to 99. Downwards the given y is itself the last row, so the 8 rows are 43 to 50.
    EXPECT_EQ(b.x1, 84);
    EXPECT_EQ(b.x2, 99);
    EXPECT_EQ(b.y2, 50);
    EXPECT_EQ(b.y1, 43);
    SetTextJustify(LeftText, TopText);
    MoveTo(10, 10);
    OutText("xyz");
    // OutText writes at the current position and moves it on by the width of the text, 10 + 3 * 8
    // = 34.
    EXPECT_EQ(GetX(), 34);
}

TEST_F(GraphTest, VerticalTextRunsUpwards) {
    Open();
    SetTextStyle(DefaultFont, VertDir, 1);
    OutTextXY(100, 100, "\xDC\xDC");  // lower half blocks: on their side they fill the right half
    InkBox b = Ink();
    // Turned to run upwards, the text starts at y 100 and takes 16 pixels, up to row 85. What was
    // down in the cell is now to the right, so the lower rows 4 to 7 become columns 104 to 107.
    EXPECT_EQ(b.y2, 100);
    EXPECT_EQ(b.y1, 85);
    EXPECT_EQ(b.x1, 104);
    EXPECT_EQ(b.x2, 107);

    ClearDevice();
    SetTextStyle(TriplexFont, VertDir, UserCharSize);
    const std::string word = "Шрифт"_cp;
    OutTextXY(300, 300, word);  // upwards from y 300, the cell's top at x 300
    b = Ink();
    EXPECT_LE(b.y2, 300);
    // The allowance of 4 is for the space between the last letter's ink and the end of its cell,
    // since TextWidth measures cells and Ink measures pixels.
    EXPECT_NEAR(b.y1, 300 - TextWidth(word), 4);
    EXPECT_GE(b.x1, 300);
    EXPECT_LE(b.x2, 300 + TextHeight(word));
    EXPECT_GT(b.y2 - b.y1, 2 * (b.x2 - b.x1)) << "a word on its side is taller than wide";
}

TEST_F(GraphTest, NothingIsDrawnWhileTheDeviceIsClosed) {
    Open();
    CloseGraph();
    EXPECT_FALSE(GraphActive());
    EXPECT_EQ(GetPageView(0).pixels, nullptr);
    // The zeroed header reads as a 1x1 image, so PutImage gets a well-formed one. The array also
    // has room for the 4x4 read before it, which would take 4 + 4 * 4 = 20 bytes.
    std::uint8_t image[64] = {0, 0, 0, 0};
    Bar(0, 0, 10, 10);
    Line(0, 0, 10, 10);
    PutPixel(1, 1, 1);
    OutTextXY(0, 0, "text");
    GetImage(0, 0, 3, 3, image);
    PutImage(0, 0, image, CopyPut);
    ClearViewPort();
    // With the device closed, drawing calls do nothing and queries answer 0, so neither needs a
    // check by the caller.
    EXPECT_EQ(GetPixel(1, 1), 0);
    EXPECT_EQ(GetMaxX(), 0);
}

// One row per stroked font: its number, the base name of its file (SANS is SANS.ZOL) and the
// height of its cell in pixels at scale 1:1.
struct StrokedFontCase {
    int font;
    const char* name;
    int height;
};
// Shared by the font tests and the font sheets below, so a font added here is checked and drawn by
// all of them.
const StrokedFontCase kStrokedFonts[] = {
    {TriplexFont, "TRIP", 27},    {SmallFont, "LITT", 8},    {SansSerifFont, "SANS", 32},
    {GothicFont, "GOTH", 32},     {ScriptFont, "SCRI", 32},  {SimplexFont, "SIMP", 32},
    {TriplexScrFont, "TSCR", 32}, {ComplexFont, "LCOM", 32}, {EuropeanFont, "EURO", 32},
    {BoldFont, "BOLD", 32},
};

// The picture of one character of the current font, as the text of the pixels set
// around the place it was written at.
std::string GlyphPicture(unsigned char code) {
    // Clears the page, so whatever was drawn before is lost. The character is written at (20, 20)
    // to leave room for strokes that reach left of or above that point.
    ClearDevice();
    OutTextXY(20, 20, std::string(1, static_cast<char>(code)));
    std::string picture;
    // Lists the coordinates themselves, so equal shapes at different places in the cell count as
    // different. A character without ink gives an empty string.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 110; ++x)
            if (GetPixel(x, y) != 0) picture += std::to_string(x) + "," + std::to_string(y) + " ";
    return picture;
}

// Every letter of every font is its own: no two letters of the Latin and Cyrillic
// alphabets are drawn alike, at 1:1 and at the size the program's screens use,
// except the pairs that look alike in print (Latin A and Cyrillic А …).
TEST_F(GraphTest, NoTwoLettersOfAFontShareAGlyph) {
    Open();
    SetColor(White);
    std::vector<std::string> letters;  // code page 866 bytes
    for (char c = 'A'; c <= 'Z'; ++c) letters.push_back(std::string(1, c));
    for (char c = 'a'; c <= 'z'; ++c) letters.push_back(std::string(1, c));
    for (const char* c :
         {"А", "Б", "В", "Г", "Д", "Е", "Ё", "Ж", "З", "И", "Й", "К", "Л", "М", "Н", "О", "П",
          "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч", "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я", "а",
          "б", "в", "г", "д", "е", "ё", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п", "р",
          "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я"})
        letters.push_back(cp866::FromUtf8(c));
    std::set<std::string> alike;  // "ab": a and b may look the same
    for (const char* pair : {"AА", "BВ", "CС", "EЕ", "HН", "KК", "MМ", "OО", "PР", "TТ",
                             "XХ", "aа", "cс", "eе", "oо", "pр", "xх", "yу", "Il", "3З"}) {
        // In code page 866 a letter is one byte, so the converted pair is two bytes, and p[0] and
        // p[1] are its letters.
        const std::string p = cp866::FromUtf8(pair);
        alike.insert(p);
        // Both orders go in, so the lookup does not depend on which letter of the pair was drawn
        // first.
        alike.insert(std::string{p[1], p[0]});
    }
    struct Size {
        // The scale as fractions: mx / dx across and my / dy down, so 49, 100 draws at 0.49 of the
        // font's width.
        const char* name;
        int mx, dx, my, dy;
    };
    // The small font (8 lines at 1:1) is drawn 2.7 times the others' scale.
    const std::vector<Size> usual = {{"1:1", 1, 1, 1, 1}, {"the screens' size", 49, 100, 55, 100}};
    // The same scales times 2.7: 0.49 * 2.7 is about 1.32 and 0.55 * 2.7 about 1.49. At the
    // others' sizes the letters of an 8-line font would have too few pixels to differ.
    const std::vector<Size> small = {{"2:1", 2, 1, 2, 1},
                                     {"the screens' size", 132, 100, 149, 100}};
    std::vector<std::pair<int, std::string>> fonts = {{DefaultFont, "0"}};
    for (const auto& c : kStrokedFonts) fonts.push_back({c.font, c.name});
    for (const auto& [font, name] : fonts)
        for (const Size& z : font == SmallFont ? small : usual) {
            // UserCharSize makes the stroked fonts follow the fractions set on the next line; the
            // bitmap font takes whole multiples instead.
            SetTextStyle(font, HorizDir, font == DefaultFont ? 1 : UserCharSize);
            if (font != DefaultFont) SetUserCharSize(z.mx, z.dx, z.my, z.dy);
            std::map<std::string, std::string> seen;  // picture -> the letter drawn so
            for (const std::string& l : letters) {
                const std::string picture = GlyphPicture(static_cast<unsigned char>(l[0]));
                if (picture.empty()) continue;  // the font has no such letter
                // When the picture is already there, emplace keeps the first letter and returns
                // its entry, so it->second names the letter this one collides with.
                auto [it, fresh] = seen.emplace(picture, l);
                EXPECT_TRUE(fresh || alike.count(it->second + l))
                    << "font " << name << " at " << z.name << ": " << cp866::ToUtf8(l)
                    << " is drawn as " << cp866::ToUtf8(it->second);
            }
            // The fractions are not set for the bitmap font, so a second pass would draw the same
            // pictures again.
            if (font == DefaultFont) break;
        }
    SetTextStyle(DefaultFont, HorizDir, 1);
}

// Where the top bar of the letter just drawn meets its stems, as a reader tells Г from Т
// and Ь from Ъ: whether the bar runs past the outer stems, on the left of the first and
// on the right of the last, farther than the foot does (a serif that the foot matches is
// no arm). A stem is a vertical stroke along 60 % of the letter's height or more; strokes
// a few pixels apart (a double or thick stroke) are one stem.
struct TopBarCues {
    // With no stem found both flags stay false, which looks the same as a letter without arms;
    // callers check stems as well.
    int stems = 0;
    bool pastLeft = false, pastRight = false;
};

// Reads the letter that is alone on the page. It finds the columns that hold a long vertical run,
// joins close ones into stems, then compares how far ink reaches outwards at the top and at the
// foot of the outer stems. capHeight sets the tolerances, so small letters are judged by the same
// measures as the capitals of their font.
TopBarCues TopBarCuesOfPage(int capHeight) {
    TopBarCues cues;
    const InkBox b = Ink();
    if (b.count == 0) return cues;
    const int width = b.x2 - b.x1 + 1, height = b.y2 - b.y1 + 1;
    auto at = [&](int x, int y) { return GetPixel(b.x1 + x, b.y1 + y) != 0; };
    // Indexed from the left of the ink box; a runTop of -1 marks a column that belongs to no stem.
    std::vector<int> runTop(width, -1), runEnd(width, -1);  // each column's longest run
    for (int x = 0; x < width; ++x) {
        int run = 0, longest = 0;
        for (int y = 0; y < height; ++y) {
            run = at(x, y) ? run + 1 : 0;
            // The strict comparison keeps the upper one of two equally long runs. The run ends at
            // y, so it began at y - run + 1.
            if (run > longest) longest = run, runTop[x] = y - run + 1, runEnd[x] = y;
        }
        // The 60 % rule in whole numbers: in a letter 40 high, a run of 24 passes (240 against
        // 240) and one of 23 does not.
        if (longest * 10 < height * 6) runTop[x] = -1;
    }
    // Both grow with the letter but stay at 2 pixels or more: capitals 40 high give a gap of 3 and
    // a band of 5.
    const int gap = std::max(2, capHeight / 12), band = std::max(2, capHeight / 8);
    int first = -1, lastEnd = -1;  // the outer columns of the outer stems
    for (int x = 0; x < width; ++x) {
        if (runTop[x] < 0) continue;
        int end = x;
        // The distance is measured from the last column joined, not from the first, so a stem can
        // grow step by step. With a gap of 3, columns 4, 5 and 8 become one stem from 4 to 8.
        for (int n = x + 1; n < width && n - end <= gap; ++n)
            if (runTop[n] >= 0) end = n;
        if (first < 0) first = x;
        lastEnd = end;
        ++cues.stems;
        // Continues behind the joined stem; without this its remaining columns would be counted as
        // stems of their own.
        x = end;
    }
    if (cues.stems == 0) return cues;
    // How far ink reaches from column `from` outwards within rows y1 … y2.
    auto reach = [&](int y1, int y2, int from, int step) {
        // Does not stop at an empty column, so an arm with a break in it still counts to its far
        // end. A start outside the box, when the stem is at its edge, skips the loop and gives 0.
        int far = 0;
        for (int x = from; x >= 0 && x < width; x += step)
            for (int y = std::max(0, y1); y <= std::min(height - 1, y2); ++y)
                if (at(x, y)) far = std::abs(x - from) + 1;
        return far;
    };
    auto past = [&](int stem, int from, int step) {
        // The bar is looked for from the top of the letter to a band below the top of the stem,
        // the foot in the last rows of the stem.
        const int bar = reach(0, runTop[stem] + band, from, step);
        const int foot = reach(runEnd[stem] - band, runEnd[stem], from, step);
        // Only the difference counts. With a band of 5, a bar reaching 12 pixels over a foot of 4
        // is an arm, while a serif of 4 at both ends gives 0 and is not.
        return bar - foot > band;
    };
    cues.pastLeft = past(first, first - 1, -1);
    cues.pastRight = past(lastEnd, lastEnd + 1, 1);
    return cues;
}

// The letters that differ by where the top bar meets the stem read apart in every font:
// Г's bar starts at its stem and Т's runs past it on both sides (else «График» reads
// «Трафик»), Ъ has the arm that Ь lacks, and П, Б, Е start their bars at their stems.
TEST_F(GraphTest, EveryFontMeetsTheStemWithTheTopBarAsTheLetterIsRead) {
    Open(VGA, VGAHi);
    SetColor(White);
    struct Case {
        const char* letter;
        bool pastLeft, pastRight;
    };
    // Each row says whether the top bar goes past the outer stems on the left and on the right: Г
    // has its arm on the right only, Ъ on the left only.
    const Case cases[] = {
        {"Г", false, true},  {"г", false, true},  {"Т", true, true},   {"т", true, true},
        {"Ъ", true, false},  {"ъ", true, false},  {"Ь", false, false}, {"ь", false, false},
        {"П", false, false}, {"п", false, false}, {"Б", false, false}, {"Е", false, false},
    };
    std::vector<std::pair<int, std::string>> fonts = {{DefaultFont, "0"}};
    for (const auto& c : kStrokedFonts) fonts.push_back({c.font, c.name});
    for (const auto& [font, name] : fonts) {
        // Large, so that a serif is a few pixels: the capitals 35 to 45 pixels high.
        if (font == DefaultFont) {
            SetTextStyle(DefaultFont, HorizDir, 5);
        } else {
            SetTextStyle(font, HorizDir, UserCharSize);
            if (font == SmallFont)
                SetUserCharSize(8, 1, 8, 1);
            else
                SetUserCharSize(2, 1, 2, 1);
        }
        ClearDevice();
        // H gives the height of the capitals in this font and size. The tolerances come from it
        // and not from the letter under test, which may be a lower-case one.
        OutTextXY(20, 40, "H");
        const int cap = Ink().y2 - Ink().y1 + 1;
        for (const Case& c : cases) {
            ClearDevice();
            OutTextXY(20, 40, cp866::FromUtf8(c.letter));
            const TopBarCues cues = TopBarCuesOfPage(cap);
            const InkBox b = Ink();
            // Adds the font, the letter and its picture to the message of a check that fails in
            // this block.
            SCOPED_TRACE(
                StrCat("font ", name, ", ", c.letter, "\n", PageText(b.x1, b.y1, b.x2, b.y2)));
            // Guards the two checks after it: without a stem both flags are false, and rows such
            // as Ь would pass with nothing measured.
            EXPECT_GT(cues.stems, 0);
            EXPECT_EQ(cues.pastLeft, c.pastLeft) << "the top bar past the stem on the left";
            EXPECT_EQ(cues.pastRight, c.pastRight) << "the top bar past the stem on the right";
        }
    }
    SetTextStyle(DefaultFont, HorizDir, 1);
}

TEST_F(GraphTest, EveryStrokedFontLoadsWithItsCellHeight) {
    Open();
    for (const auto& c : kStrokedFonts) {
        SetTextStyle(c.font, HorizDir, UserCharSize);
        EXPECT_STREQ(ErrorName(GraphResult()), "grOk") << c.name;
        TextSettingsType t;
        GetTextSettings(t);
        // A font that failed to load would be replaced by the bitmap font, so the number read back
        // shows that the wanted one is in use.
        EXPECT_EQ(t.font, c.font) << c.name;
        EXPECT_EQ(TextHeight("H"), c.height) << c.name;
        // Half the width and three times the height: TextHeight must follow the second fraction
        // alone, 27 * 3 = 81 for the first font.
        SetUserCharSize(1, 2, 3, 1);
        EXPECT_EQ(TextHeight("H"), c.height * 3) << c.name;
        // The scale belongs to the text settings and not to the font, so it would otherwise still
        // apply to the next font's 1:1 check.
        SetUserCharSize(1, 1, 1, 1);
    }
}

// Every Cyrillic letter of every stroked font draws, and no two letters of a font look alike.
TEST_F(GraphTest, EveryStrokedFontHasAllCyrillicLettersDistinct) {
    Open(VGA, VGAHi);
    std::vector<int> letters;
    // In code page 866 the Cyrillic letters are in two blocks with the line-drawing characters
    // between them: 0x80 to 0xAF, then 0xE0 to 0xF1, which ends with Ё and ё. Together that is 48
    // + 18 = 66 letters.
    for (int b = 0x80; b <= 0xAF; ++b) letters.push_back(b);
    for (int b = 0xE0; b <= 0xF1; ++b) letters.push_back(b);
    for (const auto& c : kStrokedFonts) {
        SetTextStyle(c.font, HorizDir, UserCharSize);
        // Drawn large, so that small differences between letters are not lost in rounding; the
        // small font needs three times as much.
        SetUserCharSize(4, 1, 4, 1);
        if (c.font == SmallFont) SetUserCharSize(12, 1, 12, 1);
        std::set<std::string> pictures;
        for (int b : letters) {
            ClearDevice();
            const std::string s(1, static_cast<char>(b));
            OutTextXY(20, 20, s);
            EXPECT_GT(TextWidth(s), 0) << c.name << " byte " << b;
            EXPECT_GT(Ink().count, 0) << c.name << " byte " << b;
            // The picture as text serves as the key. A false from insert means that an earlier
            // letter of this font gave the same pixels.
            EXPECT_TRUE(pictures.insert(PageText(0, 0, 299, 199)).second)
                << c.name << " byte " << b << " looks like another letter";
        }
    }
}

// "^" is the power sign of the objective syntax ("x1^2"): a caret at the top of the
// letters, not an arrow whose shaft runs down to the baseline.
TEST_F(GraphTest, EveryStrokedFontDrawsTheCaretHighWithoutAShaft) {
    Open(VGA, VGAHi);
    for (const auto& c : kStrokedFonts) {
        SetTextStyle(c.font, HorizDir, UserCharSize);
        if (c.font == SmallFont)
            SetUserCharSize(12, 1, 12, 1);
        else
            SetUserCharSize(4, 1, 4, 1);
        ClearDevice();
        OutTextXY(20, 20, "H");
        const InkBox h = Ink();  // from the top of the capitals to the baseline
        ClearDevice();
        OutTextXY(20, 20, "^");
        const InkBox caret = Ink();
        ASSERT_GT(caret.count, 0) << c.name;
        const int cap = h.y2 - h.y1;
        // Keeps the lowest ink above the last quarter of the capitals. If H covers rows 30 to 110,
        // the caret must end above row 90 and begin above row 70.
        EXPECT_LT(caret.y2, h.y2 - cap / 4) << c.name << ": ink near the baseline\n"
                                            << PageText(0, 0, 120, h.y2 + 4);
        EXPECT_LT(caret.y1, h.y1 + cap / 2) << c.name << ": the caret sits in the upper half";
    }
}

TEST_F(GraphTest, StrokedBoxLinesJoinAcrossCharacters) {
    Open(VGA, VGAHi);
    for (const auto& c : kStrokedFonts) {
        SetTextStyle(c.font, HorizDir, UserCharSize);
        SetUserCharSize(2, 1, 2, 1);
        ClearDevice();
        OutTextXY(10, 10, "\xC4\xC4\xC4");  // three horizontal lines in a row
        InkBox h = Ink();
        // The line has to go from the left edge of the first cell to the right edge of the last,
        // both end points drawn, so the ink's span equals the text width.
        EXPECT_EQ(h.x2 - h.x1, TextWidth("\xC4\xC4\xC4")) << c.name;
        // Taken once and used again after the next ClearDevice: the view points at the page itself
        // and shows what is on it at the moment of reading.
        PageView v = GetPageView(0);
        // Following the top row of the ink is enough, as a horizontal line fills its rows from end
        // to end.
        int row = h.y1;
        for (int x = h.x1; x <= h.x2; ++x)
            ASSERT_TRUE(v.pixels[row * v.width + x]) << c.name << " gap at " << x;
        ClearDevice();
        OutTextXY(10, 10, "\xB3");
        // Placed exactly one cell height lower, so the two strokes must meet without an empty row.
        OutTextXY(10, 10 + TextHeight("\xB3"), "\xB3");
        InkBox vb = Ink();
        for (int y = vb.y1; y <= vb.y2; ++y) {
            bool any = false;
            // One pixel set in the row is enough here, since the vertical line need not cover the
            // full width of the ink box.
            for (int x = vb.x1; x <= vb.x2; ++x) any = any || v.pixels[y * v.width + x];
            ASSERT_TRUE(any) << c.name << " vertical gap at " << y;
        }
    }
}

// Stroked text at several scales in turn, on its side and not: drawn again after the
// others it is the same picture, and drawn into a viewport that cuts through its letters
// it is that picture cut to the viewport.
TEST_F(GraphTest, StrokedTextIsTheSamePictureAtEachReturnAndCutByTheViewport) {
    Open();
    struct Size {
        int multX, divX, multY, divY;
    };
    const Size sizes[] = {{1, 1, 1, 1}, {2, 1, 3, 2}, {1, 2, 1, 2},
                          {3, 1, 3, 1}, {5, 4, 1, 1}, {2, 3, 7, 4}};
    const std::string text = "Шаг h=0.5 ░"_cp;
    const int x = 150, y = 200;
    for (int direction : {HorizDir, VertDir}) {
        std::vector<std::vector<std::uint8_t>> first;
        // The first round records a picture for each size. The second draws them after all the
        // other sizes have been used, so anything carried over from another scale shows as a
        // difference.
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < std::size(sizes); ++i) {
                const Size& z = sizes[i];
                const std::string what =
                    "direction " + std::to_string(direction) + ", size " + std::to_string(i);
                SetTextStyle(TriplexFont, direction, UserCharSize);
                SetUserCharSize(z.multX, z.divX, z.multY, z.divY);
                SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
                ClearDevice();
                OutTextXY(x, y, text);
                const std::vector<std::uint8_t> whole = Page();
                if (round == 0) {
                    // An empty picture would pass both comparisons, so it is ruled out first.
                    ASSERT_GT(Ink().count, 0) << what;
                    first.push_back(whole);
                } else {
                    EXPECT_TRUE(whole == first[i]) << what << ": another picture when drawn again";
                }
                // A viewport through the middle of the text, corners inclusive.
                const InkBox b = Ink();
                // A window of 21 by 12 pixels near the middle of the ink, small enough to cut
                // through letters on its sides.
                const int vx1 = (b.x1 + b.x2) / 2 - 7, vy1 = (b.y1 + b.y2) / 2 - 5;
                const int vx2 = vx1 + 20, vy2 = vy1 + 11;
                ClearDevice();
                SetViewPort(vx1, vy1, vx2, vy2, true);
                // Text positions count from the viewport's corner, so the corner is subtracted to
                // put the text back at the same place on the screen.
                OutTextXY(x - vx1, y - vy1, text);
                SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
                const std::vector<std::uint8_t> cut = Page();
                const int w = GetMaxX() + 1;
                int wrong = 0;
                for (int py = 0; py <= GetMaxY(); ++py)
                    for (int px = 0; px < w; ++px) {
                        const bool inside = px >= vx1 && px <= vx2 && py >= vy1 && py <= vy2;
                        const std::size_t at = static_cast<std::size_t>(py * w + px);
                        // Inside the window the pixels must equal the whole picture; outside it
                        // nothing may be drawn at all.
                        if (cut[at] != (inside ? whole[at] : 0)) ++wrong;
                    }
                EXPECT_EQ(wrong, 0)
                    << what << ": pixels that differ from the whole picture cut to the viewport";
            }
        }
    }
}

// A line of 8x8 text whose first or last cell, top or bottom row, is one pixel past the
// viewport: the cells that fit are drawn whole and the cut one only inside.
TEST_F(GraphTest, BitmapTextOnePixelPastTheViewportIsCutThere) {
    Open();
    const std::string text = "Итог: F=21.999 ▒█"_cp;
    // One byte per character and 8 pixels per byte: 17 characters make 136 pixels, so the text
    // covers columns 40 to 175 and rows 30 to 37.
    const int x = 40, y = 30, w = 8 * static_cast<int>(text.size());
    struct Cut {
        const char* edge;
        int x1, y1, x2, y2;
    };
    // Each window is the exact box of the text with one side moved in by a pixel; the last row
    // keeps the full box, where nothing may be cut.
    const Cut cuts[] = {
        {"right", x, y, x + w - 2, y + 7},   {"left", x + 1, y, x + w - 1, y + 7},
        {"top", x, y + 1, x + w - 1, y + 7}, {"bottom", x, y, x + w - 1, y + 6},
        {"none", x, y, x + w - 1, y + 7},
    };
    SetColor(LightRed);
    SetTextStyle(DefaultFont, HorizDir, 1);
    ClearDevice();
    OutTextXY(x, y, text);
    const std::vector<std::uint8_t> whole = Page();
    const int pageW = GetMaxX() + 1;
    for (const Cut& c : cuts) {
        ClearDevice();
        SetViewPort(c.x1, c.y1, c.x2, c.y2, true);
        // Moves the text back by the window's corner, so that it can be compared with the uncut
        // picture pixel for pixel.
        OutTextXY(x - c.x1, y - c.y1, text);
        SetViewPort(0, 0, GetMaxX(), GetMaxY(), true);
        const std::vector<std::uint8_t> cut = Page();
        int wrong = 0;
        for (int py = 0; py <= GetMaxY(); ++py)
            for (int px = 0; px < pageW; ++px) {
                const bool inside = px >= c.x1 && px <= c.x2 && py >= c.y1 && py <= c.y2;
                const std::size_t at = static_cast<std::size_t>(py * pageW + px);
                if (cut[at] != (inside ? whole[at] : 0)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "cut at the " << c.edge;
    }
}

TEST_F(GraphTest, StrokedTextWidthIsTheSumOfItsCharactersAndFollowsTheScale) {
    Open();
    SetTextStyle(TriplexFont, HorizDir, UserCharSize);
    const std::string text = "Привет, World"_cp;
    int sum = 0;
    for (char ch : text) sum += TextWidth(std::string(1, ch));
    // The width is the plain sum of the characters' widths, with no adjustment between pairs of
    // letters.
    EXPECT_EQ(TextWidth(text), sum);
    const int w1 = TextWidth(text);
    SetUserCharSize(2, 1, 1, 1);
    // Doubling the scale may round differently for each character, so up to one pixel per
    // character is allowed.
    EXPECT_NEAR(TextWidth(text), 2 * w1, static_cast<int>(text.size()));
    SetUserCharSize(1, 1, 1, 1);
    SetTextJustify(CenterText, TopText);
    OutTextXY(320, 100, text);
    InkBox b = Ink();
    EXPECT_NEAR((b.x1 + b.x2) / 2, 320, 4);
    // Strokes may rise a little above the given y, so three rows are allowed there.
    EXPECT_GE(b.y1, 97);
    EXPECT_LE(b.y2, 100 + TextHeight(text));
}

TEST_F(GraphTest, MissingFontFileFallsBackToTheBitmapFont) {
    // The directory does not exist, yet the device opens: the font files are looked for when a
    // font is chosen.
    Open(VGA, VGAMed, "/nonexistent");
    SetTextStyle(GothicFont, HorizDir, UserCharSize);
    EXPECT_STREQ(ErrorName(GraphResult()), "grFontNotFound");
    TextSettingsType t;
    GetTextSettings(t);
    // After a failed load the bitmap font is in use, so text can still be drawn.
    EXPECT_EQ(t.font, DefaultFont);
    SetTextStyle(TriplexFont, HorizDir, UserCharSize);  // built in: needs no file
    EXPECT_EQ(GraphResult(), grOk);
    // A number that belongs to no font gets its own error, different from that of a missing file.
    SetTextStyle(25, HorizDir, 0);
    EXPECT_STREQ(ErrorName(GraphResult()), "grInvalidFontNum");
}

TEST_F(GraphTest, DamagedFontFileIsRefused) {
    const std::string dir = ::testing::TempDir() + "graph_fonts";
    std::filesystem::create_directories(dir);
    std::ifstream in(std::string(OPTIGRAD_TEST_FONT_DIR) + "/SANS.ZOL", std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or short source file would turn the damaged copies into other cases than the ones
    // meant, so the test stops here.
    ASSERT_GT(whole.size(), 2000u);
    // Copies of a good font, each with one kind of damage. The second and third keep the original
    // length, so a check of the size alone would not catch them.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"no signature", "X" + whole.substr(1)},
        {"a glyph's points running past the end",
         whole.substr(0, 22) + std::string(2, '\xFF') + whole.substr(24)},
        {"bytes after the last glyph", whole + std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the font is loaded below.
        std::ofstream(dir + "/SANS.ZOL", std::ios::binary) << c.bytes;
        Open(VGA, VGAMed, dir);
        SetTextStyle(SansSerifFont, HorizDir, UserCharSize);
        EXPECT_STREQ(ErrorName(GraphResult()), "grInvalidFont") << c.what;
        TextSettingsType t;
        GetTextSettings(t);
        EXPECT_EQ(t.font, DefaultFont) << c.what;
        // Returns the unit to its start, so the next case has to read the new file.
        GraphUnitInit();
    }
}

TEST_F(GraphTest, InstalledFontIsReadFromTheFontDirectory) {
    Open();
    const int font = InstallUserFont("BOLD");
    // The numbers for installed fonts begin at 11, and installing the same name again returns the
    // number it already has.
    EXPECT_EQ(font, 11);
    EXPECT_EQ(InstallUserFont("BOLD"), 11);
    SetTextStyle(font, HorizDir, UserCharSize);
    EXPECT_EQ(GraphResult(), grOk);
    EXPECT_EQ(TextHeight("x"), 32);
    // The font was loaded a moment ago, but choosing it again with another extension must fail:
    // the new extension applies to fonts already installed.
    SetFontFileExt(".XYZ");
    SetTextStyle(font, HorizDir, UserCharSize);
    EXPECT_STREQ(ErrorName(GraphResult()), "grFontNotFound");
}

// Not a check: with OPTIGRAD_GRAPH_PNG set to a directory, writes a sheet of every font for
// looking at.
TEST_F(GraphTest, WritesFontSheetsForLookingWhenAsked) {
    const char* dir = std::getenv("OPTIGRAD_GRAPH_PNG");
    if (!dir) GTEST_SKIP() << "OPTIGRAD_GRAPH_PNG not set";
    Open(VGA, VGAHi);
    int y = 2;
    SetColor(White);
    OutTextXY(2, y, "Шрифт 0: Съешь же ещё этих мягких французских булок. ╔═╦╗ ░▒▓█"_cp);
    OutTextXY(2, y + 8, "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ абвгдеёжзийклмнопрстуфхцчшщъыьэюя"_cp);
    y += 20;
    for (const auto& c : kStrokedFonts) {
        SetTextStyle(c.font, HorizDir, UserCharSize);
        if (c.font == SmallFont)
            SetUserCharSize(2, 1, 2, 1);
        else
            SetUserCharSize(49, 100, 55, 100);
        SetColor(c.font % 2 ? Yellow : LightCyan);
        OutTextXY(2, y, std::string(c.name) + " Съешь ещё мягких булок, ЁЙЩЪЫ ╔═╗║╚╝ Hello"_cp);
        // Moves down by the height of this font at its current scale, so it has to come before the
        // scale is reset.
        y += TextHeight("H") + 2;
        SetUserCharSize(1, 1, 1, 1);
    }
    SetTextStyle(DefaultFont, HorizDir, 1);
    EXPECT_TRUE(graphtest::SavePagePng(std::string(dir) + "/fonts.png", 0));
    // The bitmap font: all 256 bytes, 32 a row, twice the size.
    ClearDevice();
    SetTextStyle(DefaultFont, HorizDir, 2);
    for (int b = 0; b < 256; ++b) {
        if (b == 1) continue;
        // Cells of 18 pixels hold the doubled 16-pixel characters with a gap of 2; 32 of them end
        // at column 575, within the 640 of this mode.
        OutTextXY((b % 32) * 18 + 2, (b / 32) * 18 + 2, std::string(1, static_cast<char>(b)));
    }
    EXPECT_TRUE(graphtest::SavePagePng(std::string(dir) + "/font_0.png", 0));
    // Each font's sheet: all 256 codes, 16 a row, each code in hex over its character
    // (the stroked fonts at 1:1, the small font at 2:1), for reading through.
    CloseGraph();
    // The larger mode fits the sheet exactly: 16 cells of 64 pixels are 1024 across, and 16 of 48
    // are 768 down.
    Open(IBM8514, IBM8514Hi);
    std::vector<std::pair<int, std::string>> sheets = {{DefaultFont, "0"}};
    for (const auto& c : kStrokedFonts) sheets.push_back({c.font, c.name});
    for (const auto& [font, name] : sheets) {
        ClearDevice();
        for (int b = 0; b < 256; ++b) {
            const int cx = (b % 16) * 64, cy = (b / 16) * 48;
            SetColor(LightGray);
            SetTextStyle(DefaultFont, HorizDir, 1);
            const char hex[] = "0123456789ABCDEF";
            // The high digit comes first, so byte 167 is labelled A7.
            OutTextXY(cx + 2, cy + 2, std::string{hex[b / 16], hex[b % 16]});
            SetColor(White);
            if (font == DefaultFont) {
                SetTextStyle(DefaultFont, HorizDir, 2);
            } else {
                SetTextStyle(font, HorizDir, UserCharSize);
                if (font == SmallFont)
                    SetUserCharSize(2, 1, 2, 1);
                else
                    SetUserCharSize(1, 1, 1, 1);
            }
            OutTextXY(cx + 20, cy + 12, std::string(1, static_cast<char>(b)));
            SetColor(DarkGray);
            // The corners are inclusive, so 63 and 47 keep the frame inside its own 64x48 cell.
            Rectangle(cx, cy, cx + 63, cy + 47);
        }
        SetTextStyle(DefaultFont, HorizDir, 1);
        EXPECT_TRUE(graphtest::SavePagePng(std::string(dir) + "/font_" + name + ".png", 0));
    }
}

}  // namespace

// ---- Pictures drawn apart from the screen ----------------------------------------------------

void DrawApartSample(void*) {
    // Has the signature that DrawApart calls, with a pointer for the caller's data that it does
    // not need. It sets its colour, fill and font but leaves line style and justification alone,
    // so the test below can tell whether those come from a fresh device or leak in from the
    // screen.
    SetColor(Red);
    Line(0, 0, 199, 119);
    SetFillStyle(SolidFill, Yellow);
    Bar(20, 60, 60, 100);
    SetTextStyle(SmallFont, HorizDir, 4);
    OutTextXY(100, 10, "Карта");
}

TEST_F(GraphTest, APictureDrawnApartLeavesTheScreenAsItWasAndEqualsAFreshDevice) {
    // The screen: EGA-high with its second page active, a viewport, styles and text.
    Open(EGA, EGAHi);
    // Everything set from here on differs from the state after opening, so a value that DrawApart
    // resets instead of restoring is noticed.
    SetActivePage(1);
    SetViewPort(10, 20, 300, 200, true);
    SetColor(LightGreen);
    SetLineStyle(DashedLn, 0, ThickWidth);
    SetFillStyle(HatchFill, Blue);
    SetTextStyle(TriplexFont, VertDir, 2);
    SetTextJustify(CenterText, BottomText);
    Bar(0, 0, 50, 50);
    MoveTo(7, 9);
    // Both pages are copied, as the picture might be drawn by mistake on the active one or on the
    // visible one.
    const std::vector<std::uint8_t> before0 = Page(0), before1 = Page(1);

    std::vector<std::uint32_t> apart;
    ASSERT_TRUE(DrawApart(200, 120, DrawApartSample, nullptr, apart));
    // One colour per pixel, row after row: 200 * 120 = 24000 values.
    ASSERT_EQ(apart.size(), 200u * 120u);

    // From here on the test reads back the mode, page, viewport, colours, styles and position set
    // above, all of which must be untouched.
    EXPECT_EQ(GetGraphMode(), EGAHi);
    EXPECT_EQ(GetActivePage(), 1);
    EXPECT_EQ(Page(0), before0);
    EXPECT_EQ(Page(1), before1);
    ViewPortType view{};
    GetViewSettings(view);
    EXPECT_EQ(view.x1, 10);
    EXPECT_EQ(view.y2, 200);
    EXPECT_EQ(GetColor(), LightGreen);
    LineSettingsType line{};
    GetLineSettings(line);
    EXPECT_EQ(line.lineStyle, DashedLn);
    EXPECT_EQ(line.thickness, ThickWidth);
    FillSettingsType fill{};
    GetFillSettings(fill);
    EXPECT_EQ(fill.pattern, HatchFill);
    TextSettingsType text{};
    GetTextSettings(text);
    EXPECT_EQ(text.font, TriplexFont);
    EXPECT_EQ(text.direction, VertDir);
    EXPECT_EQ(text.horiz, CenterText);
    EXPECT_EQ(GetX(), 7);
    EXPECT_EQ(GetY(), 9);

    // The same picture on a device opened for it alone.
    Open(VGA, VGAMed);
    // Cuts the drawing to the same 200x120 area; no style is set here, so the sample meets the
    // defaults of a new device.
    SetViewPort(0, 0, 199, 119, true);
    DrawApartSample(nullptr);
    const PageView fresh = GetPageView(0);
    int differ = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const RGB c = PixelRGB(fresh.pixels[y * fresh.width + x]);
            // DrawApart gives finished colours and the page gives palette indices, so the index is
            // turned into 0xRRGGBB first: red 0xAA alone becomes 0xAA0000.
            const std::uint32_t rgb = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
            differ += apart[static_cast<std::size_t>(y * 200 + x)] != rgb;
        }
    EXPECT_EQ(differ, 0);
    // The first pixel is the start of the red line and pixel 199 the empty top right corner.
    EXPECT_NE(apart[0], apart[199]);  // the picture is not blank

    std::vector<std::uint32_t> none;
    // A picture of this width is refused with false.
    EXPECT_FALSE(DrawApart(2000, 100, DrawApartSample, nullptr, none));
}
