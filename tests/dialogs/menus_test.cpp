// Menus: the bar as the main loop, pull-downs picked once, geometry, the status line
// and the work area, all driven by scripted keys and clicks.
#include "dialogs/menus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/strutil.h"
#include "tests/dialogs/choice_fixture.h"

namespace {

using namespace dlgtest;
// Builds a five-item bar whose order and command numbers the scripted cases rely on: from item 1,
// one Right reaches command 102, while Left or End reaches 30. The pair of tildes in a title marks
// its hot letter. right = 0 is filled in on opening; the geometry test expects 639.
TMenu MainBar() {
    TMenu m;
    m.kind = MenuBar;
    m.name = "OptiMAIN";
    m.left = 1, m.top = 1, m.right = 0, m.firstItemY = 1;
    m.count = 5, m.gap = 12, m.current = 1, m.hotColour = 12, m.backColour = 1;
    const struct {
        std::string title;
        int key, command;
    } items[] = {{"F5-~Р~абота"_cp, kc::F5, 110},
                 {"F3-ре~З~ультаты..."_cp, kc::F3, 102},
                 {"F9-~В~ерсия"_cp, kc::F9, 104},
                 {"F1-~П~омощь..."_cp, kc::F1, 105},
                 {"вы~Х~од"_cp, kc::AltX, 30}};
    // The bound has to agree with both the table above and m.count.
    for (int i = 0; i < 5; ++i) {
        m.items[i].title = items[i].title;
        m.items[i].key = static_cast<int16_t>(items[i].key);
        m.items[i].command = static_cast<int16_t>(items[i].command);
    }
    return m;
}

// Each command is the item's 1-based position, so an expected command in the tests below reads
// directly as an item number. count may not exceed 10, the number of titles in the table.
TMenu PullDown(int count = 6, int16_t top = 20) {
    TMenu m;
    m.kind = MenuPullDown;
    m.name = "OptiView";
    m.left = 90, m.top = top, m.firstItemY = 3;
    m.count = static_cast<uint8_t>(count), m.current = 1, m.hotColour = 12, m.backColour = 1;
    const char* titles[] = {"~Э~кран",  "~П~ринтер", "~Ф~айл", "~Т~аблица", "~С~водка",
                            "~Г~рафик", "~О~дин",    "~Д~ва",  "~Т~ри",     "~Ч~етыре"};
    for (int i = 0; i < count; ++i) {
        m.items[i].title = cp866::FromUtf8(titles[i]);
        m.items[i].command = static_cast<int16_t>(i + 1);
    }
    return m;
}

// Global because Record and the exit procedure PrintCommands both need it and neither is passed
// any context.
std::vector<int> gCommands;
void Record(int16_t command) {
    gCommands.push_back(command);
}
// Each number is preceded by a space and the list is closed by a full stop. The stop matters to
// the pattern in BarLoop: " 102" followed by a stop does not match the output of two choices,
// "commands: 102 102."
void PrintCommands() {
    std::string s = "commands:";
    for (int c : gCommands) s += StrCat(" ", std::to_string(c));
    std::fprintf(stderr, "%s.\n", s.c_str());
}

class MenuTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The list outlives a test, so without this a test would see the commands of the one
        // before.
        gCommands.clear();
    }

    // The screen rectangle of a zone of an open menu.
    static ScreenRec ZoneOnScreen(const TMenu& m, int n) {
        // Zones are kept relative to the client area, so its top left corner is added: a zone
        // starting at 10 in a client area starting at 95 begins at screen column 105. The menu
        // must be open, as both the window record and the zone are dereferenced unchecked.
        const ScreenRec c = WinFind(m.window)->Core.ClientView;
        const TZone* z = ZoneAt(m.zones, n);
        return ScreenRec{static_cast<int16_t>(c.x1 + z->left), static_cast<int16_t>(c.y1 + z->top),
                         static_cast<int16_t>(c.x1 + z->right),
                         static_cast<int16_t>(c.y1 + z->bottom)};
    }

    // The item the open menu highlights, seen on the screen: the one whose zone,
    // inverted once more, looks as the item is drawn. 0 when none is.
    static int HighlightedItem(TMenu& m) {
        WinSelect(m.window);
        int found = 0;
        for (int n = 1; n <= m.zones->Count; ++n) {
            int16_t x, y, w, h;
            ZoneRect(m.zones, n, x, y, w, h);
            // Inverting takes the highlight off the highlighted item but puts one on any other
            // item, so only the former can match a plain drawing.
            InvertZone(x, y, w, h);
            const Screen undone = Snap();
            // Undoes the probe before the item is redrawn plain. For an item without highlight the
            // redraw leaves the screen as it was; for the highlighted one it wipes the highlight,
            // which is why only a match has to be inverted again.
            InvertZone(x, y, w, h);
            DrawMenuItem(m, n);
            if (DifferingPixels(undone, Snap()) == 0) {
                found = n;
                InvertZone(x, y, w, h);  // the highlight back as it was
            }
        }
        return found;
    }
};

