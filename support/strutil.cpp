#include "support/strutil.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/contract.h"
#include "support/cp866.h"
#include "support/exitchain.h"

void ZeroPaddedDigits(std::uint64_t v, int count, char* out) {
    static constexpr char kDigitPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* at = out + count;
    while (count >= 2) {
        const auto pair = static_cast<std::size_t>(v % 100) * 2;
        v /= 100;
        at -= 2;
        at[0] = kDigitPairs[pair];
        at[1] = kDigitPairs[pair + 1];
        count -= 2;
    }
    if (count == 1) at[-1] = static_cast<char>('0' + v % 10);
}

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr int kDigitCount = 12;  // decimal digits taken from a real
constexpr int kMaxSignificant = 11;

__extension__ typedef unsigned __int128 U128;

// 10^k for 0 <= k <= 22, wider than 64 bits from 10^20 on.
constexpr auto kWidePowers = [] {
    std::array<U128, 23> t{};
    U128 p = 1;
    for (auto& v : t) {
        v = p;
        p *= 10;
    }
    return t;
}();

constexpr U128 WidePow10(int k) {
    return kWidePowers[static_cast<std::size_t>(k)];
}

// 10^k for 0 <= k <= 19.
constexpr std::uint64_t Pow10(int k) {
    return static_cast<std::uint64_t>(kWidePowers[static_cast<std::size_t>(k)]);
}

// 10^k as a double for -8 <= k <= 19 (index k + 8).
constexpr Real kRealPowers[] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,
                                1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// |r| as twelve decimal digits d1..d12 (truncated), held as one integer, and the
// exponent of d1. Zero has no digits (0) and the exponent 0.
struct Digits {
    std::uint64_t twelve = 0;  // d1..d12, from 10^11 up to 10^12 - 1, or 0
    int exp = 0;               // d1 is the digit of 10^exp
};

// n := r * 10^s rounded half to even, exactly, for r = m * 2^e; false where the
// figures would not fit.
bool ScaledRound(std::uint64_t m, int e, int s, std::uint64_t& n) {
    U128 q, rem;
    bool above, tie;
    if (s >= 0) {
        if (s > 22 || e >= 0 || -e >= 127) return false;
        const U128 num = U128{m} * WidePow10(s);  // m < 2^53 and 10^22 < 2^74
        const int shift = -e;
        q = num >> shift;
        rem = num & ((U128{1} << shift) - 1);
        const U128 half = U128{1} << (shift - 1);
        above = rem > half;
        tie = rem == half;
    } else {
        if (-s > 19 || e < 0 || e > 10) return false;
        const U128 num = U128{m} << e;
        const std::uint64_t p = Pow10(-s);
        q = num / p;
        rem = num % p;
        above = 2 * rem > U128{p};
        tie = 2 * rem == U128{p};
    }
    if (q >> 64) return false;
    n = static_cast<std::uint64_t>(q);
    if (above || (tie && (n & 1))) ++n;
    return true;
}

