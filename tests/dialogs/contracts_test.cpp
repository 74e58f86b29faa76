// Calls that break a dialog unit's contract: debug and sanitizer builds stop there
// and name the broken rule; release builds go on with the unit's quiet refusal,
// which the calls check when they run to their end.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/gredstr.h"
#include "dialogs/menus.h"
#include "tests/dialogs/choice_fixture.h"

namespace {

using namespace dlgtest;

class DialogContractsDeathTest : public DialogTest {};

// A pull-down of `count` items, each titled "Item".
TMenu Menu(int count) {
    TMenu m;
    m.kind = MenuPullDown;
    m.count = static_cast<uint8_t>(count);
    for (TMenuItem& item : m.items) item.title = "~I~tem";
    return m;
}

// Item n of a three-item menu drawn: nothing on the screen changes.
void DrawItemOfThree(int n) {
    TMenu m = Menu(3);
    const Screen before = Snap();
    DrawMenuItem(m, n);
    EXPECT_EQ(DifferingPixels(before, Snap()), 0) << "nothing drawn";
}

TEST_F(DialogContractsDeathTest, BrokenCallsStopWithTheRuleTheyBroke) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const uint32_t window = WinCreate(100, 100, 400, 200, "", "", wsClose);
    WinOpen(window);
    SelectMenuFont();
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* broken;
    };
    const Case cases[] = {
        {"an edit field of no cells",
         [&] {
             UseScript("key Enter");
             std::string text = "12";
             bool escaped = false;
             uint32_t report = 0;
             GrEdStr(10, 10, 0, text, escaped, 0, report, window);
             EXPECT_EQ(text, "1") << "edited in one cell";
         },
         "GrEdStr: the field has no cells"},
        {"the title width of item 0", [] { EXPECT_EQ(MenuTitleWidth(Menu(3), 0), 0); },
         "MenuTitleWidth: the menu has no such item"},
        {"the title width of an item past the last",
         [] { EXPECT_EQ(MenuTitleWidth(Menu(3), 4), 0); },
         "MenuTitleWidth: the menu has no such item"},
        {"drawing item 0", [] { DrawItemOfThree(0); }, "DrawMenuItem: the menu has no such item"},
        {"drawing an item past the last", [] { DrawItemOfThree(4); },
         "DrawMenuItem: the menu has no such item"},
        {"a menu of eleven items", [] { EXPECT_EQ(MenuTitleWidth(Menu(11), 11), 0); },
         "Menus: a menu holds at most 10 items"},
    };
    for (const Case& c : cases)
        EXPECT_DEBUG_DEATH(c.call(), std::string("contract broken: ") + c.broken) << c.what;
}

}  // namespace
