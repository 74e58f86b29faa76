// The text viewer: its key table in both modes, and whole runs driven by keys and
// clicks that check the page copy it leaves attached, the scroll bars, the chosen
// line and the interrupted drawing.
#include "dialogs/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/gredstr.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/strutil.h"
#include "tests/dialogs/choice_fixture.h"

namespace {

using namespace dlgtest;
// Builds a list in the order given, with lines counted from 1. The caller owns it and must release
// it with ListDispose.
TListHead* MakeList(const std::vector<std::string>& lines) {
    TListHead* l = nullptr;
    ListNew(l);
    for (const std::string& s : lines) ListAddStr(l, s);
    return l;
}

// Each text holds its own line number, so a check on the text of a page also tells which part of
// the list it shows. For n = 0 the list is empty.
TListHead* NumberedList(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
    return MakeList(lines);
}

// ---------------------------------------------------------------- ViewerKey

struct KeyCase {
    const char* what;
    int mode;
    int32_t lines;
    int32_t top, row;
    int16_t column;
    int key;
    // What ViewerKey tells the loop: -1 ends the viewer, 1 asks for a redraw, 2 means that nothing
    // changed. The 0 after a resize has its own test below.
    int answer;
    int32_t expectTop, expectRow;
    int16_t expectColumn;
};

// GoogleTest finds this function by the type of its argument and prints the label with it. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

class ViewerKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ViewerKeys, MoveAsTheTableSays) {
    const KeyCase& c = GetParam();
    ListsInit();
    TListHead* list = NumberedList(c.lines);
    ViewerState s;
    s.list = list;
    s.mode = c.mode;
    s.top = c.top;
    s.row = c.row;
    s.column = c.column;
    // One page height for the whole table. With 100 lines the last full page starts at 100 - 20 +
    // 1 = 81, a number that many rows rely on.
    s.pageRows = 20;
    const int answer = ViewerKey(c.key, s);
    EXPECT_EQ(answer, c.answer) << c.what << ", " << host::KeyCodeName(c.key);
    EXPECT_EQ(s.top, c.expectTop) << c.what;
    EXPECT_EQ(s.row, c.expectRow) << c.what;
    EXPECT_EQ(s.column, c.expectColumn) << c.what;
    ListDispose(list);
}

constexpr int V = ViewMode, C = ChooseMode;