// ---------------------------------------------------------------- the bar as the main loop

struct BarCase {
    const char* what;
    // One event per line, played in order.
    const char* script;
    // Spliced unescaped into a regular expression, with the leading space that PrintCommands
    // writes before each number.
    const char* commands;  // what the handler received, as printed at the end
};

class BarLoop : public MenuTest, public ::testing::WithParamInterface<BarCase> {};

// The bar's loop has no end of its own, so the test lets the script run dry: the process then
// exits with kScriptEnded and the exit procedure prints what Record collected. Should RunMenu
// return, the exit code is 1 and the expectation fails.
TEST_P(BarLoop, HandsTheChosenCommandsToTheHandlerAndNeverEnds) {
    const BarCase& c = GetParam();
    // In the fast style the child is forked and goes straight on with the statement, so it
    // inherits the state SetUp prepared. What it adds to gCommands stays in the child, hence the
    // check through stderr.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            UseScript(c.script);
            AddExitProc(PrintCommands);
            TMenu bar = MainBar();
            RunMenu(bar, Record);
            std::fprintf(stderr, "RunMenu returned\n");
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(kScriptEnded), std::string("commands:") + c.commands + "\\.")
        << c.what;
}

// Every case starts on item 1. "Right wraps to the first" goes End to item 5, then Right to item
// 1, command 110. The repeated Enter gives 102 twice because the bar stays on the item chosen
// last.
INSTANTIATE_TEST_SUITE_P(
    Keys, BarLoop,
    ::testing::Values(BarCase{"F5 chooses Работа", "key F5", " 110"},
                      BarCase{"the lower-case hot letter", "text р", " 110"},
                      BarCase{"the upper-case hot letter", "text Р", " 110"},
                      BarCase{"F5 from another item", "key Right\nkey Right\nkey F5", " 110"},
                      BarCase{"Esc and the right button are ignored",
                              "key Esc\nclick 300 8 right\nkey F9", " 104"},
                      BarCase{"Right then Enter", "key Right\nkey Enter", " 102"},
                      BarCase{"Left wraps to the last", "key Left\nkey Enter", " 30"},
                      BarCase{"Right wraps to the first", "key End\nkey Right\nkey Enter", " 110"},
                      BarCase{"the same item again after the handler",
                              "key Right\nkey Enter\nkey Enter", " 102 102"},
                      BarCase{"F1 reaches the loop without the help viewer", "key F1", " 105"},
                      BarCase{"Up and Down are no bar keys", "key Down\nkey Up\nkey Enter",
                              " 110"}));

// ---------------------------------------------------------------- PickMenu

TEST_F(MenuTest, PickMenuOnTheBarIgnoresCancelsAndReturnsTheCommand) {
    // Esc and the right click must leave the bar waiting. The letter then picks item 3 by its hot
    // letter, hence command 104 and current = 3 below.
    UseScript("key Esc\nclick 300 8 right\ntext в");
    TMenu bar = MainBar();
    EXPECT_EQ(PickMenu(bar, Record), 104);
    EXPECT_EQ(gCommands, std::vector<int>{104});
    // PickMenu has to leave the record closed, with window and zones reset, so that it can be
    // opened again.
    EXPECT_EQ(bar.window, 0u);
    EXPECT_EQ(bar.zones, nullptr);
    EXPECT_EQ(bar.current, 3);
}

struct PickCase {
    const char* what;
    const char* script;
    // 0 stands for a cancelled menu, in which case the handler must not have been called either.
    int expected;
};

