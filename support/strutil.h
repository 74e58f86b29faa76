// String and number utilities used by every unit: text forms of reals (with the
// table-cell dash for NoValue), code page 866 case mapping and 866/1251 recoding,
// trimming, word extraction, hex, date/time stamps, small integer helpers, console.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/real48.h"

// ---- Capacities -------------------------------------------------------------

inline constexpr std::size_t StrCapacity = 255;      // any string
inline constexpr std::size_t FileNameCapacity = 79;  // a file name with its path
inline constexpr std::size_t DirNameCapacity = 67;   // a directory name

// The string cut at the right to at most `capacity` characters (the rule for every
// result longer than its declared capacity).
std::string Cap(std::string_view s, std::size_t capacity = StrCapacity);

// The pieces joined in order into one string. Used where a text begins with a
// literal: GCC 12's optimiser warns falsely (-Wrestrict) about `"x" + std::string`.
template <typename... Pieces>
std::string StrCat(const Pieces&... pieces) {
    std::string out;
    out.reserve((std::string_view(pieces).size() + ... + 0));
    (out.append(std::string_view(pieces)), ...);
    return out;
}

// ---- Character sets -----------------------------------------------------------

// A set of byte values, as the delimiter and blank sets are. Build sets holding
// code page 866 letters from text (CharSet("абв"_cp)), not from char literals.
class CharSet {
  public:
    constexpr CharSet() = default;
    constexpr CharSet(std::initializer_list<unsigned char> chars) {
        for (unsigned char c : chars) Add(c);
    }
    // Every byte of the text is a member: CharSet(" ,;").
    constexpr explicit CharSet(std::string_view chars) {
        for (char c : chars) Add(static_cast<unsigned char>(c));
    }
    constexpr void Add(unsigned char c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
    constexpr void Remove(unsigned char c) { bits_[c >> 6] &= ~(std::uint64_t{1} << (c & 63)); }
    constexpr bool Has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
    constexpr bool Has(char c) const { return Has(static_cast<unsigned char>(c)); }
    // Union: Blanks + CharSet(",;").
    constexpr CharSet operator+(const CharSet& other) const {
        CharSet u = *this;
        for (int i = 0; i < 4; ++i) u.bits_[i] |= other.bits_[i];
        return u;
    }

  private:
    std::uint64_t bits_[4]{};
};

// Tab, line feed, carriage return and space.
inline constexpr CharSet Blanks{9, 10, 13, 32};

// ---- Text forms of reals ------------------------------------------------------

// Fixed form when d >= 0 (d decimals, at most 11), scientific form when d < 0
// (w - 6 significant digits, 2..11, "E+XX" exponent). The value is taken as
// twelve truncated decimal digits and rounded to at most eleven significant
// digits; later digits print as "0". Padded on the left with spaces to w, never
// cut to w; w above 255 counts as 255.
std::string RealToText(Real r, int w, int d);
// The fixed form of RealToText(r, 0, d) for d >= 0 without the cut to 255 characters,
// written at out, which has room for RealCharsMax characters; gives its length. For
// callers that build long lines without a string a number.
inline constexpr std::size_t RealCharsMax = 400;
std::size_t RealToChars(Real r, int d, char* out);
// |r| rounded as the fixed form with d decimals (0..11) rounds it, in units of
// 10^-d: RealToText(0.125, 0, 2) is 0.13, FixedUnits(0.125, 2) is 13. For |r| < 1e8,
// where the units fit.
std::uint64_t FixedUnits(Real r, int d);
// v in exactly `count` digits at out, with leading zeros when it has fewer.
void ZeroPaddedDigits(std::uint64_t v, int count, char* out);

// RealToText(r, w, 0): rounded to an integer, right-aligned in w.
std::string NumStr(Real r, int w);

// NumStr with every space replaced by "0" (date and time fields); a wider value
// comes back unchanged; for a negative value the padding before "-" becomes "0".
std::string ZeroNumStr(Real r, int w);

// True when r is NoValue or its negative (within 1.0E8).
inline bool IsNoValue(Real r) {
    return std::fabs(std::fabs(r) - NoValue) <= 1.0E8;
}

// A result-table cell: for NoValue (or -NoValue) a dash centred in |w| characters
// ("-" for odd |w|, "--" for even |w|; w = 0 gives "--"), else RealToText(r, w, d).
std::string CellStr(Real r, int w, int d);

// Exactly four upper-case hexadecimal digits: HexStr(171) == "00AB".
std::string HexStr(std::uint16_t v);

// ---- Case mapping and recoding (code page 866) -------------------------------

// Latin and Cyrillic letters; Ё/ё, box drawing and every other code unchanged.
char UpChar(char c);
char LoChar(char c);
std::string UpStr(std::string_view s);
std::string LoStr(std::string_view s);

// Letter recoding between code pages: mode 1 turns 866 into 1251, mode 2 turns
// 1251 into 866 (and the 1251 numero sign, 185, into "#"). Ё/ё are not recoded.
// Any other mode returns the text unchanged.
inline constexpr std::uint8_t RecodeTo1251 = 1;
inline constexpr std::uint8_t RecodeTo866 = 2;
char RecodeChar(char c, std::uint8_t mode);
std::string RecodeStr(std::string_view s, std::uint8_t mode);

// ---- Trimming and words -------------------------------------------------------

// Remove Blanks from the front, the end, or both; inner blanks stay.
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);

