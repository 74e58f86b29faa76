/*
 * Checks the graphics layer by drawing on the emulated screen and then comparing pixels, the
 * drawing settings the graph library reports and the fields of the record that ::GrLayer()
 * returns. Tests on the GrLayer fixture start from an opened VGA screen, while the plain tests
 * call GrInit themselves and work on the record, the font slots or the device choice without a
 * screen of their own. The record, the console state, the OPTIGRAD_ADAPTER variable, the installed
 * switch test and the process arguments are shared by the whole process, so tests set what they
 * depend on before they use it. Failed starts end the process and therefore run in the child of a
 * death test.
 */
#include "gdi/grlayer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gdi/graph.h"
#include "platform/host.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "tests/harness/stack.h"

namespace {

using namespace graph;

// Pixel values used in a screen rectangle.
std::set<int> ColoursIn(int x1, int y1, int x2, int y2) {
    // Coordinates are screen pixels, not viewport ones, and both corners are included. Nothing
    // checks the bounds, so the rectangle must lie inside the page.
    PageView page = GetPageView(GetActivePage());
    std::set<int> used;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) used.insert(page.pixels[y * page.width + x]);
    return used;
}

// Returns a copy, so a picture taken now can still be compared after more drawing on the same
// page.
std::vector<uint8_t> Snapshot() {
    PageView page = GetPageView(GetActivePage());
    return std::vector<uint8_t>(page.pixels, page.pixels + page.width * page.height);
}

// Looks at the active page, the one being drawn on, which need not be the one shown.
bool PageIsBlank() {
    for (uint8_t p : Snapshot())
        if (p != 0) return false;
    return true;
}

// An opened 640x350 VGA screen, cleared to 0, the layer fresh.
class GrLayer : public ::testing::Test {
  protected:
    void SetUp() override { Open(VGA, VGAMed); }
    void TearDown() override { CloseGraph(); }
    // Tests that want another mode must call CloseGraph first, because SetUp has already opened
    // VGAMed. A failed ASSERT here leaves Open only: gtest skips the test body after a failure in
    // SetUp, but a test that calls Open itself runs on.
    void Open(int driver, int mode) {
        unsetenv("OPTIGRAD_ADAPTER");
        ASSERT_TRUE(harness::StartStack<Layer::Graphics>({.width = 0}));
        // Removes a switch test that an earlier test may have installed.
        GrSetSwitchTest(nullptr);
        int d = driver, m = mode;
        GrOpen(d, m, "");
        ASSERT_EQ(GraphResult(), grOk);
    }
};

// ---------------------------------------------------------------- marked-up text

TEST_F(GrLayer, TwoTildesDrawNothingAndLeaveThePenWhereItStarted) {
    // The start values differ in x and y so that the two can be told apart: x ends at the 10 given
    // in the call, as no character advanced it, while y returns to 5.
    MoveTo(3, 5);
    GrOutTextXY(10, 20, "~~");
    EXPECT_TRUE(PageIsBlank());
    EXPECT_EQ(GetX(), 10);
    EXPECT_EQ(GetY(), 5);  // the line the position was on before the call
}

TEST_F(GrLayer, TildeDrawsInHotColourAndTheColourIsPutBack) {
    // Bitmap letters are 8 pixels wide and the tildes take no room, so A fills columns 0 to 7, B 8
    // to 15 and C 16 to 23, and the pen stops at 24.
    SetColor(7);
    GrOutTextXY(0, 0, "A~B~C");
    EXPECT_EQ(ColoursIn(0, 0, 7, 7), (std::set<int>{0, 7}));
    // The leading :: is needed because the fixture class of the same name hides the layer's
    // function inside this namespace.
    EXPECT_EQ(ColoursIn(8, 0, 15, 7), (std::set<int>{0, ::GrLayer().HotColor}));
    EXPECT_EQ(ColoursIn(16, 0, 23, 7), (std::set<int>{0, 7}));
    EXPECT_EQ(GetColor(), 7);
    EXPECT_EQ(GetX(), 24);
}

TEST_F(GrLayer, ColourSequenceChangesTheUnmarkedColourOnly) {
    SetColor(7);
    // Bytes 1, 1, 3 select colour 3. The literal is split because a hex escape swallows all hex
    // digits after it, and B would be taken as one.
    std::string text =
        "A\x01\x01\x03"
        "B~C~D";
    GrOutTextXY(0, 0, text);
    EXPECT_EQ(ColoursIn(0, 0, 7, 7), (std::set<int>{0, 7}));
    EXPECT_EQ(ColoursIn(8, 0, 15, 7), (std::set<int>{0, 3}));
    EXPECT_EQ(ColoursIn(16, 0, 23, 7), (std::set<int>{0, ::GrLayer().HotColor}));
    // The closing "~" goes back to the colour of the sequence, 3, and not to the 7 set before the
    // call. The 7 returns only when the call ends.
    EXPECT_EQ(ColoursIn(24, 0, 31, 7), (std::set<int>{0, 3}));
    EXPECT_EQ(GetColor(), 7);
}

TEST_F(GrLayer, SlotSequenceSwitchesToTheSmallFontForTheRestAndItStays) {
    SetColor(15);
    // Bytes 1, 2, 2 select slot 2. Unlike a colour sequence, this change outlasts the call.
    std::string text =
        "AB\x01\x02\x02"
        "CD";
    GrOutTextXY(0, 0, text);
    EXPECT_EQ(::GrLayer().CurrentSlot, 2);
    TextSettingsType ts;
    GetTextSettings(ts);
    EXPECT_EQ(ts.font, SmallFont);
    // Picture and pen position must be taken before ClearDevice, which wipes the page and moves
    // the position to the origin.
    std::string marked = PageText(0, 0, 60, 20);
    int end = GetX();

    // The same picture drawn by hand: two bitmap letters, then the small font.
    ClearDevice();
    // The marked text left slot 2 selected, so slot 0 has to be chosen again before the bitmap
    // letters.
    GrSetFont(0, 0, 0);
    GrOutTextXY(0, 0, "AB");
    GrSetFont(2, 0, 0);
    // Starts at 16, behind two bitmap letters of 8 pixels each.
    GrOutTextXY(16, 0, "CD");
    EXPECT_EQ(PageText(0, 0, 60, 20), marked);
    EXPECT_EQ(GetX(), end);
}

