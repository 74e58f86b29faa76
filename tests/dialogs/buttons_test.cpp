// Choice lists and buttons: the navigation steps, the selection loop driven by keys
// and clicks, and the button's looks.
#include "dialogs/buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dialogs/choice_fixture.h"

namespace {

using namespace dlgtest;
// ---------------------------------------------------------------- StepChoice

struct StepCase {
    const char* what;
    uint16_t position;
    int key;
    uint16_t expected;
    // True when a key moves the position inside the range. A clamp alone does not count: position
    // 9 with 'a' comes back as 4, and the result is still false.
    bool changed;
};

// Keys are passed as two sets, characters here and extended keys below. Left, Right and Backspace
// are in neither, and the "not in the box's set" cases depend on that.
const TKeySet kBoxChars{kc::Tab, kc::Space};
const TKeySet kBoxExtended{kc::Home, kc::Up, kc::End, kc::Down};

class StepChoiceTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepChoiceTable, MovesAsTheKeySays) {
    const StepCase& c = GetParam();
    uint16_t position = c.position;
    const bool changed = StepChoice(1, 4, position, kBoxChars, kBoxExtended, c.key);
    EXPECT_EQ(position, c.expected) << c.what << ", key " << host::KeyCodeName(c.key);
    EXPECT_EQ(changed, c.changed) << c.what << ", key " << host::KeyCodeName(c.key);
}

// The range is 1 to 4 throughout, and clamping comes before the step: 9 with Up becomes 4, then 3,
// and gives true, while 0 with Enter becomes 1 and gives false. End on 4 is a known key that moves
// nothing, so it gives false too.
INSTANTIATE_TEST_SUITE_P(
    BoxKeys, StepChoiceTable,
    ::testing::Values(StepCase{"Tab steps on", 2, kc::Tab, 3, true},
                      StepCase{"Space steps on", 2, kc::Space, 3, true},
                      StepCase{"Down wraps from the last", 4, kc::Down, 1, true},
                      StepCase{"Up wraps from the first", 1, kc::Up, 4, true},
                      StepCase{"Home goes to the first", 3, kc::Home, 1, true},
                      StepCase{"End goes to the last", 2, kc::End, 4, true},
                      StepCase{"End on the last changes nothing", 4, kc::End, 4, false},
                      StepCase{"Left is not in the box's set", 3, kc::Left, 3, false},
                      StepCase{"Right is not in the box's set", 3, kc::Right, 3, false},
                      StepCase{"Backspace is not in the box's set", 3, kc::Backspace, 3, false},
                      StepCase{"a letter is no navigation", 3, 'a', 3, false},
                      StepCase{"a position above the range is clamped", 9, 'a', 4, false},
                      StepCase{"a position below the range is clamped", 0, kc::Enter, 1, false},
                      StepCase{"clamped before stepping", 9, kc::Up, 3, true}));

// A step in the range 1 to 1 lands on 1 again. These keys are in the sets, so false here shows
// that the result tells of a changed position, not of a recognised key.
TEST(StepChoice, OneZoneWrapsOntoItselfAndReportsNoChange) {
    for (int key : {kc::Tab, kc::Space, kc::Up, kc::Down}) {
        uint16_t position = 1;
        EXPECT_FALSE(StepChoice(1, 1, position, kBoxChars, kBoxExtended, key))
            << host::KeyCodeName(key);
        EXPECT_EQ(position, 1);
    }
}

TEST(StepChoice, BackspaceLeftAndPgUpStepBackWhenInTheSets) {
    const TKeySet chars{kc::Backspace};
    const TKeySet extended{kc::Left, kc::PgUp, kc::Right, kc::PgDn};
    for (int key : {kc::Backspace, kc::Left, kc::PgUp}) {
        uint16_t position = 1;
        EXPECT_TRUE(StepChoice(1, 5, position, chars, extended, key)) << host::KeyCodeName(key);
        EXPECT_EQ(position, 5) << host::KeyCodeName(key);
    }
    for (int key : {kc::Right, kc::PgDn}) {
        uint16_t position = 5;
        EXPECT_TRUE(StepChoice(1, 5, position, chars, extended, key)) << host::KeyCodeName(key);
        EXPECT_EQ(position, 1) << host::KeyCodeName(key);
    }
}

// ---------------------------------------------------------------- zone accessors