// The digits of 1e-8 <= r < 9e18 in integer arithmetic, exactly as the general path
// below gives them; false outside that range.
bool TakeDigitsExactly(Real r, Digits& out) {
    if (!(r >= 1e-8 && r < 9.0e18)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e = static_cast<int>(bits >> 52) - 1075;  // r = m * 2^e, r normal
    int exp = ((e + 52) * 78913) >> 18;                 // floor(log10 r), or one less
    if (r >= kRealPowers[exp + 9]) ++exp;               // a guess: the rounding decides
    constexpr std::uint64_t lo = Pow10(14), hi = Pow10(15);
    std::uint64_t n = 0;
    for (int tries = 0; tries < 3; ++tries) {  // fifteen digits: exp was right
        if (!ScaledRound(m, e, 14 - exp, n)) return false;
        if (n < lo)
            --exp;
        else if (n > hi)
            ++exp;
        else
            break;
    }
    if (n < lo || n > hi) return false;
    if (n == hi) {  // the rounding carried into a new digit
        n = lo;
        ++exp;
    }
    out.twelve = n / 1000;
    out.exp = exp;
    return true;
}

// The digits are taken from the value rounded to 15 significant digits (all that
// a double holds reliably), so binary noise below that never decides a rounding:
// 0.15 reads as 15 followed by zeros, not as 1499999...
Digits TakeDigits(Real r) {
    Digits out{};
    r = std::fabs(r);
    if (r == 0.0 || !std::isfinite(r)) return out;
    if (TakeDigitsExactly(r, out)) return out;
    // to_chars rounds exactly as printf's "%.14e" does, at a fraction of its cost.
    char buf[32];
#if defined(__cpp_lib_to_chars)
    const char* end =
        std::to_chars(buf, buf + sizeof buf, r, std::chars_format::scientific, 14).ptr;
#else
    // A standard library without floating-point to_chars (the web build's).
    const char* end = buf + std::snprintf(buf, sizeof buf, "%.14e", r);
#endif
    // d.dddddddddddddde[+-]xx[x]: the first digit, then eleven after the point.
    std::uint64_t twelve = static_cast<std::uint64_t>(buf[0] - '0');
    for (int k = 2; k < 2 + kDigitCount - 1; ++k) twelve = twelve * 10 + (buf[k] - '0');
    out.twelve = twelve;
    const char* p = buf + 17;  // the exponent's sign
    const bool negative = *p == '-';
    int e = 0;
    for (++p; p < end; ++p) e = e * 10 + (*p - '0');
    out.exp = negative ? -e : e;
    return out;
}

// (v + 10^K / 2) / 10^K: v rounded half up to whole units of 10^K. A constant
// divisor, which the compiler turns into a multiplication.
template <int K>
std::uint64_t RoundedToPow10(std::uint64_t v) {
    return (v + Pow10(K) / 2) / Pow10(K);
}

// The number formed by the first n digits (n at most 11), rounded on digit n + 1:
// one more when it is 5 or more. 10^n means the rounding carried out of d1 (the
// single digit 1, the exponent one higher); n = 0 gives 0 or that carry.
std::uint64_t KeepDigits(std::uint64_t twelve, int n) {
    switch (kDigitCount - n) {  // the digits that go, 1 to 12
        case 1:
            return RoundedToPow10<1>(twelve);
        case 2:
            return RoundedToPow10<2>(twelve);
        case 3:
            return RoundedToPow10<3>(twelve);
        case 4:
            return RoundedToPow10<4>(twelve);
        case 5:
            return RoundedToPow10<5>(twelve);
        case 6:
            return RoundedToPow10<6>(twelve);
        case 7:
            return RoundedToPow10<7>(twelve);
        case 8:
            return RoundedToPow10<8>(twelve);
        case 9:
            return RoundedToPow10<9>(twelve);
        case 10:
            return RoundedToPow10<10>(twelve);
        case 11:
            return RoundedToPow10<11>(twelve);
        default:
            return RoundedToPow10<12>(twelve);
    }
}

// The fixed form with d decimals (0..11) as an integer q of units of 10^-d followed
// by `zeros` zeros: digits past the eleven kept ones show as "0".
struct FixedDigits {
    std::uint64_t q = 0;
    int length = 0;  // digits of q, 0 for q = 0
    int zeros = 0;
};

FixedDigits RoundFixed(Real r, int d) {
    // Values that round to nothing with d decimals (|r| < 0.4 * 10^-d: no kept digit
    // can become non-zero) skip taking their digits.
    static const std::array<Real, kMaxSignificant + 1> tiny = [] {
        std::array<Real, kMaxSignificant + 1> t{};
        for (int k = 0; k <= kMaxSignificant; ++k)
            t[static_cast<std::size_t>(k)] = 0.4 * std::pow(10.0, -k);
        return t;
    }();
    FixedDigits f;
    if (std::fabs(r) < tiny[static_cast<std::size_t>(d)]) return f;
    const Digits v = TakeDigits(r);
    const int n = v.exp + 1 + d;  // integer digits plus decimals
    if (n < 0 || v.twelve == 0) return f;
    const int kept = std::min(n, kMaxSignificant);
    f.q = KeepDigits(v.twelve, kept);
    if (f.q == 0) return f;
    f.length = kept + (f.q == Pow10(kept) ? 1 : 0);
    f.zeros = n - kept;
    return f;
}

std::size_t FixedChars(Real r, int d, char* out) {
    d = std::min(d, kMaxSignificant);
    const FixedDigits f = RoundFixed(r, d);
    char* at = out;
    if (r < 0) *at++ = '-';
    // All digits without the point: at least one before it, leading zeros as needed.
    const int digits = f.length + f.zeros;
    const int total = std::max(digits, d + 1);
    std::memset(at, '0', static_cast<std::size_t>(total));
    ZeroPaddedDigits(f.q, f.length, at + total - digits);
    const int integerDigits = total - d;
    if (d > 0) {
        std::memmove(at + integerDigits + 1, at + integerDigits, static_cast<std::size_t>(d));
        at[integerDigits] = '.';
        ++at;
    }
    at += total;
    return static_cast<std::size_t>(at - out);
}

// The text right-aligned in w characters (w above 255 counts as 255) and cut at 255.
std::string PadLeft(const char* text, std::size_t length, int w) {
    const std::size_t width =
        static_cast<std::size_t>(std::clamp(w, 0, static_cast<int>(StrCapacity)));
    length = std::min(length, StrCapacity);
    if (length >= width) return std::string(text, length);
    std::string padded(width, ' ');
    std::memcpy(padded.data() + (width - length), text, length);
    return padded;
}

std::string FixedText(Real r, int w, int d) {
    char text[RealCharsMax];
    return PadLeft(text, FixedChars(r, d, text), w);
}

std::string ScientificText(Real r, int w) {
    const int n = std::clamp(w - 6, 2, kMaxSignificant);
    const Digits v = TakeDigits(r);
    std::uint64_t q = KeepDigits(v.twelve, n);
    int exp = v.exp;
    if (q == Pow10(n)) {  // the carry out of d1: 1.000 and the next exponent
        q = Pow10(n - 1);
        ++exp;
    }
    char digits[kMaxSignificant];
    ZeroPaddedDigits(q, n, digits);
    char text[32];
    char* at = text;
    *at++ = r < 0 ? '-' : ' ';
    *at++ = digits[0];
    *at++ = '.';
    std::memcpy(at, digits + 1, static_cast<std::size_t>(n - 1));
    at += n - 1;
    *at++ = 'E';
    *at++ = exp < 0 ? '-' : '+';
    const int e = std::abs(exp);
    if (e < 10) *at++ = '0';
    at = std::to_chars(at, text + sizeof text, e).ptr;
    return PadLeft(text, static_cast<std::size_t>(at - text), w);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void UnpackDateTime(std::int32_t packed, int& year, int& month, int& day, int& hour, int& minute,
                    int& second) {
    // Years from 2044 on set the top bit and make the packed value negative; shifting it as
    // unsigned brings in zeros, not copies of the sign.
    auto p = static_cast<std::uint32_t>(packed);
    second = static_cast<int>(p & 0x1F) * 2;
    minute = static_cast<int>((p >> 5) & 0x3F);
    hour = static_cast<int>((p >> 11) & 0x1F);
    day = static_cast<int>((p >> 16) & 0x1F);
    month = static_cast<int>((p >> 21) & 0x0F);
    year = static_cast<int>((p >> 25) & 0x7F) + 1980;
}

}  // namespace

std::string Cap(std::string_view s, std::size_t capacity) {
    return std::string(s.substr(0, std::min(s.size(), capacity)));
}

// ---- Text forms of reals ------------------------------------------------------

std::size_t RealToChars(Real r, int d, char* out) {
    return FixedChars(r, std::max(d, 0), out);
}

std::uint64_t FixedUnits(Real r, int d) {
    d = std::clamp(d, 0, kMaxSignificant);
    // The fixed form rounds r's fifteen significant digits cut to twelve. The cut never
    // takes a value across a half of the last decimal, and the fifteen digits are r to
    // within a relative 1e-13; y = |r| * 10^d is within 2^-53 of its value. So unless
    // a half lies within y * 2e-10 of y (a wide margin), the decimals round as y does.
    // Below 1e9 the digit that decides is among the twelve.
    const Real y = std::fabs(r) * kRealPowers[d + 8];
    if (y < 1e9) {
        const auto whole = static_cast<std::uint64_t>(y);
        const Real above = y - static_cast<Real>(whole);  // exact
        if (std::fabs(above - 0.5) > y * 2e-10 + 1e-14) return whole + (above > 0.5 ? 1 : 0);
    }
    const FixedDigits f = RoundFixed(r, d);
    if (!ContractHolds(f.zeros < 20, "FixedUnits: the value is too large")) return 0;
    return f.q * Pow10(f.zeros);
}

std::string RealToText(Real r, int w, int d) {
    return d >= 0 ? FixedText(r, w, d) : ScientificText(r, w);
}

std::string NumStr(Real r, int w) {
    return RealToText(r, w, 0);
}

std::string ZeroNumStr(Real r, int w) {
    std::string text = NumStr(r, w);
    std::replace(text.begin(), text.end(), ' ', '0');
    return text;
}

std::string CellStr(Real r, int w, int d) {
    if (!IsNoValue(r)) return RealToText(r, w, d);
    int width = std::min(std::abs(w), static_cast<int>(StrCapacity));
    // Width 5 gives k = 2 around one dash, width 6 gives k = 2 around two, so the cell keeps its
    // width.
    int k = (width - 1) / 2;  // truncated: 0 for width 0
    std::string text(static_cast<std::size_t>(k), ' ');
    text += (width % 2 == 1) ? "-" : "--";
    text.append(static_cast<std::size_t>(k), ' ');
    return text;
}

std::string HexStr(std::uint16_t v) {
    std::string text(4, '0');
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = HexDigits[(v >> (12 - 4 * i)) & 0xF];
    return text;
}

// ---- Case mapping and recoding --------------------------------------------------

char UpChar(char c) {
    auto u = static_cast<unsigned char>(c);
    // The small Cyrillic letters lie in two runs with box drawing between them, hence two offsets.
    // The code is compared as unsigned because a signed char would make 160 negative.
    if ((u >= 97 && u <= 122) || (u >= 160 && u <= 175)) return static_cast<char>(u - 32);
    if (u >= 224 && u <= 239) return static_cast<char>(u - 80);
    return c;
}

char LoChar(char c) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 65 && u <= 90) || (u >= 128 && u <= 143)) return static_cast<char>(u + 32);
    if (u >= 144 && u <= 159) return static_cast<char>(u + 80);
    return c;
}