class PullDownPick : public MenuTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PullDownPick, ReturnsTheCommand) {
    const PickCase& c = GetParam();
    UseScript(c.script);
    TMenu m = PullDown();
    EXPECT_EQ(PickMenu(m, Record), c.expected) << c.what;
    if (c.expected == 0) {
        EXPECT_TRUE(gCommands.empty()) << c.what;
    } else {
        EXPECT_EQ(gCommands, std::vector<int>{c.expected}) << c.what;
    }
    EXPECT_EQ(m.window, 0u);
}

// With six items, Up from item 1 lands on 6, and End then Down lands on 1. Backspace moves like
// Up, so it also ends on 6.
INSTANTIATE_TEST_SUITE_P(
    Keys, PullDownPick,
    ::testing::Values(PickCase{"Esc cancels", "key Esc", 0},
                      PickCase{"the right button cancels", "click 5 300 right", 0},
                      PickCase{"Down then Enter", "key Down\nkey Enter", 2},
                      PickCase{"Up wraps to the last", "key Up\nkey Enter", 6},
                      PickCase{"Down wraps to the first", "key End\nkey Down\nkey Enter", 1},
                      PickCase{"Left and Right do nothing", "key Right\nkey Left\nkey Enter", 1},
                      PickCase{"a hot letter", "text ф", 3},
                      PickCase{"Backspace steps back", "key Backspace\nkey Enter", 6}));

// The menus are opened once merely to learn where the items lie, then closed, and the clicks are
// scripted at those places.
TEST_F(MenuTest, ClickOnAnItemChoosesIt) {
    GrLayer().Fonts.Menu = FontSetting{0, 1};  // titles narrow enough for the bar
    TMenu bar = MainBar();
    OpenMenu(bar);
    const ScreenRec third = ZoneOnScreen(bar, 3);
    TMenu m = PullDown();
    OpenMenu(m);
    const ScreenRec fifth = ZoneOnScreen(m, 5);
    CloseMenu(m);
    CloseMenu(bar);
    // The work area stays narrowed below the bar: a bar opened again would be cut.
    GrLayer().WorkArea.y1 = 0;
    // Gives "x y" as the script expects it, rounded down: columns 10 to 21 give 15.
    auto centre = [](const ScreenRec& r) {
        return std::to_string((r.x1 + r.x2) / 2) + " " + std::to_string((r.y1 + r.y2) / 2);
    };
    UseScript("click " + centre(third));
    // Opening the bar narrows the work area again, so the pull-down picked next opens under the
    // same conditions as when it was measured.
    EXPECT_EQ(PickMenu(bar, Record), 104);
    UseScript("click " + centre(fifth));
    EXPECT_EQ(PickMenu(m, Record), 5);
    EXPECT_EQ(gCommands, (std::vector<int>{104, 5}));
}

TEST_F(MenuTest, PullDownReopensOnTheItemChosenLast) {
    TMenu m = PullDown();
    UseScript("key Down\nkey Down\nkey Enter");
    ASSERT_EQ(PickMenu(m, Record), 3);
    // -1 means that no look has been taken yet; 0 would mean that no item was highlighted.
    int highlighted = -1;
    // The highlight can be seen only while PickMenu is waiting with the menu open, so it is read
    // from inside the wait, and once only.
    WhileWaiting() = [&] {
        if (highlighted < 0) highlighted = HighlightedItem(m);
    };
    UseScript("key Enter");
    EXPECT_EQ(PickMenu(m, Record), 3);
    EXPECT_EQ(highlighted, 3);
}

TEST_F(MenuTest, ItemWithoutCommandCannotBeChosen) {
    TMenu m = PullDown();
    // items[1] is item 2, the one a single Down reaches. Enter on it must leave the menu open, so
    // the script needs Esc to end PickMenu with 0.
    m.items[1].command = 0;
    UseScript("key Down\nkey Enter\nkey Esc");
    EXPECT_EQ(PickMenu(m, Record), 0);
    EXPECT_TRUE(gCommands.empty());
}

TEST_F(MenuTest, PullDownRunMenuHandsOnEveryChoiceUntilCancelled) {
    TMenu m = PullDown();
    // The main loop's keys: Left and Right move, for a pull-down too.
    UseScript("key Right\nkey Enter\nkey Right\nkey Enter\nkey Down\nkey Esc");
    // Item 1 plus one Right gives command 2, and another Right from there gives 3. Down chooses
    // nothing, and Esc makes RunMenu return, unlike on the bar.
    RunMenu(m, Record);
    EXPECT_EQ(gCommands, (std::vector<int>{2, 3}));
    EXPECT_EQ(m.window, 0u);
}

