// Reals through their text forms: RealToText, CellStr and FitReal give the layout
// they promise, and reading the text back with TextToReal gives a value as close
// as the digits shown allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "app/core/report.h"
#include "fuzz/fuzz_util.h"
#include "support/real48.h"
#include "support/strutil.h"

namespace {

using fuzz::Check;

// Seventeen significant digits identify a double exactly, so the call named in a failure message
// can be repeated with the same value.
std::string Describe(const char* fn, Real x, int w, int d) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s(%.17g, %d, %d)", fn, x, w, d);
    return buf;
}

Real Pow10(int k) {
    return std::pow(10.0, k);
}

// A value near the interesting edges: raw bits, decimal fractions, the marker.
Real PickValue(FuzzedDataProvider& in) {
    // The result is still unfiltered: raw bits can be a NaN, an infinity or out of range, and the
    // entry point drops those before the checks run.
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: {
            std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
            Real x;
            std::memcpy(&x, &bits, sizeof x);
            return x;
        }
        case 1:
            // Lands on either sign of the marker or up to 2e8 away from it in steps of 1e6, so
            // near misses of IsNoValue occur too.
            return (in.ConsumeBool() ? 1 : -1) * NoValue +
                   in.ConsumeIntegralInRange(-200, 200) * 1e6;
        case 2:
            return static_cast<Real>(in.ConsumeIntegral<std::int32_t>()) *
                   Pow10(in.ConsumeIntegralInRange(-14, 14));
        // For example 20 * 0.5 - 1e-3 = 9.999, which rounds up to one more integer digit when
        // fewer than three decimals are shown.
        default:
            // Just below a rounding step: 9.9999999..., 0.4999...
            return (static_cast<Real>(in.ConsumeIntegralInRange(1, 99)) * 0.5 -
                    Pow10(-in.ConsumeIntegralInRange(1, 13))) *
                   Pow10(in.ConsumeIntegralInRange(-8, 8));
    }
}

// Reading back a text the value was written as.
Real ReadBack(const std::string& text, const std::string& what) {
    int code = 0;
    // Padding has to go first, because TextToReal refuses a blank after the number.
    const std::string t = Trim(text);
    const Real r = TextToReal(t, code);
    Check(code == 0, what + " gave \"" + fuzz::Printable(text) +
                         "\", which does not read back (code " + std::to_string(code) + ")");
    return r;
}

// Callers pass the error that the shown digits permit. The tiny additions keep a tolerance of 0
// from demanding exact equality.
void CheckBack(Real back, Real x, double abs, double rel, const std::string& what,
               const std::string& text) {
    char buf[120];
    std::snprintf(buf, sizeof buf, " reads back as %.17g", back);
    Check(fuzz::Near(back, x, abs + 1e-300, rel + 1e-12),
          what + " gave \"" + fuzz::Printable(text) + "\", which" + buf);
}

// The fixed form with d decimals and the scientific form with n digits, made once.
const std::regex& FixedForm(int d) {
    // The patterns are compiled on the first call and then reused. The index is not checked, so d
    // must already be clamped to 0..11.
    static const auto forms = [] {
        std::vector<std::regex> v;
        for (int i = 0; i <= 11; ++i)
            v.emplace_back(i > 0 ? " *-?[0-9]+\\.[0-9]{" + std::to_string(i) + "}" : " *-?[0-9]+");
        return v;
    }();
    return forms[static_cast<std::size_t>(d)];
}
// One digit stands before the point and n - 1 after it. With the sign place, the point and a
// four-character exponent the text takes n + 6 characters: n = 4 gives " 1.234E+05".
const std::regex& ScientificForm(int n) {
    static const auto forms = [] {
        std::vector<std::regex> v;
        for (int i = 0; i <= 11; ++i)
            v.emplace_back(" *[ -][0-9]\\.[0-9]{" + std::to_string(std::max(i - 1, 0)) +
                           "}E[+-][0-9]{2}");
        return v;
    }();
    return forms[static_cast<std::size_t>(n)];
}

// Outside these magnitudes only the layout is checked, not the value read back.
bool RoundTrips(Real x) {
    return x == 0 || (std::fabs(x) >= 1e-30 && std::fabs(x) <= 1e37);
}

void CheckRealToText(Real x, int w, int d) {
    const std::string what = Describe("RealToText", x, w, d);
    const std::string t = RealToText(x, w, d);
    const int width = std::min(w, 255);
    // The cast keeps the comparison signed, so a negative w asks for no minimum width.
    Check(static_cast<int>(t.size()) >= width, what + " is narrower than its width");
    Check(t.size() <= 255, what + " is longer than a string holds");
    if (d >= 0) {
        const int dd = std::min(d, 11);
        Check(std::regex_match(t, FixedForm(dd)), what + " gave \"" + t + "\", not the fixed form");
        if (!RoundTrips(x)) return;
        // Half a unit of the last decimal shown: dd = 2 allows 0.005, plus a little slack for the
        // arithmetic.
        CheckBack(ReadBack(t, what), x, 0.5 * Pow10(-dd) * (1 + 1e-9), 1.2e-10, what, t);
    } else {
        // The width less six places of overhead gives the digits: w = 10 gives 4, w = 3 still
        // gives 2 and a text of 8 characters, w = 20 stops at 11 and is padded.
        const int n = std::clamp(std::min(w, 255) - 6, 2, 11);
        Check(std::regex_match(t, ScientificForm(n)),
              what + " gave \"" + t + "\", not the scientific form");
        Check(static_cast<int>(t.size()) == std::max(width, n + 6), what + " has the wrong length");
        if (!RoundTrips(x)) return;
        CheckBack(ReadBack(t, what), x, 0, 0.5 * Pow10(1 - n) * (1 + 1e-9) + 1.2e-11, what, t);
    }
}