INSTANTIATE_TEST_SUITE_P(
    Table, ViewerKeys,
    ::testing::Values(
        KeyCase{"view Down scrolls", V, 100, 1, 1, 1, kc::Down, 1, 2, 1, 1},
        KeyCase{"view Down past the last page", V, 100, 95, 1, 1, kc::Down, 1, 96, 1, 1},
        KeyCase{"view Down stops with the last line on top", V, 100, 100, 1, 1, kc::Down, 2, 100, 1,
                1},
        KeyCase{"view Up at the top", V, 100, 1, 1, 1, kc::Up, 2, 1, 1, 1},
        KeyCase{"view PgDn a page", V, 100, 1, 1, 1, kc::PgDn, 1, 21, 1, 1},
        KeyCase{"view PgDn onto the last line", V, 100, 81, 1, 1, kc::PgDn, 1, 100, 1, 1},
        KeyCase{"view PgDn already there", V, 100, 100, 1, 1, kc::PgDn, 2, 100, 1, 1},
        KeyCase{"view PgUp a page", V, 100, 50, 1, 1, kc::PgUp, 1, 30, 1, 1},
        KeyCase{"view PgUp to the first line", V, 100, 15, 1, 1, kc::PgUp, 1, 1, 1, 1},
        KeyCase{"view PgUp at the top", V, 100, 1, 1, 1, kc::PgUp, 2, 1, 1, 1},
        KeyCase{"view Ctrl-End shows the last line alone", V, 100, 3, 1, 1, kc::CtrlEnd, 1, 100, 1,
                1},
        KeyCase{"view Ctrl-PgUp to the top", V, 100, 30, 1, 1, kc::CtrlPgUp, 1, 1, 1, 1},
        KeyCase{"view End goes to column 40", V, 100, 1, 1, 1, kc::End, 1, 1, 1, 40},
        KeyCase{"view End at column 40", V, 100, 1, 1, 40, kc::End, 2, 1, 1, 40},
        KeyCase{"view Home back to column 1", V, 100, 1, 1, 40, kc::Home, 1, 1, 1, 1},
        KeyCase{"view Right to 255", V, 100, 1, 1, 254, kc::Right, 1, 1, 1, 255},
        KeyCase{"view Right at 255", V, 100, 1, 1, 255, kc::Right, 2, 1, 1, 255},
        KeyCase{"view Tab eight on", V, 100, 1, 1, 246, kc::Tab, 1, 1, 1, 254},
        KeyCase{"view Tab beyond 246", V, 100, 1, 1, 247, kc::Tab, 2, 1, 1, 247},
        KeyCase{"view Backspace eight back", V, 100, 1, 1, 20, kc::Backspace, 1, 1, 1, 12},
        KeyCase{"view Backspace to column 1", V, 100, 1, 1, 5, kc::Backspace, 1, 1, 1, 1},
        KeyCase{"view a letter redraws only", V, 100, 7, 1, 1, 'l', 1, 7, 1, 1},
        KeyCase{"view Enter ends", V, 100, 7, 1, 1, kc::Enter, -1, 7, 1, 1},
        KeyCase{"choose Down moves the row", C, 100, 1, 3, 1, kc::Down, 1, 1, 4, 1},
        KeyCase{"choose Down on the last row scrolls", C, 100, 1, 20, 1, kc::Down, 1, 2, 20, 1},
        KeyCase{"choose Down on the last line", C, 100, 81, 20, 1, kc::Down, 1, 81, 20, 1},
        KeyCase{"choose Down in a short list", C, 5, 1, 5, 1, kc::Down, 1, 1, 5, 1},
        KeyCase{"choose Up on the first row scrolls", C, 100, 10, 1, 1, kc::Up, 1, 9, 1, 1},
        KeyCase{"choose PgDn a page", C, 100, 1, 4, 1, kc::PgDn, 1, 21, 4, 1},
        KeyCase{"choose PgDn onto the last page", C, 100, 70, 4, 1, kc::PgDn, 1, 81, 4, 1},
        KeyCase{"choose PgDn on the last page", C, 100, 81, 4, 1, kc::PgDn, 1, 81, 20, 1},
        KeyCase{"choose PgUp on the first page", C, 100, 1, 9, 1, kc::PgUp, 1, 1, 1, 1},
        KeyCase{"choose PgUp a page", C, 100, 30, 9, 1, kc::PgUp, 1, 10, 9, 1},
        KeyCase{"choose Ctrl-End", C, 100, 1, 1, 1, kc::CtrlEnd, 1, 81, 20, 1},
        KeyCase{"choose Ctrl-End in a short list", C, 5, 1, 1, 1, kc::CtrlPgDn, 1, 1, 5, 1},
        KeyCase{"choose Ctrl-Home", C, 100, 50, 7, 1, kc::CtrlHome, 1, 1, 1, 1},
        KeyCase{"choose Home is the first row", C, 100, 50, 7, 1, kc::Home, 1, 50, 1, 1},
        KeyCase{"choose End is the last row", C, 100, 50, 7, 1, kc::End, 1, 50, 20, 1},
        KeyCase{"choose End in a short page", C, 100, 95, 1, 1, kc::End, 1, 95, 6, 1},
        KeyCase{"choose Right at 255 redraws", C, 100, 1, 1, 255, kc::Right, 1, 1, 1, 255},
        KeyCase{"choose Esc ends", C, 100, 1, 2, 1, kc::Esc, -1, 1, 2, 1}));

// A resize has an answer of its own, 0, because it is neither an end nor a plain redraw. Only Esc
// sets escaped; the -1 alone does not tell it from Enter, which answers -1 too.
TEST(ViewerKey, EscSetsEscapedAndF5AnswersResized) {
    TListHead* list = NumberedList(3);
    ViewerState s;
    s.list = list;
    EXPECT_EQ(ViewerKey(kc::Esc, s), -1);
    EXPECT_TRUE(s.escaped);
    EXPECT_EQ(ViewerKey(kc::F5, s), 0);
    ListDispose(list);
}