TEST(ZoneAccessors, MissingListOrZoneGivesZeros) {
    int16_t x = 5, y = 5, w = 5, h = 5;
    ZoneRect(nullptr, 1, x, y, w, h);
    EXPECT_EQ(x + y + w + h, 0);
    TListHead* zones = nullptr;
    ListNew(zones);
    TZone z;
    // Both edges belong to the zone: the width is 12 - 3 + 1 = 10 and the height 9 - 4 + 1 = 6.
    z.left = 3, z.top = 4, z.right = 12, z.bottom = 9, z.key = kc::F5, z.help = 77;
    z.hotLetter = 'Q';
    AddZone(zones, z);
    ZoneRect(zones, 1, x, y, w, h);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(w, 10) << "edges included";
    EXPECT_EQ(h, 6);
    EXPECT_EQ(ZoneKey(zones, 1), kc::F5);
    EXPECT_EQ(ZoneHelp(zones, 1), 77);
    EXPECT_EQ(ZoneHotLetter(zones, 1), 'Q');
    // The four variables still hold 3, 4, 10 and 6, so a number past the end has to overwrite them
    // to give 0. Numbers start at 1, which makes 0 a missing zone as well.
    ZoneRect(zones, 2, x, y, w, h);
    EXPECT_EQ(x + y + w + h, 0);
    EXPECT_EQ(ZoneKey(zones, 2), 0);
    EXPECT_EQ(ZoneHelp(zones, 0), 0);
    EXPECT_EQ(ZoneHotLetter(zones, 2), '\0');
    ListDispose(zones);
}

// ---------------------------------------------------------------- RunChoice

// A plain window at (100, 100) with four zones in a row, 50 x 20 pixels, 10 apart:
// hot letters "Р", "A", "A" (twice on purpose) and none; zone 4 chosen by F5;
// zone 2 has help topic 42.
class RunChoiceTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        window = WinCreate(100, 100, 400, 200, "", "", wsPlain);
        WinOpen(window);
        WinSelect(window);
        // The bar gives the zones a ground of colour 3, which inversion turns into 12 (3 ^ 15). It
        // reaches past the last zone, which ends at x 239, y 29 in the window.
        graph::SetFillStyle(graph::SolidFill, 3);
        GrBar(0, 0, 300, 100);
        ListNew(zones);
        const char letters[4] = {std::string("Р"_cp)[0], 'A', 'A', '\0'};
        for (int i = 0; i < 4; ++i) {
            TZone z;
            z.left = static_cast<int16_t>(10 + 60 * i);
            z.top = 10;
            z.right = static_cast<int16_t>(z.left + 49);
            z.bottom = 29;
            z.hotLetter = letters[i];
            if (i == 3) z.key = kc::F5;
            if (i == 1) z.help = 42;
            AddZone(zones, z);
        }
    }
    void TearDown() override {
        ListDispose(zones);
        DialogTest::TearDown();
    }

    // Screen centre of zone n.
    static int CX(int n) { return 100 + 10 + 60 * (n - 1) + 25; }
    // The zones lie at y 10 to 29 in a window whose top is at 100. With CX this puts the middle of
    // zone 2 at (195, 120) and of zone 3 at (255, 120), the points many scripts click.
    static int CY() { return 100 + 20; }

    // RunChoice starts at the list's Position and leaves 0 there on return, so the start has to be
    // set before each run. The script has to bring the loop to its end: a loop that outlasts it
    // meets EndOfScript, which halts the test binary.
    int16_t Run(const std::string& script, int start = 1) {
        UseScript(script);
        zones->Position = start;
        return RunChoice(zones, kBoxChars, kBoxExtended, window);
    }

    uint32_t window = 0;
    TListHead* zones = nullptr;
};

struct ChoiceCase {
    const char* what;
    const char* script;
    int start;
    // The number of the chosen zone, or -1 when Esc or the right button cancels.
    int expected;
};

// RunChoiceTest is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class RunChoiceTable : public RunChoiceTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(RunChoiceTable, EndsWithTheExpectedResult) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(Run(c.script, c.start), c.expected) << c.what << "\nscript:\n" << c.script;
    EXPECT_EQ(zones->Position, 0) << "the position is reset whatever was chosen";
    EXPECT_FALSE(Buttons().ChoiceActive);
}