TEST_F(MenuTest, RecordOfAnotherKindDoesNothing) {
    TMenu m = PullDown();
    m.kind = 3;
    UseScript("key Enter");
    EXPECT_EQ(PickMenu(m, Record), 0);
    RunMenu(m, Record);
    EXPECT_EQ(m.window, 0u);
    EXPECT_EQ(Menus().StatusWindow, 0u);
    // Not even the status line may have been opened.
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
}

// ---------------------------------------------------------------- geometry and screen

TEST_F(MenuTest, BarAndStatusLineNarrowTheWorkArea) {
    TMenu bar = MainBar();
    OpenMenu(bar);
    EXPECT_EQ(bar.right, 639) << "right 0 is the screen's edge";
    // With an item height of 14, the bar's bottom is 18, the work area runs from 15 to 335 and the
    // status line starts at 336.
    EXPECT_EQ(bar.bottom, 1 + Menus().MenuItemHeight - 1 + 4);
    EXPECT_EQ(GrLayer().WorkArea.y1, Menus().MenuItemHeight + 1);
    EXPECT_EQ(GrLayer().WorkArea.y2, 349 - Menus().MenuItemHeight);
    ASSERT_NE(Menus().StatusWindow, 0u);
    EXPECT_EQ(WinFind(Menus().StatusWindow)->Outer.y1, 349 - Menus().MenuItemHeight + 1);
    EXPECT_EQ(Menus().StatusText, StatusLabel);
    const std::string tail = " │ "_cp;
    // Must stop the test if it fails: the subtraction below is unsigned and would wrap, making
    // substr throw.
    ASSERT_GE(Menus().StatusText.size(), tail.size());
    EXPECT_EQ(Menus().StatusText.substr(Menus().StatusText.size() - tail.size()), tail);
    // A window asked for the whole screen lies between the two.
    const uint32_t w = WinCreate(0, 0, 639, 349, "", "", wsPlain);
    EXPECT_EQ(WinFind(w)->Outer.y1, GrLayer().WorkArea.y1);
    EXPECT_EQ(WinFind(w)->Outer.y2, GrLayer().WorkArea.y2);
    CloseMenu(bar);
    EXPECT_TRUE(WinIsOpen(Menus().StatusWindow)) << "the status line stays";
}

TEST_F(MenuTest, BarItemsFollowEachOtherByTitleWidthAndGap) {
    GrLayer().Fonts.Menu = FontSetting{0, 1};
    TMenu bar = MainBar();
    OpenMenu(bar);
    // GrTextWidth measures in the selected font, so the menu font has to be current before the
    // widths are compared.
    SelectMenuFont();
    int x = 1;
    for (int n = 1; n <= 5; ++n) {
        const TZone* z = ZoneAt(bar.zones, n);
        std::string plain = bar.items[n - 1].title;
        // Called for its effect on plain: the width is to be measured without the hot letter
        // marks.
        HotLetterPos(plain);
        EXPECT_EQ(z->left, x) << "item " << n;
        EXPECT_EQ(z->right - z->left + 1, GrTextWidth(plain) + 9) << "item " << n;
        EXPECT_EQ(z->top, 1);
        EXPECT_EQ(z->bottom, Menus().MenuItemHeight);
        EXPECT_EQ(z->key, bar.items[n - 1].key);
        // The step is text width plus gap, while the zone is text width plus 9, so 3 pixels stay
        // free between zones. A text 80 wide gives a zone from 1 to 89 and the next one at 93.
        x += GrTextWidth(plain) + 12;
    }
    EXPECT_EQ(ZoneAt(bar.zones, 5)->hotLetter, std::string("Х"_cp)[0]) << "upper-cased";
    CloseMenu(bar);
}

TEST_F(MenuTest, TitleWidthIsKeptInEightBits) {
    GrLayer().Fonts.Menu = FontSetting{0, 1};
    TMenu m = PullDown(1);
    m.kind = MenuBar;
    m.items[0].title = std::string(33, 'W');  // 264 pixels
    SelectMenuFont();
    // The width wraps at 256, so 33 letters of 8 pixels count as 8 pixels.
    EXPECT_EQ(MenuTitleWidth(m, 1), 264 - 256);
}

