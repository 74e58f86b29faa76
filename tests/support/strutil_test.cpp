/*
 * Pins down the exact results of the helpers that turn numbers, dates and words into text and
 * back, mostly through tables of inputs with the expected text or error position. Cyrillic text is
 * written with the _cp suffix, which yields code page 866 bytes, the form the helpers work on.
 * Reports about padding pass both sides through Visible. The tests share no data, but those that
 * expect a run-time error call ExitChainInit first and let the failing call end a child process.
 */
#include "support/strutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <string>

#include "support/cp866.h"
#include "support/exitchain.h"

namespace {

// Shows spaces so that padding differences read at a glance.
std::string Visible(const std::string& s) {
    // The quotes show where the text ends, so blanks at the end are visible too. A real underscore
    // looks like a blank here, so both sides of a comparison must pass through this function.
    std::string out = "\"";
    for (char c : s) out += c == ' ' ? '_' : c;
    return out + "\"";
}

// One call of RealToText: the value, the least width, the number of decimals and the text
// expected. A negative d asks for the scientific form.
struct RealCase {
    Real r;
    int w;
    int d;
    const char* text;
};

void ExpectRealTexts(const std::vector<RealCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(Visible(RealToText(c.r, c.w, c.d)), Visible(c.text))
            << "RealToText(" << c.r << ", " << c.w << ", " << c.d << ")";
    }
}