std::string UpStr(std::string_view s) {
    std::string text(s);
    for (char& c : text) c = UpChar(c);
    return text;
}

std::string LoStr(std::string_view s) {
    std::string text(s);
    for (char& c : text) c = LoChar(c);
    return text;
}

char RecodeChar(char c, std::uint8_t mode) {
    auto u = static_cast<unsigned char>(c);
    // The 866 letters from 128 to 175 are one run and move by 64; those from 224 to 239 lie past
    // the box drawing and move by only 16. The other mode undoes both shifts.
    if (mode == RecodeTo1251) {
        if (u >= 128 && u <= 175) return static_cast<char>(u + 64);
        if (u >= 224 && u <= 239) return static_cast<char>(u + 16);
    } else if (mode == RecodeTo866) {
        if (u >= 192 && u <= 239) return static_cast<char>(u - 64);
        if (u >= 240) return static_cast<char>(u - 16);
        if (u == 185) return '#';
    }
    return c;
}

std::string RecodeStr(std::string_view s, std::uint8_t mode) {
    std::string text(s);
    for (char& c : text) c = RecodeChar(c, mode);
    return text;
}

// ---- Trimming and words -----------------------------------------------------------

std::string TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && Blanks.Has(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && Blanks.Has(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
    // TrimRight views the temporary string from TrimLeft, which lives until the end of this
    // statement; the result is its own copy.
    return TrimRight(TrimLeft(s));
}

std::string ExtractWord(std::string_view s, int& n, const CharSet& delims) {
    std::size_t p = 0;
    int count = 0;
    while (p < s.size()) {
        while (p < s.size() && delims.Has(s[p])) ++p;
        std::size_t start = p;
        while (p < s.size() && !delims.Has(s[p])) ++p;
        ++count;  // counted even when the skip reached the end: the trailing empty word
        // count starts at 1, so n = 0 matches no word and ends as -1. For "a,b," with "," as
        // delimiter, words 1 to 3 are "a", "b" and "", and n = 4 gives -1. An empty s gives -1 at
        // once.
        if (n >= 0 && count == n) return std::string(s.substr(start, p - start));
    }
    n = -1;
    return {};
}

// ---- Dates and times ------------------------------------------------------------------

std::int32_t PackDateTime(int year, int month, int day, int hour, int minute, int second) {
    // Each field is masked to its width so that an oversized value can't spill into its neighbour;
    // it wraps instead, 2108 being stored as 1980.
    std::uint32_t p = (static_cast<std::uint32_t>(year - 1980) & 0x7F) << 25;
    p |= (static_cast<std::uint32_t>(month) & 0x0F) << 21;
    p |= (static_cast<std::uint32_t>(day) & 0x1F) << 16;
    p |= (static_cast<std::uint32_t>(hour) & 0x1F) << 11;
    p |= (static_cast<std::uint32_t>(minute) & 0x3F) << 5;
    // Halving drops the odd second: 59 is stored as 29 and reads back as 58.
    p |= (static_cast<std::uint32_t>(second) / 2) & 0x1F;
    return static_cast<std::int32_t>(p);
}

std::string DateStr(std::int32_t packed, std::string_view sep) {
    int year, month, day, hour, minute, second;
    UnpackDateTime(packed, year, month, day, hour, minute, second);
    std::string s = Cap(sep, 4);
    return Cap(ZeroNumStr(day, 2) + s + ZeroNumStr(month, 2) + s + ZeroNumStr(year, 4), 20);
}

std::string TimeStr(std::int32_t packed, std::string_view sep) {
    int year, month, day, hour, minute, second;
    UnpackDateTime(packed, year, month, day, hour, minute, second);
    std::string s = Cap(sep, 4);
    return Cap(ZeroNumStr(hour, 2) + s + ZeroNumStr(minute, 2) + s + ZeroNumStr(second, 2), 20);
}

std::string DateTimeStr(std::int32_t packed, std::string_view dateSep, std::string_view timeSep) {
    return Cap(DateStr(packed, dateSep) + " " + TimeStr(packed, timeSep), 40);
}

std::int32_t PackedNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, while the packed form takes the full year and
    // months from 1.
    return PackDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

// ---- 32-bit integer helpers ----------------------------------------------------------

std::int32_t MinLong(std::int32_t a, std::int32_t b) {
    return a < b ? a : b;
}
std::int32_t MaxLong(std::int32_t a, std::int32_t b) {
    return a > b ? a : b;
}

std::int32_t PickOf3(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (a > b) return a;
    if (b > c) return b;
    return c;
}

void WrapIndex(std::int32_t& i, std::int32_t n) {
    if (i == 0 || n == 0) return;
    // The 64-bit step keeps i - 1 from overflowing at the smallest i. Negative indices stay
    // negative: -1 in 3 gives -2 % 3 + 1 = -1.
    i = static_cast<std::int32_t>((std::int64_t{i} - 1) % n + 1);
}

int CycleIndex(std::int32_t a, std::int32_t n) {
    // A release build goes on to the division by zero (run-time error 200).
    ContractHolds(n != 0, "CycleIndex: n is 0");
    // n is added just once, so for positive n the result lies in 1..n only from a = 1 - n upwards:
    // a = -4 in 5 gives 1, a = -5 gives 0.
    return static_cast<int>((std::int64_t{a} - 1 + n) % n + 1);
}

bool HasFlags(std::int32_t a, std::int32_t mask) {
    return (a & mask) == mask;
}

std::int32_t HiWordOf(std::int32_t l) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(l) >> 16) & 0xFFFF);
}

