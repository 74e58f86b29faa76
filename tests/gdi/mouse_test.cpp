// The mouse over the headless host: presence, show balance, shapes with their hot
// spots, position and buttons, display page, the cursor in the picture.
#include "gdi/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/exitchain.h"
#include "tests/harness/stack.h"

namespace {

// Exercises the mouse unit over a headless host whose pointer follows a script, with the units up
// to the graphics layer started by the fixture. Start swaps the host's frame source for a plain
// page of colour 3, so a presented pixel of another colour comes from the cursor. The tests call
// the mouse functions, then check the state in Mouse() and often the composed picture as well. If
// the script runs out while input is awaited, the end handler throws InputEnded, so the test fails
// instead of the program ending. TearDown must undo each Start before the next one.
struct InputEnded {};
void ThrowInputEnded() {
    throw InputEnded{};
}

constexpr int kW = 64, kH = 48;
std::vector<std::uint8_t> gPage(kW* kH, 3);
host::Rgb gPalette[16];

bool PageSource(host::Frame& f) {
    f.pixels = gPage.data();
    f.width = kW;
    f.height = kH;
    f.pitch = kW;
    // The source reports page 0 as the displayed one throughout, which is why a cursor moved to
    // page 1 vanishes from the picture.
    f.page = 0;
    f.palette = gPalette;
    return true;
}

class MouseTest : public ::testing::Test {
  protected:
    void Start(const std::string& script, bool mouse = true) {
        host_ = harness::StartStack<Layer::Graphics>(
            {.script = script, .mouse = mouse, .width = kW, .height = kH});
        ASSERT_TRUE(host_);
        host::SetFrameSource(&PageSource);
        // Set after the units have started, because the mouse's start installs an end handler of
        // its own that would replace this one.
        host::SetEndHandler(&ThrowInputEnded);
    }
    // Also called by hand between the rounds of the death test and then once more by GoogleTest,
    // so it has to stand being run twice in a row.
    void TearDown() override {
        ClearExitProcs();
        host::InputInit();
        host::SetHost(nullptr);
    }
    // The picture at (x, y) after presenting the page.
    int PictureAt(int x, int y) {
        host::PresentNow();
        int w = 0, h = 0;
        // Picture fills in w before the index is computed, since C++17 evaluates the subscripted
        // object first. With w = 64, (30, 20) is element 20 * 64 + 30 = 1310.
        return host_->Picture(w, h)[static_cast<std::size_t>(y * w + x)];
    }
    int ChangedPixels() {
        host::PresentNow();
        int w = 0, h = 0;
        int n = 0;
        for (std::uint8_t p : host_->Picture(w, h)) n += p != 3;
        return n;
    }

