// The system's real number. Arithmetic is done in double (`Real`); the 6-byte
// Real48 form (exponent biased by 129, 39-bit fraction, sign in the top bit) is
// kept for the places where the bytes themselves matter (stored data, NoValue).
#pragma once

#include <array>
#include <cstdint>

using Real = double;

// Six bytes: [0] exponent (0 = zero), [1..5] little-endian fraction, sign at bit 39.
using Real48 = std::array<std::uint8_t, 6>;

// Marks a value not computed yet; shown as a dash in table cells.
// Exactly the value of the Real48 bytes BF 9D 73 4F 9C 35 (about 6.5432109876E18).
inline constexpr Real NoValue =
    static_cast<Real>((std::uint64_t{1} << 39) + std::uint64_t{0x359C4F739D}) *
    static_cast<Real>(std::uint64_t{1} << 23);

// Largest and smallest non-zero magnitudes of the 6-byte type.
inline constexpr Real Real48Max = 1.7014118346015e38;  // (2 - 2^-39) * 2^126, rounded down
inline constexpr Real Real48MinPositive = 2.938735877055719e-39;  // 2^-128

// Encodes a double in 6 bytes, rounding to 40 significant bits. Values below the
// smallest magnitude become zero. Returns false (and leaves `out` zero) when the
// value is outside the type's range or not finite.
bool EncodeReal48(Real value, Real48& out);

// Decodes 6 bytes; an exponent byte of 0 is zero whatever the other bytes hold.
Real DecodeReal48(const Real48& bytes);

// Rounds a double to the precision of the 6-byte type (as if stored and read back);
// out-of-range values come back unchanged.
Real RoundToReal48(Real value);
