// The former text forms, kept as they were: twelve digits taken as characters
// from the value rounded to fifteen significant digits, rounded digit by digit.
#include "tests/app/core/real_text_reference.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/strutil.h"

namespace reference {
namespace {

constexpr int kDigitCount = 12;  // decimal digits taken from a real
constexpr int kMaxSignificant = 11;

// |r| as twelve decimal digits d1..d12 (truncated) and the exponent of d1.
struct Digits {
    char d[kDigitCount];  // '0'..'9'
    int exp = 0;          // d1 is the digit of 10^exp
};

// 10^k for 0 <= k <= 19.
constexpr std::uint64_t Pow10(int k) {
    constexpr auto table = [] {
        std::array<std::uint64_t, 20> t{};
        std::uint64_t p = 1;
        for (auto& v : t) {
            v = p;
            p *= 10;
        }
        return t;
    }();
    return table[static_cast<std::size_t>(k)];
}

__extension__ typedef unsigned __int128 U128;

// n := r * 10^s rounded half to even, exactly, for r = m * 2^e; false where the
// figures would not fit.
bool ScaledRound(std::uint64_t m, int e, int s, std::uint64_t& n) {
    U128 q, rem;
    bool above, tie;
    if (s >= 0) {
        if (s > 22 || e >= 0 || -e >= 127) return false;
        U128 num = U128{m} * Pow10(std::min(s, 19));
        for (int k = 19; k < s; ++k) num *= 10;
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

void FourDigits(char* to, std::uint32_t four) {
    const std::uint32_t a = four / 100, b = four % 100;
    to[0] = static_cast<char>('0' + a / 10);
    to[1] = static_cast<char>('0' + a % 10);
    to[2] = static_cast<char>('0' + b / 10);
    to[3] = static_cast<char>('0' + b % 10);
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
    n /= 1000;  // twelve digits kept
    const auto high = static_cast<std::uint32_t>(n / 100000000),
               low = static_cast<std::uint32_t>(n % 100000000);
    FourDigits(out.d, high);
    FourDigits(out.d + 4, low / 10000);
    FourDigits(out.d + 8, low % 10000);
    out.exp = exp;
    return true;
}

// The digits are taken from the value rounded to 15 significant digits (all that
// a double holds reliably), so binary noise below that never decides a rounding:
// 0.15 reads as 15 followed by zeros, not as 1499999...
Digits TakeDigits(Real r) {
    Digits out{};
    r = std::fabs(r);
    if (r == 0.0 || !std::isfinite(r)) {
        std::fill(std::begin(out.d), std::end(out.d), '0');
        return out;
    }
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
    out.d[0] = buf[0];
    std::memcpy(out.d + 1, buf + 2, kDigitCount - 1);
    const char* p = buf + 17;  // the exponent's sign
    const bool negative = *p == '-';
    int e = 0;
    for (++p; p < end; ++p) e = e * 10 + (*p - '0');
    out.exp = negative ? -e : e;
    return out;
}

// Keeps n significant digits (n limited to 11), rounding on digit n + 1; a carry
// out of d1 gives the single digit 1 and exp + 1. n < 0 leaves nothing.
void RoundDigits(Digits& v, int n) {
    n = std::min(n, kMaxSignificant);
    if (n < 0) {
        std::fill(std::begin(v.d), std::end(v.d), '0');
        return;
    }
    bool up = v.d[n] >= '5';
    for (int i = n; i < kDigitCount; ++i) v.d[i] = '0';
    if (!up) return;
    int i = n - 1;
    while (i >= 0 && v.d[i] == '9') v.d[i--] = '0';
    if (i >= 0) {
        ++v.d[i];
    } else {
        v.d[0] = '1';
        for (int j = 1; j < kDigitCount; ++j) v.d[j] = '0';
        ++v.exp;
    }
}

// Digit number k (1-based) of the kept digits; "0" outside them.
char DigitAt(const Digits& v, int k) {
    return (k >= 1 && k <= kDigitCount) ? v.d[k - 1] : '0';
}

std::string PadLeft(std::string text, int w) {
    w = std::min(w, static_cast<int>(StrCapacity));
    if (static_cast<int>(text.size()) < w)
        text.insert(0, static_cast<std::size_t>(w) - text.size(), ' ');
    if (text.size() > StrCapacity) text.resize(StrCapacity);
    return text;
}

// Digits that round to nothing in the fixed form with d decimals (|r| < 0.4 * 10^-d:
// no kept digit can become non-zero), so that tiny values skip taking their digits.
Digits NoDigits() {
    Digits v{};
    std::fill(std::begin(v.d), std::end(v.d), '0');
    v.exp = -2 * kDigitCount;
    return v;
}

std::size_t FixedChars(Real r, int d, char* out) {
    d = std::min(d, kMaxSignificant);
    static const std::array<Real, kMaxSignificant + 1> tiny = [] {
        std::array<Real, kMaxSignificant + 1> t{};
        for (int k = 0; k <= kMaxSignificant; ++k)
            t[static_cast<std::size_t>(k)] = 0.4 * std::pow(10.0, -k);
        return t;
    }();
    Digits v = std::fabs(r) < tiny[static_cast<std::size_t>(d)] ? NoDigits() : TakeDigits(r);
    RoundDigits(v, v.exp + 1 + d);
    char* at = out;
    if (r < 0) *at++ = '-';
    if (v.exp < 0) {
        *at++ = '0';
    } else {
        for (int k = 1; k <= v.exp + 1; ++k) *at++ = DigitAt(v, k);
    }
    if (d > 0) {
        *at++ = '.';
        // The digit of 10^-j is digit number exp + j + 1.
        for (int j = 1; j <= d; ++j) *at++ = DigitAt(v, v.exp + j + 1);
    }
    return static_cast<std::size_t>(at - out);
}

std::string FixedText(Real r, int w, int d) {
    char text[RealCharsMax];
    return PadLeft(std::string(text, FixedChars(r, d, text)), w);
}

std::string ScientificText(Real r, int w) {
    int n = std::clamp(w - 6, 2, kMaxSignificant);
    Digits v = TakeDigits(r);
    RoundDigits(v, n);
    std::string text;
    text += r < 0 ? '-' : ' ';
    text += DigitAt(v, 1);
    text += '.';
    for (int k = 2; k <= n; ++k) text += DigitAt(v, k);
    text += 'E';
    text += v.exp < 0 ? '-' : '+';
    int e = std::abs(v.exp);
    if (e < 10) text += '0';
    text += std::to_string(e);
    return PadLeft(text, w);
}

std::size_t RealToChars(Real r, int d, char* out) {
    return FixedChars(r, std::max(d, 0), out);
}

// Number of digits of the integer part of m (at least 1), counted as the table has
// always counted them: by dividing by 10 while the value is at least 10. The rounded
// divisions reach a power of ten a little early for values just below it, so only
// values clear of the next power take the comparison with the exact powers.
int IntegerDigits(Real m) {
    static constexpr Real kPowers[] = {1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int n = 1;
    for (Real power : kPowers) {
        if (m < power) {
            if (m < power * (1 - 1e-12)) return n;
            break;
        }
        ++n;
    }
    n = 1;
    for (Real v = m; v >= 10 && n < 400; v /= 10) ++n;  // bounded: an infinity would not stop
    return n;
}

// How many decimals are needed for five significant digits of m (0 for 0 and
// for m >= 10000): the times m * 0.0001 is multiplied by 10 to reach 1. Counting
// stops at `limit`, since no more decimals fit; a value so small that m * 0.0001
// underflows to zero would never reach 1.
int DecimalsForFiveDigits(Real m, int limit) {
    if (!(m > 0) || m >= 10000) return 0;
    int z = 0;
    for (Real v = m * 0.0001; v < 1 && z < limit; v *= 10) ++z;
    return z;
}

// v is a whole number >= 0, written at out (room for RealCharsMax). Below 2^63 it
// converts exactly through an integer, far cheaper than printf; larger values keep
// printf's exact digits.
char* WholeNumberChars(Real v, char* out) {
    if (v < 9.2e18)
        return std::to_chars(out, out + RealCharsMax, static_cast<std::uint64_t>(v)).ptr;
    const int n = std::snprintf(out, RealCharsMax, "%.0f", v);
    return out + std::clamp(n, 0, static_cast<int>(RealCharsMax) - 1);
}

// "E+05" -> "E+5": zeros right after the exponent sign go, one digit stays.
std::string ShortenExponent(std::string text) {
    const std::size_t e = text.find('E');
    if (e == std::string::npos || e + 1 >= text.size()) return text;
    std::size_t first = e + 2;
    std::size_t last = first;
    while (last + 1 < text.size() && text[last] == '0') ++last;
    text.erase(first, last - first);
    return text;
}

// The fixed form of FitReal, at out; gives where it ends.
char* FixedFitChars(Real x, Real m, int width, int intDigits, char* out) {
    const int room = width - intDigits - 1;
    const int d = std::max(0, std::min(room, DecimalsForFiveDigits(m, room)));
    const Real whole = std::floor(m);
    char fraction[RealCharsMax];  // "0.ddd" or "1.000"
    const std::size_t length = RealToChars(m - whole, d, fraction);
    const int carry = (length > 0 && fraction[0] == '1') ? 1 : 0;
    char* at = out;
    if (x < 0) *at++ = '-';
    at = WholeNumberChars(whole + carry, at);
    const char* point = std::find(fraction, fraction + length, '.');
    if (d > 0 && point != fraction + length) {
        const auto decimals = static_cast<std::size_t>(fraction + length - point);
        std::memcpy(at, point, decimals);
        at += decimals;
        // The zeros that end the decimals go, then the point if nothing follows it.
        while (at > out && at[-1] == '0') --at;
        if (at > out && at[-1] == '.') --at;
    }
    return at;
}

// FitReal's text of x at out (room for RealCharsMax); gives its length.
std::size_t FitRealChars(Real x, int w, char* out) {
    const int width = std::abs(w);
    auto copy = [out](const std::string& text) {
        const std::size_t n = std::min(text.size(), RealCharsMax);
        std::memcpy(out, text.data(), n);
        return n;
    };
    if (IsNoValue(x)) return copy(CellStr(x, w, 0));
    const Real m = std::fabs(x);
    int n = IntegerDigits(m);
    if (x < 0) ++n;
    std::size_t length = n > width
                             ? copy(ShortenExponent(reference::RealToText(x, width, -1)))
                             : static_cast<std::size_t>(FixedFitChars(x, m, width, n, out) - out);
    const auto wanted = static_cast<std::size_t>(std::min(width, static_cast<int>(RealCharsMax)));
    if (length < wanted) {
        const std::size_t pad = wanted - length;
        if (w > 0) {
            std::memmove(out + pad, out, length);
            std::memset(out, ' ', pad);
        } else {
            std::memset(out + length, ' ', pad);
        }
        length = wanted;
    }
    return length;
}

}  // namespace

std::string RealToText(Real r, int w, int d) {
    return d >= 0 ? FixedText(r, w, d) : ScientificText(r, w);
}

std::string FitReal(Real x, int w) {
    char text[RealCharsMax];
    return std::string(text, FitRealChars(x, w, text));
}

}  // namespace reference