std::int32_t LoWordOf(std::int32_t l) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(l) & 0xFFFF);
}

std::int32_t WordSum(const void* p, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    std::uint32_t sum = 0;
    // Testing i + 1 rather than size - 1 keeps size 0 from wrapping to a huge count.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum +=
            static_cast<std::uint32_t>(bytes[i]) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8);
    return static_cast<std::int32_t>(sum);
}

// ---- Arithmetic and number reading ----------------------------------------------------------

Real Power(Real x, Real y) {
    // Written as a negation so that NaN is refused along with zero and negative x.
    if (!(x > 0)) RunError(207);
    Real result = std::exp(y * std::log(x));
    if (!std::isfinite(result) || result > Real48Max) RunError(205);
    return result;
}

Real TextToReal(std::string_view s, int& code) {
    const std::size_t len = s.size();
    // The text is checked by hand because the caller needs the failing position; strtod only
    // converts the cleaned copy at the end.
    auto fail = [&](std::size_t pos) {  // pos is 0-based
        code = static_cast<int>(pos) + 1;
        return Real{0};
    };
    if (len == 0) return fail(0);
    std::size_t p = 0;
    while (p < len && s[p] == ' ') ++p;
    bool negative = false;
    if (p < len && (s[p] == '+' || s[p] == '-' || s[p] == ' ')) negative = s[p++] == '-';
    std::string number;  // normalised for strtod: digits [. digits] [e exponent]
    bool anyDigit = false;
    while (p < len && IsDigit(s[p])) {
        number += s[p++];
        anyDigit = true;
    }
    bool point = false;
    if (p < len && s[p] == '.') {
        point = true;
        number += s[p++];
        while (p < len && IsDigit(s[p])) {
            number += s[p++];
            anyDigit = true;
        }
    }
    if (!anyDigit && !point) return fail(p);
    int exponent = 0;
    if (p < len && (s[p] == 'E' || s[p] == 'e')) {
        ++p;
        bool expNegative = false;
        if (p < len && (s[p] == '+' || s[p] == '-')) expNegative = s[p++] == '-';
        // An exponent letter must be followed by a digit: "1E" stops at index 2 and gives code 3.
        if (p >= len || !IsDigit(s[p])) return fail(p);
        long value = 0;
        while (p < len && IsDigit(s[p])) {
            // Capping at 1000 keeps a long run of digits from overflowing, and it still fails the
            // limit of 63 below.
            value = std::min<long>(value * 10 + (s[p++] - '0'), 1000);
        }
        if (p < len) return fail(p);
        if (value > 63) return fail(len);
        exponent = static_cast<int>(expNegative ? -value : value);
    }
    if (p < len) return fail(p);
    if (!anyDigit) {  // a point alone reads as zero
        code = 0;
        return 0;
    }
    // The added zero gives ".5" a leading digit: it becomes "0.5e0". The sign stays out until the
    // return, so the range checks below compare magnitudes.
    number = "0" + number + "e" + std::to_string(exponent);
    Real value = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value) || value > Real48Max) return fail(len);
    if (value < Real48MinPositive) value = 0;  // underflow reads as zero
    code = 0;
    return negative ? -value : value;
}

