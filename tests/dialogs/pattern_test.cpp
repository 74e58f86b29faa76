// The desktop pattern: the tile, its two blank squares and its repetition.
#include "dialogs/pattern.h"

#include <gtest/gtest.h>

#include "tests/dialogs/choice_fixture.h"

namespace {

using namespace dlgtest;

class PatternTest : public DialogTest {
  protected:
    // The tile area in colour 3 and the rest of the screen in 5, so that a pixel no
    // copy reached shows.
    void Ground() {
        GrSetView(0, 0, kW - 1, kH - 1);
        graph::SetFillStyle(graph::SolidFill, 5);
        graph::Bar(0, 0, kW - 1, kH - 1);
        graph::SetFillStyle(graph::SolidFill, 3);
        graph::Bar(0, 0, 32, 28);
    }
};

TEST_F(PatternTest, StaircaseRisesOneCellUpAndOneAcrossPerStep) {
    ASSERT_EQ(GrLayer().ClearColor, 7);
    GrClearView();
    Pattern().PatternCellX = 4, Pattern().PatternCellY = 2;
    DrawStaircase(0, 3, 3, 0, 8);
    EXPECT_EQ(Dump(Snap(), 0, 0, 12, 6),
              "7777777788888\n"
              "7777777787777\n"
              "7777888887777\n"
              "7777877777777\n"
              "8888877777777\n"
              "8777777777777\n"
              "8777777777777\n");
}

TEST_F(PatternTest, StaircaseStopsAtEitherLimit) {
    GrClearView();
    DrawStaircase(0, 6, 2, 0, 8);  // stops at a = 2
    const Screen s = Snap();
    for (int x = 9; x <= 20; ++x)
        for (int y = 0; y <= 12; ++y)
            ASSERT_EQ(At(s, x, y), GrLayer().ClearColor) << x << ", " << y;
    GrClearView();
    DrawStaircase(0, 6, 9, 4, 8);  // stops at b = 4
    const Screen t = Snap();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x <= 40; ++x)
            ASSERT_EQ(At(t, x, y), GrLayer().ClearColor) << x << ", " << y;
}

TEST_F(PatternTest, FramedSquareIsBlankInsideAndBetweenItsOutlines) {
    graph::SetFillStyle(graph::SolidFill, 6);
    graph::Bar(0, 0, 60, 60);
    DrawFramedSquare(1, 2, 8);
    const Screen s = Snap();
    // Outer outline: x 4 ... 20, y 4 ... 12; inner: x 8 ... 16, y 6 ... 10.
    for (int y = 4; y <= 12; ++y)
        for (int x = 4; x <= 20; ++x) {
            const bool outer = x == 4 || x == 20 || y == 4 || y == 12;
            const bool inner = (x == 8 || x == 16) && y >= 6 && y <= 10;
            const bool innerRow = (y == 6 || y == 10) && x >= 8 && x <= 16;
            const int want = outer || inner || innerRow ? 8 : GrLayer().ClearColor;
            ASSERT_EQ(At(s, x, y), want) << x << ", " << y;
        }
    EXPECT_EQ(At(s, 3, 4), 6) << "nothing outside the square";
    EXPECT_EQ(At(s, 21, 12), 6);
}

TEST_F(PatternTest, TileRepeatsTwentyAcrossAndThirteenDownOn640x350) {
    Ground();
    DrawDesktopPattern(8);
    const Screen s = Snap();
    // Every pixel of the screen is the tile's pixel at the same place modulo 32 x 28:
    // the copies cover the whole screen, the last row cut at the bottom.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(At(s, x, y), At(s, x % 32, y % 28)) << "at (" << x << ", " << y << ")";
    EXPECT_EQ(Pattern().PatternCellX, 4);
    EXPECT_EQ(Pattern().PatternCellY, 2);
}

TEST_F(PatternTest, TileHatchesAroundTwoBlankFramedSquares) {
    Ground();
    DrawDesktopPattern(8);
    const Screen s = Snap();
    int hatch = 0;
    for (int y = 0; y <= 28; ++y)
        for (int x = 0; x <= 32; ++x) {
            const uint8_t c = At(s, x, y);
            ASSERT_TRUE(c == 8 || c == 3 || c == GrLayer().ClearColor) << x << ", " << y;
            hatch += c == 8;
        }
    EXPECT_GT(hatch, 100);
    // Inside the inner outline of the squares at cells (1, 2) and (3, 9): blank.
    for (int y = 7; y <= 9; ++y)
        for (int x = 9; x <= 15; ++x)
            ASSERT_EQ(At(s, x, y), GrLayer().ClearColor) << x << ", " << y;
    for (int y = 21; y <= 23; ++y)
        for (int x = 17; x <= 23; ++x)
            ASSERT_EQ(At(s, x, y), GrLayer().ClearColor) << x << ", " << y;
    // Between the outlines, too.
    for (int x = 5; x <= 19; ++x) ASSERT_EQ(At(s, x, 5), GrLayer().ClearColor) << x;
}

TEST_F(PatternTest, TileIsPlacedInTheCurrentViewport) {
    GrClearView();
    GrSetView(100, 50, 300, 150);
    DrawStaircase(0, 2, 2, 0, 8);
    const Screen s = Snap();
    EXPECT_EQ(At(s, 100, 54), 8) << "cell (0, 2) is the viewport's (0, 4)";
    EXPECT_EQ(At(s, 0, 4), GrLayer().ClearColor);
}

}  // namespace
