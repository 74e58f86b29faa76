/*
 * Checks the conversion between UTF-8 and code page 866: the literal converted by the compiler,
 * the way back from each nonzero byte, and the question mark that stands in for what cannot be
 * converted.
 */
#include "support/cp866.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp866Literal, ConvertsCyrillicAndBoxDrawingAtCompileTime) {
    constexpr auto lit = "Аа Яя ║ё"_cp;
    // The size counts converted bytes: eight characters give 8, though the same text takes 15
    // bytes in UTF-8.
    static_assert(lit.size == 8);
    std::string s = lit;
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 128);  // А
    EXPECT_EQ(static_cast<unsigned char>(s[1]), 160);  // а
    EXPECT_EQ(static_cast<unsigned char>(s[3]), 159);  // Я
    EXPECT_EQ(static_cast<unsigned char>(s[4]), 239);  // я
    EXPECT_EQ(static_cast<unsigned char>(s[6]), 186);  // ║
    EXPECT_EQ(static_cast<unsigned char>(s[7]), 241);  // ё
}

TEST(Cp866Conversion, RoundTripsEveryByteThroughUtf8Glyphs) {
    for (int b = 1; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp866::FromUtf8(cp866::ToUtf8Glyphs(one)), one) << "byte " << b;
    }
}

TEST(Cp866Conversion, ControlBytesStayControlInPlainText) {
    EXPECT_EQ(cp866::ToUtf8(std::string("a\r\n\x1e")), "a\r\n\x1e");
    // Only 0x1E turns into its picture, a triangle; CR and LF stay line ends even here.
    EXPECT_EQ(cp866::ToUtf8Glyphs(std::string("a\r\n\x1e")), "a\r\n\xE2\x96\xB2");
}

TEST(Cp866Conversion, UnmappableAndBrokenUtf8BecomeQuestionMarks) {
    EXPECT_EQ(cp866::FromUtf8("x\xE2\x82\xACy"), "x?y");  // euro sign
    EXPECT_EQ(cp866::FromUtf8("\xD0"), "?");              // truncated sequence
    EXPECT_EQ(cp866::FromUtf8("\xFF"), "?");
}

TEST(Cp866Conversion, OverlongFormsAreNotCharacters) {
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(cp866::FromUtf8("a\xC0\xAF"
                              "b"),
              "a?b");                                     // "/" in two bytes
    EXPECT_EQ(cp866::FromUtf8("\xE0\x80\xAF"), "?");      // "/" in three bytes
    EXPECT_EQ(cp866::FromUtf8("\xC0\xAC"), "?");          // ","
    EXPECT_EQ(cp866::FromUtf8("\xF0\x80\x90\x90"), "?");  // "А" in four bytes
    EXPECT_EQ(cp866::FromUtf8("\xD0\x90"), "\x80");       // the shortest form stays
}

}  // namespace
