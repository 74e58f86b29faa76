#include "support/block_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/cp866.h"

namespace {

// What the file holds from its start.
std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
    return bytes;
}

TEST(BlockWriterTest, PiecesComeOutWholeAndInOrderAcrossBlocks) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string all;
    std::string text;  // every code page 866 code, tab, line feed and carriage return among them
    for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
    {
        BlockWriter out(file, 1000);  // small blocks: many spills
        for (int i = 0; i < 500; ++i) {
            const std::string piece = "line " + std::to_string(i);
            out.Append(piece);
            out.Append('\n');
            out.AppendGlyphs(text);
            all += piece + "\n" + cp866::ToUtf8Glyphs(text);
        }
        EXPECT_GT(out.Written(), 0u);  // spilled before the end
        EXPECT_TRUE(out.Flush());
        EXPECT_EQ(out.Written(), all.size());
    }
    EXPECT_TRUE(Contents(file) == all);
    std::fclose(file);
}

// Printable text is copied several bytes at a time: every code, at every place among
// printable neighbours (the extremes of the printable range among them), reads as
// the glyph ToUtf8Glyphs gives it.
TEST(BlockWriterTest, EveryCodeAmongPrintableTextReadsAsItsGlyph) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string all;
    {
        BlockWriter out(file);
        for (const char fill : {' ', '~', '0'}) {
            for (int c = 0; c < 256; ++c) {
                for (std::size_t at = 0; at < 17; ++at) {
                    std::string text(17, fill);
                    text[at] = static_cast<char>(c);
                    out.AppendGlyphs(text);
                    all += cp866::ToUtf8Glyphs(text);
                }
            }
        }
        ASSERT_TRUE(out.Flush());
    }
    EXPECT_TRUE(Contents(file) == all);
    std::fclose(file);
}

TEST(BlockWriterTest, DiscardDropsWhatIsNotWrittenYet) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        BlockWriter out(file);
        out.Append("kept\n");
        ASSERT_TRUE(out.Flush());
        out.Append("dropped\n");
        out.Discard();
    }
    EXPECT_EQ(Contents(file), "kept\n");
    std::fclose(file);
}

TEST(BlockWriterTest, AFullDeviceIsAFailure) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    BlockWriter out(full, 64);
    out.Append(std::string(1000, 'x'));
    EXPECT_TRUE(out.Failed());
    EXPECT_FALSE(out.Flush());
    std::fclose(full);
}

}  // namespace