TEST_F(GrLayer, FixedPitchFollowsTheSlotCurrentAtTheCall) {
    ::GrLayer().FontSlots[0].Proportional = 0;
    // The fixed pitch comes from slot 0, which is current when the call starts. The switch to slot
    // 2 inside the text changes the current slot but not the advance.
    GrSelectSlot(0);
    std::string text =
        "AB\x01\x02\x02"
        "CD";
    GrOutTextXY(0, 0, text);
    EXPECT_EQ(::GrLayer().CurrentSlot, 2);
    EXPECT_EQ(GetX(), 4 * 8);  // bitmap cells all along, not the small font's widths
}

// Text from outside drawn as it is: its "~" is a character in the plain colour,
// drawn as a "~" drawn by hand, and measured as one.
TEST_F(GrLayer, ALiteralTildeIsDrawnAsItIsInThePlainColour) {
    SetColor(7);
    // GrLiteral puts bytes 1 and 3 before each "~". The three bytes then count as one visible
    // character, so "~x~" measures 24 pixels although the string has grown to 7 bytes.
    const std::string literal = GrLiteral("~x~");
    EXPECT_EQ(literal, "\x01\x03~x\x01\x03~");
    EXPECT_EQ(GrStripMarkup(literal), "~x~");
    EXPECT_EQ(GrTextWidth(literal), 3 * 8);
    GrOutTextXY(0, 0, literal);
    EXPECT_EQ(ColoursIn(0, 0, 23, 7), (std::set<int>{0, 7}));
    EXPECT_EQ(GetX(), 24);
    const std::string drawn = PageText(0, 0, 7, 7);
    ClearDevice();
    // The library's own OutTextXY knows no markup, which makes its "~" the reference for the first
    // cell.
    graph::OutTextXY(0, 0, "~");
    EXPECT_EQ(PageText(0, 0, 7, 7), drawn);
}

TEST_F(GrLayer, ByteOneWithoutTwoFollowersIsAnOrdinaryCharacter) {
    SetColor(15);
    // A sequence is byte 1 plus two more bytes. Here the text ends right after byte 1, so that
    // byte is drawn as a glyph and the pen moves 2 * 8 = 16.
    GrOutTextXY(0, 0, std::string("A\x01", 2));
    EXPECT_EQ(GetX(), 16);
    EXPECT_NE(ColoursIn(8, 0, 15, 7), (std::set<int>{0}));  // the glyph of byte 1
}

TEST_F(GrLayer, OutTextContinuesAtTheCurrentPosition) {
    SetColor(15);
    MoveTo(40, 30);
    GrOutText("AB");
    // Starts where the first call stopped, at 40 + 2 * 8 = 56, so C covers columns 56 to 63.
    GrOutText("C");
    EXPECT_EQ(GetX(), 64);
    EXPECT_NE(ColoursIn(56, 30, 63, 37), (std::set<int>{0}));
}

struct StripCase {
    // The marked-up input and what must remain of it.
    std::string text, plain;
};

TEST(GrStripMarkup, DropsTildesAndControlSequences) {
    // A complete sequence loses its three bytes: "a", 1, 1, 5, "b" becomes "ab". With fewer than
    // two bytes behind it, byte 1 is an ordinary character and stays, as in the two cases that end
    // in the sequence.
    const StripCase cases[] = {
        {"", ""},
        {"~F~ile", "File"},
        {"~~", ""},
        {std::string("a\x01\x01\x05"
                     "b",
                     5),
         "ab"},
        {std::string("a\x01\x02\x02~b~", 7), "ab"},
        {std::string("a\x01", 2), std::string("a\x01", 2)},
        {std::string("a\x01\x01", 3), std::string("a\x01\x01", 3)},
        {"Вы~х~од"_cp, "Выход"_cp},
    };
    for (const StripCase& c : cases)
        EXPECT_EQ(GrStripMarkup(c.text), c.plain) << "text: " << cp866::ToUtf8Glyphs(c.text);
}

TEST_F(GrLayer, TextWidthCountsVisibleCharactersOnly) {
    GrSetFont(0, 0, 1);
    // Four visible letters of 8 pixels give 32. The next check has two letters, as the three bytes
    // of the colour sequence add no width.
    EXPECT_EQ(GrTextWidth("~F~ile"), 32);
    EXPECT_EQ(GrTextWidth(std::string("a\x01\x01\x05"
                                      "b",
                                      5)),
              16);
    GrSetFont(1, 0, 0);
    // In a proportional slot the width must equal what the library measures for the same text
    // without its tildes.
    EXPECT_EQ(GrTextWidth("~Т~екст"_cp), TextWidth("Текст"_cp));
}

TEST_F(GrLayer, FixedPitchWidthAndHeightUseTheSlotCellAndScale) {
    ::GrLayer().FontSlots[1].Proportional = 0;
    // The scale is stored in the slot before the slot is selected, because GrSelectSlot takes it
    // from there.
    GrSetSlotScale(1, 50, 100, 200, 100, 0);
    GrSelectSlot(1);
    EXPECT_EQ(GrTextWidth("~abc~"), 50 * (18 * 3) / 100);  // 27
    // The cell of slot 1 is 18 by 27. Three visible letters give 54 pixels, halved to 27 by the
    // width scale, and the height scale doubles 27 to 54.
    EXPECT_DOUBLE_EQ(GrTextHeight("abc"), 200.0 * 27 / 100);
}

TEST_F(GrLayer, TextHeightFollowsFontSelectionsAndPutsTheFontBack) {
    GrSetFont(0, 0, 1);
    double bitmap = GrTextHeight("A");
    EXPECT_DOUBLE_EQ(bitmap, 8.0);
    std::string text =
        "A\x01\x02\x01"
        "B";
    // The sequence selects slot 1 for B, so the larger font must count in the height. Measuring
    // has to undo that selection in both the layer and the device, which the checks below look at.
    double triplex = GrTextHeight(text);
    EXPECT_GT(triplex, bitmap);
    EXPECT_EQ(::GrLayer().CurrentSlot, 0);
    TextSettingsType ts;
    GetTextSettings(ts);
    EXPECT_EQ(ts.font, DefaultFont);
}

// ---------------------------------------------------------------- hot letters

struct HotPosCase {
    std::string text;
    // Counted from 1 in the text after the tildes are gone; 0 means that no letter is marked.
    int pos;
    std::string after;
    char letter;
};