TEST_F(MenuTest, HotLetterIsUnderlinedInTheHotColour) {
    TMenu bar = MainBar();
    OpenMenu(bar);
    const Screen s = Snap();
    const ScreenRec r = ZoneOnScreen(bar, 1);
    SelectMenuFont();
    // The text starts 3 pixels inside the zone, and the hot letter follows the "F5-" prefix.
    const int x0 = r.x1 + 3 + GrTextWidth("F5-");
    const int x1 = x0 + GrTextWidth("Р"_cp);
    const int y = r.y2 - 2;
    for (int x = x0; x <= x1; ++x) EXPECT_EQ(At(s, x, y), 12) << "under the hot letter, x " << x;
    for (int x = r.x1 + 3; x < x0 - 1; ++x) EXPECT_NE(At(s, x, y), 12) << "before it, x " << x;
    EXPECT_EQ(GrLayer().HotColor, 12) << "the hot colour stays set";
    CloseMenu(bar);
}

TEST_F(MenuTest, PullDownThatDoesNotFitPaintsOnlyTheItemsThatFit) {
    TMenu bar = MainBar();
    OpenMenu(bar);
    // Taken with the bar already open, so that any later difference comes from the pull-down
    // alone.
    const Screen before = Snap();
    TMenu m = PullDown(10, 200);
    OpenMenu(m);
    const WindowRec* w = WinFind(m.window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Outer.y2, GrLayer().WorkArea.y2) << "cut by the work area";
    const int clientHeight = w->Core.ClientView.y2 - w->Core.ClientView.y1 + 1;
    // Integer division, so a partly fitting item is not counted: a client height of 130 with items
    // of 14 gives 9.
    EXPECT_EQ(m.visible, clientHeight / Menus().MenuItemHeight);
    EXPECT_LT(m.visible, m.count);
    // Nothing is drawn outside the pull-down's window.
    const Screen s = Snap();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside =
                x >= w->Outer.x1 && x <= w->Outer.x2 && y >= w->Outer.y1 && y <= w->Outer.y2;
            if (!inside) {
                ASSERT_EQ(At(s, x, y), At(before, x, y)) << x << ", " << y;
            }
        }
    CloseMenu(m);
    CloseMenu(bar);
}

TEST_F(MenuTest, PullDownItemsAreStackedInsideTheClientArea) {
    TMenu m = PullDown();
    OpenMenu(m);
    const WindowRec* w = WinFind(m.window);
    const int clientWidth = w->Core.ClientView.x2 - w->Core.ClientView.x1 + 1;
    for (int n = 1; n <= 6; ++n) {
        const TZone* z = ZoneAt(m.zones, n);
        EXPECT_EQ(z->left, 10);
        // A margin of 10 on both sides: a client width of 200 gives columns 10 to 189.
        EXPECT_EQ(z->right, 10 + clientWidth - 20 - 1);
        // Items are 2 pixels further apart than their height, starting at firstItemY, which is 3.
        // With a height of 14 the tops are 3, 19, 35 and so on.
        EXPECT_EQ(z->top, (Menus().MenuItemHeight + 2) * (n - 1) + 3);
    }
    EXPECT_EQ(m.visible, 6);
    CloseMenu(m);
    EXPECT_EQ(m.zones, nullptr);
}

TEST_F(MenuTest, StatusLineRepaintsTheTextLastShown) {
    TMenu bar = MainBar();
    OpenMenu(bar);
    ShowStatus("Другой текст │ "_cp, 0, 0);
    const Screen shown = Snap();
    // The text has to be remembered here, since RedrawStatusLine is given only a window and a
    // rectangle.
    EXPECT_EQ(Menus().StatusText, std::string("Другой текст │ "_cp));
    // Paint over the line, then let the window manager repaint it.
    WindowRec* w = WinFind(Menus().StatusWindow);
    WinSelect(Menus().StatusWindow);
    // A colour foreign to the line, so that any spot the repaint misses shows up in the
    // comparison.
    graph::SetFillStyle(graph::SolidFill, 5);
    GrBar(1, 0, GrMaxViewX(), GrMaxViewY());  // column 0 is the window's own
    RedrawStatusLine(w->Core, 0, 0, GrMaxViewX(), GrMaxViewY());
    WinRelease(Menus().StatusWindow);
    EXPECT_EQ(DifferingPixels(shown, Snap()), 0);
    CloseMenu(bar);
}

}  // namespace