    // Not owned: SetHost took the host over, so this must not be used after TearDown.
    host::HeadlessHost* host_ = nullptr;
};

TEST_F(MouseTest, WithoutAMouseNothingHappens) {
    Start("press 10 10", false);
    EXPECT_FALSE(MouseReset());
    MouseShow();
    MouseShow();
    MouseHide();
    EXPECT_EQ(Mouse().ShowBalance, 0);
    // The 7 is a marker: without a mouse the out parameter is left alone. MouseRead differs, as it
    // overwrites the 5 in rec.x with 0.
    int previous = 7;
    MouseSetShape(2, previous);
    EXPECT_EQ(previous, 7);
    EXPECT_EQ(Mouse().CursorShape, 0);
    MouseStateRec rec;
    rec.x = 5;
    MouseRead(rec);
    EXPECT_EQ(rec.x, 0);
    EXPECT_EQ(rec.y, 0);
    EXPECT_EQ(rec.left, 0);
    EXPECT_FALSE(MouseAnyButton());
    EXPECT_FALSE(MouseCursorVisible());
}

TEST_F(MouseTest, NoMouseSwitchHidesAPresentPointer) {
    Start("");
    // The switch is consulted by MouseReset, so it takes effect, and is lifted again, only with
    // the next reset.
    Mouse().NoMouse = true;
    EXPECT_FALSE(MouseReset());
    EXPECT_FALSE(Mouse().MousePresent);
    Mouse().NoMouse = false;
    EXPECT_TRUE(MouseReset());
}

TEST_F(MouseTest, ResetClearsTheHotSpotAndLeavesTheCursorHidden) {
    Start("");
    ASSERT_TRUE(MouseReset());
    int previous = 0;
    MouseSetShape(1, previous);
    EXPECT_EQ(Mouse().HotSpot.x, 12);
    MouseReset();
    EXPECT_EQ(Mouse().HotSpot.x, 0);
    EXPECT_EQ(Mouse().HotSpot.y, 0);
    EXPECT_FALSE(MouseCursorVisible());
    EXPECT_EQ(ChangedPixels(), 0);
}

TEST_F(MouseTest, BalancedHidesAndShowsLeaveTheCursorAsItWas) {
    Start("");
    ASSERT_TRUE(MouseReset());
    MouseShow();
    ASSERT_TRUE(MouseCursorVisible());
    for (int i = 0; i < 10; ++i) MouseHide();
    EXPECT_FALSE(MouseCursorVisible());
    // One show and ten hides: 1 - 10 = -9. Nine shows then bring it to 0, which still means
    // hidden; the cursor needs a balance of 1.
    EXPECT_EQ(Mouse().ShowBalance, -9);
    for (int i = 0; i < 9; ++i) MouseShow();
    EXPECT_FALSE(MouseCursorVisible());  // nested hides need all their shows
    MouseShow();
    EXPECT_EQ(Mouse().ShowBalance, 1);
    EXPECT_TRUE(MouseCursorVisible());
    MouseShow();  // an extra show does not make a later hide ineffective
    // The balance stood at 1 before the extra show. Were it counted up to 2, this hide would leave
    // 1 and a visible cursor, so shows must not add up beyond 1.
    MouseHide();
    EXPECT_FALSE(MouseCursorVisible());
}

TEST_F(MouseTest, ShapeTwoThenThePreviousShapeGivesTheHandAgain) {
    Start("");
    ASSERT_TRUE(MouseReset());
    int previous = -1;
    MouseSetShape(1, previous);
    EXPECT_EQ(previous, 0);
    MouseSetShape(2, previous);
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(Mouse().HotSpot.x, 7);
    EXPECT_EQ(Mouse().HotSpot.y, 7);
    int ignored = 0;
    MouseSetShape(previous, ignored);
    EXPECT_EQ(ignored, 2);
    EXPECT_EQ(Mouse().CursorShape, 1);
    EXPECT_EQ(Mouse().HotSpot.x, 12);
    EXPECT_EQ(Mouse().HotSpot.y, 1);
}

struct ShapeRow {
    int shape;
    int hotX, hotY;
    std::uint16_t firstScreenWord, firstCursorWord;
};

class MouseShapeTest : public MouseTest, public ::testing::WithParamInterface<ShapeRow> {};

TEST_P(MouseShapeTest, ShapeHasItsMasksAndHotSpot) {
    const ShapeRow row = GetParam();
    Start("");
    ASSERT_TRUE(MouseReset());
    int previous = 0;
    MouseSetShape(row.shape, previous);
    EXPECT_EQ(Mouse().HotSpot.x, row.hotX) << "shape " << row.shape;
    EXPECT_EQ(Mouse().HotSpot.y, row.hotY) << "shape " << row.shape;
    // The screen mask comes first, 16 words for 16 rows, and the cursor mask follows from word 16.
    const std::uint16_t* masks = MouseShapeMasks(row.shape);
    EXPECT_EQ(masks[0], row.firstScreenWord);
    EXPECT_EQ(masks[16], row.firstCursorWord);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MouseShapeTest,
                         ::testing::Values(ShapeRow{1, 12, 1, 0xFFF7, 0x0000},
                                           ShapeRow{2, 7, 7, 0x0000, 0x0000},
                                           ShapeRow{3, 9, 1, 0xFF1F, 0x0000}));

// A shape number beyond 0 ... 3 is a programming error, with or without a mouse;
// the release build changes nothing for it.
class MouseDeathTest : public MouseTest {};

TEST_F(MouseDeathTest, ShapeOutsideZeroToThreeIsAContractBreak) {
    // Both rounds share one test body, so each starts its own stack and tears it down at the end.
    for (bool mouse : {false, true}) {
        Start("", mouse);
        MouseReset();
        int previous = 0;
        MouseSetShape(2, previous);
        for (int shape : {-1, 4, 255}) {
            // In a debug build the call dies in a child process and this one's state is untouched;
            // with NDEBUG it runs right here. The check after it holds both ways: 2 stays with a
            // mouse, and 0 without one, where setting shape 2 did nothing.
            EXPECT_DEBUG_DEATH(MouseSetShape(shape, previous),
                               "contract broken: MouseSetShape: shapes are 0 ... 3")
                << shape << (mouse ? " with a mouse" : " without");
            EXPECT_EQ(Mouse().CursorShape, mouse ? 2 : 0) << shape;
        }
        TearDown();
    }
}

TEST_F(MouseTest, TheHandPointsWithItsHotSpot) {
    Start("");
    ASSERT_TRUE(MouseReset());
    int previous = 0;
    MouseSetShape(1, previous);
    // With the hot spot (12, 1) at (30, 20), the shape's top left corner lies at (18, 19), the
    // point the last picture check reads.
    MouseMoveTo(30, 20);
    MouseShow();
    // The fingertip (cursor mask set, screen mask clear) is white at the pointer.
    EXPECT_EQ(PictureAt(30, 20), 15);
    // Above the fingertip the screen shows through (screen mask set, cursor clear).
    EXPECT_EQ(PictureAt(30, 18), 3);
    // Left of the hand's outline, the page shows through.
    EXPECT_EQ(PictureAt(30 - 12, 20 - 1), 3);
    MouseHide();
    EXPECT_EQ(ChangedPixels(), 0);
}

TEST_F(MouseTest, DefaultShapeWithBalanceOneStaysVisible) {
    Start("");
    ASSERT_TRUE(MouseReset());
    int previous = 0;
    MouseSetShape(2, previous);
    MouseShow();
    MouseSetShape(0, previous);
    EXPECT_EQ(previous, 2);
    EXPECT_EQ(Mouse().CursorShape, 2);  // shape 0 keeps the number
    EXPECT_EQ(Mouse().ShowBalance, 1);
    EXPECT_TRUE(MouseCursorVisible());
}

TEST_F(MouseTest, DefaultShapeReplaysANegativeBalance) {
    Start("");
    ASSERT_TRUE(MouseReset());
    MouseHide();
    MouseHide();
    int previous = 0;
    MouseSetShape(0, previous);
    // Setting the default shape must keep the two hides: two shows only reach 0, and the third
    // makes the cursor visible.
    EXPECT_EQ(Mouse().ShowBalance, -2);
    MouseShow();
    MouseShow();
    EXPECT_FALSE(MouseCursorVisible());
    MouseShow();
    EXPECT_TRUE(MouseCursorVisible());
}

TEST_F(MouseTest, ReadGivesPositionAndButtonsFromTheHost) {
    Start("press 40 30 right\nrelease 41 31 right");
    ASSERT_TRUE(MouseReset());
    MouseStateRec rec;
    MouseRead(rec);
    MouseRead(rec);  // the second empty poll waits; the script presses
    EXPECT_EQ(rec.x, 40);
    EXPECT_EQ(rec.y, 30);
    EXPECT_EQ(rec.right, 1);
    EXPECT_EQ(rec.left, 0);
    EXPECT_TRUE(MouseAnyButton());
    // The empty body is enough, because MouseAnyButton polls the host itself and the polling
    // brings on the script's release.
    while (MouseAnyButton()) {
    }
    MouseRead(rec);
    EXPECT_EQ(rec.x, 41);
    EXPECT_EQ(rec.right, 0);
}

TEST_F(MouseTest, MoveToMovesThePointer) {
    Start("");
    ASSERT_TRUE(MouseReset());
    MouseMoveTo(12, 34);
    MouseStateRec rec;
    MouseRead(rec);
    EXPECT_EQ(rec.x, 12);
    EXPECT_EQ(rec.y, 34);
}

TEST_F(MouseTest, CursorShowsOnlyOnItsDisplayPage) {
    Start("");
    ASSERT_TRUE(MouseReset());
    MouseMoveTo(20, 20);
    MouseShow();
    EXPECT_GT(ChangedPixels(), 0);
    MouseSetPage(1);
    EXPECT_EQ(ChangedPixels(), 0);  // page 0 is shown
    MouseSetPage(0);
    EXPECT_GT(ChangedPixels(), 0);
}

TEST_F(MouseTest, DoneRemovesTheCursorAndForgetsTheMouse) {
    Start("");
    ASSERT_TRUE(MouseReset());
    MouseMoveTo(20, 20);
    MouseShow();
    RunExitProcs();  // MouseDone is on the chain
    EXPECT_FALSE(Mouse().MousePresent);
    // The balance is still 1 here, yet no cursor is drawn once the mouse is gone.
    EXPECT_EQ(ChangedPixels(), 0);
    MouseShow();
    EXPECT_EQ(Mouse().ShowBalance, 1);  // unchanged without a mouse
}

}  // namespace
