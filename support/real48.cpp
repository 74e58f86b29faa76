/*
 * Converts between double and the 6-byte real by splitting a value into a power of two and a
 * 39-bit fraction whose leading 1 is implied. RoundToReal48 runs the encoder and then the decoder,
 * so both must keep the same exponent bias of 129.
 */
#include "support/real48.h"

#include <cmath>

bool EncodeReal48(Real value, Real48& out) {
    out.fill(0);
    if (!std::isfinite(value)) return false;
    if (value == 0.0) return true;
    bool negative = value < 0;
    int exp2 = 0;
    double mant = std::frexp(std::fabs(value), &exp2);  // mant in [0.5, 1)
    // value = (2*mant) * 2^(exp2-1), so the biased exponent is exp2 + 128.
    auto fraction = static_cast<std::uint64_t>(std::llround(std::ldexp(2.0 * mant - 1.0, 39)));
    int biased = exp2 + 128;
    // A mantissa just under 2 can round up to 2^39, the sign's bit; it becomes fraction 0 with the
    // next exponent, before the range checks see it.
    if (fraction == (std::uint64_t{1} << 39)) {
        fraction = 0;
        ++biased;
    }
    if (biased < 1) return true;  // below the smallest magnitude: zero
    if (biased > 255) return false;
    out[0] = static_cast<std::uint8_t>(biased);
    std::uint64_t field = fraction | (negative ? (std::uint64_t{1} << 39) : 0);
    for (int i = 0; i < 5; ++i) out[1 + i] = static_cast<std::uint8_t>(field >> (8 * i));
    return true;
}

Real DecodeReal48(const Real48& bytes) {
    if (bytes[0] == 0) return 0.0;
    std::uint64_t field = 0;
    for (int i = 0; i < 5; ++i) field |= std::uint64_t{bytes[1 + i]} << (8 * i);
    bool negative = (field >> 39) & 1;
    std::uint64_t fraction = field & ((std::uint64_t{1} << 39) - 1);
    double mant = 1.0 + std::ldexp(static_cast<double>(fraction), -39);
    double v = std::ldexp(mant, bytes[0] - 129);
    return negative ? -v : v;
}

Real RoundToReal48(Real value) {
    Real48 bytes{};
    if (!EncodeReal48(value, bytes)) return value;
    return DecodeReal48(bytes);
}