// The n-th word (from 1) of s, words being maximal runs of characters not in
// delims. When there is no such word, n := -1 and the result is empty.
// Kept on purpose: a text ending in delimiters has one more, empty, word at its
// end; asking for it returns "" and leaves n unchanged. Walk all words with
// n = 0, ++n before each call, until n comes back as -1.
std::string ExtractWord(std::string_view s, int& n, const CharSet& delims);

// ---- Dates and times (packed DOS form) ----------------------------------------
// Bits 0-4 seconds/2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month,
// 25-31 year - 1980.

std::int32_t PackDateTime(int year, int month, int day, int hour, int minute, int second);

// "DD" sep "MM" sep "YYYY"; separators longer than 4 characters are cut to 4.
std::string DateStr(std::int32_t packed, std::string_view sep);
// "HH" sep "MM" sep "SS" (the second is always even: the form keeps 2-second steps).
std::string TimeStr(std::int32_t packed, std::string_view sep);
// DateStr + " " + TimeStr.
std::string DateTimeStr(std::int32_t packed, std::string_view dateSep, std::string_view timeSep);

// The current local date and time, packed (hundredths dropped).
std::int32_t PackedNow();

// ---- 32-bit integer helpers ---------------------------------------------------

std::int32_t MinLong(std::int32_t a, std::int32_t b);
std::int32_t MaxLong(std::int32_t a, std::int32_t b);
// a if a > b, else b if b > c, else c. Kept as is: c is never compared with a.
std::int32_t PickOf3(std::int32_t a, std::int32_t b, std::int32_t c);
// i := (i - 1) mod n + 1 (remainder truncated towards zero), only when i != 0
// and n != 0: 7 in 3 gives 1, 0 stays 0.
void WrapIndex(std::int32_t& i, std::int32_t n);
// (a - 1 + n) mod n + 1: CycleIndex(0, 5) == 5, CycleIndex(6, 5) == 1. n must not be 0.
int CycleIndex(std::int32_t a, std::int32_t n);
// (a and mask) == mask; true for mask 0.
bool HasFlags(std::int32_t a, std::int32_t mask);
// The high / low 16 bits of l, zero-extended.
std::int32_t HiWordOf(std::int32_t l);
std::int32_t LoWordOf(std::int32_t l);

// Sum of the size / 2 little-endian unsigned 16-bit words at p, modulo 2^32
// (an odd last byte is not counted). Block checksum of the memory manager.
std::int32_t WordSum(const void* p, std::size_t size);

// ---- Arithmetic and number reading ---------------------------------------------

// e^(y * ln x). x <= 0 ends the program with run-time error 207, a result beyond
// the range of the 6-byte real with run-time error 205.
Real Power(Real x, Real y);

// The shortest decimal text (at most 17 significant digits; "E" and a signed
// exponent without leading zeros where that is shorter) that TextToReal reads back
// as exactly r; the plain "%.17G" form when none does (never for a value that
// TextToReal can give).
std::string ExactRealText(Real r);

// Decimal text to real: leading spaces, one optional "+", "-" or space, digits
// with an optional "." and decimals, optional "E"/"e" and an exponent -63..63;
// nothing may follow. code = 0 on success; else the result is 0 and code is the
// 1-based position where reading stopped (length + 1 when the text ended too
// early or the value is out of range, 1 for an empty text).
Real TextToReal(std::string_view s, int& code);

// Decimal or "$"-hexadecimal text (leading spaces, optional sign) to a 32-bit
// signed integer; -2147483648 is accepted. code as for TextToReal (a digit that
// makes the value overflow is the offending character).
std::int32_t TextToLong(std::string_view s, int& code);

// ---- Console --------------------------------------------------------------------

// Writes the code page 866 text to standard output as UTF-8 and flushes it.
void ConWrite(std::string_view s);
// ConWrite followed by the end of a line.
void ConWriteLn(std::string_view s);
