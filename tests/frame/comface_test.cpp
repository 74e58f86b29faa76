// The frame: switches and the order in which pairs win, the graphics start with its
// defaults and its failure, fonts and scales by screen height, the desktop, the
// frame's places on the exit chain and in idle time, and the network seam.
#include "frame/comface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/buttons.h"
#include "dialogs/grhelp.h"
#include "dialogs/menus.h"
#include "frame/framedlg.h"
#include "frame/ini.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/vmm.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "tests/frame/frame_fixture.h"
#include "windows/winsman.h"

namespace {

using frametest::FrameTest;
using testfiles::Exists;
using testfiles::ReadAll;

// Only a blank separates words; the blank added to the line flushes the last one. A run of blanks
// yields no empty word, and an empty line yields an empty vector, so the table rows with "" start
// the frame without parameters.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    for (char c : line + " ") {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- switch words

TEST_F(FrameTest, ParamLine_HoldsEveryParameterAfterOneBlank) {
    Start({"F=x1^2", "/NoMouse"});
    EXPECT_EQ(ComFace().ParamLine, " F=x1^2 /NoMouse");
}

TEST_F(FrameTest, StartUpLeavesTheMiddleButtonOnTheHelpViewerAndHelpOffWithoutAFile) {
    // Nothing runs between Start and the checks, so both values are what start-up alone leaves
    // behind.
    Start({});
    EXPECT_EQ(Buttons().ZoneHelpViewer, &ShowHelp);
    EXPECT_FALSE(Help().HelpEnabled);
}

TEST_F(FrameTest, StartUpCutsListColumnsKeepingTheHotLetterMarkupBalanced) {
    Start({});
    TListHead* lines = nullptr;
    ListNew(lines);
    ListAddStr(lines, "a~bc~d");
    TListHead* cut = nullptr;
    ListCutColumns(lines, cut, 3, 1, 4, 1);
    ASSERT_NE(cut, nullptr);
    // In "a~bc~d" the wanted letters are the third and fourth characters. The result also carries
    // the tilde that stood before them, so that "bc" is still marked.
    EXPECT_EQ(ListGetStr(cut, 1), "~bc");
    // The cut lines form a list of their own, so both lists are disposed.
    ListDispose(cut);
    ListDispose(lines);
}

// One row: the parameters given to Start, the name asked for and the expected answer. The text in
// what only labels a failure.
struct SwitchCase {
    const char* what;
    std::vector<std::string> params;
    const char* name;
    bool present;
};

// Googletest builds a new fixture object for each row, so every row begins with its own Start and
// command line.
class IsSwitchTable : public FrameTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(IsSwitchTable, FindsWholeWordsInAnyCase) {
    const SwitchCase& c = GetParam();
    Start(c.params);
    EXPECT_EQ(IsSwitch(c.name), c.present) << c.what;
}

// The two near misses fix the meaning of a whole word from both sides: "/DE" must not match the
// longer "/DEMO", nor "/DDX" the shorter "/DD". In the tab row a single parameter holds two words,
// so a tab has to separate words as a blank does.
INSTANTIATE_TEST_SUITE_P(
    Words, IsSwitchTable,
    ::testing::Values(SwitchCase{"exact", {"/NoMouse"}, "/NoMouse", true},
                      SwitchCase{"lower case on the command line", {"/nomouse"}, "/NoMouse", true},
                      SwitchCase{"lower case asked", {"/NOMOUSE"}, "/nomouse", true},
                      SwitchCase{"blanks around the name", {"/pc"}, "  /pc ", true},
                      SwitchCase{"a word in the middle", {"F=x1", "/DD", "/DEMO"}, "/DD", true},
                      SwitchCase{"tab-separated words", {"/XMS-\t/Pages+"}, "/Pages+", true},
                      SwitchCase{"a prefix is not the word", {"/DEMO"}, "/DE", false},
                      SwitchCase{"a longer name is not the word", {"/DD"}, "/DDX", false},
                      SwitchCase{"no parameters", {}, "/DD", false}));

// An empty value is expected both for the bare prefix and for no matching word, so a caller can't
// tell these two apart by the result.
struct ValueCase {
    const char* what;
    std::vector<std::string> params;
    const char* prefix;
    const char* value;
};

class SwitchValueTable : public FrameTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SwitchValueTable, GivesTheRestOfTheFirstMatchingWordUpperCased) {
    const ValueCase& c = GetParam();
    Start(c.params);
    EXPECT_EQ(SwitchValue(c.prefix), c.value) << c.what;
}