TEST(ExactRealText, IsTheShortestTextThatReadsBackAsTheSameValue) {
    struct Case {
        Real value;
        const char* text;
    };
    // Small and large values switch to an exponent without padding: 0.001 stays plain while 1e-5
    // becomes 1E-5. Negative zero loses its sign, which the check below accepts because the two
    // zeros compare equal.
    const Case cases[] = {
        {0.1, "0.1"},
        {0.001, "0.001"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0, "0"},
        {-0.0, "0"},
        {1e-5, "1E-5"},
        {1.5e20, "1.5E20"},
        {1.0 / 3, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const Case& c : cases) {
        const std::string text = ExactRealText(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        int code = 0;
        // Compared exactly and not within a tolerance: one digit too few in the text would read
        // back as a neighbouring value.
        EXPECT_EQ(TextToReal(text, code), c.value) << text;
        EXPECT_EQ(code, 0) << text;
    }
}

TEST(RealToText, FixedFormRoundsTheTwelveDigitsAndPadsOnTheLeft) {
    // Digits past the eleventh turn into zeros, so 1234567890123456 shows as 12345678901 and five
    // zeros. Halves round away from zero: -2.5 gives -3 and -7.25 gives -7.3. The width only pads,
    // and a minus sign stays even when all digits shown are zero.
    ExpectRealTexts({
        {0.6, 0, 0, "1"},
        {0.006, 0, 2, "0.01"},
        {-0.001, 0, 2, "-0.00"},
        {0.0, 0, 2, "0.00"},
        {0.0, 0, 0, "0"},
        {1234567890123456.0, 0, 0, "1234567890100000"},
        {1.5, 8, 2, "    1.50"},
        {9.96, 0, 1, "10.0"},
        {99999.5, 0, 0, "100000"},
        {-2.5, 0, 0, "-3"},
        {123.456, 0, 2, "123.46"},
        {0.004, 0, 2, "0.00"},
        {0.0005, 0, 3, "0.001"},
        {0.00001, 0, 3, "0.000"},
        {1.0 / 3.0, 0, 11, "0.33333333333"},
        {2.0 / 3.0, 0, 11, "0.66666666667"},
        {1.0, 0, 15, "1.00000000000"},  // at most 11 decimals
        {12.5, 3, 0, " 13"},
        {123456.0, 3, 0, "123456"},  // never cut to the width
        {-7.25, 7, 1, "   -7.3"},
        {100.0, 0, 1, "100.0"},
        {1e20, 0, 0, "100000000000000000000"},
    });
}

// As an example, 2.675 is stored as about 2.6749999999999998. Rounding that directly to two
// decimals would give 2.67, so the noise in the last digits has to be rounded away first, which
// leaves 2.675 and then 2.68.
TEST(RealToText, DecimalLookingValuesRoundAsWritten) {
    // These doubles lie just below the decimal they were written as; the text
    // must follow the decimal, not the binary noise.
    ExpectRealTexts({
        {0.15, 0, 1, "0.2"},
        {1.15, 0, 1, "1.2"},
        {2.675, 0, 2, "2.68"},
        {0.1 + 0.2, 0, 11, "0.30000000000"},
        {1.005, 0, 2, "1.01"},
    });
}

// Six characters go to the sign or blank, the point and the four of the exponent. Width 10 thus
// leaves four digits, and -12345 becomes -1.235E+04. Any negative d selects this form, -7 as well
// as -1.
TEST(RealToText, ScientificFormHasWidthMinusSixDigits) {
    ExpectRealTexts({
        {1.0, 17, -1, " 1.0000000000E+00"},
        {-12345.0, 10, -1, "-1.235E+04"},
        {9.96, 8, -1, " 1.0E+01"},
        {0.00123, 5, -1, " 1.2E-03"},  // below 8: two digits, 8 characters
        {0.00123, 0, -1, " 1.2E-03"},
        {0.0, 8, -1, " 0.0E+00"},
        {1e-38, 10, -1, " 1.000E-38"},
        {1.7e38, 9, -1, " 1.70E+38"},
        {123.456, 20, -1, "    1.2345600000E+02"},  // 11 digits at most, then padded
        {-0.5, 8, -7, "-5.0E-01"},
    });
}

// 100000000004999.5 has the digits 1000000000049995. Rounded to fifteen they are 100000000005000,
// the twelfth digit is 5, and the eleven shown become 1.0000000001. With 4998.5 at the end the
// fifteen are 100000000004999, the twelfth digit is 4, and the text rounds down.
TEST(RealToText, ExactHalvesPastTheFifteenthDigitAndNeighboursOfPowersOfTen) {
    // Sixteen digits ending in an exact 5: the fifteenth digit, 9 or 8, decides
    // whether the kept twelfth digit becomes 5 and so rounds the text up.
    ExpectRealTexts({
        {100000000004999.5, 17, -1, " 1.0000000001E+14"},
        {100000000004998.5, 17, -1, " 1.0000000000E+14"},
        {100000000004999.5, 0, 0, "100000000010000"},
        {-100000000004998.5, 0, 0, "-100000000000000"},
        {9.999999999999999e-9, 10, -1, " 1.000E-08"},  // either side of the lowest
        {1e-8, 0, 11, "0.00000001000"},                // power of ten handled alike
        {8.999999999999999e18, 17, -1, " 9.0000000000E+18"},
        {999.9999999999999, 0, 2, "1000.00"},  // the rounding carries into a new digit
    });
}

// The rounding is done in one step: 0.00045 with three decimals is below 0.0005 and gives 0.000.
// Going through 0.0005 first would wrongly give 0.001. With eleven decimals the half is 5e-12,
// which separates 4e-12 from 6e-12.
TEST(RealToText, ValuesBelowHalfTheLastDecimalShowAsZerosWithTheirSign) {
    ExpectRealTexts({
        {0.35, 0, 0, "0"},
        {0.5, 0, 0, "1"},
        {0.000399999, 0, 3, "0.000"},
        {0.00045, 0, 3, "0.000"},
        {0.00049999999999999, 0, 3, "0.000"},
        {-1e-300, 0, 2, "-0.00"},
        {-4.9e-324, 6, 1, "  -0.0"},
        {1e-200, 0, 11, "0.00000000000"},
        {4e-12, 0, 11, "0.00000000000"},
        {6e-12, 0, 11, "0.00000000001"},
    });
}

// The third exponent digit is added to the width and not taken from the digits: width 10 still
// shows four digits, and the text has 11 characters.
TEST(RealToText, ScientificFormKeepsThreeDigitExponents) {
    ExpectRealTexts({
        {1.5e-300, 10, -1, " 1.500E-300"},
        {-2.5e300, 10, -1, "-2.500E+300"},
        {1e100, 10, -1, " 1.000E+100"},
        {4.9e-324, 10, -1, " 4.941E-324"},  // the smallest denormal
    });
}

// The padding is shortened and not the number: the last character is still the digit.
TEST(RealToText, WidthAboveCapacityGivesCapacity) {
    EXPECT_EQ(RealToText(1.0, 300, 0).size(), StrCapacity);
    EXPECT_EQ(RealToText(1.0, 300, 0).back(), '1');
    EXPECT_EQ(RealToText(1.0, 300, -1).size(), StrCapacity);
}

// A value that rounds to zero keeps its minus sign, as in RealToText.
TEST(NumStr, RoundsToAnIntegerRightAligned) {
    EXPECT_EQ(NumStr(906, 1), "906");
    EXPECT_EQ(NumStr(2.5, 4), "   3");
    EXPECT_EQ(NumStr(-0.4, 0), "-0");
}

// The zeros fill the places before the whole text, sign included, so -5 in width 3 gives 0-5. A
// number wider than the field is not cut.
TEST(ZeroNumStr, PadsWithZeros) {
    struct Case {
        Real r;
        int w;
        const char* text;
    };
    const Case cases[] = {
        {5, 2, "05"}, {1996, 4, "1996"}, {123, 2, "123"}, {0, 2, "00"}, {-5, 3, "0-5"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZeroNumStr(c.r, c.w), c.text) << c.r << " in " << c.w;
}

// Values near NoValue, of either sign, count as no value: 5e7 away still shows a dash, while 1e12
// away is printed as a number. An even width takes two dashes, since one could not stand in the
// middle, and a negative width works like its positive counterpart.
TEST(CellStr, NoValueShowsAsACentredDash) {
    struct Case {
        Real r;
        int w;
        const char* text;
    };
    const Case cases[] = {
        {NoValue, 5, "  -  "},
        {NoValue, 6, "  --  "},
        {-NoValue, 5, "  -  "},
        {-NoValue, 6, "  --  "},
        {NoValue, 0, "--"},
        {NoValue, 1, "-"},
        {NoValue, -5, "  -  "},
        {NoValue + 5e7, 3, " - "},
        {6.5432109876E18, 4, " -- "},
        {1.5, 6, "  1.50"},
        {NoValue + 1e12, 0, "6543211987600000000.00"},  // far enough to be a number
    };
    for (const auto& c : cases)
        EXPECT_EQ(Visible(CellStr(c.r, c.w, 2)), Visible(c.text)) << c.r << " in " << c.w;
}

TEST(HexStr, FourUpperCaseDigits) {
    EXPECT_EQ(HexStr(0), "0000");
    EXPECT_EQ(HexStr(171), "00AB");
    EXPECT_EQ(HexStr(65535), "FFFF");
    EXPECT_EQ(HexStr(0x1F2E), "1F2E");
}

// The two strings list the same 32 letters in the same order, so each letter maps to the one at
// the same place. Ё is missing because it lies outside the alphabet's range and is tested apart.
const std::string kLowerRu = "абвгдежзийклмнопрстуфхцчшщъыьэюя"_cp;
const std::string kUpperRu = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_cp;

TEST(CaseMapping, LatinAndCyrillicLettersMap) {
    EXPECT_EQ(UpStr("abc xyz AZ 09"), "ABC XYZ AZ 09");
    EXPECT_EQ(LoStr("ABC XYZ az 09"), "abc xyz az 09");
    EXPECT_EQ(UpStr(kLowerRu), kUpperRu);
    EXPECT_EQ(LoStr(kUpperRu), kLowerRu);
}

TEST(CaseMapping, YoBoxDrawingAndPunctuationStay) {
    const std::string others = "ёЁ╔═╗║╚╝░▓█@[`{~"_cp;
    EXPECT_EQ(UpStr(others), others);
    EXPECT_EQ(LoStr(others), others);
    // In code page 866 the small letters are split: а to п end at 175 and р to я begin at 224. The
    // box drawing characters between them must not be taken for letters.
    for (int c = 176; c <= 223; ++c) {
        // char may be signed, and codes above 127 would then compare as negative numbers without
        // the cast.
        EXPECT_EQ(static_cast<unsigned char>(UpChar(static_cast<char>(c))), c);
        EXPECT_EQ(static_cast<unsigned char>(LoChar(static_cast<char>(c))), c);
    }
}

TEST(Recode, Cp866To1251AndBack) {
    const std::string text = kUpperRu + kLowerRu;
    const std::string w1251 = RecodeStr(text, RecodeTo1251);
    // In code page 1251 the alphabet is contiguous: А..Я = 192..223, а..я = 224..255.
    ASSERT_EQ(w1251.size(), 64u);
    // The text has the capitals first, so place 31 is Я at 223 and place 32 is а at 224, without a
    // gap.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(static_cast<unsigned char>(w1251[static_cast<std::size_t>(i)]), 192 + i) << i;
    EXPECT_EQ(RecodeStr(w1251, RecodeTo866), text);
}

TEST(Recode, OnlyLettersChange) {
    const std::string other = "abc 123 ╔═╗ёЁ"_cp;
    EXPECT_EQ(RecodeStr(other, RecodeTo1251), other);
    // Code 185 is the numero sign in code page 1251, and it becomes # in 866. In the other
    // direction the same byte is a box drawing character and stays. Directions other than the two
    // named ones return the text unchanged.
    EXPECT_EQ(RecodeChar(static_cast<char>(185), RecodeTo866), '#');
    EXPECT_EQ(RecodeChar(static_cast<char>(185), RecodeTo1251), static_cast<char>(185));
    EXPECT_EQ(RecodeStr(kLowerRu, 0), kLowerRu);
    EXPECT_EQ(RecodeStr(kLowerRu, 3), kLowerRu);
}

// Blanks inside the text stay, and a text of nothing but blanks becomes empty from either side.
TEST(Trim, RemovesTabsSpacesCrAndLfAtTheEnds) {
    struct Case {
        const char* in;
        const char* left;
        const char* right;
        const char* both;
    };
    const Case cases[] = {
        {" \t a b \r\n", "a b \r\n", " \t a b", "a b"},
        {"\t \r\n", "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {"\x01 x", "\x01 x", "\x01 x", "\x01 x"},  // other control codes are not blanks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimLeft(c.in), c.left) << Visible(c.in);
        EXPECT_EQ(TrimRight(c.in), c.right) << Visible(c.in);
        EXPECT_EQ(Trim(c.in), c.both) << Visible(c.in);
    }
}

// The word number n is passed in and also carries the answer: it stays when the word exists and
// becomes -1 when it does not. The caller needs this because an existing word can be empty too.
TEST(ExtractWord, FindsTheNthWordOrSetsMinusOne) {
    struct Case {
        const char* s;
        const char* delims;
        int n;
        const char* word;
        int nAfter;
    };
    // A run of delimiters counts as one, and delimiters at the start make no word, so word 2 of
    // ",,a,,bc" is bc. Numbers below 1 find nothing.
    const Case cases[] = {
        {"a,b", ",", 1, "a", 1},
        {"a,b", ",", 2, "b", 2},
        {"a,b", ",", 3, "", -1},
        {"", ",", 1, "", -1},
        {",,a,,bc", ",", 2, "bc", 2},
        {"one  two three", " ", 3, "three", 3},
        {"a,b", ",", 0, "", -1},
        {"a,b", ",", -1, "", -1},
        {"a, b;c", ", ;", 3, "c", 3},
        // A trailing delimiter yields one more, empty, word.
        {"a,", ",", 2, "", 2},
        {"a,", ",", 3, "", -1},
    };
    for (const auto& c : cases) {
        // A copy, because the call overwrites n and the messages still need the number asked for.
        int n = c.n;
        EXPECT_EQ(ExtractWord(c.s, n, CharSet(std::string_view(c.delims))), c.word)
            << Visible(c.s) << " word " << c.n;
        EXPECT_EQ(n, c.nAfter) << Visible(c.s) << " word " << c.n;
    }
}

TEST(ExtractWord, CyrillicDelimitersAndUnions) {
    int n = 2;
    // The delimiter also occurs inside the words: the parts are о, ин and ватри.
    EXPECT_EQ(ExtractWord("одиндватри"_cp, n, CharSet("д"_cp)), "ин"_cp.str());
    n = 3;
    EXPECT_EQ(ExtractWord("a\tb;c", n, Blanks + CharSet(";")), "c");
}

TEST(ExtractWord, WalkingAllWordsStopsAtMinusOne) {
    std::string words;
    int n = 0;
    // The guard ends the loop if -1 never comes, so a broken ExtractWord fails the test instead of
    // hanging it.
    for (int guard = 0; guard < 10; ++guard) {
        ++n;
        std::string w = ExtractWord("  one two  ", n, Blanks);
        // Tested after the call and before the word is used, because a word returned together with
        // -1 does not exist. The blanks at the end of the text give the last, empty word.
        if (n == -1) break;
        words += "[" + w + "]";
    }
    EXPECT_EQ(words, "[one][two][]");
}

TEST(DateTime, PackedFormShowsDayMonthYearAndEvenSeconds) {
    // Seconds are stored halved to fit into five bits: 7 becomes 3 and shows as 06. The year is
    // stored as the distance from 1980, so 1996 is 16.
    const std::int32_t p = PackDateTime(1996, 3, 4, 9, 5, 7);
    EXPECT_EQ(DateTimeStr(p, "-", ":"), "04-03-1996 09:05:06");
    EXPECT_EQ(DateStr(p, "."), "04.03.1996");
    EXPECT_EQ(TimeStr(p, ""), "090506");
    EXPECT_EQ(DateStr(p, "abcdef"), "04abcd03abcd1996");  // separators cut to 4
    // Bit layout of the DOS form.
    EXPECT_EQ(p, (16 << 25) | (3 << 21) | (4 << 16) | (9 << 11) | (5 << 5) | 3);
    // 2100 is 120 years after 1980, which needs all seven year bits, and the top one is the sign
    // bit of the 32-bit number. Unpacking must not let that sign spread into the year.
    const std::int32_t late = PackDateTime(2100, 12, 31, 23, 59, 59);
    EXPECT_LT(late, 0);  // the year reaches the sign bit; still unpacks right
    EXPECT_EQ(DateTimeStr(late, "/", ":"), "31/12/2100 23:59:58");
}

TEST(DateTime, PackedNowIsTheLocalClock) {
    auto packNow = [] {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        return PackDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                            tm.tm_sec);
    };
    // The clock may step on between two readings, so the value is bracketed and has to equal the
    // reading before or the one after.
    const std::int32_t before = packNow();
    const std::int32_t now = PackedNow();
    const std::int32_t after = packNow();
    EXPECT_TRUE(now == before || now == after) << DateTimeStr(now, "-", ":");
}

TEST(IntegerHelpers, PickWrapCycleAndFlags) {
    EXPECT_EQ(PickOf3(0, 5, 3), 5);
    EXPECT_EQ(PickOf3(0, 2, 3), 3);
    EXPECT_EQ(PickOf3(-1, 5, 3), 5);
    // 7 is above 5 and is returned although 9 is larger. In the rows above, the first value is the
    // smallest and the larger of the other two comes back.
    EXPECT_EQ(PickOf3(7, 5, 9), 7);  // c is not compared with a
    EXPECT_EQ(MinLong(-3, 2), -3);
    EXPECT_EQ(MaxLong(-3, 2), 2);

    struct Wrap {
        std::int32_t i, n, after;
    };
    // Positions count from 1 and are changed in place: 7 in 3 goes round twice and becomes 1,
    // while 3 stays 3. Positions below 1 and a count of 0 leave the value alone.
    const Wrap wraps[] = {{7, 3, 1}, {3, 3, 3}, {4, 3, 1}, {0, 3, 0}, {5, 0, 5}, {-1, 3, -1}};
    for (const auto& c : wraps) {
        std::int32_t i = c.i;
        WrapIndex(i, c.n);
        EXPECT_EQ(i, c.after) << c.i << " in " << c.n;
    }

    // Unlike WrapIndex, this one also wraps downwards: stepping back from the first item, to 0,
    // gives the last one, 5.
    EXPECT_EQ(CycleIndex(0, 5), 5);
    EXPECT_EQ(CycleIndex(6, 5), 1);
    EXPECT_EQ(CycleIndex(5, 5), 5);
    EXPECT_EQ(CycleIndex(1, 5), 1);

    EXPECT_TRUE(HasFlags(0, 0));
    EXPECT_TRUE(HasFlags(12345, 0));
    EXPECT_TRUE(HasFlags(6, 2));
    // All bits of the mask must be set: 6 has the bits 4 and 2, and 3 also asks for bit 1. A mask
    // of 0 asks for nothing and is true for any value.
    EXPECT_FALSE(HasFlags(6, 3));
}

// The halves of -1 must come back as 65535 and not as -1, so the sign may not be carried into the
// result.
TEST(IntegerHelpers, WordsAreZeroExtended) {
    EXPECT_EQ(HiWordOf(0x12345678), 0x1234);
    EXPECT_EQ(LoWordOf(0x12345678), 0x5678);
    EXPECT_EQ(HiWordOf(-1), 0xFFFF);
    EXPECT_EQ(LoWordOf(-1), 0xFFFF);
}

TEST(WordSum, AddsUnsignedLittleEndianWordsAndSkipsAnOddByte) {
    // The words are 1, 0xFFFF and 0x1234, low byte first, and 0x77 has no partner. The first two
    // add up to 0x10000, so the sum must be wider than 16 bits.
    const unsigned char bytes[] = {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x77};
    EXPECT_EQ(WordSum(bytes, 0), 0);
    EXPECT_EQ(WordSum(bytes, 2), 1);
    EXPECT_EQ(WordSum(bytes, 4), 0x10000);
    EXPECT_EQ(WordSum(bytes, 7), 0x10000 + 0x1234);
}

// The result goes through a logarithm and is not exact even for whole numbers, hence the
// tolerances. An exponent of 0 gives exp(0), which is exactly 1.
TEST(Power, ComputesExpOfYLnX) {
    EXPECT_NEAR(Power(10, 3), 1000.0, 1e-9);
    EXPECT_NEAR(Power(10, -2), 0.01, 1e-15);
    EXPECT_NEAR(Power(2, 0.5), std::sqrt(2.0), 1e-15);
    EXPECT_EQ(Power(5, 0), 1.0);
}

// There is no logarithm of zero or of a negative number, so even 0 squared and the cube root of -8
// stop the program. EXPECT_EXIT makes the call in a child, and its exit code is the number of the
// run-time error.
TEST(PowerDeathTest, NonPositiveBaseIsRunError207) {
    ExitChainInit();
    EXPECT_EXIT(Power(0, 2), ::testing::ExitedWithCode(207), "");
    EXPECT_EXIT(Power(-8, 1.0 / 3), ::testing::ExitedWithCode(207), "");
}

// 1e39 would fit into a double but lies beyond the range of the real type, and 1e400 would not
// even fit into a double. Both must end with the same error.
TEST(PowerDeathTest, OverflowIsRunError205) {
    ExitChainInit();
    EXPECT_EXIT(Power(10, 39), ::testing::ExitedWithCode(205), "");
    EXPECT_EXIT(Power(10, 400), ::testing::ExitedWithCode(205), "");
}

TEST(TextToReal, ReadsDecimalTextOrReportsThePosition) {
    struct Case {
        const char* s;
        Real value;
        int code;
    };
    // The code is the position, counted from 1, of the first character that does not fit, or one
    // past the end when the text stops too soon: "1e" gives 3. Values out of range also report one
    // past the end. The range is judged by the value and not by the exponent alone, so 0.00001e42
    // is accepted as 1e37. On an error the value is 0.
    const Case cases[] = {
        {"1.5", 1.5, 0},
        {"  -2e3", -2000, 0},
        {" +.5", 0.5, 0},
        {"7.", 7, 0},
        {".", 0, 0},
        {"-0.25E-1", -0.025, 0},
        {"1e38", 1e38, 0},
        {"1e63", 0, 5},
        {"0.00001e42", 1e37, 0},
        {"12345678901234567", 12345678901234567.0, 0},
        {"", 0, 1},
        {"   ", 0, 4},
        {"-", 0, 2},
        {"abc", 0, 1},
        {"1x", 0, 2},
        {"1.5 ", 0, 4},  // nothing may follow, not even a blank
        {"1e", 0, 3},
        {"1e+", 0, 4},
        {"1e5x", 0, 4},
        {"1e64", 0, 5},
        {"2E38", 0, 5},  // beyond the range of the real type
        {"--1", 0, 2},
        {"1,5", 0, 2},
    };
    for (const auto& c : cases) {
        // Starts at a number that no case expects, so a call that never sets the code is noticed.
        int code = -99;
        const Real v = TextToReal(c.s, code);
        EXPECT_EQ(code, c.code) << Visible(c.s);
        EXPECT_DOUBLE_EQ(v, c.value) << Visible(c.s);
    }
}

// A value too small for the real type is no error: it reads as 0 with code 0. 1e-38 is still
// inside the range and keeps its value.
TEST(TextToReal, TinyValuesReadAsZero) {
    int code = -1;
    EXPECT_EQ(TextToReal("1e-63", code), 0.0);
    EXPECT_EQ(code, 0);
    EXPECT_DOUBLE_EQ(TextToReal("1e-38", code), 1e-38);
    EXPECT_EQ(code, 0);
}

TEST(TextToLong, ReadsDecimalAndHexOrReportsThePosition) {
    struct Case {
        const char* s;
        std::int32_t value;
        int code;
    };
    // An overflow is reported at the digit that causes it, the tenth in 2147483648, and not one
    // past the end as TextToReal does. The negative side reaches one further, so -2147483648 is
    // valid. Hex numbers are not wrapped into negative ones: $FFFF is 65535 and $80000000 is an
    // error.
    const Case cases[] = {
        {"123", 123, 0},
        {"  -45", -45, 0},
        {"+7", 7, 0},
        {"$FF", 255, 0},
        {"$ff", 255, 0},
        {"-$10", -16, 0},
        {"$FFFF", 65535, 0},
        {"2147483647", INT32_MAX, 0},
        {"-2147483648", INT32_MIN, 0},
        {"$7FFFFFFF", INT32_MAX, 0},
        {"2147483648", 0, 10},
        {"-2147483649", 0, 11},
        {"$80000000", 0, 9},
        {"", 0, 1},
        {"$", 0, 2},
        {"-", 0, 2},
        {"12a", 0, 3},
        {"1 ", 0, 2},
        {"$G", 0, 2},
        {"1.5", 0, 2},
    };
    for (const auto& c : cases) {
        int code = -99;
        const std::int32_t v = TextToLong(c.s, code);
        EXPECT_EQ(code, c.code) << Visible(c.s);
        EXPECT_EQ(v, c.value) << Visible(c.s);
    }
}

// Callers never pass 0 items: the debug build stops there (a release build divides
// by zero, run-time error 200, which a test cannot wait for safely).
TEST(StrUtilDeathTest, CycleIndexOverNoItemsIsAContractBreak) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off in a release build";
#else
    // Runs the call in a child and looks for the message in its error output, so the name of the
    // function and the reason are part of the contract.
    EXPECT_DEATH((void)CycleIndex(1, 0), "contract broken: CycleIndex: n is 0");
#endif
}

TEST(Cap, CutsAtTheRight) {
    EXPECT_EQ(Cap("abcdef", 3), "abc");
    EXPECT_EQ(Cap("ab", 3), "ab");
    // Without a second argument the limit is StrCapacity.
    EXPECT_EQ(Cap(std::string(300, 'x')).size(), StrCapacity);
}

TEST(Console, WritesUtf8Lines) {
    ::testing::internal::CaptureStdout();
    // The bytes go in as code page 866 and must come out as UTF-8, the encoding of the expected
    // text in this source. ConWrite adds no line end, so both calls make one line.
    ConWrite("Ошибка "_cp);
    ConWriteLn("#906");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Ошибка #906\n");
}

}  // namespace