// The hot letter and zone key cases have no closing Enter, since the choice itself has to end the
// loop. Where keys are to be ignored, the final Enter returns the zone still highlighted.
INSTANTIATE_TEST_SUITE_P(
    Keys, RunChoiceTable,
    ::testing::Values(ChoiceCase{"Enter takes the current zone", "key Enter", 3, 3},
                      ChoiceCase{"start 0 counts as 1", "key Enter", 0, 1},
                      ChoiceCase{"a start above the count is the last", "key Enter", 9, 4},
                      ChoiceCase{"Esc cancels", "key Esc", 2, -1},
                      ChoiceCase{"Down then Enter", "key Down\nkey Enter", 1, 2},
                      ChoiceCase{"Up wraps to the last", "key Up\nkey Enter", 1, 4},
                      ChoiceCase{"keys outside the sets do nothing",
                                 "key Left\nkey Right\nkey Enter", 2, 2},
                      ChoiceCase{"a lower-case hot letter chooses", "text р", 1, 1},
                      ChoiceCase{"an upper-case hot letter chooses", "key End\ntext Р", 1, 1},
                      ChoiceCase{"the lower number wins a shared hot letter", "text a", 4, 2},
                      ChoiceCase{"a zone key chooses", "key F5", 1, 4},
                      ChoiceCase{"an unknown key is ignored", "text z\nkey F6\nkey Enter", 3, 3}));

// On the screen zone 2 spans x 170 to 219 and zone 3 spans 230 to 279; x 165 is in the gap before
// zone 2. In the quick-click cases the last key would show up a missed click: Esc would give -1
// instead of 2, and Enter 1 instead of -1.
INSTANTIATE_TEST_SUITE_P(
    Mouse, RunChoiceTable,
    ::testing::Values(
        ChoiceCase{"a click chooses the zone", "click 195 120", 1, 2},
        ChoiceCase{"press on 2, release on 3 chooses nothing",
                   "press 195 120\nmove 255 120\nrelease 255 120\nkey Enter", 1, 1},
        ChoiceCase{"a click between zones chooses nothing", "click 165 120\nkey Enter", 3, 3},
        ChoiceCase{"the right button cancels", "click 195 120 right", 1, -1},
        ChoiceCase{"the middle button moves the highlight", "click 255 120 middle\nkey Enter", 1,
                   3},
        // After a wait the press and the release arrive together, as a quick click does.
        ChoiceCase{"a quick click chooses the zone",
                   "wait 5\npress 195 120\nwait 0\nrelease 195 120\nkey Esc", 1, 2},
        ChoiceCase{"a quick right click cancels",
                   "wait 5\npress 195 120 right\nwait 0\nrelease 195 120 right\nkey Enter", 1,
                   -1}));

TEST_F(RunChoiceTest, MissingOrEmptyListReturnsZeroAtOnce) {
    UseScript("key Enter");
    EXPECT_EQ(RunChoice(nullptr, kBoxChars, kBoxExtended, window), 0);
    TListHead* empty = nullptr;
    ListNew(empty);
    EXPECT_EQ(RunChoice(empty, kBoxChars, kBoxExtended, window), 0);
    ListDispose(empty);
    // The script's one Enter has to be left for the call below. Had either call above read it,
    // this loop would run on to the end of the script.
    zones->Position = 2;
    EXPECT_EQ(RunChoice(zones, kBoxChars, kBoxExtended, window), 2) << "the Enter was not read";
}

TEST_F(RunChoiceTest, HighlightIsTheInvertedZoneAndIsUndoneOnReturn) {
    const Screen before = Snap();
    Screen during;
    bool active = false;
    int32_t topic = -1;
    WhileWaiting() = [&] {
        // The hook runs at each wait step; the first picture is the one kept, taken while the
        // highlight is on the starting zone.
        if (!during.empty()) return;
        during = Snap();
        active = Buttons().ChoiceActive;
        topic = Buttons().CurrentHelpTopic;
    };
    EXPECT_EQ(Run("key Esc", 2), -1);
    ASSERT_FALSE(during.empty());
    EXPECT_TRUE(active);
    EXPECT_EQ(topic, 42) << "the topic of the highlighted zone";
    // Zone 2 covers screen x 170 ... 219, y 110 ... 129: every pixel inverted, none
    // outside.
    for (int y = 105; y <= 135; ++y)
        for (int x = 160; x <= 230; ++x) {
            const bool inside = x >= 170 && x <= 219 && y >= 110 && y <= 129;
            const uint8_t want = inside ? (At(before, x, y) ^ 15) : At(before, x, y);
            ASSERT_EQ(At(during, x, y), want) << "at (" << x << ", " << y << ")";
        }
    EXPECT_EQ(DifferingPixels(before, Snap()), 0) << "the highlight is undone";
}