TEST(HotLetterPos, DeletesBothTildesAndReturnsTheMarkedLetter) {
    // The letter is the first one inside a closed pair. An empty pair or a single "~" marks
    // nothing, yet the tildes are still deleted: "one~only" gives 0 and leaves "oneonly".
    const HotPosCase cases[] = {
        {"~F~ile", 1, "File", 'F'},  {"Ex~i~t", 3, "Exit", 'i'}, {"~ab~c", 2, "abc", 'b'},
        {"plain", 0, "plain", '\0'}, {"~~x", 0, "x", '\0'},      {"one~only", 0, "oneonly", '\0'},
    };
    for (const HotPosCase& c : cases) {
        // HotLetterPos edits its argument, so it gets a copy. HotLetter below still needs the text
        // with its tildes.
        std::string t = c.text;
        EXPECT_EQ(HotLetterPos(t), c.pos) << c.text;
        EXPECT_EQ(t, c.after) << c.text;
        EXPECT_EQ(HotLetter(c.text), c.letter) << c.text;
    }
}

struct HotCopyCase {
    std::string text;
    // Positions count from 1. A start of 0 gives the same as 1.
    int from, count;
    std::string result;
};

TEST(HotCopy, PlainTextGivesTheSubstring) {
    // A count that runs past the end is cut short, as in 10 letters from position 5 giving "ef",
    // and a start behind the end gives an empty string.
    const HotCopyCase cases[] = {
        {"abcdef", 1, 3, "abc"}, {"abcdef", 3, 2, "cd"}, {"abcdef", 5, 10, "ef"},
        {"abcdef", 7, 3, ""},    {"abcdef", 1, 0, ""},   {"", 1, 5, ""},
        {"abcdef", 0, 2, "ab"},
    };
    for (const HotCopyCase& c : cases)
        EXPECT_EQ(HotCopy(c.text, c.from, c.count), c.result)
            << c.text << " from " << c.from << " count " << c.count;
}

TEST(HotCopy, OpenHighlightIsReopenedWithALeadingTilde) {
    // Behind a skipped leading "~" the copy position lags the read position by one, so
    // the copy starts one byte earlier in the text; the system has always cut this way.
    const HotCopyCase cases[] = {
        {"~ab~cd", 1, 3, "~ab"},
        {"~ab~cd", 2, 3, "~ab~"},
        {"~abcd~", 1, 6, "~abcd"},  // the lag loses the last byte
    };
    // The length of the result need not match the count when a highlight is involved: the second
    // case returns 4 bytes for a count of 3, the third 5 bytes for a count of 6.
    for (const HotCopyCase& c : cases)
        EXPECT_EQ(HotCopy(c.text, c.from, c.count), c.result)
            << c.text << " from " << c.from << " count " << c.count;
}

// ---------------------------------------------------------------- colours

struct FitCase {
    // The desktop colour, the colour asked for and the colour that must come back.
    int clear, color, fitted;
};

TEST_F(GrLayer, FitColorMapsTheDesktopColourToBlackAndCapsAtMaxColor) {
    // A colour equal to the desktop's would not show on it, so 8 on 8 becomes 0, while 8 on 7
    // stays. On this 16-colour screen 20 is cut to 15.
    const FitCase cases[] = {
        {8, 8, 0}, {7, 8, 8}, {7, 7, 0}, {7, 15, 15}, {7, 20, 15}, {0, 0, 0},
    };
    for (const FitCase& c : cases) {
        ::GrLayer().ClearColor = c.clear;
        EXPECT_EQ(GrFitColor(c.color), c.fitted)
            << "ClearColor " << c.clear << " colour " << c.color;
    }
}

TEST_F(GrLayer, SixteenColourSchemeAfterOpen) {
    // Nothing but the open has run here, so these values show that opening the screen applies the
    // scheme.
    EXPECT_EQ(::GrLayer().HotColor, 12);
    EXPECT_EQ(::GrLayer().BrightColor, 15);
    EXPECT_EQ(::GrLayer().ViewTextColor, 8);
    EXPECT_EQ(::GrLayer().AccentColor, 10);
    EXPECT_EQ(::GrLayer().DialogTextColor, 8);
    EXPECT_EQ(::GrLayer().ClearColor, 7);
    // The console attribute follows the highest colour of the device: 15 here, 1 on the two-colour
    // screen tested below.
    EXPECT_EQ(CrtState().TextAttr, 15);
}

TEST_F(GrLayer, SchemeFollowsAGreyDesktop) {
    ::GrLayer().ClearColor = 8;
    // The text colours are worked out when GrSetColors runs, so a new ClearColor has no effect on
    // them until then. Their usual 8 now equals the desktop and turns into 0.
    GrSetColors();
    EXPECT_EQ(::GrLayer().ViewTextColor, 0);
    EXPECT_EQ(::GrLayer().DialogTextColor, 0);
}

TEST_F(GrLayer, PcSchemeGivesBlackTextAndYellowHotLetters) {
    GrSetPcColors();
    EXPECT_EQ(::GrLayer().ViewTextColor, 0);
    EXPECT_EQ(::GrLayer().DialogTextColor, 0);
    EXPECT_EQ(::GrLayer().AccentColor, 0);
    EXPECT_EQ(::GrLayer().HotColor, 14);
}

TEST_F(GrLayer, TwoColourDeviceGetsTheReducedScheme) {
    // The fixture has already opened a VGA screen, which must be closed before another mode is
    // opened.
    CloseGraph();
    Open(CGA, CGAHi);
    EXPECT_EQ(GetMaxColor(), 1);
    EXPECT_EQ(::GrLayer().ViewTextColor, 1);
    EXPECT_EQ(::GrLayer().DialogTextColor, 1);
    EXPECT_EQ(::GrLayer().AccentColor, 1);
    EXPECT_EQ(::GrLayer().ClearColor, 0);
    EXPECT_EQ(::GrLayer().HotColor, 12);  // left alone
    EXPECT_EQ(CrtState().TextAttr, 1);
}

TEST_F(GrLayer, OnTwoColoursAHotLetterKeepsTheColourOfItsText) {
    CloseGraph();
    Open(CGA, CGAHi);
    SetColor(1);
    // HotColor is still 12 on this device, where the highest colour is 1, so the letter has to be
    // drawn in the 1 set above to be seen.
    GrOutTextXY(10, 10, "~W~");
    EXPECT_EQ(ColoursIn(10, 10, 30, 30), (std::set<int>{0, 1})) << "colour 12 would be black";
}

