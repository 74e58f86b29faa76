// The sharp picture: where it goes in windows of several sizes, and that every
// stroke of the screen comes out with the same weight whatever the window's size.
#include "platform/picture_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using host::FitPicture;
using host::PictureGeometry;
using host::ScaleMode;

struct FitCase {
    int outW, outH;
    ScaleMode mode;
    int x, y, w, h, kx, ky;
};

TEST(FitPicture, FourThreeAreaAndTheLargestWholeMultipleThatFits) {
    const FitCase cases[] = {
        {1280, 960, ScaleMode::Sharp, 0, 0, 1280, 960, 2, 2},
        {1920, 1080, ScaleMode::Sharp, 240, 0, 1440, 1080, 2, 3},
        {640, 480, ScaleMode::Sharp, 0, 0, 640, 480, 1, 1},
        {1000, 1000, ScaleMode::Sharp, 0, 125, 1000, 750, 1, 2},
        {300, 200, ScaleMode::Sharp, 17, 0, 266, 200, 1, 1},  // smaller than the screen
        {1280, 960, ScaleMode::Integer, 0, 130, 1280, 700, 2, 2},
        {1920, 1080, ScaleMode::Integer, 320, 15, 1280, 1050, 2, 3},
        {640, 350, ScaleMode::Integer, 0, 0, 640, 350, 1, 1},
        // No whole factor fits a window smaller than the screen: the sharp fit shows it all.
        {500, 300, ScaleMode::Integer, 50, 0, 400, 300, 1, 1},
        {300, 200, ScaleMode::Integer, 17, 0, 266, 200, 1, 1},
    };
    for (const FitCase& c : cases) {
        const PictureGeometry g = FitPicture(640, 350, c.outW, c.outH, c.mode);
        SCOPED_TRACE(::testing::Message() << c.outW << "x" << c.outH);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.w, c.w);
        EXPECT_EQ(g.h, c.h);
        EXPECT_EQ(g.multipleX, c.kx);
        EXPECT_EQ(g.multipleY, c.ky);
    }
}

TEST(FitPicture, PointerPositionsMapBothWays) {
    const PictureGeometry g = FitPicture(640, 350, 1920, 1080, ScaleMode::Sharp);
    for (int sx : {0, 1, 319, 639})
        for (int sy : {0, 174, 349}) {
            int ox = 0, oy = 0, bx = -1, by = -1;
            host::SourceToOutput(g, 640, 350, sx, sy, ox, oy);
            host::OutputToSource(g, 640, 350, ox, oy, bx, by);
            EXPECT_EQ(bx, sx);
            EXPECT_EQ(by, sy);
        }
    int sx = -1, sy = -1;
    host::OutputToSource(g, 640, 350, 0, 0, sx, sy);  // in the bar: the nearest edge
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
}

// A screen of one-pixel horizontal lines, one every 4 rows, scaled into windows of
// several heights: the brightness each line brings to an output column must be
// about the same for every line. A nearest-neighbour scale by 2.74 gives 2 or 3
// full rows (a spread of one row); sampling a smooth scale leaves under a third.
TEST(ScalePicture, EveryStrokeHasTheSameWeightAtAnyWindowSize) {
    constexpr int W = 640, H = 350;
    std::vector<std::uint32_t> src(static_cast<std::size_t>(W * H), 0);
    for (int y = 2; y < H - 2; y += 4)
        for (int x = 0; x < W; ++x) src[static_cast<std::size_t>(y * W + x)] = 0xFFFFFF;
    for (const int outH : {480, 700, 960, 1080, 1333}) {
        const int outW = outH * 4 / 3;
        const PictureGeometry g = FitPicture(W, H, outW, outH, ScaleMode::Sharp);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(outW * outH), 0x123456);
        host::ScalePicture(src.data(), W, H, W, out.data(), outW, outH, outW, g, 0, 0, W, H);
        // Sum of the green channel down one column, line by line (4 source rows each).
        const int column = outW / 2;
        std::vector<long> weights;
        for (int line = 0; line + 4 <= H; line += 4) {
            int oy1 = 0, oy2 = 0, ox = 0;
            host::SourceToOutput(g, W, H, 0, line, ox, oy1);
            host::SourceToOutput(g, W, H, 0, line + 4, ox, oy2);
            long sum = 0;
            for (int y = oy1; y < oy2 && y < outH; ++y)
                sum += (out[static_cast<std::size_t>(y * outW + column)] >> 8) & 255;
            if (line > 0 && line + 8 < H) weights.push_back(sum);
        }
        ASSERT_FALSE(weights.empty());
        const auto [lo, hi] = std::minmax_element(weights.begin(), weights.end());
        EXPECT_LE(*hi - *lo, 255 * 3 / 10) << "window height " << outH << ": strokes of "
                                           << *lo / 255.0 << " to " << *hi / 255.0 << " rows";
    }
}

TEST(ScalePicture, WholeSourceFillsTheBarsAndAPartTouchesOnlyItsOwnPixels) {
    constexpr int W = 64, H = 35;
    std::vector<std::uint32_t> src(static_cast<std::size_t>(W * H), 0x00AA00);
    const int outW = 200, outH = 100;
    const PictureGeometry g = FitPicture(W, H, outW, outH, ScaleMode::Sharp);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(outW * outH), 0x123456);
    host::ScalePicture(src.data(), W, H, W, out.data(), outW, outH, outW, g, 0, 0, W, H);
    EXPECT_EQ(out[0], 0u) << "bar";
    EXPECT_EQ(out[static_cast<std::size_t>((outH / 2) * outW + outW / 2)], 0x00AA00u);
    src[static_cast<std::size_t>(10 * W + 10)] = 0xFFFFFF;
    const std::vector<std::uint32_t> before = out;
    const host::OutRect r =
        host::ScalePicture(src.data(), W, H, W, out.data(), outW, outH, outW, g, 10, 10, 11, 11);
    EXPECT_GT(r.w, 0);
    EXPECT_LE(r.w, 2 * g.w / W + 2);
    int changed = 0;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * outW + x);
            if (out[i] == before[i]) continue;
            ++changed;
            EXPECT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) << x << "," << y;
        }
    EXPECT_GT(changed, 0);
}

}  // namespace