void CheckCellStr(Real x, int w, int d) {
    const std::string what = Describe("CellStr", x, w, d);
    const std::string t = CellStr(x, w, d);
    if (!IsNoValue(x)) {
        Check(t == RealToText(x, w, d), what + " differs from RealToText");
        return;
    }
    // The sign of w does not matter for the marker. Width 5 gives two blanks, "-", two blanks;
    // width 6 has the same blanks around "--".
    const int aw = std::min(std::abs(w), 255);  // a string holds 255 characters
    const std::string k(static_cast<std::size_t>(std::max(aw - 1, 0) / 2), ' ');
    const std::string dash = aw == 0 ? "--" : k + (aw % 2 ? "-" : "--") + k;
    Check(t == dash, what + " gave \"" + t + "\" instead of the centred dash");
}

// Digits of the integer part of m (1 below 10).
int IntegerDigits(Real m) {
    int n = 1;
    // 1234.5 is divided three times, giving 4. An infinite m would never leave the loop, so m must
    // be finite.
    for (Real v = m; v >= 10; v /= 10) ++n;
    return n;
}

// FitReal chooses the form itself, so an E in the text decides which rules apply: plain numbers
// have their alignment and trailing zeros checked, scientific ones only their value.
void CheckFitReal(Real x, int w) {
    const std::string what = Describe("FitReal", x, w, 0);
    const std::string t = FitReal(x, w);
    const int aw = std::abs(w);
    if (IsNoValue(x)) {
        Check(t == CellStr(x, w, 0), what + " does not show the marker as CellStr does");
        return;
    }
    Check(static_cast<int>(t.size()) >= aw, what + " is narrower than its width");
    const std::string core = Trim(t);
    Check(!core.empty(), what + " is blank");
    if (core.find('E') == std::string::npos) {
        // "3" and "2.5" match; "2.50" and "3." do not.
        static const std::regex plain("-?[0-9]+(\\.[0-9]*[1-9])?");
        Check(std::regex_match(core, plain),
              what + " gave \"" + t + "\", not a plain number without trailing zeros");
        if (w > 0) Check(t.back() != ' ', what + " is not right-aligned");
        if (w < 0) Check(t.front() != ' ', what + " is not left-aligned");
        if (w == 0) Check(t == core, what + " is padded although no width was asked");
        if (!RoundTrips(x)) return;
        const Real m = std::fabs(x);
        // A minus sign uses up a place too. For x = -12.345 and width 4, n is 3, no decimals
        // remain and the tolerance is 0.5; at width 12 the five-digit term, about 6e-4, is the
        // largest.
        const int n = IntegerDigits(m) + (x < 0 ? 1 : 0);
        // Five significant digits, as many decimals as the width leaves, at most eleven.
        const double abs =
            std::max({0.5 * Pow10(-std::max(0, aw - n - 2)), 5e-5 * m * 1.0001, 0.5e-11 * 1.0001});
        CheckBack(ReadBack(core, what), x, abs, 1.2e-10, what, t);
    } else {
        if (!RoundTrips(x) || aw < 4) return;  // narrower fields lose the exponent digits
        // Same digit count as in CheckRealToText: width 9 leaves 3 digits and a relative error of
        // about 0.005.
        const int nd = std::clamp(aw - 6, 2, 11);
        CheckBack(ReadBack(core, what), x, 0, 0.5 * Pow10(1 - nd) * (1 + 1e-9) + 1.2e-11, what, t);
    }
}

}  // namespace

// Each accepted input checks one value through all three functions. Returning -1 tells libFuzzer
// to keep the input out of its corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Half the choices stay at common widths; the others pass 255 to reach the string limit.
    const int w = in.ConsumeBool() ? in.ConsumeIntegralInRange(-40, 40)
                                   : in.ConsumeIntegralInRange(-300, 300);
    // Negative d selects the scientific form, and 12 to 14 test the cap of 11 decimals.
    const int d = in.ConsumeIntegralInRange(-3, 14);
    const Real raw = PickValue(in);
    // Reals of the system lie in the 6-byte range.
    if (!std::isfinite(raw) || std::fabs(raw) > Real48Max) return -1;
    // Rounding comes before the checks, so the loss from the 6-byte format is not counted as an
    // error of the text.
    const Real x = RoundToReal48(raw);
    CheckRealToText(x, w, d);
    CheckCellStr(x, w, d);
    CheckFitReal(x, w);
    return 0;
}