// ---------------------------------------------------------------- device

TEST_F(GrLayer, OpenSetsTheScreenRectanglesAndTheViewport) {
    // The corners are the last valid pixels, one less than the 640 by 350 size.
    const ScreenRec whole{0, 0, 639, 349};
    for (const ScreenRec* r : {&::GrLayer().ViewRect, &::GrLayer().WorkArea, &::GrLayer().ClipRect,
                               &::GrLayer().SavedClipRect}) {
        EXPECT_EQ(r->x1, whole.x1);
        EXPECT_EQ(r->y1, whole.y1);
        EXPECT_EQ(r->x2, whole.x2);
        EXPECT_EQ(r->y2, whole.y2);
    }
    EXPECT_EQ(::GrLayer().CurrentDriver, VGA);
    EXPECT_EQ(::GrLayer().BgiDir.back(), '/');
}

TEST_F(GrLayer, OpenWithADirectoryMakesItBgiDirWithASlash) {
    // Open takes no directory, so this test closes the fixture's screen and calls GrOpen itself.
    // TearDown closes the new one.
    CloseGraph();
    int d = VGA, m = VGAMed;
    GrOpen(d, m, "/tmp/fonts");
    EXPECT_EQ(::GrLayer().BgiDir, "/tmp/fonts/");
}

// Opens a mode the adapter cannot run, with standard output sent to the error stream.
void OpenVgaHiOnCga() {
    // EXPECT_EXIT matches its pattern against the child's standard error alone, so a message
    // written to standard output would otherwise be missed.
    dup2(2, 1);
    // Set before the units start, so that whatever they read already says CGA. It needs no
    // undoing, as this function runs in the child process.
    setenv("OPTIGRAD_ADAPTER", "CGA", 1);
    GraphUnitInit();
    GrInit();
    int d = VGA, m = VGAHi;
    GrOpen(d, m, "");
}

TEST(GrOpenFailure, PrintsTheGraphicsErrorAndEndsWithTheCodeOfAFailedStart) {
    // Passes only if GrOpen ends the process itself with this exit code. A return from
    // OpenVgaHiOnCga counts as a failure.
    EXPECT_EXIT(OpenVgaHiOnCga(), ::testing::ExitedWithCode(ExitStartFailed), "Ошибка графики : ");
}

// A host whose screen cannot be had, as a machine without a display.
class NoScreenHost : public host::Host {
  public:
    const char* Name() const override { return "no screen"; }
    // Refuses the screen and hands back the reason through error. The rest of the class does
    // nothing or returns fixed values.
    bool OpenScreen(int, int, std::string& error) override {
        error = "no display";
        return false;
    }
    void CloseScreen() override {}
    void Present(const host::Frame&) override {}
    bool NextEvent(host::Event&, int, bool) override { return false; }
    std::uint64_t ClockMs() override { return 0; }
    unsigned LockKeys() override { return 0; }
    void ToneOn(int) override {}
    void ToneOff() override {}
    bool PointerPresent() const override { return false; }
    void PointerPosition(int& x, int& y) const override { x = y = 0; }
    void WarpPointer(int, int) override {}
    void SetCursor(const host::CursorImage*, bool, int) override {}
    void Finish() override {}
};

void OpenWithoutAScreen() {
    dup2(2, 1);
    // Without an adapter set in the environment, the refusal of the host is what makes the open
    // fail.
    unsetenv("OPTIGRAD_ADAPTER");
    // The host must be in place before the units start and the screen is opened; the unique_ptr
    // passes its ownership on.
    host::SetHost(std::make_unique<NoScreenHost>());
    GraphUnitInit();
    GrInit();
    int d = VGA, m = VGAMed;
    GrOpen(d, m, "");
}

// The graphics layer's own message, then the host's reason on a line of its own.
TEST(GrOpenFailure, AHostWithoutAScreenIsAGraphicsErrorToo) {
    EXPECT_EXIT(OpenWithoutAScreen(), ::testing::ExitedWithCode(ExitStartFailed),
                "Ошибка графики : Графический адаптер не обнаружен\nno display\n");
}

TEST_F(GrLayer, TheHostPresentsTheVisualPage) {
    // Picture belongs to the headless host alone, so the cast must succeed before the test can
    // read what was shown.
    auto* headless = dynamic_cast<host::HeadlessHost*>(host::CurrentHost());
    ASSERT_NE(headless, nullptr) << "tests run with OPTIGRAD_HOST=headless";
    // Drawing and showing use separate pages: the bar goes to page 1 while page 0 stays visible,
    // until GrSetVisualPage(1) and the next PresentNow.
    GrSetActivePage(1);
    SetFillStyle(SolidFill, 6);
    Bar(0, 0, 3, 1);
    GrSetVisualPage(0);
    host::PresentNow();
    int w = 0, h = 0;
    std::vector<uint8_t> shown = headless->Picture(w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 350);
    EXPECT_EQ(shown[0], 0);  // page 1 is drawn on but not shown
    GrSetVisualPage(1);
    host::PresentNow();
    shown = headless->Picture(w, h);
    EXPECT_EQ(shown[0], 6);
    // Rows are 640 wide, so this index is column 3 of row 1, the last corner of the bar. Index 4
    // in the next check lies just to the right of it.
    EXPECT_EQ(shown[3 + 640], 6);
    EXPECT_EQ(shown[4], 0);
}

struct PageCase {
    int mode;
    // The page requested and the page that must be in use afterwards.
    int asked, got;
};

TEST_F(GrLayer, PagesAreForcedToZeroAboveThreeHundredFiftyLines) {
    // VGAHi has 480 lines, so a request for page 1 ends on page 0 there. VGAMed has 350 and keeps
    // both pages.
    const PageCase cases[] = {{VGAMed, 1, 1}, {VGAMed, 0, 0}, {VGAHi, 1, 0}, {VGAHi, 0, 0}};
    for (const PageCase& c : cases) {
        CloseGraph();
        Open(VGA, c.mode);
        GrSetActivePage(c.asked);
        GrSetVisualPage(c.asked);
        EXPECT_EQ(::GrLayer().ActivePage, c.got) << "mode " << c.mode << " page " << c.asked;
        EXPECT_EQ(::GrLayer().VisualPage, c.got);
        // The library must agree with the record, or drawing would go to a page other than the one
        // the layer reports.
        EXPECT_EQ(GetActivePage(), c.got);
        EXPECT_EQ(GetVisualPage(), c.got);
    }
}

