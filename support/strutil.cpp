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

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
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

bool IsNoValue(Real r) {
    return std::fabs(std::fabs(r) - NoValue) <= 1.0E8;
}

std::string CellStr(Real r, int w, int d) {
    if (!IsNoValue(r)) return RealToText(r, w, d);
    int width = std::min(std::abs(w), static_cast<int>(StrCapacity));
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
        if (n >= 0 && count == n) return std::string(s.substr(start, p - start));
    }
    n = -1;
    return {};
}

// ---- Dates and times ------------------------------------------------------------------

std::int32_t PackDateTime(int year, int month, int day, int hour, int minute, int second) {
    std::uint32_t p = (static_cast<std::uint32_t>(year - 1980) & 0x7F) << 25;
    p |= (static_cast<std::uint32_t>(month) & 0x0F) << 21;
    p |= (static_cast<std::uint32_t>(day) & 0x1F) << 16;
    p |= (static_cast<std::uint32_t>(hour) & 0x1F) << 11;
    p |= (static_cast<std::uint32_t>(minute) & 0x3F) << 5;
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
    i = static_cast<std::int32_t>((std::int64_t{i} - 1) % n + 1);
}

int CycleIndex(std::int32_t a, std::int32_t n) {
    // A release build goes on to the division by zero (run-time error 200).
    ContractHolds(n != 0, "CycleIndex: n is 0");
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
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum +=
            static_cast<std::uint32_t>(bytes[i]) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8);
    return static_cast<std::int32_t>(sum);
}

// ---- Arithmetic and number reading ----------------------------------------------------------

Real Power(Real x, Real y) {
    if (!(x > 0)) RunError(207);
    Real result = std::exp(y * std::log(x));
    if (!std::isfinite(result) || result > Real48Max) RunError(205);
    return result;
}

Real TextToReal(std::string_view s, int& code) {
    const std::size_t len = s.size();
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
        if (p >= len || !IsDigit(s[p])) return fail(p);
        long value = 0;
        while (p < len && IsDigit(s[p])) {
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
    const int base = (p < len && s[p] == '$') ? 16 : 10;
    if (base == 16) ++p;
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t value = 0;
    bool anyDigit = false;
    while (p < len) {
        int digit = base == 16 ? HexValue(s[p]) : (IsDigit(s[p]) ? s[p] - '0' : -1);
        if (digit < 0) break;
        value = value * base + digit;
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
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

// The line ends as the host's text lines do.
void ConWriteLn(std::string_view s) {
    ConWrite(s);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
