// The sharp picture against its former pixel-by-pixel scaling: for windows of many
// sizes, whole frames and the parts a moved cursor touches, every output pixel the
// same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/picture_scale.h"
#include "tests/platform/picture_scale_reference.h"

namespace {

using host::FitPicture;
using host::PictureGeometry;
using host::ScaleMode;

// Rows of the source lie back to back, so kW serves both tests as pitch as well as width.
constexpr int kW = 640, kH = 350;

// A screen of the sixteen colours in runs, with single pixels and strokes between.
std::vector<std::uint32_t> Screen(std::uint32_t seed) {
    static constexpr std::uint32_t kPalette[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    // A fixed seed and plain remainders, with no standard distribution, give the same screen under
    // every standard library, so a failing case can be repeated.
    std::mt19937 random(seed);
    std::vector<std::uint32_t> screen(kW * kH);
    std::uint32_t colour = 0;
    // The pixels are one flat sequence, so a run may carry on past the end of a row. About one
    // pixel in seven draws a colour anew; until the first draw they stay black.
    for (std::uint32_t& p : screen) {
        if (random() % 7 == 0) colour = kPalette[random() % 16];
        p = colour;
    }
    return screen;
}

// Half-open: x2 and y2 are the first column and row outside the part.
struct Rect {
    int x1, y1, x2, y2;
};

TEST(ScalePictureCompare, EveryPixelAsTheFormerScaling) {
    const std::vector<std::uint32_t> screen = Screen(30);
    const int sizes[][2] = {{1280, 960}, {1920, 1080}, {1000, 1000}, {641, 481}, {640, 350},
                            {300, 200},  {2560, 1440}, {1283, 967},  {800, 600}, {3, 2}};
    // Only the first part is the whole screen, which also paints the bars. The single pixels at
    // two opposite corners and the one-pixel column show a range that is off by one.
    const Rect parts[] = {{0, 0, kW, kH},       {304, 159, 336, 191}, {0, 0, 1, 1},
                          {639, 349, 640, 350}, {10, 20, 11, 300},    {100, 0, 400, kH}};
    for (const auto& size : sizes)
        for (ScaleMode mode : {ScaleMode::Sharp, ScaleMode::Integer})
            for (const Rect& part : parts) {
                const int outW = size[0], outH = size[1];
                SCOPED_TRACE(::testing::Message()
                             << outW << "x" << outH
                             << (mode == ScaleMode::Sharp ? " sharp" : " whole") << " part "
                             << part.x1 << "," << part.y1);
                const PictureGeometry g = FitPicture(kW, kH, outW, outH, mode);
                // Both start from the same earlier picture, as a moved cursor's part does.
                std::vector<std::uint32_t> got(static_cast<std::size_t>(outW) * outH, 0x123456);
                // Copied before either call draws. The filler is none of the palette's colours, so
                // a pixel that only one scaling writes stands out.
                std::vector<std::uint32_t> want = got;
                const host::OutRect a =
                    host::ScalePicture(screen.data(), kW, kH, kW, got.data(), outW, outH, outW, g,
                                       part.x1, part.y1, part.x2, part.y2);
                const host::OutRect b =
                    reference::ScalePicture(screen.data(), kW, kH, kW, want.data(), outW, outH,
                                            outW, g, part.x1, part.y1, part.x2, part.y2);
                // The reported rectangle is checked apart from the pixels, which can agree even
                // when it is wrong.
                EXPECT_EQ(a.x, b.x);
                EXPECT_EQ(a.y, b.y);
                EXPECT_EQ(a.w, b.w);
                EXPECT_EQ(a.h, b.h);
                // Counting gives one failure for each case instead of one for each wrong pixel.
                std::size_t differ = 0;
                for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
                EXPECT_EQ(differ, 0u);
            }
}

// Every pair of colours at every weight blends as before: random pixels, so that
// no two neighbours agree.
TEST(ScalePictureCompare, RandomPixelsBlendAsBefore) {
    std::mt19937 random(2027);
    std::vector<std::uint32_t> screen(kW * kH);
    // The top byte is cleared because the reference blend keeps it when it returns a pixel
    // unchanged but drops it when it mixes two; only the colours are to be compared.
    for (std::uint32_t& p : screen) p = random() & 0xFFFFFFu;
    for (const auto& size : {std::pair{1280, 960}, std::pair{1919, 1201}, std::pair{555, 333}}) {
        const PictureGeometry g = FitPicture(kW, kH, size.first, size.second, ScaleMode::Sharp);
        std::vector<std::uint32_t> got(static_cast<std::size_t>(size.first) * size.second);
        std::vector<std::uint32_t> want = got;
        host::ScalePicture(screen.data(), kW, kH, kW, got.data(), size.first, size.second,
                           size.first, g, 0, 0, kW, kH);
        reference::ScalePicture(screen.data(), kW, kH, kW, want.data(), size.first, size.second,
                                size.first, g, 0, 0, kW, kH);
        // Comparing inside EXPECT_TRUE keeps the pixel values out of the failure message.
        EXPECT_TRUE(got == want) << size.first << "x" << size.second;
    }
}

}  // namespace
