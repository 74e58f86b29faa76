// The report page's uncompressed PNG, read back by libpng as any viewer reads it.
#include "app/core/page_png.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace {

std::vector<std::uint32_t> ReadBack(const std::string& png, int& width, int& height) {
    char name[] = "/tmp/page_png_XXXXXX";
    close(mkstemp(name));
    std::ofstream(name, std::ios::binary) << png;
    std::vector<std::uint32_t> rgb;
    if (!host::ReadPng(name, width, height, rgb)) rgb.clear();
    std::remove(name);
    return rgb;
}

// Pictures of a few colours (4 bits a pixel), of many (8 bits), of odd widths
// (a half byte at each row's end) and one larger than a stored block.
TEST(IndexedPngTest, LibpngReadsBackEveryPixel) {
    struct Case {
        int width, height, colours;
    };
    const Case cases[] = {{1, 1, 1}, {7, 3, 2}, {640, 350, 16}, {33, 9, 17}, {301, 250, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                     std::to_string(c.colours) + " colours");
        std::vector<std::uint32_t> picture;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const auto i = static_cast<std::uint32_t>((x * 7 + y * 3) % c.colours);
                picture.push_back(i << 16 | (255 - i) << 8 | ((i * 3) & 0xFF));
            }
        const std::string png = IndexedPng(c.width, c.height, picture);
        ASSERT_FALSE(png.empty());
        int w = 0, h = 0;
        EXPECT_EQ(ReadBack(png, w, h), picture);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(IndexedPngTest, MoreThan256ColoursOrNoPixelsGiveNothing) {
    std::vector<std::uint32_t> many;
    for (std::uint32_t i = 0; i < 300; ++i) many.push_back(i);
    EXPECT_EQ(IndexedPng(300, 1, many), "");
    EXPECT_EQ(IndexedPng(0, 0, {}), "");
    EXPECT_EQ(IndexedPng(2, 2, {1, 2, 3}), "");
}

}  // namespace