// The search starts below the current line. From alpha, 'a' finds apple (3), then passes Avocado
// because of its capital and finds apricot (6), and a third one finds nothing and stays. 'b' gives
// beta (7); another 'b' does not go round to banana, nor 'A' back to Avocado. The answer is 1 also
// when nothing was found.
TEST(ViewerKey, LetterSearchGoesDownAndDoesNotWrap) {
    TListHead* list =
        MakeList({"alpha", "  banana", "apple", "Avocado", "cherry", "apricot", "beta"});
    ViewerState s;
    s.list = list;
    s.mode = ChooseMode;
    // Smaller than the list of seven, so a hit can lie below the page. The search must then move
    // top as well, and the check on row in the loop makes sure that the chosen row stays on the
    // page.
    s.pageRows = 3;
    struct Step {
        int key;
        int32_t current;
    } steps[] = {{'a', 3}, {'a', 6}, {'a', 6}, {'b', 7}, {'b', 7}, {'A', 7}};
    for (const Step& st : steps) {
        EXPECT_EQ(ViewerKey(st.key, s), 1);
        EXPECT_EQ(s.Current(), st.current) << "after '" << static_cast<char>(st.key) << "'";
        EXPECT_LE(s.row, s.pageRows);
    }
    s.top = 1;
    s.row = 1;
    ViewerKey('b', s);
    EXPECT_EQ(s.Current(), 2) << "blanks before the first letter do not count";
    ViewerKey('A', s);
    EXPECT_EQ(s.Current(), 4) << "case counts";
    ListDispose(list);
}

// ---------------------------------------------------------------- whole runs

class ViewerRun : public DialogTest {
  protected:
    // The base fixture comes first, then the string editor and the viewer are initialised, and the
    // window is created and opened last. The handle is kept for all the helpers of this class.
    void SetUp() override {
        DialogTest::SetUp();
        GrEdStrInit();
        ViewerInit();
        window = WinCreate(40, 20, 440, 300, "Просмотр"_cp, "", wsFull);
        WinOpen(window);
    }
    // Takes things down in the reverse order: the windows with their page copies, then the test's
    // list, and the base fixture last.
    void TearDown() override {
        WinCloseAll();  // releases the page copy
        ListDispose(list);
        DialogTest::TearDown();
    }

    int16_t Run(int mode, const std::string& script) {
        UseScript(script);
        // Set back before each run, since a test may run the viewer several times and a true from
        // the run before would pass for the result of this one.
        escaped = false;
        // The viewer hides and shows the mouse cursor in pairs. An unequal balance afterwards
        // would mean that a path through it has left out one half of a pair.
        const int balance = Mouse().ShowBalance;
        const int16_t n = RunViewer(list, nullptr, mode, true, escaped, 0, window);
        EXPECT_EQ(Mouse().ShowBalance, balance) << "the mouse cursor is shown as before";
        return n;
    }

    // The page the viewer left attached to the window.
    std::vector<std::string> PageCopy() {
        std::vector<std::string> out;
        WinCore& core = WinFind(window)->Core;
        // The slot counts from 1 while the arrays count from 0, and a result below 1 means that
        // the viewer's draw procedure is not attached. The type is checked before the pointer is
        // taken for a list. In both cases the answer is an empty page.
        const int slot = WinDrawIndex(core, RedrawViewer);
        if (slot < 1 || core.DataType[slot - 1] != ListAttachment) return out;
        TListHead* page = static_cast<TListHead*>(core.Data[slot - 1]);
        for (int32_t i = 1; page && i <= page->Count; ++i) out.push_back(ListGetStr(page, i));
        return out;
    }

    ScreenRec Client() { return WinFind(window)->Core.ClientView; }
    // Rows of the page are 8 pixels high, and a part of a row at the bottom is not counted: y1 =
    // 40 and y2 = 285 give 245 / 8 = 30.
    int PageRows() { return (Client().y2 - Client().y1) / 8; }

    // Pixels of the text colour in row r (8 pixels high) of the client area.
    int InkInRow(const Screen& s, int r, int colour) {
        const ScreenRec c = Client();
        int n = 0;
        // Rows count from 0 here, unlike in ViewerState. Row 5 covers the pixel rows y1 + 40 to y1
        // + 47 over the full width of the client area.
        for (int y = c.y1 + r * 8; y < c.y1 + r * 8 + 8; ++y)
            for (int x = c.x1; x <= c.x2; ++x) n += At(s, x, y) == colour;
        return n;
    }

    uint32_t window = 0;
    // Set by the test and released in TearDown, after the windows are closed.
    TListHead* list = nullptr;
    bool escaped = false;
};

// The picture is compared as well as the answer, because 0 alone would not show whether an empty
// page had been drawn over the window.
TEST_F(ViewerRun, NoListReturnsZeroAndDrawsNothing) {
    const Screen before = Snap();
    uint32_t w = window;
    EXPECT_EQ(RunViewer(nullptr, nullptr, ViewMode, true, escaped, 0, w), 0);
    EXPECT_EQ(DifferingPixels(before, Snap()), 0);
}