// ---------------------------------------------------------------- viewport and bars

TEST_F(GrLayer, ViewOperationsKeepViewRectWithTheDevice) {
    GrSetView(100, 50, 300, 200);
    // Maximum coordinates are relative to the viewport: 300 - 100 = 200 and 200 - 50 = 150.
    EXPECT_EQ(GrMaxViewX(), 200);
    EXPECT_EQ(GrMaxViewY(), 150);
    // Each argument is added to its own edge, so this shrinks the view: 100 + 1, 50 + 2, 300 - 3
    // and 200 - 4.
    GrShiftView(1, 2, -3, -4);
    ScreenRec r;
    GrGetView(r);
    EXPECT_EQ(r.x1, 101);
    EXPECT_EQ(r.y1, 52);
    EXPECT_EQ(r.x2, 297);
    EXPECT_EQ(r.y2, 196);
    ViewPortType vp;
    // Reads the device's viewport, which must move together with ViewRect.
    GetViewSettings(vp);
    EXPECT_EQ(vp.x1, 101);
    EXPECT_EQ(vp.y2, 196);
    EXPECT_TRUE(vp.clip);
    GrPutView(ScreenRec{5, 6, 7, 8});
    EXPECT_EQ(GrMaxViewX(), 2);
    EXPECT_EQ(GrMaxViewY(), 2);
}

TEST_F(GrLayer, BarLeftOfTheViewportOriginDrawsNothing) {
    GrSetView(100, 50, 300, 200, false);  // no device clipping: only GrBar's own
    SetFillStyle(SolidFill, 14);
    // In screen terms this bar would cover columns 50 to 90 and rows 60 to 90, and the next one
    // columns 110 to 130 and rows 10 to 45. Both lie on the page, so they would show if they were
    // drawn.
    GrBar(-50, 10, -10, 40);
    GrBar(10, -40, 30, -5);
    EXPECT_TRUE(PageIsBlank());
}

TEST_F(GrLayer, BarIsClippedToTheViewportOriginAndToClipRect) {
    GrSetView(4, 2, 20, 10, false);
    ::GrLayer().ClipRect = ScreenRec{2, 2, 9, 6};
    SetFillStyle(SolidFill, 14);
    // The viewport origin (4, 2) bounds the left and top, and ClipRect, in screen coordinates, the
    // right and bottom at 9 and 6. That leaves columns 4 to 9 and rows 2 to 6.
    GrBar(-3, -3, 30, 30);
    EXPECT_EQ(PageText(0, 0, 11, 7),
              "000000000000\n"
              "000000000000\n"
              "0000EEEEEE00\n"
              "0000EEEEEE00\n"
              "0000EEEEEE00\n"
              "0000EEEEEE00\n"
              "0000EEEEEE00\n"
              "000000000000\n");
}

TEST_F(GrLayer, ClearViewFillsTheViewportWithTheDesktopColour) {
    GrSetView(2, 1, 5, 3);
    ::GrLayer().ClearColor = 9;
    // Takes ClearColor as it is now and fills up to and including the last column and row, unlike
    // GrFillView below.
    GrClearView();
    EXPECT_EQ(PageText(0, 0, 7, 4),
              "00000000\n"
              "00999900\n"
              "00999900\n"
              "00999900\n"
              "00000000\n");
}

TEST_F(GrLayer, FillViewLeavesTheLastColumnAndRowUntouched) {
    GrSetView(1, 1, 6, 4);
    // With all bits set the pattern is solid, so a gap at an edge comes from the extent of the
    // fill and not from the pattern.
    const uint8_t pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The view spans columns 1 to 6 and rows 1 to 4, but the fill stops at column 5 and row 3.
    // Colour 12 appears as C.
    GrFillView(pattern, 12);
    EXPECT_EQ(PageText(0, 0, 7, 5),
              "00000000\n"
              "0CCCCC00\n"
              "0CCCCC00\n"
              "0CCCCC00\n"
              "00000000\n"
              "00000000\n");
}