// The pointer goes to the zone the loop starts on, here zone 3 at (255, 120), and not to zone 1.
TEST_F(RunChoiceTest, MouseIsPutOnTheMiddleOfTheFirstZone) {
    EXPECT_EQ(Run("key Enter", 3), 3);
    const host::PointerState p = host::Pointer();
    EXPECT_EQ(p.x, CX(3));
    EXPECT_EQ(p.y, CY());
}

TEST_F(RunChoiceTest, MiddleButtonShowsTheZoneHelpAndKeepsTheLoopRunning) {
    // Static, so that the lambda below reaches it without a capture, and cleared because it
    // outlives a single run of the test.
    static std::vector<int32_t> shown;
    shown.clear();
    Buttons().ZoneHelpViewer = [](int32_t topic) {
        shown.push_back(topic);
        return true;
    };
    // The first click moves the highlight to zone 2 and shows topic 42. The second moves it to
    // zone 3, which has no topic, so nothing more is shown and Enter returns 3.
    EXPECT_EQ(Run("click 195 120 middle\nclick 255 120 middle\nkey Enter", 1), 3);
    EXPECT_EQ(shown, std::vector<int32_t>{42}) << "only zone 2 has a topic";
}

TEST_F(RunChoiceTest, KeysTypedAheadAreDiscarded) {
    // "a" chooses zone 2; "Р", typed right behind it, must not reach the next loop,
    // which then ends on Esc.
    UseScript("key Esc");
    zones->Position = 1;
    bool typed = false;
    WhileWaiting() = [&typed] {
        // The hook is called again at later wait steps, but the two keys are to be queued once and
        // together.
        if (typed) return;
        typed = true;
        host::PushKey('a');
        // The CP866 code of this letter is above 127; without the cast a signed char would turn it
        // into a negative key.
        host::PushKey(static_cast<unsigned char>(std::string("Р"_cp)[0]));
    };
    EXPECT_EQ(RunChoice(zones, kBoxChars, kBoxExtended, window), 2);
    WhileWaiting() = nullptr;
    zones->Position = 1;
    // The script's Esc ends this loop with -1. A "Р" that had survived the first loop would choose
    // zone 1 instead.
    EXPECT_EQ(RunChoice(zones, kBoxChars, kBoxExtended, window), -1);
}

// A scripted key after a wait is typed at its time but read, as in the window,
// when the program asks for input: the flash does not swallow it.
TEST_F(RunChoiceTest, AKeyTypedAfterAWaitReachesTheNextLoop) {
    EXPECT_EQ(Run("text a\nwait 100\ntext Р\nkey Esc", 1), 2);
    // No new script is set, so the second loop reads on where the first stopped. Had the "Р" been
    // lost, the Esc behind it would give -1.
    zones->Position = 2;
    EXPECT_EQ(RunChoice(zones, kBoxChars, kBoxExtended, window), 1);
}

// In a loop that moves up and down, the wheel moves the highlight a zone a notch
// (wrapping as Up and Down do); a menu bar, which moves left and right, ignores it.
TEST_F(RunChoiceTest, TheWheelMovesTheHighlightOneZoneANotch) {
    EXPECT_EQ(Run("wheel down\nkey Enter", 1), 2);
    EXPECT_EQ(Run("wheel down 2\nwheel up\nkey Enter", 1), 2);
    EXPECT_EQ(Run("wheel up\nkey Enter", 1), 4);
    UseScript("wheel down\nkey Enter");
    zones->Position = 1;
    EXPECT_EQ(RunChoice(zones, TKeySet{8, 9, 32}, TKeySet{71, 75, 77, 79}, window), 1);
}

TEST_F(RunChoiceTest, WorksWithoutAMouse) {
    UseScript("key Down\nkey Enter", false);
    zones->Position = 1;
    EXPECT_EQ(RunChoice(zones, kBoxChars, kBoxExtended, window), 2);
}

// ---------------------------------------------------------------- FlashZone, ZoneAtMouse