TEST_F(ViewerRun, ShortListIsShownFromLineOneWhateverThePosition) {
    list = NumberedList(5);
    list->Position = 4;
    const int16_t n = Run(ViewMode, "key Enter");
    EXPECT_EQ(PageCopy(),
              (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4", "line 5"}));
    EXPECT_EQ(n, 4) << "the same line stays current";
    EXPECT_EQ(list->Position, 4);
}

TEST_F(ViewerRun, ViewDownScrollsUntilTheLastLineIsAloneOnTopAndUpComesBack) {
    list = NumberedList(100);
    std::string keys;
    for (int i = 0; i < 6; ++i) keys += "key PgDn\n";
    std::vector<std::string> alone;
    WhileWaiting() = [&] {
        // The page with one line is gone again when the viewer returns, so it has to be caught
        // while the viewer waits.
        if (PageCopy().size() == 1) alone = PageCopy();
    };
    Run(ViewMode, keys + "key Down\nkey Up\nkey Enter");
    EXPECT_EQ(alone, std::vector<std::string>{"line 100"});
    EXPECT_EQ(PageCopy(), (std::vector<std::string>{"line 99", "line 100"}));
    EXPECT_EQ(WinFind(window)->VertBar->Pos, 99) << "the bar follows the current line";
}

TEST_F(ViewerRun, EndShowsFromCharacterFortyAndHomeFromOne) {
    std::string wide;
    for (int i = 0; i < 60; ++i) wide += static_cast<char>('A' + i % 26);
    list = MakeList({wide, "short"});
    Run(ViewMode, "key End\nkey Enter");
    // Column 40 is index 39 of the string. The second line has only five characters and stays on
    // the page as an empty line instead of being left out.
    EXPECT_EQ(PageCopy(), (std::vector<std::string>{wide.substr(39), ""}));
    // The bar covers the table: column 40 lies past its last position, the one at
    // which the 60 characters end at the right edge.
    const int pageColumns = (Client().x2 - Client().x1 + 1) / 8;
    EXPECT_EQ(WinFind(window)->HorBar->Max, 60 - pageColumns + 1);
    // The page may stand further right than the bar can show. With 48 columns on the page the bar
    // ends at 60 - 48 + 1 = 13, and its thumb stays there while the text starts at column 40.
    EXPECT_EQ(WinFind(window)->HorBar->Pos, WinFind(window)->HorBar->Max);
    Run(ViewMode, "key Home\nkey Enter");
    EXPECT_EQ(PageCopy(), (std::vector<std::string>{wide, "short"}));
}

TEST_F(ViewerRun, ChooseEnterReturnsTheLineAndEscReturnsItEscaped) {
    list = NumberedList(30);
    EXPECT_EQ(Run(ChooseMode, "key Down\nkey Down\nkey Enter"), 3);
    EXPECT_FALSE(escaped);
    // 13 and 27 are the character codes of Enter and Esc. The line number is the same after both,
    // so a caller needs this key or escaped to tell a choice from leaving.
    EXPECT_EQ(EditField().LastExitKey, 13);
    list->Position = 1;
    EXPECT_EQ(Run(ChooseMode, "key Down\nkey Down\nkey Esc"), 3);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(EditField().LastExitKey, 27);
}

TEST_F(ViewerRun, ChooseHighlightIsTakenOffWhenTheViewerEnds) {
    list = NumberedList(30);
    Screen during;
    // Each wait replaces the picture, so what remains is the last one before Enter, with the
    // highlight already on row 2.
    WhileWaiting() = [&] { during = Snap(); };
    Run(ChooseMode, "key Down\nkey Enter");
    const Screen after = Snap();
    EXPECT_GT(DifferingPixels(during, after), 0);
    const ScreenRec c = Client();
    // The highlight covers row 2 while the viewer waits, and nothing afterwards.
    EXPECT_NE(At(during, c.x1 + 100, c.y1 + 8 + 4), GrLayer().ClearColor);
    EXPECT_EQ(At(after, c.x1 + 100, c.y1 + 8 + 4), GrLayer().ClearColor);
}

TEST_F(ViewerRun, AViewerInsideAnotherGivesTheOuterOneItsColourBack) {
    list = NumberedList(30);
    Viewer().ViewColour = GrLayer().AccentColor;  // as a choosing viewer around this one set it
    // A run in view mode draws in its own colour and must put back the one it found, since
    // ViewColour is shared by all viewers.
    Run(ViewMode, "key Enter");
    EXPECT_EQ(Viewer().ViewColour, GrLayer().AccentColor);
}

TEST_F(ViewerRun, RepaintKeepsTheColourThePageWasDrawnIn) {
    list = NumberedList(30);
    Run(ChooseMode, "key Enter");
    const Screen shown = Snap();
    // The shared colour is changed after the page was drawn. If the repaint used it, the page
    // would come back in the wrong colour, so the colour has to be kept with the page.
    Viewer().ViewColour = GrLayer().ViewTextColor;  // another viewer runs meanwhile
    WinSelect(window);
    GrClearView();
    WinRedrawAll();
    EXPECT_EQ(DifferingPixels(shown, Snap()), 0) << "the choosing page comes back in its colour";
    // The repaint may set the shared colour for its own drawing but has to restore it, or the
    // viewer that runs meanwhile would go on in the colour of this page.
    EXPECT_EQ(Viewer().ViewColour, GrLayer().ViewTextColor);
}

TEST_F(ViewerRun, F5MaximisesAndTheLargerPageIsFilled) {
    list = NumberedList(100);
    // Taken before the run, because PageRows reads the window as it is now and gives the larger
    // number once F5 has enlarged it.
    const size_t rows = static_cast<size_t>(PageRows());
    Run(ViewMode, "key F5\nkey Down\nkey Enter");
    EXPECT_EQ(WinFind(window)->ZoomState, 1);
    const std::vector<std::string> page = PageCopy();
    EXPECT_GT(page.size(), rows) << "more rows fit";
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front(), "line 2");
}

// The zoom key and the two buttons at the right of the title band enlarge the
// window and give it its size back, as often as the user likes.
TEST_F(ViewerRun, F5AndTheTitleButtonsMaximiseAndRestoreAgainAndAgain) {
    list = NumberedList(100);
    const ScreenRec normal = WinFind(window)->Outer;
    std::vector<int32_t> zoom;
    std::vector<int16_t> rights;
    WhileWaiting() = [&] {
        const WindowRec* w = WinFind(window);
        // Records only changes. The test for empty comes first, so back() is not called on an
        // empty vector, and as both vectors grow together it covers rights too.
        if (zoom.empty() || zoom.back() != w->ZoomState || rights.back() != w->Outer.x2) {
            zoom.push_back(w->ZoomState);
            rights.push_back(w->Outer.x2);
        }
    };
    // The maximise button (triangle up) of the normal window, the restore button
    // (triangle down) of the maximised one.
    const int bw = WinMetric().ButtonWidth, fw = WinMetric().FrameWidth;
    // Aims at the middle of the outermost button: from the right edge past the frame and then half
    // a button.
    auto up = [&](const ScreenRec& o) {
        return "click " + std::to_string(o.x2 - fw - bw / 2) + " " + std::to_string(o.y1 + 8) +
               "\n";
    };
    auto down = [&](const ScreenRec& o) {
        // The restore button is the second from the right, so a whole button width more is
        // subtracted.
        return "click " + std::to_string(o.x2 - fw - bw - bw / 2) + " " + std::to_string(o.y1 + 8) +
               "\n";
    };
    const ScreenRec full = GrLayer().WorkArea;
    Run(ViewMode, "key F5\nkey F5\nkey F5\nkey F5\n" + up(normal) + down(full) + up(normal) +
                      down(full) + "key F5\nkey Enter");
    // Nine changes after the starting state: four by F5, four by clicks and a last F5. That makes
    // ten entries, ending maximised.
    EXPECT_EQ(zoom, (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(rights.back(), full.x2);
    // Entry 2 is the window after the first restore. Its right edge must be the original one, so
    // the old size has really come back and not just the state.
    EXPECT_EQ(rights[2], normal.x2);
}

// A click on the title band released where it was pressed (a drag that moves
// nothing) leaves the choosing page as it was: one row highlighted.
TEST_F(ViewerRun, ATitleBandClickWithoutMovingKeepsOneRowHighlighted) {
    list = NumberedList(30);
    auto lastWait = [&](const std::string& script) {
        Screen last;
        WhileWaiting() = [&] { last = Snap(); };
        list->Position = 1;
        Run(ChooseMode, script);
        WhileWaiting() = nullptr;
        return last;
    };
    // Both scripts go one row down after the same start. The only difference is the click at 200,
    // 26, six rows below the y = 20 the window was created with, in its title band.
    const Screen untouched = lastWait("key Down\nkey Enter");
    const Screen clicked = lastWait("press 200 26\nrelease 200 26\nkey Down\nkey Enter");
    EXPECT_EQ(DifferingPixels(untouched, clicked), 0);
}

// The mouse wheel scrolls three lines a notch, as the arrow keys would: the page
// in view mode, the chosen row in choose mode; back up with the wheel turned up.
TEST_F(ViewerRun, TheWheelMovesThreeLinesANotchInBothModes) {
    list = NumberedList(100);
    Run(ViewMode, "wheel down 2\nkey Enter");
    ASSERT_FALSE(PageCopy().empty());
    EXPECT_EQ(PageCopy().front(), "line 7");
    Run(ViewMode, "wheel up\nkey Enter");
    EXPECT_EQ(PageCopy().front(), "line 4");
    list->Position = 1;
    EXPECT_EQ(Run(ChooseMode, "wheel down\nkey Enter"), 4);
    list->Position = 1;
    // Three notches down and one up: 1 + 9 - 3 = 7. In choose mode the number returned is the
    // chosen line, so the page need not be looked at.
    EXPECT_EQ(Run(ChooseMode, "wheel down 3\nwheel up\nkey Enter"), 7);
}

// The thumbs of both bars follow the pointer; the page follows the thumb. Half the
// vertical travel shows the middle of the list; half the horizontal travel, the
// middle of the widest line (the bar covers the table, not 255 columns).
TEST_F(ViewerRun, DraggedThumbsStayUnderThePointerAndThePageFollows) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 101; ++i)
        lines.push_back("line " + std::to_string(i) + std::string(150, '.') + "|");
    list = MakeList(lines);
    const WindowRec& w = *WinFind(window);
    const int bw = WinMetric().ButtonWidth, bh = WinMetric().ButtonHeight;
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    // The vertical thumb at position 1, taken at its middle, moved half its travel.
    const ScrollBarRec& v = *w.VertBar;
    // At position 1 the thumb lies right under the upper arrow button, so one button height down
    // is its top edge and half a button more its middle. Bar coordinates count from the window,
    // hence the addition of Outer.
    const int vx = w.Outer.x1 + v.x2 - bw / 2, vy = w.Outer.y1 + v.y1 + bh + bh / 2;
    // The way left to the thumb is the length of the bar without the two arrow buttons and the
    // thumb itself, three button heights. A bar of 240 rows with buttons of 14 leaves 198.
    const int vtravel = (v.y2 - v.y1) + 1 - 3 * bh;
    std::vector<int> thumbAt;
    WhileWaiting() = [&] { thumbAt.push_back(w.VertBar->Pos); };
    Run(ViewMode, "press " + at(vx, vy) + "\nmove " + at(vx, vy + vtravel / 4) + "\nmove " +
                      at(vx, vy + vtravel / 2) + "\nrelease " + at(vx, vy + vtravel / 2) +
                      "\nkey Enter");
    WhileWaiting() = nullptr;
    ASSERT_FALSE(PageCopy().empty());
    EXPECT_EQ(PageCopy().front().substr(0, 8), "line 51.") << "the middle of the list on top";
    EXPECT_EQ(w.VertBar->Pos, 51);
    // The horizontal thumb, moved half its travel: the widest line's middle.
    const ScrollBarRec& h = *w.HorBar;
    const int hx = w.Outer.x1 + h.x1 + bw + bw / 2, hy = w.Outer.y1 + h.y2 - bh / 2;
    const int htravel = (h.x2 - h.x1) - 4 * bw;
    const int last = h.Max;
    ASSERT_GT(last, 1);
    ASSERT_LT(last, 160) << "the bar covers the table";
    list->Position = 1;
    Run(ViewMode, "press " + at(hx, hy) + "\nmove " + at(hx + htravel / 2, hy) + "\nrelease " +
                      at(hx + htravel / 2, hy) + "\nkey Enter");
    // Half the travel is rounded to whole pixels and then to a column, so one column to either
    // side is accepted. With a last position of 111 the middle is 56.
    EXPECT_NEAR(w.HorBar->Pos, 1 + (last - 1) / 2, 1);
    ASSERT_FALSE(PageCopy().empty());
    EXPECT_FALSE(Trim(PageCopy().front()).empty()) << "the window shows the table, not past it";
}

// Every click on a track pages once, a quick one as well; a press held on the track
// pages once, not on to the end.
TEST_F(ViewerRun, EveryTrackClickPagesOnce) {
    list = NumberedList(200);
    const WindowRec& w = *WinFind(window);
    const ScrollBarRec& v = *w.VertBar;
    const int x = w.Outer.x1 + v.x2 - WinMetric().ButtonWidth / 2;
    // Two button heights above the lower end is just past the arrow button, which takes up the
    // last one. At position 1 the thumb is at the other end, so the point lies on the free track
    // below it.
    const int y = w.Outer.y1 + v.y2 - 2 * WinMetric().ButtonHeight;  // the lower track
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    // Press and release follow each other with no wait between them. Three such clicks in a row
    // check that none is lost or taken together with the next.
    const std::string quick = "wait 5\npress " + at + "\nwait 0\nrelease " + at + "\n";
    Run(ViewMode, quick + quick + quick + "key Enter");
    const int rows = PageRows();
    ASSERT_FALSE(PageCopy().empty());
    EXPECT_EQ(PageCopy().front(), "line " + std::to_string(1 + 3 * rows)) << "three pages";
    list->Position = 1;
    // The same point, but held down for a long wait. Only one page may come of it, so the top line
    // is 1 + rows.
    Run(ViewMode, "press " + at + "\nwait 500\nrelease " + at + "\nkey Enter");
    EXPECT_EQ(PageCopy().front(), "line " + std::to_string(1 + rows)) << "one page";
}

TEST_F(ViewerRun, MiddleClickMovesTheChosenRowWithoutEnding) {
    list = NumberedList(30);
    const ScreenRec c = Client();
    // Three rows of 8 and half a row more is the middle of the fourth row, hence the answer 4. The
    // exit key 13 comes from the Enter, which would not have been needed if the click had ended
    // the viewer.
    const int16_t n = Run(ChooseMode, "click " + std::to_string(c.x1 + 50) + " " +
                                          std::to_string(c.y1 + 3 * 8 + 4) + " middle\nkey Enter");
    EXPECT_EQ(n, 4);
    EXPECT_EQ(EditField().LastExitKey, 13);
}

TEST_F(ViewerRun, LetterTypedInChooseModeJumpsDownOnly) {
    list = MakeList({"alpha", "beta", "apple", "cherry", "avocado"});
    // From alpha the first two letters lead to apple (3) and avocado (5), and the third finds no
    // more. 'b' stays on 5 as well, because beta lies above. The answer is the line on which all
    // this ends.
    EXPECT_EQ(Run(ChooseMode, "text a\ntext a\ntext a\ntext b\nkey Enter"), 5);
}

TEST_F(ViewerRun, LeftClickOnARowChoosesItsLine) {
    list = NumberedList(30);
    const ScreenRec c = Client();
    // There is no Enter in the script, so the click itself must end the viewer. It leaves the exit
    // key 13, as if Enter had been pressed on that line.
    const int16_t n = Run(
        ChooseMode, "click " + std::to_string(c.x1 + 50) + " " + std::to_string(c.y1 + 2 * 8 + 4));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(EditField().LastExitKey, 13);
    EXPECT_FALSE(escaped);
}

TEST_F(ViewerRun, RightClickEndsEscapedInBothModes) {
    for (int mode : {ViewMode, ChooseMode}) {
        list = NumberedList(10);
        // The point lies outside the viewer's window. A right click ends the viewer wherever it is
        // made, and it leaves the exit key of Esc.
        Run(mode, "click 600 340 right");
        EXPECT_TRUE(escaped) << "mode " << mode;
        EXPECT_EQ(EditField().LastExitKey, 27) << "mode " << mode;
        ListDispose(list);
    }
}

TEST_F(ViewerRun, CloseAreaEndsEscapedWithKeyZero) {
    list = NumberedList(10);
    Run(ViewMode, "click 50 26");
    EXPECT_TRUE(escaped);
    // The close area sets escaped like Esc but leaves 0 and not 27 as the exit key, so the two
    // ways of leaving can be told apart.
    EXPECT_EQ(EditField().LastExitKey, 0);
}

TEST_F(ViewerRun, ScrollArrowActsLikeDown) {
    list = NumberedList(100);
    const WindowRec& w = *WinFind(window);
    // Find the down arrow of the vertical bar.
    int ax = -1, ay = -1;
    // Asks the hit test itself for the arrow, so the test needs no knowledge of the bar's layout.
    // The search starts at the lower right corner and stops at the first point that counts as the
    // forward arrow.
    for (int y = w.Outer.y2; y >= w.Outer.y1 && ax < 0; --y)
        for (int x = w.Outer.x2; x >= w.Outer.x1 && ax < 0; --x)
            if (VertBarHit(w, static_cast<int16_t>(x), static_cast<int16_t>(y)) == bhForward) {
                ax = x;
                ay = y;
            }
    ASSERT_GE(ax, 0);
    Run(ViewMode, "click " + std::to_string(ax) + " " + std::to_string(ay) + "\nkey Enter");
    ASSERT_FALSE(PageCopy().empty());
    EXPECT_EQ(PageCopy().front(), "line 2");
}

TEST_F(ViewerRun, PageCopyRepaintsThePageAfterTheViewerReturned) {
    list = NumberedList(100);
    Run(ViewMode, "key PgDn\nkey Enter");
    const Screen shown = Snap();
    WinSelect(window);
    // Widens the view from the client area to the whole window, so that the clearing also takes
    // the frame and the bars. The check after it makes sure that there is something to bring back.
    GrPutView(WinFind(window)->Core.OuterView);
    GrClearView();  // decoration and page both gone
    ASSERT_GT(DifferingPixels(shown, Snap()), 0);
    WinRedrawAll();
    EXPECT_EQ(DifferingPixels(shown, Snap()), 0) << "the frame, bars and page come back";
}

// The window's owner takes the page over for something else: the copy is let go,
// a repaint leaves the client area blank, and the next run attaches its page to
// the same pair.
TEST_F(ViewerRun, ADroppedPageIsNotRepaintedAndTheNextRunAttachesAgain) {
    list = NumberedList(100);
    Run(ViewMode, "key Enter");
    ASSERT_FALSE(PageCopy().empty());
    // The number of attachments of the window before the page is dropped. It must be the same
    // after the next run, or each drop and run would add one more to the window.
    const int pairs = WinFind(window)->Core.Count;
    DropViewerPage(window);
    EXPECT_TRUE(PageCopy().empty());
    WinRedrawAll();
    // Only the text colour in the top row is counted, where the first line of the page would be.
    // The repaint still has the window to draw, but no lines in it.
    EXPECT_EQ(InkInRow(Snap(), 0, GrLayer().ViewTextColor), 0) << "no page is painted";
    Run(ViewMode, "key PgDn\nkey Enter");
    EXPECT_EQ(WinFind(window)->Core.Count, pairs);
    ASSERT_FALSE(PageCopy().empty());
    EXPECT_NE(PageCopy().front(), "line 1");
    DropViewerPage(0);  // no such window: nothing happens
}

TEST_F(ViewerRun, AnInterruptedPageIsCompletedWhenTheKeyboardIsIdle) {
    list = NumberedList(100);
    std::vector<Screen> seen;
    WhileWaiting() = [&] { seen.push_back(Snap()); };
    UseScript("wait 100\nkey Enter");
    // The key must be waiting before the viewer draws its first page. That is why the viewer is
    // started directly here and not through Run, which sets the script and starts in one go.
    host::PushKey('x');  // waiting while the first page is drawn
    RunViewer(list, nullptr, ViewMode, true, escaped, 0, window);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_GT(InkInRow(seen.front(), 0, GrLayer().ViewTextColor), 0) << "the first line is drawn";
    // Row 0 has text and row 5 has none in the picture of the first wait: drawing begins with the
    // top line and is broken off while a key waits.
    EXPECT_EQ(InkInRow(seen.front(), 5, GrLayer().ViewTextColor), 0)
        << "the drawing stopped for the key";
    // InkInRow counts rows from 0, so the last one is PageRows() - 1. Text there in the last
    // picture shows that the missing lines were added later.
    const int last = PageRows() - 1;
    EXPECT_GT(InkInRow(seen.back(), last, GrLayer().ViewTextColor), 0) << "the page was completed";
}

TEST(DrawLines, StopsForAWaitingKeyUnlessComplete) {
    // Uses the dialog fixture inside a plain TEST. GoogleTest leaves TestBody abstract, so it
    // needs an empty body before an object can be made, and Start and Stop open up the protected
    // SetUp and TearDown. Start has to come before the first drawing call.
    class Fixture : public DialogTest {
      public:
        void TestBody() override {}
        void Start() { SetUp(); }
        void Stop() { TearDown(); }
    } f;
    f.Start();
    TListHead* list = NumberedList(10);
    GrSetView(0, 0, kW - 1, kH - 1);
    Viewer().ViewColour = GrLayer().ViewTextColor;
    host::PushKey('x');
    // Goes in as an order and comes back as a result. False allows DrawLines to stop for a waiting
    // key, and it is still false afterwards if lines were left out.
    bool complete = false;
    graph::MoveTo(0, 0);
    DrawLines(list, 1, 10, wlPage, 1, complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(list->Position, 1) << "only line 1 drawn";
    // With true the drawing may not be broken off: all ten lines are drawn, and the position ends
    // at 10. The pen is set back to the corner first, as before the first call.
    complete = true;
    graph::MoveTo(0, 0);
    DrawLines(list, 1, 10, wlPage, 1, complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(list->Position, 10);
    ListDispose(list);
    f.Stop();
}

}  // namespace
