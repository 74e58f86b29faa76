// The sharp picture's arithmetic: the 4:3 area and the integer step below it.
#include "platform/sharp_scale.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct ScaleRow {
    int outW, outH;
    SharpScale want;
};

TEST(SharpScaleFor, FitsFourToThreeAndStepsByWholeMultiples) {
    const ScaleRow rows[] = {
        // The window's first size: 2x wide, 2x high, then smoothly to 960 lines.
        {1280, 960, {0, 0, 1280, 960, 1280, 700}},
        // Wider than 4:3: bars left and right.
        {1920, 1080, {240, 0, 1440, 1080, 1280, 1050}},
        // Taller: bars above and below.
        {800, 1000, {0, 200, 800, 600, 640, 350}},
        // Smaller than the screen: no step, only the smooth scale down.
        {320, 240, {0, 0, 320, 240, 640, 350}},
        // Exactly three times: the step is the whole area.
        {1920, 1440, {0, 0, 1920, 1440, 1920, 1400}},
    };
    for (const ScaleRow& r : rows) {
        const SharpScale s = SharpScaleFor(640, 350, r.outW, r.outH);
        SCOPED_TRACE(testing::Message() << r.outW << "x" << r.outH);
        EXPECT_EQ(s.x, r.want.x);
        EXPECT_EQ(s.y, r.want.y);
        EXPECT_EQ(s.width, r.want.width);
        EXPECT_EQ(s.height, r.want.height);
        EXPECT_EQ(s.stepWidth, r.want.stepWidth);
        EXPECT_EQ(s.stepHeight, r.want.stepHeight);
    }
}

TEST(SharpScaleFor, ADegenerateOutputStillGivesAPicture) {
    const SharpScale s = SharpScaleFor(640, 350, 0, 0);
    EXPECT_GE(s.width, 1);
    EXPECT_GE(s.height, 1);
    EXPECT_EQ(s.stepWidth, 640);
    EXPECT_EQ(s.stepHeight, 350);
}

}  // namespace
TEST(SharpMultipleShrinking, TakesTheNextMultipleWhereTheStretchWouldPassHalfAgain) {
    struct Row {
        const char* what;
        int screen, area, want;
    };
    const Row rows[] = {
        {"a laptop window: 350 lines in 633 (1.81 from one)", 350, 633, 2},
        {"the same window across: 640 in 844 (1.32 from one)", 640, 844, 1},
        {"exactly half again stays", 350, 525, 1},
        {"just past half again", 350, 526, 2},
        {"twice fits", 350, 700, 2},
        {"960 lines: 1.37 from two", 350, 960, 2},
        {"1100 lines: 1.05 from three", 350, 1100, 3},
        {"smaller than the screen", 350, 200, 1},
        {"nothing", 0, 0, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(SharpMultipleShrinking(r.screen, r.area), r.want) << r.what;
}

}  // namespace host