TEST_F(RunChoiceTest, FlashZoneLeavesNothingHighlightedAndMovesTheCurrentZone) {
    WinSelect(window);
    int16_t x, y, w, h;
    ZoneRect(zones, 1, x, y, w, h);
    InvertZone(x, y, w, h);  // zone 1 highlighted, as the loop leaves it
    const Screen highlighted = Snap();
    // Inverting the same pixels twice restores them, so this gives the picture without a
    // highlight, and the third call puts the highlight back. FlashZone is then entered as after
    // the loop, with the current zone inverted on the screen.
    ZoneRect(zones, 1, x, y, w, h);
    InvertZone(x, y, w, h);
    const Screen plain = Snap();
    InvertZone(x, y, w, h);
    ASSERT_EQ(DifferingPixels(Snap(), highlighted), 0);
    uint16_t current = 1;
    FlashZone(zones, 100, 0, current, 3);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(DifferingPixels(Snap(), plain), 0);
}

TEST_F(RunChoiceTest, ZoneAtMouseNeedsPressAndReleaseOverTheSameZone) {
    WinSelect(window);
    UseScript("press 255 120\nrelease 256 121");
    // MouseAnyButton is called until the host reports the left button down, so that ZoneAtMouse
    // starts with the press already made. The limit of 20 keeps this loop from running for ever if
    // the press does not arrive.
    for (int i = 0; i < 20 && !(host::Pointer().buttons & host::kButtonLeft); ++i) MouseAnyButton();
    EXPECT_EQ(ZoneAtMouse(zones), 3);
    UseScript("press 255 120\nrelease 135 120");
    for (int i = 0; i < 20 && !(host::Pointer().buttons & host::kButtonLeft); ++i) MouseAnyButton();
    EXPECT_EQ(ZoneAtMouse(zones), 0);
}

TEST_F(RunChoiceTest, ZonesOfNoWidthAreNeverHit) {
    WinSelect(window);
    TListHead* thin = nullptr;
    ListNew(thin);
    TZone none;
    none.left = 10, none.right = 9, none.top = 0, none.bottom = 99;
    TZone wide;
    wide.left = 0, wide.right = 200, wide.top = 0, wide.bottom = 99;
    AddZone(thin, none);
    AddZone(thin, wide);
    // The click falls on (10, 50) in the window: on the left edge of zone 1, whose width is 9 - 10
    // + 1 = 0, and inside zone 2.
    UseScript("press 110 150\nrelease 110 150");
    for (int i = 0; i < 20 && !(host::Pointer().buttons & host::kButtonLeft); ++i) MouseAnyButton();
    EXPECT_EQ(ZoneAtMouse(thin), 2);
    ListDispose(thin);
}

// ---------------------------------------------------------------- buttons

TEST_F(DialogTest, ButtonHasLightUpperLeftAndDarkLowerRightEdges) {
    TButton b;
    b.left = 20, b.top = 30, b.width = 10, b.height = 6;
    b.colours = TButtonColours{14, 8, 15, 0};
    b.caption = "";
    DrawButton(b);
    // The side edges are two pixels wide, the top and bottom ones a single pixel high. The top
    // right and bottom left corners, where a light and a dark edge meet, are dark.
    EXPECT_EQ(Dump(Snap(), 20, 30, 29, 35),
              "FFFFFFFFF0\n"
              "FF88888800\n"
              "FF88888800\n"
              "FF88888800\n"
              "FF88888800\n"
              "0000000000\n");
}

TEST_F(DialogTest, PickButtonColoursFollowsTheDeviceAndTheSwitch) {
    PickButtonColours();
    EXPECT_EQ(Buttons().ButtonColours.Caption, 14);
    EXPECT_EQ(Buttons().ButtonColours.Fill, 8);
    EXPECT_EQ(Buttons().ButtonColours.Light, 15);
    EXPECT_EQ(Buttons().ButtonColours.Dark, 0);
    const char* args[] = {"optigrad", "/pc"};
    GrSetArgs(2, args);
    PickButtonColours();
    EXPECT_EQ(Buttons().ButtonColours.Caption, 15);
    GrSetArgs(1, args);
    // CGAHi has just the colours 0 and 1, so the fill and the light edge share 1 while the caption
    // and the dark edge share 0.
    int driver = graph::CGA, mode = graph::CGAHi;
    GrOpen(driver, mode, "");
    PickButtonColours();
    EXPECT_EQ(Buttons().ButtonColours.Caption, 0);
    EXPECT_EQ(Buttons().ButtonColours.Fill, 1);
    EXPECT_EQ(Buttons().ButtonColours.Light, 1);
    EXPECT_EQ(Buttons().ButtonColours.Dark, 0);
}

}  // namespace