std::string ExactRealText(Real r) {
    if (r == 0) return "0";  // also -0, which reads back equal but looks odd
    char buffer[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*G", digits, r);
        std::string text = buffer;
        // "1E-05" and "1E+20" are written "1E-5" and "1E20".
        const std::size_t e = text.find('E');
        if (e != std::string::npos) {
            std::size_t p = e + 1;
            if (p < text.size() && text[p] == '+') text.erase(p, 1);
            if (p < text.size() && text[p] == '-') ++p;
            while (p + 1 < text.size() && text[p] == '0') text.erase(p, 1);
        }
        int code = 0;
        if (TextToReal(text, code) == r && code == 0) return text;
    }
    std::snprintf(buffer, sizeof buffer, "%.17G", r);
    return buffer;
}

std::int32_t TextToLong(std::string_view s, int& code) {
    const std::size_t len = s.size();
    auto fail = [&](std::size_t pos) {
        code = static_cast<int>(pos) + 1;
        return std::int32_t{0};
    };
    if (len == 0) return fail(0);
    std::size_t p = 0;
    while (p < len && s[p] == ' ') ++p;
    bool negative = false;
    if (p < len && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    // The "$" comes after the sign, so "-$10" reads as -16.
    const int base = (p < len && s[p] == '$') ? 16 : 10;
    if (base == 16) ++p;
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t value = 0;
    bool anyDigit = false;
    while (p < len) {
        int digit = base == 16 ? HexValue(s[p]) : (IsDigit(s[p]) ? s[p] - '0' : -1);
        if (digit < 0) break;
        value = value * base + digit;
        // Checked after each digit, so the 64-bit value can't overflow. "2147483648" fails on its
        // last digit with code 10, and "$FFFFFFFF" fails with code 9 rather than reading as -1.
        if (value > limit) return fail(p);
        anyDigit = true;
        ++p;
    }
    if (!anyDigit || p < len) return fail(p);
    code = 0;
    return static_cast<std::int32_t>(negative ? -value : value);
}

// ---- Console ---------------------------------------------------------------------------------

void ConWrite(std::string_view s) {
    std::string utf8 = cp866::ToUtf8(s);
    // Written by length, so a zero byte in the text doesn't end the output.
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// The line ends as the host's text lines do.
void ConWriteLn(std::string_view s) {
    ConWrite(s);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