// The rest is cut off behind the prefix and upper-cased: "/CCab" with "/CC" gives "AB". With "/CC1
// /CC2" the search stops at the first word and gives "1".
INSTANTIATE_TEST_SUITE_P(
    Prefixes, SwitchValueTable,
    ::testing::Values(ValueCase{"number", {"/CC3"}, "/CC", "3"},
                      ValueCase{"lower-case word and prefix", {"/cc12"}, "/cc", "12"},
                      ValueCase{"rest upper-cased", {"/CCab"}, "/CC", "AB"},
                      ValueCase{"first of two", {"/CC1", "/CC2"}, "/CC", "1"},
                      ValueCase{"the prefix alone", {"/CC"}, "/CC", ""},
                      ValueCase{"no word with the prefix", {"/DD"}, "/CC", ""}));

// ---------------------------------------------------------------- ReadSwitches

struct Settings {
    std::uint8_t memMode;
    bool haltOnMemError;
    bool saveBack;
    bool reDrawAll;
    bool usePages;
    int clearColor;
};

// Googletest prints both sides of a failed comparison through this operator. The memory mode is
// converted to int because a std::uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << "MemMode " << int(s.memMode) << ", HaltOnMemError " << s.haltOnMemError
              << ", SaveBack " << s.saveBack << ", ReDrawAll " << s.reDrawAll << ", UsePages "
              << s.usePages << ", ClearColor " << s.clearColor;
}
// EXPECT_EQ on whole Settings needs this. A field added to the struct has to be added here too, or
// a difference in it would pass unnoticed.
bool operator==(const Settings& a, const Settings& b) {
    return a.memMode == b.memMode && a.haltOnMemError == b.haltOnMemError &&
           a.saveBack == b.saveBack && a.reDrawAll == b.reDrawAll && a.usePages == b.usePages &&
           a.clearColor == b.clearColor;
}

// Collects the settings from the three objects that hold them. The values are matched to the
// fields by position, so their order must follow the declaration of Settings.
Settings Current() {
    return Settings{VMM().MemMode,       VMM().HaltOnMemError, WinsMan().SaveBack,
                    WinsMan().ReDrawAll, WinsMan().UsePages,   GrLayer().ClearColor};
}

struct ReadCase {
    const char* line;
    Settings expected;
};

class ReadSwitchesTable : public FrameTest, public ::testing::WithParamInterface<ReadCase> {};

// Starting point of every row: XMS allowed, halt on, SaveBack on, ReDrawAll off,
// UsePages off, ClearColor 7 (so that UsePages := ReDrawAll shows).
TEST_P(ReadSwitchesTable, AppliesThePairsInTheirFixedOrder) {
    const ReadCase& c = GetParam();
    Start(Words(c.line));
    // The starting values are assigned after Start, so they replace whatever start-up left, and
    // the explicit ReadSwitches call below works from a known state.
    VMM().MemMode = mmXMS;
    VMM().HaltOnMemError = true;
    WinsMan().SaveBack = true;
    WinsMan().ReDrawAll = false;
    // This is the opposite of ReDrawAll. The row with an empty command line expects false, which
    // shows that ReadSwitches copies ReDrawAll into UsePages when no page switch is given.
    WinsMan().UsePages = true;
    GrLayer().ClearColor = 7;
    ReadSwitches();
    EXPECT_EQ(Current(), c.expected) << "command line: " << c.line;
}