TEST_F(GrLayer, InvertRectInvertsColourBitsAndASecondCallRestores) {
    SetFillStyle(SolidFill, 5);
    Bar(0, 0, 9, 9);
    std::vector<uint8_t> before = Snapshot();
    GrSetView(2, 2, 100, 100);
    // The last two arguments are distances to the far corner, not counts, so 2 and 1 cover three
    // columns and two rows. Colour 5 with its four bits inverted is 10, shown as A.
    GrInvertRect(1, 1, 2, 1);  // columns 3 ... 5, rows 3 ... 4 on the screen
    EXPECT_EQ(PageText(0, 0, 7, 5),
              "55555555\n"
              "55555555\n"
              "55555555\n"
              "555AAA55\n"
              "555AAA55\n"
              "55555555\n");
    GrInvertRect(1, 1, 2, 1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GrLayer, InvertRectMovesItsCornerIntoClipRect) {
    ::GrLayer().ClipRect = ScreenRec{2, 1, 639, 349};
    // The distances are applied after the corner has moved and are not shortened: from (2, 1) the
    // rectangle reaches 2 + 7 = 9 and 1 + 3 = 4. Background 0 inverts to F.
    GrInvertRect(-5, -5, 7, 3);  // corner (2, 1), then 7 by 3 further
    EXPECT_EQ(PageText(0, 0, 10, 5),
              "00000000000\n"
              "00FFFFFFFF0\n"
              "00FFFFFFFF0\n"
              "00FFFFFFFF0\n"
              "00FFFFFFFF0\n"
              "00000000000\n");
}

// ---------------------------------------------------------------- drawing state

TEST_F(GrLayer, PushPopPutsTheDrawingStateBack) {
    // The values set before the push differ from those set after it, so a setting that is not put
    // back shows up in the checks.
    GrSetView(10, 10, 200, 100, false);
    MoveTo(7, 8);
    SetColor(4);
    SetFillStyle(HatchFill, 3);
    SetLineStyle(DashedLn, 0, ThickWidth);
    GrSelectSlot(1);
    ::GrLayer().HotColor = 9;
    GraphStateRec* p = nullptr;
    // Makes the record and stores it in p. GrPopState later takes p back and sets it to null, so
    // it cannot be popped twice by mistake.
    GrPushState(p);
    ASSERT_NE(p, nullptr);

    GrSetView(0, 0, 50, 50);
    MoveTo(1, 1);
    SetColor(11);
    SetFillStyle(SolidFill, 6);
    SetLineStyle(SolidLn, 0, NormWidth);
    GrSelectSlot(2);
    ::GrLayer().HotColor = 1;
    // The mode changes only after the push, so CopyPut, in force before it, is what must return.
    GrSetWriteMode(XORPut);

    GrPopState(p);
    EXPECT_EQ(p, nullptr);
    ViewPortType vp;
    GetViewSettings(vp);
    EXPECT_EQ(vp.x1, 10);
    EXPECT_EQ(vp.x2, 200);
    EXPECT_FALSE(vp.clip);
    // The viewport is kept twice, in the device and in the record, and the pop has to restore
    // both.
    EXPECT_EQ(::GrLayer().ViewRect.x2, 200);
    EXPECT_EQ(GetX(), 7);
    EXPECT_EQ(GetY(), 8);
    EXPECT_EQ(GetColor(), 4);
    FillSettingsType fs;
    GetFillSettings(fs);
    EXPECT_EQ(fs.pattern, HatchFill);
    EXPECT_EQ(fs.color, 3);
    LineSettingsType ls;
    GetLineSettings(ls);
    EXPECT_EQ(ls.lineStyle, DashedLn);
    EXPECT_EQ(ls.thickness, ThickWidth);
    EXPECT_EQ(::GrLayer().CurrentSlot, 1);
    TextSettingsType ts;
    GetTextSettings(ts);
    EXPECT_EQ(ts.font, TriplexFont);
    EXPECT_EQ(::GrLayer().HotColor, 9);
    EXPECT_EQ(::GrLayer().WriteMode, CopyPut);
    EXPECT_EQ(GetWriteMode(), CopyPut);
}

TEST_F(GrLayer, PopOfNilDoesNothing) {
    GrSetView(3, 3, 30, 30);
    GraphStateRec* p = nullptr;
    // A null pointer is accepted by all three calls, and the view stays as set: 30 - 3 = 27.
    GrPopState(p);
    GrSaveState(nullptr);
    GrRestoreState(nullptr);
    EXPECT_EQ(GrMaxViewX(), 27);
}

TEST_F(GrLayer, GlobalStateOpensTheWholeScreenAndRestoreGivesTheViewportBack) {
    GrSetView(20, 30, 40, 50);
    // Keeps the current state in GlobalState and widens the viewport to the whole screen.
    GrSaveGlobal();
    ASSERT_NE(::GrLayer().GlobalState, nullptr);
    EXPECT_EQ(GrMaxViewX(), 639);
    // Disturbs the viewport so that the next call has something to put back. The same is done
    // again before GrRestoreGlobal.
    GrSetView(1, 1, 2, 2);
    // Puts the saved state back but keeps the record for another use, whereas GrRestoreGlobal also
    // clears GlobalState.
    GrReapplyGlobal();
    EXPECT_EQ(::GrLayer().ViewRect.x1, 20);
    EXPECT_NE(::GrLayer().GlobalState, nullptr);
    GrSetView(1, 1, 2, 2);
    GrRestoreGlobal();
    EXPECT_EQ(::GrLayer().ViewRect.x1, 20);
    EXPECT_EQ(::GrLayer().ViewRect.y2, 50);
    EXPECT_EQ(::GrLayer().GlobalState, nullptr);
}

TEST_F(GrLayer, SavedStateHoldsTheSixFontSettings) {
    ::GrLayer().Fonts.Viewer = {3, 4};
    ::GrLayer().Fonts.Help = {5, 6};
    ::GrLayer().Fonts.Editor = {7, 8};
    GraphStateRec rec;
    // Fills a record owned by the caller, where GrPushState makes its own. The font settings are
    // stored in it, but GrRestoreState leaves the current ones alone.
    GrSaveState(&rec);
    EXPECT_EQ(rec.ViewerFont, 3);
    EXPECT_EQ(rec.ViewerSize, 4);
    EXPECT_EQ(rec.HelpFont, 5);
    EXPECT_EQ(rec.HelpSize, 6);
    EXPECT_EQ(rec.EditorFont, 7);
    EXPECT_EQ(rec.EditorSize, 8);
    ::GrLayer().Fonts.Viewer = {0, 0};
    GrRestoreState(&rec);
    EXPECT_EQ(::GrLayer().Fonts.Viewer.Font, 0);  // not put back
}

TEST(GrCrt, SaveAndRestoreTheConsoleRecord) {
    GrInit();
    CrtStateRec saved;
    GrSaveCrt(saved);
    // Column in the low byte and row in the high byte, both counted from 0: 79 and 24 stand for 80
    // by 25.
    EXPECT_EQ(saved.WindMax, 79 | (24 << 8));
    CrtState().TextAttr = 0x1E;
    CrtState().CursorX = 5;
    GrRestoreCrt(saved);
    EXPECT_EQ(CrtState().TextAttr, 7);
    EXPECT_EQ(CrtState().CursorX, 1);
}

// ---------------------------------------------------------------- font slots

TEST(GrSlots, InitBuildsElevenSlotsFromTheMetrics) {
    GrInit();
    // Slots are numbered 0 to 10 and each starts out with the font of its own number.
    ASSERT_EQ(::GrLayer().FontSlots.size(), 11u);
    for (int n = 0; n < 11; ++n) {
        const FontSlotRec& r = ::GrLayer().FontSlots[static_cast<size_t>(n)];
        EXPECT_EQ(r.Slot, n);
        EXPECT_EQ(r.Font, n);
        EXPECT_EQ(r.CharSize, 0);
        EXPECT_EQ(r.Proportional, 1);
        EXPECT_EQ(r.CellWidth, FontMetrics[n].CellWidth);
        EXPECT_EQ(r.CellHeight, FontMetrics[n].CellHeight);
    }
    EXPECT_EQ(::GrLayer().FontSlots[1].CellWidth, 18);
    EXPECT_EQ(::GrLayer().FontSlots[1].CellHeight, 27);
    EXPECT_EQ(::GrLayer().CurrentSlot, 0);
    EXPECT_EQ(::GrLayer().CurrentDriver, 0);
}

TEST(GrSlots, SlotScaleReplacesOnlyNonZeroValues) {
    GrInit();
    // A zero argument keeps the stored value, so both divisors stay at 100 while the multipliers
    // become 49 and 55.
    GrSetSlotScale(3, 49, 0, 55, 0, 2);
    int mx, dx, my, dy;
    GrGetSlotScale(3, mx, dx, my, dy);
    EXPECT_EQ(mx, 49);
    EXPECT_EQ(dx, 100);
    EXPECT_EQ(my, 55);
    EXPECT_EQ(dy, 100);
    EXPECT_EQ(::GrLayer().FontSlots[3].CharSize, 2);
    GrSetSlotScale(99, 1, 1, 1, 1, 1);  // no such slot: nothing
    GrGetSlotScale(99, mx, dx, my, dy);
    // mx held 49 from the earlier read, so 100 shows that the getter writes a default for a
    // missing slot and does not leave the variable untouched.
    EXPECT_EQ(mx, 100);
    EXPECT_EQ(dy, 100);
}

TEST(GrSlots, ScaleOfSlotsTouchesOnlyTheSlotsInTheSet) {
    GrInit();
    // 30 lies beyond the eleven slots and must be passed over without effect.
    GrSetScaleOfSlots(SlotSet{1, 3, 5, 30}, 47, 100, 40, 100, 0);
    for (int n = 0; n < 11; ++n) {
        bool in = n == 1 || n == 3 || n == 5;
        EXPECT_EQ(::GrLayer().FontSlots[static_cast<size_t>(n)].MultX, in ? 47 : 100)
            << "slot " << n;
        EXPECT_EQ(::GrLayer().FontSlots[static_cast<size_t>(n)].MultY, in ? 40 : 100)
            << "slot " << n;
    }
}

TEST(GrSlots, NewSlotCopiesAndDeleteRemoves) {
    GrInit();
    GrSetSlotScale(2, 33, 100, 44, 100, 0);
    int n = GrNewSlot(2);
    // The new slot goes behind 0 to 10. It copies font and scale from slot 2 but carries its own
    // number.
    EXPECT_EQ(n, 11);
    FontSlotRec rec;
    GrGetSlot(n, rec);
    EXPECT_EQ(rec.Slot, 11);
    EXPECT_EQ(rec.Font, 2);
    EXPECT_EQ(rec.MultX, 33);
    // There is no slot 50 to copy. 0 serves as the failure value, since slot 0 exists from the
    // start and cannot be a new one.
    EXPECT_EQ(GrNewSlot(50), 0);
    GrDeleteSlot(n);
    EXPECT_EQ(::GrLayer().FontSlots.size(), 11u);
}

TEST(GrSlots, GetSlotTakesADivisorOfZeroAsHundred) {
    GrInit();
    ::GrLayer().FontSlots[4].DivX = 0;
    ::GrLayer().FontSlots[4].DivY = 0;
    FontSlotRec rec;
    GrGetSlot(4, rec);
    // A divisor of 0 would otherwise reach whoever divides by it when scaling.
    EXPECT_EQ(rec.DivX, 100);
    EXPECT_EQ(rec.DivY, 100);
}

TEST_F(GrLayer, SetFontGivesTheSlotScaleToTheDevice) {
    GrSetSlotScale(1, 49, 100, 81, 100, 0);
    // The scale waits in the slot until the slot is chosen, and then becomes the current character
    // size.
    GrSetFont(1, 0, 0);
    EXPECT_EQ(::GrLayer().CharSizeX.Mult, 49);
    EXPECT_EQ(::GrLayer().CharSizeY.Mult, 81);
    EXPECT_EQ(::GrLayer().CurrentSlot, 1);
}

TEST_F(GrLayer, SlotBeyondTheTableUsesItsNumberAsFontAndScaleHundred) {
    // Sets an unusual scale first, so that the 100s below can only come from GrSetFont.
    GrSetCharSize(47, 100, 40, 100);
    GrSetFont(15, 0, 0);
    EXPECT_EQ(::GrLayer().CurrentSlot, 15);
    EXPECT_EQ(::GrLayer().CharSizeX.Mult, 100);
    EXPECT_EQ(::GrLayer().CharSizeX.Div, 100);
    EXPECT_EQ(::GrLayer().CharSizeY.Mult, 100);
    EXPECT_EQ(::GrLayer().CharSizeY.Div, 100);
    EXPECT_EQ(GraphResult(), grOk);  // the library's complaint was read and discarded
}

TEST_F(GrLayer, SlotsFontIsWhatTheDeviceGets) {
    ::GrLayer().FontSlots[5].Font = TriplexFont;
    // The slot keeps its number, 5, as the current one, while the device receives the font stored
    // in it.
    GrSetFont(5, 0, 0);
    TextSettingsType ts;
    GetTextSettings(ts);
    EXPECT_EQ(ts.font, TriplexFont);
    EXPECT_EQ(::GrLayer().CurrentSlot, 5);
}

TEST_F(GrLayer, CharSizeKeepsTheLowBytes) {
    // Each value is cut to one byte: 300 - 256 = 44, and 256 becomes 0.
    GrSetCharSize(300, 100, 49, 256);
    EXPECT_EQ(::GrLayer().CharSizeX.Mult, 44);
    EXPECT_EQ(::GrLayer().CharSizeX.Div, 100);
    EXPECT_EQ(::GrLayer().CharSizeY.Mult, 49);
    EXPECT_EQ(::GrLayer().CharSizeY.Div, 0);
    FontSlotRec rec;
    GrGetTextStyle(rec);
    EXPECT_EQ(rec.DivY, 100);  // a divisor of 0 is first set to 100
    EXPECT_EQ(::GrLayer().CharSizeY.Div, 100);
}

TEST_F(GrLayer, SelectSlotReturnsThePreviousAndAppliesTheSlotScale) {
    GrSetSlotScale(2, 132, 100, 149, 100, 0);
    // The returned slot lets a caller switch back later, as the last call of this test shows by
    // getting 2.
    EXPECT_EQ(GrSelectSlot(2), 0);
    EXPECT_EQ(::GrLayer().CurrentSlot, 2);
    EXPECT_EQ(::GrLayer().CharSizeX.Mult, 132);
    EXPECT_EQ(::GrLayer().CharSizeY.Mult, 149);
    EXPECT_EQ(GrSelectSlot(0), 2);
}

// ---------------------------------------------------------------- switches and directories

struct DeviceCase {
    std::vector<std::string> switches;
    int driver, mode;
};

// GivenSwitch receives just a name, so the switches of the current case reach it through this
// variable.
std::vector<std::string> givenSwitches;
bool GivenSwitch(std::string_view name) {
    for (const std::string& s : givenSwitches)
        if (s == name) return true;
    return false;
}

TEST(GrChooseDevice, SwitchesOverrideTheDetectedAdapter) {
    unsetenv("OPTIGRAD_ADAPTER");
    GrInit();
    GrSetSwitchTest(GivenSwitch);
    // "/HI" does nothing by itself; together with an adapter switch it picks another mode of that
    // adapter, such as CGA mode 4 in place of 0.
    const DeviceCase cases[] = {
        {{}, VGA, VGAMed},           {{"/HI"}, VGA, VGAMed},     {{"/VGA"}, VGA, 1},
        {{"/VGA", "/HI"}, VGA, 2},   {{"/EGA"}, EGA, 0},         {{"/EGA", "/HI"}, EGA, 1},
        {{"/CGA"}, CGA, 0},          {{"/CGA", "/HI"}, CGA, 4},  {{"/MCGA"}, MCGA, 4},
        {{"/MCGA", "/HI"}, MCGA, 5}, {{"/IBM8514"}, IBM8514, 0}, {{"/IBM8514", "/HI"}, IBM8514, 1},
        {{"/CGA", "/VGA"}, CGA, 0},  // tested in table order: the later row wins
        {{"/VGA", "/EGA"}, EGA, 0},
    };
    for (const DeviceCase& c : cases) {
        givenSwitches = c.switches;
        // Starting from -1 shows that both values are written in every case.
        int d = -1, m = -1;
        GrChooseDevice(d, m);
        std::string words;
        for (const std::string& s : c.switches) words += s + " ";
        EXPECT_EQ(d, c.driver) << words;
        EXPECT_EQ(m, c.mode) << words;
    }
    // Otherwise later tests would go on being answered from the last case's list.
    GrSetSwitchTest(nullptr);
}

TEST(GrChooseDevice, DetectedCgaTakesTheHighModeAndTheBitmapFont) {
    setenv("OPTIGRAD_ADAPTER", "CGA", 1);
    GrInit();
    GrSetSwitchTest(nullptr);
    // With no switch test and no arguments there is nothing to override detection.
    GrSetArgs(0, nullptr);
    int d = -1, m = -1;
    GrChooseDevice(d, m);
    // Cleared before the checks, so the CGA setting does not reach the tests that follow.
    unsetenv("OPTIGRAD_ADAPTER");
    EXPECT_EQ(d, CGA);
    EXPECT_EQ(m, CGAHi);
    // Choosing the device also sets fonts: on a detected CGA the menu and the dialog get font 0.
    EXPECT_EQ(::GrLayer().Fonts.Menu.Font, 0);
    EXPECT_EQ(::GrLayer().Fonts.Dialog.Font, 0);
}

TEST(GrIsSwitch, ProcessArgumentsAreComparedUpperCased) {
    GrSetSwitchTest(nullptr);
    const char* argv[] = {"optigrad", "/vga", "/Hi", "F=x1"};
    // With no switch test installed, GrIsSwitch searches these arguments. They are compared in
    // upper case, so "/Hi" answers to "/HI".
    GrSetArgs(4, argv);
    EXPECT_TRUE(GrIsSwitch("/VGA"));
    EXPECT_TRUE(GrIsSwitch("/HI"));
    EXPECT_FALSE(GrIsSwitch("/EGA"));
    EXPECT_FALSE(GrIsSwitch("optigrad"));  // the program name is no switch
    GrSetArgs(0, nullptr);
}

class BgiDirChoice : public ::testing::Test {
  protected:
    std::filesystem::path root;
    void SetUp() override {
        // The process number keeps test processes that run at the same time out of each other's
        // directory.
        root = std::filesystem::temp_directory_path() / ("grlayer_bgi_" + std::to_string(getpid()));
        // Clears what an interrupted run with the same number may have left, since a stray file
        // would change the choice.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "sys");
        std::filesystem::create_directories(root / "home");
        GrInit();
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void Touch(const std::string& name) { std::ofstream(root / "sys" / name) << "x"; }
    // Has no slash at the end, while Home has one. The layer must add it to the first, and the
    // tests expect the second back unchanged.
    std::string Sys() const { return (root / "sys").string(); }
    std::string Home() const { return (root / "home").string() + "/"; }
};

TEST_F(BgiDirChoice, SystemDirectoryStaysOnlyWithDriverAndFontFiles) {
    // One file meets both conditions here: it is the driver file, and its extension also passes as
    // that of a font.
    Touch("egavga.ZOL");
    GrChooseBgiDir(Sys(), Home());
    EXPECT_EQ(::GrLayer().BgiDir, Sys() + "/");
}

TEST_F(BgiDirChoice, MissingDriverFileGivesTheHomeDirectory) {
    // A font file alone is not enough; without the driver file the choice falls on the home
    // directory.
    Touch("TRIP.ZOL");
    GrChooseBgiDir(Sys(), Home());
    EXPECT_EQ(::GrLayer().BgiDir, Home());
}

TEST_F(BgiDirChoice, FontExtensionMustMatchToo) {
    Touch("egavga.ZOL");
    ::GrLayer().FontExt = ".CHR";
    // With ".CHR" as the font extension the driver file no longer passes as a font. Adding
    // GOTH.CHR below turns the choice back to the system directory.
    GrChooseBgiDir(Sys(), Home());
    EXPECT_EQ(::GrLayer().BgiDir, Home());
    Touch("GOTH.CHR");
    GrChooseBgiDir(Sys(), Home());
    EXPECT_EQ(::GrLayer().BgiDir, Sys() + "/");
}

TEST_F(BgiDirChoice, MissingDirectoryGivesTheHomeDirectory) {
    // A path that does not exist is treated like a directory without the files, not as an error.
    GrChooseBgiDir((root / "nowhere").string(), Home());
    EXPECT_EQ(::GrLayer().BgiDir, Home());
}

}  // namespace
