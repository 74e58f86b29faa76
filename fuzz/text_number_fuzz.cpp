// TextToReal and TextToLong on any text: never more than the documented result
// codes, and for well-formed numbers the value an independent reader finds.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "fuzz/fuzz_util.h"
#include "support/real48.h"
#include "support/strutil.h"

namespace {

using fuzz::Check;
using fuzz::Printable;

// The plain decimal forms both readers must take: spaces, a sign, digits, an
// optional fraction and (for reals) a short exponent.
const std::regex& PlainReal() {
    static const std::regex re("^ *[+-]?[0-9]{1,30}(\\.[0-9]{1,30})?([eE][+-]?[0-9]{1,2})?$");
    return re;
}
// Anything TextToReal may accept at all, whatever its value.
const std::regex& AnyReal() {
    static const std::regex re(
        "^ *[+ -]?[0-9]*(\\.[0-9]*)?([eE] *[+-]?(\\$[0-9A-Fa-f]+|[0-9]+))?$");
    return re;
}

void CheckReal(const std::string& s) {
    int code = -7;
    const Real r = TextToReal(s, code);
    const std::string in = "TextToReal(\"" + Printable(s) + "\")";
    if (code != 0) {
        Check(r == 0, in + " failed but did not give 0");
        Check(code >= 1 && code <= static_cast<int>(s.size()) + 1,
              in + " gave code " + std::to_string(code) + " outside the text");
    } else {
        Check(std::isfinite(r) && std::fabs(r) <= Real48Max, in + " accepted a value out of range");
        Check(std::regex_match(s, AnyReal()), in + " accepted a text that is not a number");
    }
    if (!std::regex_match(s, PlainReal())) return;
    const auto e = s.find_first_of("eE");
    if (e != std::string::npos && std::abs(std::atoi(s.c_str() + e + 1)) > 63) {
        Check(code != 0, in + " accepted an exponent beyond 63");
        return;
    }
    const double want = std::strtod(s.c_str(), nullptr);
    if (want != 0 && (std::fabs(want) < 1e-30 || std::fabs(want) > 1e37)) return;
    Check(code == 0, in + " refused a plain number, code " + std::to_string(code));
    Check(fuzz::Near(r, want, 1e-300, 1e-9),
          in + " gave " + std::to_string(r) + " instead of " + std::to_string(want));
    // Nothing may follow a number, not even a blank.
    for (const char* tail : {" ", "x"}) {
        const std::string longer = s + tail;
        int c2 = 0;
        const Real r2 = TextToReal(longer, c2);
        Check(c2 == static_cast<int>(longer.size()) && r2 == 0,
              "TextToReal(\"" + Printable(longer) + "\") gave code " + std::to_string(c2) +
                  " instead of the position of the trailing character");
    }
}

// Reads a decimal text as the reader documents it: the code of the first digit
// that leaves the 32-bit range, else 0 with the value.
int ReferenceLong(const std::string& s, std::int64_t& value) {
    std::size_t p = s.find_first_not_of(' ');
    bool negative = s[p] == '-';
    if (s[p] == '+' || s[p] == '-') ++p;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (; p < s.size(); ++p) {
        v = v * 10 + (s[p] - '0');
        if (v > limit) return static_cast<int>(p) + 1;
    }
    value = negative ? -v : v;
    return 0;
}

void CheckLong(const std::string& s) {
    int code = -7;
    const std::int32_t v = TextToLong(s, code);
    const std::string in = "TextToLong(\"" + Printable(s) + "\")";
    if (code != 0) {
        Check(v == 0, in + " failed but did not give 0");
        Check(code >= 1 && code <= static_cast<int>(s.size()) + 1,
              in + " gave code " + std::to_string(code) + " outside the text");
    } else {
        static const std::regex any("^ *[+-]?(\\$[0-9A-Fa-f]+|[0-9]+)$");
        Check(std::regex_match(s, any), in + " accepted a text that is not a number");
    }
    static const std::regex decimal("^ *[+-]?[0-9]{1,40}$");
    if (std::regex_match(s, decimal)) {
        std::int64_t want = 0;
        const int wantCode = ReferenceLong(s, want);
        Check(code == wantCode, in + " gave code " + std::to_string(code) + " instead of " +
                                    std::to_string(wantCode));
        if (wantCode == 0)
            Check(v == want,
                  in + " gave " + std::to_string(v) + " instead of " + std::to_string(want));
        return;
    }
    // Short hexadecimal values cannot overflow.
    static const std::regex hex("^ *([+-]?)\\$([0-9A-Fa-f]{1,7})$");
    std::smatch m;
    if (std::regex_match(s, m, hex)) {
        std::int64_t want = std::strtoll(m[2].str().c_str(), nullptr, 16);
        if (m[1] == "-") want = -want;
        Check(code == 0 && v == want, in + " gave " + std::to_string(v) + " code " +
                                          std::to_string(code) + " instead of " +
                                          std::to_string(want));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 300) return -1;
    const std::string s(reinterpret_cast<const char*>(data), size);
    CheckReal(s);
    CheckLong(s);
    return 0;
}