// For a contradictory pair the winner doesn't depend on the order of the words: "/XMS+" beats
// "/XMS-" both ways round, "/SaveBack+" beats "/SaveBack-", "/ReDraw-" beats "/ReDraw+" and
// "/Pages-" beats "/Pages+". "/ReDraw+" alone also turns UsePages on, but an explicit "/Pages-"
// still turns it off again. A colour that isn't wholly a number, as in "/CCx", "/CC" or "/CC3x",
// leaves the 7 in place.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadSwitchesTable,
    ::testing::Values(ReadCase{"", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/XMS-", {mmNoXMS, true, true, false, false, 7}},
                      ReadCase{"/XMS- /XMS+", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/XMS+ /XMS-", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/NoHalt", {mmXMS, false, true, false, false, 7}},
                      ReadCase{"/SaveBack-", {mmXMS, true, false, false, false, 7}},
                      ReadCase{"/SaveBack+ /SaveBack-", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/ReDraw+", {mmXMS, true, true, true, true, 7}},
                      ReadCase{"/ReDraw- /ReDraw+", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/ReDraw- /Pages+", {mmXMS, true, true, false, true, 7}},
                      ReadCase{"/ReDraw+ /Pages-", {mmXMS, true, true, true, false, 7}},
                      ReadCase{"/Pages- /Pages+", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/cc3", {mmXMS, true, true, false, false, 3}},
                      ReadCase{"/CC15", {mmXMS, true, true, false, false, 15}},
                      ReadCase{"/CCx", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/CC", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/CC3x", {mmXMS, true, true, false, false, 7}},
                      ReadCase{"/CC000000000000000000035", {mmXMS, true, true, false, false, 3}},
                      ReadCase{"/nohalt /xms- /saveback- /redraw+ /cc2",
                               {mmNoXMS, false, false, true, true, 2}}));

TEST_F(FrameTest, DD_RecordsIntoTheTemporaryDirectoryUnlessDemoIsGiven) {
    Start({"/DD"});
    ReadSwitches();
    EXPECT_EQ(Keyboard().DemoMode, 1);
    EXPECT_EQ(Keyboard().DemoFile, home / "tmp/mubral.dem");
    // Ends the first run before the next Start begins another one in the same process.
    RunExitProcs();

    Start({"/DD", "/DEMO"});
    ReadSwitches();
    EXPECT_EQ(Keyboard().DemoMode, 0);

    // The same two switches the other way round: "/DEMO" suppresses the recording wherever it
    // stands.
    Start({"/DEMO", "/DD"});
    ReadSwitches();
    EXPECT_EQ(Keyboard().DemoMode, 0);
}

TEST_F(FrameTest, DD_RecordingIsWrittenAtTheNormalEnd) {
    // The second argument is the host's input script; its two letters are the keys that GetKey
    // returns and the recorder stores.
    Start({"/DD"}, "text ab");
    ReadSwitches();
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(GetKey(), 'b');
    // The file is read only after the exit chain has run, since that is when the recording is
    // expected to be on disk.
    RunExitProcs();
    // Two keys of four bytes each.
    EXPECT_EQ(ReadAll(home / "tmp/mubral.dem").size(), 8u);
}

TEST_F(FrameTest, ScrollLockOnTurnsTheKeyClickOff) {
    Start({}, "key ScrollLock");
    // The scripted key has to be taken in before ReadSwitches looks at the lock state. The
    // assertion below stops the test if the lock isn't on, as the final check would then prove
    // nothing.
    host::PumpInput(50, true);
    ASSERT_TRUE(LockKeyOn(3));
    ReadSwitches();
    EXPECT_FALSE(Keyboard().KeyClick);
}

TEST_F(FrameTest, ScrollLockOffLeavesTheKeyClick) {
    Start({});
    ReadSwitches();
    EXPECT_TRUE(Keyboard().KeyClick);
}

// ---------------------------------------------------------------- SetGraph

struct GraphCase {
    // One row: the command line, the highest y coordinate of the mode it opens, and the three
    // window settings expected at that height.
    const char* line;
    int maxY;
    bool saveBack, reDrawAll, usePages;
};

class SetGraphTable : public FrameTest, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(SetGraphTable, OpensTheModeAndSetsTheWindowDefaultsByHeight) {
    const GraphCase& c = GetParam();
    Start(Words(c.line));
    // Cleared beforehand, so that the rows expecting true show SetGraph itself turning pages on.
    WinsMan().UsePages = false;
    SetGraph();
    EXPECT_EQ(graph::GetMaxY(), c.maxY) << c.line;
    EXPECT_EQ(WinsMan().SaveBack, c.saveBack) << c.line;
    EXPECT_EQ(WinsMan().ReDrawAll, c.reDrawAll) << c.line;
    EXPECT_EQ(WinsMan().UsePages, c.usePages) << c.line;
}

// The three settings follow the height reached, not the adapter named: "/EGA" alone gives 199 and
// keeps SaveBack without pages, while "/ega /hi" gives 349 and the same settings as the empty
// command line. ReDrawAll is on in all four rows.
INSTANTIATE_TEST_SUITE_P(Modes, SetGraphTable,
                         ::testing::Values(GraphCase{"", 349, false, true, true},
                                           GraphCase{"/VGA /HI", 479, false, true, true},
                                           GraphCase{"/EGA", 199, true, true, false},
                                           GraphCase{"/ega /hi", 349, false, true, true}));

TEST_F(FrameTest, SetGraph_ShowsTheHandCursorWhenThereIsAMouse) {
    Start({});
    SetGraph();
    EXPECT_TRUE(Mouse().MousePresent);
    EXPECT_EQ(Mouse().CursorShape, 1);
    EXPECT_TRUE(MouseCursorVisible());
}

TEST_F(FrameTest, SetGraph_NoMouseLeavesTheMouseAlone) {
    Start({"/NoMouse"});
    SetGraph();
    EXPECT_FALSE(Mouse().MousePresent);
    EXPECT_TRUE(Mouse().NoMouse);
}

TEST_F(FrameTest, SetGraph_PicksTheDialogColoursForTheDevice) {
    Start({});
    // Reset after start-up, so that the colours checked below must come from SetGraph.
    Buttons().ButtonColours = TButtonColours{};
    SetGraph();
    EXPECT_EQ(Buttons().ButtonColours.Caption, 14);
    EXPECT_EQ(Buttons().ButtonColours.Fill, 8);
}

TEST_F(FrameTest, SetGraph_WithoutAnAdapterEndsAsAFailedStartAndLogsWhere) {
    Start({});
    // The log may already hold text from earlier runs. Its size is noted so that only what this
    // run appends is searched.
    const std::size_t logBefore = ReadAll(HostPath(ErrorLogName())).size();
    ::setenv("OPTIGRAD_ADAPTER", "NONE", 1);
    // SetGraph ends the process when it fails, so it runs in a child whose exit code and output
    // can be examined. An exit code of 5 would mean that SetGraph had returned.
    testfiles::ChildResult r = testfiles::RunChild([] {
        SetGraph();
        return 5;  // not reached: SetGraph ends the program
    });
    ::unsetenv("OPTIGRAD_ADAPTER");
    EXPECT_EQ(r.exitCode, ExitStartFailed);
    EXPECT_NE(r.output.find("Ошибка графики : "), std::string::npos) << r.output;
    const std::string log = ReadAll(HostPath(ErrorLogName())).substr(logBefore);
    EXPECT_NE(log.find("in SetGraph"), std::string::npos) << cp866::ToUtf8(log);
}

TEST_F(FrameTest, SetGraph_ADetectedCgaTakesTheBitmapFontForMenusAndDialogs) {
    Start({});
    // Both fonts start at 1, so that the zeros expected below can only come from the choice made
    // for this adapter.
    GrLayer().Fonts.Menu.Font = 1;
    GrLayer().Fonts.Dialog.Font = 1;
    ::setenv("OPTIGRAD_ADAPTER", "CGA", 1);
    // The adapter variable surrounds just this call; left set, it would change the mode that later
    // tests in this process detect.
    SetGraph();
    ::unsetenv("OPTIGRAD_ADAPTER");
    EXPECT_EQ(graph::GetMaxY(), 199);
    // A highest colour of 1 leaves just the colours 0 and 1, which is why the button caption and
    // fill must be these two.
    EXPECT_EQ(graph::GetMaxColor(), 1);
    EXPECT_EQ(GrLayer().Fonts.Menu.Font, 0);
    EXPECT_EQ(GrLayer().Fonts.Dialog.Font, 0);
    EXPECT_EQ(Buttons().ButtonColours.Caption, 0) << "two colours: the plain button colours";
    EXPECT_EQ(Buttons().ButtonColours.Fill, 1);
}

TEST_F(FrameTest, TraceOn_WritesTheFramesTraceLines) {
    Start({});
    // The child gives the test the text written by the frame and keeps TraceOn from staying set in
    // the test process.
    testfiles::ChildResult r = testfiles::RunChild([] {
        ComFace().TraceOn = true;
        FrameInit();
        SetGraph();
        return 0;
    });
    EXPECT_NE(r.output.find("Init ComFace"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SetGraph "), std::string::npos) << r.output;
}

// ---------------------------------------------------------------- LoadFonts

struct ScaleCase {
    int maxY, h, v;
};

// CharScaleFor works from the height alone and returns its results through references, so no frame
// has to be started.
class CharScaleTable : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CharScaleTable, FollowsTheScreenHeight) {
    const ScaleCase& c = GetParam();
    int h = 0, v = 0;
    CharScaleFor(c.maxY, h, v);
    EXPECT_EQ(h, c.h) << "GetMaxY " << c.maxY;
    EXPECT_EQ(v, c.v) << "GetMaxY " << c.maxY;
}

// Both scales change between 200 and 201. Further up only the vertical scale changes, from 55 to
// 81, and the rows place that step somewhere above 400 and no higher than 479.
INSTANTIATE_TEST_SUITE_P(Heights, CharScaleTable,
                         ::testing::Values(ScaleCase{199, 47, 40}, ScaleCase{200, 47, 40},
                                           ScaleCase{201, 49, 55}, ScaleCase{349, 49, 55},
                                           ScaleCase{400, 49, 55}, ScaleCase{479, 49, 81},
                                           ScaleCase{600, 49, 81}));

TEST_F(FrameTest, LoadFonts_ScalesTheStrokedSlotsAndSlotTwoMore) {
    Start({});
    SetGraph();
    // LoadFonts comes after SetGraph because the scales depend on the open mode: the default
    // height of 349 gives 49 and 55.
    LoadFonts();
    EXPECT_EQ(GrLayer().CharSizeX.Mult, 49);
    EXPECT_EQ(GrLayer().CharSizeY.Mult, 55);
    int mx = 0, dx = 0, my = 0, dy = 0;
    // Each scale is a multiplier over a divisor, so 49 over 100 draws the stroked font at 0.49 of
    // its width.
    GrGetSlotScale(1, mx, dx, my, dy);
    EXPECT_EQ(mx, 49);
    EXPECT_EQ(my, 55);
    EXPECT_EQ(dx, 100);
    GrGetSlotScale(2, mx, dx, my, dy);
    EXPECT_EQ(mx, 132);  // 49 x 2.7 = 132.3
    EXPECT_EQ(my, 149);  // 55 x 2.7 = 148.5, rounded up
    GrGetSlotScale(0, mx, dx, my, dy);
    EXPECT_EQ(mx, 100) << "the bitmap font keeps its own size";
}

TEST_F(FrameTest, LoadFonts_ReadsTheFontSectionOnTallScreens) {
    Start({});
    WriteIniInt("Шрифты"_cp, "Шрифт меню"_cp, 3, IniPath());
    WriteIniInt("Шрифты"_cp, "Шрифт просмотра"_cp, 4, IniPath());
    // The font numbers are already in the settings file here, and the default mode is tall enough
    // for LoadFonts to read them.
    SetGraph();
    LoadFonts();
    EXPECT_EQ(GrLayer().Fonts.Menu.Font, 3);
    EXPECT_EQ(GrLayer().Fonts.Viewer.Font, 4);
    EXPECT_EQ(GrLayer().Fonts.Menu.Size, 1);
    EXPECT_TRUE(GrLayer().Fonts.Read);
}

TEST_F(FrameTest, LoadFonts_UsesTheBitmapFontOnLowScreensWithoutReading) {
    Start({"/EGA"});
    // This entry is a decoy: at height 199 the font section must not be read, so the menu font has
    // to stay 0 rather than become 3.
    WriteIniInt("Шрифты"_cp, "Шрифт меню"_cp, 3, IniPath());
    SetGraph();
    LoadFonts();
    EXPECT_EQ(GrLayer().Fonts.Menu.Font, 0);
    EXPECT_EQ(GrLayer().Fonts.Dialog.Font, 0);
    EXPECT_EQ(GrLayer().Fonts.Help.Font, 0);
    EXPECT_EQ(GrLayer().Fonts.WindowTitle.Font, 0);
    EXPECT_FALSE(GrLayer().Fonts.Read);
    EXPECT_EQ(GrLayer().CharSizeX.Mult, 47);
}

TEST_F(FrameTest, LoadFonts_FontSwitchForcesTheMenuFont) {
    // "/EGA" alone leaves the menu font at 0, as the test above shows, so the 1 expected here must
    // come from "/FONT".
    Start({"/EGA", "/FONT"});
    SetGraph();
    LoadFonts();
    EXPECT_EQ(GrLayer().Fonts.Menu.Font, 1);
}

// ---------------------------------------------------------------- desktop

class DesktopTest : public FrameTest {
  protected:
    // Reads a colour number straight from the memory of the active page, which is stored row by
    // row. Both coordinates must lie inside the page.
    std::uint8_t Pixel(int x, int y) {
        const graph::PageView v = graph::GetPageView(graph::GetActivePage());
        return v.pixels[y * v.width + x];
    }
    void ExpectBands() {
        // 15 bands of 349 div 15 = 23 lines in colours 1 ... 15.
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(Pixel(5, i * 23 + 1), i + 1) << "band " << i;
            EXPECT_EQ(Pixel(600, i * 23 + 22), i + 1) << "band " << i;
        }
    }
};

TEST_F(DesktopTest, DrawsColourBandsWithoutThePattern) {
    Start({});
    SetGraph();
    ComFace().DoPattern = false;
    OpenDesktop(true);
    ASSERT_NE(DesktopWindow(), 0u);
    ExpectBands();
}

TEST_F(DesktopTest, TheDesktopWindowRepaintsItself) {
    Start({});
    SetGraph();
    ComFace().DoPattern = false;
    OpenDesktop(true);
    const WindowRec* w = WinFind(DesktopWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Style, wsDesktopWindow);
    // Wipes the bands drawn at opening, so that those found afterwards must have been painted by
    // WinRedrawAll through the desktop window.
    graph::ClearDevice();
    WinRedrawAll();
    ExpectBands();
}

TEST_F(DesktopTest, DrawsThePatternInColourEight) {
    Start({});
    SetGraph();
    ComFace().DoPattern = true;
    OpenDesktop(true);
    int eights = 0, others = 0;
    // Every third pixel in both directions is enough to see which colours occur on the 640 by 350
    // screen.
    for (int y = 0; y < 350; y += 3)
        for (int x = 0; x < 640; x += 3) {
            const int p = Pixel(x, y);
            // Colour 0 and the clear colour count as background. At least one sample must be 8,
            // and none may have a colour besides these three.
            if (p == 8)
                ++eights;
            else if (p != 0 && p != GrLayer().ClearColor)
                ++others;
        }
    EXPECT_GT(eights, 0);
    EXPECT_EQ(others, 0);
}

TEST_F(DesktopTest, OpensOneDesktopOnly) {
    Start({});
    SetGraph();
    OpenDesktop(true);
    const std::uint32_t first = DesktopWindow();
    // A second call must leave the first window in place: the same handle, and still one entry in
    // the window list.
    OpenDesktop(true);
    EXPECT_EQ(DesktopWindow(), first);
    EXPECT_EQ(WinsMan().WinList.Count(), 1);
}

TEST_F(DesktopTest, PcSwitchChoosesTheAlternativeColours) {
    Start({"/pc"});
    SetGraph();
    // With false the colours are still chosen but no window is opened, so the handle stays 0.
    OpenDesktop(false);
    EXPECT_EQ(DesktopWindow(), 0u);
    EXPECT_EQ(GrLayer().HotColor, 14);
    EXPECT_EQ(GrLayer().DialogTextColor, 0);
    EXPECT_EQ(Buttons().ButtonColours.Caption, 0);
    EXPECT_EQ(Buttons().ButtonColours.Fill, 9);
    EXPECT_EQ(Buttons().ButtonColours.Light, 15);
    EXPECT_EQ(Buttons().ButtonColours.Dark, 1);
}

TEST_F(DesktopTest, WithoutPcTheStandardColours) {
    Start({});
    SetGraph();
    OpenDesktop(false);
    EXPECT_EQ(GrLayer().HotColor, 12);
    EXPECT_EQ(GrLayer().DialogTextColor, 8);
}

// ---------------------------------------------------------------- FrameInit and the exit chain

int KeyFilterTwice(int key) {
    return key * 2;
}

TEST_F(FrameTest, FrameInit_InstallsTheDiskBoxAndTheDemoEnd) {
    Start({});
    EXPECT_EQ(VMM().MemIOErrorFunc, &DiskErrorBox);
    EXPECT_EQ(Keyboard().DemoEndHook, &DemoEnd);
}

TEST_F(FrameTest, DemoEnd_PutsTheDefaultKeyFilterAndTheStatusLabelBack) {
    Start({});
    SetGraph();
    OpenStatusLine(ScreenRec{0, 330, 639, 349});
    // A different text is shown first, so that the label found at the end must have been put back
    // by DemoEnd.
    ShowStatus("other", 0, 0);
    Keyboard().KeyFilter = &KeyFilterTwice;
    DemoEnd();
    EXPECT_EQ(Keyboard().KeyFilter, nullptr);
    EXPECT_EQ(Menus().StatusText, StatusLabel);
}

// Exit procedures are plain function pointers without captures, so the two below report what they
// saw through these variables.
std::vector<std::string> order;
// The initial values are the opposite of what the test expects, so a procedure that never ran
// would fail the checks.
bool iniAtA = true, iniAtB = false;
std::uint8_t attrAtA = 0, attrAtB = 0;
std::string iniPath;

void ProcA() {
    order.push_back("A");
    iniAtA = Exists(iniPath);
    attrAtA = CrtState().TextAttr;
}
void ProcB() {
    order.push_back("B");
    iniAtB = Exists(iniPath);
    attrAtB = CrtState().TextAttr;
}

// The chain runs from its end to its start. ProcA is appended and ProcB is put at the front, which
// gives the order ProcA, SaveSettings, FrameDone, ProcB. Each procedure notes whether the settings
// file exists and which text attribute is set, and so shows which frame steps came before it.
TEST_F(FrameTest, ExitChain_SaveSettingsRunsAfterLaterProcsAndFrameDoneLast) {
    Start({});
    iniPath = IniPath();
    order.clear();
    const std::uint8_t startAttr = CrtState().TextAttr;
    // Flipping the low four bits gives a value sure to differ from the one at start; 0x07, for
    // example, would become 0x08.
    CrtState().TextAttr = static_cast<std::uint8_t>(startAttr ^ 0x0F);
    AddExitProc(&ProcA);        // after SaveSettings: runs before it
    InsertExitProc(&ProcB, 1);  // first, ahead of FrameDone: runs after it
    RunExitProcs();
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(iniAtA) << "SaveSettings has not run yet";
    EXPECT_TRUE(iniAtB) << "SaveSettings has run";
    EXPECT_EQ(attrAtA, startAttr ^ 0x0F) << "FrameDone has not run yet";
    EXPECT_EQ(attrAtB, startAttr) << "FrameDone has put the attribute back";
}

TEST_F(FrameTest, ExitChain_SavesTheLiveSettings) {
    Start({});
    WinsMan().ReDrawAll = true;
    GrLayer().ClearColor = 3;
    ComFace().DoPattern = false;
    Keyboard().KeyClick = false;
    VMM().MemMode = mmNoXMS;
    RunExitProcs();
    const std::string ini = IniPath();
    // The fallbacks passed to these reads, an empty string and -1, differ from every expected
    // value, so a key that was not written fails the check.
    EXPECT_EQ(ReadIniString("GDI", "ReDrawAll", "", ini), "Yes");
    EXPECT_EQ(ReadIniInt("Screen", "ClearColor", -1, ini), 3);
    EXPECT_EQ(ReadIniString("Screen", "DoPattern", "", ini), "No");
    EXPECT_EQ(ReadIniString("Звук"_cp, "Звук"_cp, "", ini), "No");
    EXPECT_EQ(ReadIniString("VMM", "UseXMS", "", ini), "No");
}

// ---------------------------------------------------------------- network seam

struct NetLog {
    // The hooks below capture nothing, so they record their calls in this shared object, which the
    // test clears before use.
    std::vector<int> set;
    int checks = 0;
} net;

TEST_F(FrameTest, Network_ModeSavedAndSetToThreeAtStartRestoredAtTheEnd) {
    Start({});
    net = NetLog{};
    FrameNetHooks hooks;
    // The mode reported here is the one FrameDone has to put back, hence the final sequence of 3
    // and then 1.
    hooks.GetBroadcastMode = [] { return 1; };
    hooks.SetBroadcastMode = [](int mode) { net.set.push_back(mode); };
    hooks.CheckMessages = [] { ++net.checks; };
    SetFrameNetHooks(hooks);  // as the network unit does before the frame starts
    FrameInit();
    EXPECT_EQ(net.set, std::vector<int>{3});
    RunIdleProcs();
    EXPECT_GT(net.checks, 0) << "the message check runs in idle time";
    FrameDone();
    EXPECT_EQ(net.set, (std::vector<int>{3, 1}));
    // Removes the hooks, so that later tests run without a network.
    SetFrameNetHooks(FrameNetHooks{});
}

}  // namespace
