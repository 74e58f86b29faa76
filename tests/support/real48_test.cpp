/*
 * Checks the six-byte real format against known byte patterns, in which byte 0 is the exponent
 * offset by 129 (0 means the value zero) and the top bit of byte 5 is the sign.
 */
#include "support/real48.h"

#include <gtest/gtest.h>

namespace {

TEST(Real48, NoValueBytesRoundTrip) {
    const Real48 bytes{0xBF, 0x9D, 0x73, 0x4F, 0x9C, 0x35};
    EXPECT_EQ(DecodeReal48(bytes), NoValue);
    Real48 encoded{};
    ASSERT_TRUE(EncodeReal48(NoValue, encoded));
    EXPECT_EQ(encoded, bytes);
    EXPECT_NEAR(NoValue, 6.5432109876E18, 1e7);
}

TEST(Real48, EncodesSignExponentAndZero) {
    struct Case {
        Real value;
        Real48 bytes;
    };
    const Case cases[] = {
        {1.0, {0x81, 0, 0, 0, 0, 0}}, {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
        {0.5, {0x80, 0, 0, 0, 0, 0}}, {3.0, {0x82, 0, 0, 0, 0, 0x40}},
        {0.0, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Real48 out{};
        ASSERT_TRUE(EncodeReal48(c.value, out)) << c.value;
        EXPECT_EQ(out, c.bytes) << c.value;
        EXPECT_EQ(DecodeReal48(out), c.value);
    }
}

TEST(Real48, ZeroExponentIsZeroWhateverTheFraction) {
    EXPECT_EQ(DecodeReal48({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0);
}

TEST(Real48, RangeLimits) {
    Real48 out{};
    EXPECT_FALSE(EncodeReal48(1e39, out));
    EXPECT_TRUE(EncodeReal48(1e-40, out));
    // Too small is no failure: 1e-40 is encoded as zero.
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(EncodeReal48(Real48Max, out));
    EXPECT_TRUE(EncodeReal48(Real48MinPositive, out));
    EXPECT_EQ(out[0], 1);
}

TEST(Real48, KeepsFortyBitsOfPrecision) {
    const Real v = 1.0 / 3.0;
    const Real r = RoundToReal48(v);
    EXPECT_NE(r, v);
    // 39 stored bits and an implied leading one leave an error of at most 2^-42 here, about
    // 2.3e-13.
    EXPECT_NEAR(r, v, 1e-12);
}

}  // namespace
