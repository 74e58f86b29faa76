#include "app/core/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/cp866.h"
#include "support/dos.h"
#include "support/lists.h"
#include "support/strutil.h"

ReportState& Report() {
    static ReportState state;
    return state;
}

namespace {

constexpr char kDeltaGlyph = '\x1E';

// floor(log10 m) for 1e-30 <= m < 1e30 whose distance from the powers of ten is
// more than a relative 1e-12, beyond what a chain of a few dozen rounded
// multiplications or divisions by 10 can move it; false otherwise. For such m the
// counts of those chains follow from the exponent alone.
bool ClearDecimalExponent(Real m, int& e) {
    static constexpr Real kPowers[] = {
        1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18,
        1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,
        1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,
        1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,
        1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30};
    constexpr int kZero = 30;  // index of 1e0
    if (!(m >= 1e-30 && m < 1e30)) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    const int binary = static_cast<int>(bits >> 52) - 1023;  // floor(log2 m), m normal
    int k = (binary * 78913) >> 18;                          // floor(log10 m) or less
    while (k < kZero - 1 && m >= kPowers[k + kZero + 1]) ++k;
    constexpr Real kMargin = 1e-12;
    if (m < kPowers[k + kZero] * (1 + kMargin) || m >= kPowers[k + kZero + 1] * (1 - kMargin))
        return false;
    e = k;
    return true;
}

// Number of digits of the integer part of m (at least 1), counted as the table has
// always counted them: by dividing by 10 while the value is at least 10. The rounded
// divisions reach a power of ten a little early for values just below it, so values
// that near a power take the divisions themselves; `clear` and `e` are what
// ClearDecimalExponent found for m.
int IntegerDigits(Real m, bool clear, int e) {
    if (!(m >= 10)) return 1;
    if (clear) return e + 1;
    int n = 1;
    for (Real v = m; v >= 10 && n < 400; v /= 10) ++n;  // bounded: an infinity would not stop
    return n;
}

// How many decimals are needed for five significant digits of m (0 for 0 and
// for m >= 10000): the times m * 0.0001 is multiplied by 10 to reach 1. Counting
// stops at `limit`, since no more decimals fit; a value so small that m * 0.0001
// underflows to zero would never reach 1. `clear` and `e` as for IntegerDigits.
int DecimalsForFiveDigits(Real m, int limit, bool clear, int e) {
    if (!(m > 0) || m >= 10000) return 0;
    if (limit <= 0) return 0;
    if (clear) return std::min(4 - e, limit);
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

// Blanks to the left of a text: a short run in one fixed store.
void PadWithBlanks(char* out, std::size_t count) {
    static constexpr char kBlanks[] = "                ";
    if (count <= 16)
        std::memcpy(out, kBlanks, 16);  // the buffer has room; the text overwrites the rest
    else
        std::memset(out, ' ', count);
}

// The fixed form of FitReal, taken apart so that its length is known before it is
// written: the sign, the integer part with the rounding's carry, the kept decimals.
struct FixedFit {
    bool negative = false;
    Real whole = 0;
    int wholeDigits = 0;         // digits of whole; 0 when it is too large for an integer
    std::uint64_t decimals = 0;  // the kept decimals as one integer
    int decimalCount = 0;        // kept decimals; none means no point

    std::size_t Length() const {
        return static_cast<std::size_t>(negative + wholeDigits +
                                        (decimalCount > 0 ? 1 + decimalCount : 0));
    }
    char* Write(char* at) const {
        if (negative) *at++ = '-';
        at = WholeNumberChars(whole, at);
        if (decimalCount > 0) {
            *at++ = '.';
            ZeroPaddedDigits(decimals, decimalCount, at);
            at += decimalCount;
        }
        return at;
    }
};

// Digits of the whole number v below 9.2e18; 0 above.
int WholeDigits(Real v) {
    if (!(v < 9.2e18)) return 0;
    const auto n = static_cast<std::uint64_t>(v);
    int digits = 1;
    for (std::uint64_t power = 10; digits < 19 && n >= power; power *= 10) ++digits;
    return digits;
}

// floor(m) for m >= 0: below 2^52 through an integer, which truncates exactly.
Real WholePart(Real m) {
    if (m < 4503599627370496.0) return static_cast<Real>(static_cast<std::uint64_t>(m));
    return std::floor(m);
}

FixedFit FitFixed(Real x, Real m, int width, int intDigits, bool clear, int e) {
    constexpr int kMaxDecimals = 11;  // all the fixed form of a real ever shows
    static constexpr std::uint64_t kOne[kMaxDecimals + 1] = {
        1,       10,       100,       1000,       10000,       100000,
        1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000};
    const int room = width - intDigits - 1;
    const int d = std::max(0, std::min(room, DecimalsForFiveDigits(m, room, clear, e)));
    const int shown = std::min(d, kMaxDecimals);
    const Real whole = WholePart(m);
    std::uint64_t units = FixedUnits(m - whole, shown);  // the fraction in 10^-shown
    const bool carry = units >= kOne[shown];             // the rounding reached 1
    FixedFit f;
    f.negative = x < 0;
    f.whole = whole + (carry ? 1 : 0);
    f.wholeDigits = WholeDigits(f.whole);
    if (d > 0 && !carry && units != 0) {
        // The zeros that end the decimals go; the point stays, as something follows it.
        int count = shown;
        for (; units % 10 == 0; units /= 10) --count;
        f.decimals = units;
        f.decimalCount = count;
    }
    return f;
}

// The text of `length` characters at out padded with blanks to `wanted`, on the
// left when `right`, else on the right; gives the new length.
std::size_t Align(char* out, std::size_t length, std::size_t wanted, bool right) {
    if (length >= wanted) return length;
    const std::size_t pad = wanted - length;
    if (right) {
        std::memmove(out + pad, out, length);
        std::memset(out, ' ', pad);
    } else {
        std::memset(out + length, ' ', pad);
    }
    return wanted;
}

// FitReal's text of x at out (room for RealCharsMax); gives its length.
std::size_t FitRealChars(Real x, int w, char* out) {
    if (IsNoValue(x)) {  // the marker as CellStr centres it, in its own width
        const std::string text = CellStr(x, w, 0);
        const std::size_t length = std::min(text.size(), RealCharsMax);
        std::memcpy(out, text.data(), length);
        return length;
    }
    const int width = std::abs(w);
    const auto wanted = static_cast<std::size_t>(std::min(width, static_cast<int>(RealCharsMax)));
    const Real m = std::fabs(x);
    int e = 0;
    const bool clear = ClearDecimalExponent(m, e);
    int n = IntegerDigits(m, clear, e);
    if (x < 0) ++n;
    if (n <= width) {
        const FixedFit f = FitFixed(x, m, width, n, clear, e);
        const std::size_t length = f.Length();
        if (f.wholeDigits > 0 && length < wanted && w > 0) {  // right-aligned, written in place
            const std::size_t pad = wanted - length;
            PadWithBlanks(out, pad);
            f.Write(out + pad);
            return wanted;
        }
        return Align(out, static_cast<std::size_t>(f.Write(out) - out), wanted, w > 0);
    }
    const std::string text = ShortenExponent(RealToText(x, width, -1));
    const std::size_t length = std::min(text.size(), RealCharsMax);
    std::memcpy(out, text.data(), length);
    return Align(out, length, wanted, w > 0);
}

// A table line built in place: its opening, the fields with one blank between each
// two, its end. Every field fits whatever it holds (FitRealChars writes at most
// RealCharsMax characters), so the line is never cut.
class RowText {
  public:
    RowText& Begin(std::string_view before) {
        Put(before);
        return *this;
    }
    RowText& Field(Real x, int w) {
        if (fields_++ > 0) line_[length_++] = ' ';
        length_ += FitRealChars(x, w, line_ + length_);
        return *this;
    }
    std::string_view End(std::string_view after) {
        Put(after);
        return {line_, length_};
    }

  private:
    static constexpr std::size_t kFields = 9;  // the most a row has
    static constexpr std::size_t kEnds = 32;   // room for its opening and its end
    void Put(std::string_view text) {
        const std::size_t n = std::min(text.size(), sizeof line_ - length_);
        std::memcpy(line_ + length_, text.data(), n);
        length_ += n;
    }

    char line_[kFields * (RealCharsMax + 1) + kEnds];
    std::size_t length_ = 0;
    std::size_t fields_ = 0;
};

RowText& TwoVarFields(RowText& row, const TSearchState& s, int x1Width,
                      Real (*x)(const TSearchState&, int)) {
    return row.Field(x(s, 0), x1Width)
        .Field(x(s, 1), 7)
        .Field(s.G[0], 7)
        .Field(s.G[1], 7)
        .Field(s.HG[0], 8)
        .Field(s.HG[1], 8)
        .Field(s.GNorm, 8)
        .Field(s.FValue, 9);
}

std::string_view FourVarRow(RowText& row, const TSearchState& s,
                            Real (*x)(const TSearchState&, int)) {
    return row.Begin("║"_cp)
        .Field(x(s, 0), 9)
        .Field(x(s, 1), 9)
        .Field(x(s, 2), 10)
        .Field(x(s, 3), 10)
        .Field(s.GNorm, 12)
        .Field(s.FValue, 11)
        .Field(s.FDiff, 9)
        .End("║"_cp);
}

TableLineSink lineSink = nullptr;
void* lineSinkContext = nullptr;
std::int32_t tableLines = 0;

void Append(std::string_view line) {
    if (!Report().ResultList) ListNew(Report().ResultList);
    ++tableLines;
    if (lineSink)
        lineSink(lineSinkContext, line);
    else
        ListAddStr(Report().ResultList, line);
}

}  // namespace

void ReportInit() {
    if (Report().ResultList) ListDispose(Report().ResultList);
    Report().ResultList = nullptr;
    Report().OutputName = "*.*";
    Report().OutputReplaces = false;
    lineSink = nullptr;
    lineSinkContext = nullptr;
    tableLines = 0;
}

// Kept by the move: X - Direction * HG would lose the point to cancellation when
// the move is much larger than the point.
Real ShownX(const TSearchState& s, int i) {
    return s.XRow[static_cast<std::size_t>(i)];
}

Real ClosingRowX(const TSearchState& s, int i) {
    return s.X[i] - s.Direction * s.HG[i];
}

std::string FitReal(Real x, int w) {
    char text[RealCharsMax];
    return std::string(text, FitRealChars(x, w, text));
}

std::array<std::string, 3> TableHeader(TableLayout layout) {
    const std::string delta(1, kDeltaGlyph);
    if (layout == TableLayout::TwoVars)
        return {
            "╔═══════╦═══════╦═══════╦═══════╦════════╦════════╦════════╦═════════╦═══════╗"_cp,
            "║  x1   ║   x2  ║   g1  ║  g2   ║  h*g1  ║  h*g2  ║ │gr f│ ║     f   ║  "_cp + delta +
                " f  ║"_cp,
            "╠═══════╩═══════╩═══════╩═══════╩════════╩════════╩════════╩═════════╩═══════╣"_cp};
    return {"╔═════════╦═════════╦══════════╦══════════╦════════════╦═══════════╦═════════╗"_cp,
            "║    x1   ║    x2   ║    x3    ║    x4    ║   │gr f│   ║      f    ║   "_cp + delta +
                " f   ║"_cp,
            "╠═════════╩═════════╩══════════╩══════════╩════════════╩═══════════╩═════════╣"_cp};
}

namespace {

// The row of the pass at s, or the closing row, built in `row`.
std::string_view RowOf(RowText& row, TableLayout layout, const TSearchState& s) {
    if (layout == TableLayout::FourVars) return FourVarRow(row, s, ShownX);
    return TwoVarFields(row.Begin("║"_cp), s, 7, ShownX).Field(s.FDiff, 6).End(" ║"_cp);
}

std::string_view ClosingRowOf(RowText& row, TableLayout layout, const TSearchState& s) {
    if (layout == TableLayout::FourVars) return FourVarRow(row, s, ClosingRowX);
    return TwoVarFields(row.Begin("║ "_cp), s, 6, ClosingRowX).End("        ║"_cp);
}

}  // namespace

std::string TableRow(TableLayout layout, const TSearchState& s) {
    RowText row;
    return std::string(RowOf(row, layout, s));
}

std::string ClosingRow(TableLayout layout, const TSearchState& s) {
    RowText row;
    return std::string(ClosingRowOf(row, layout, s));
}

std::string SeparatorLine() {
    return "╟────────────────────────────────────────────────────────────────────────────╢"_cp;
}

namespace {

// The step in the 9 characters of its framed line: five decimals while they
// fit, else the fitted form, so that a large step never pushes the frame out.
std::string StepCell(Real step) {
    std::string text = CellStr(step, 9, 5);
    if (text.size() > 9) text = FitReal(step, 9);
    return text;
}

}  // namespace

std::string NewStepLine(Real step) {
    return "║                         Новый шаг =  "_cp + StepCell(step) +
           "                             ║"_cp;
}

std::string FinalStepLine(Real step) {
    return "║                       Конечный шаг =  "_cp + StepCell(step) +
           "                            ║"_cp;
}

std::string BottomLine() {
    return "╚════════════════════════════════════════════════════════════════════════════╝"_cp;
}

std::vector<std::string> SummaryLines(const TSearchState& s, const std::string& objective) {
    const std::string kind = s.Direction == 1 ? "Максимум"_cp.str() : "Минимум"_cp.str();
    return {
        "Количество итераций ="_cp + Trim(NumStr(s.IterCount, 4)),
        kind + " функции  ( "_cp + objective + " ) =" + CellStr(s.FValue, 7, 3),
        "x1=" + CellStr(ShownX(s, 0), 7, 3) + "  x2=" + CellStr(ShownX(s, 1), 7, 3),
        "x3=" + CellStr(ShownX(s, 2), 7, 3) + "  x4=" + CellStr(ShownX(s, 3), 7, 3),
        "Начальный шаг ="_cp + CellStr(s.StartStep, 7, 3),
        "Конечный  шаг ="_cp + CellStr(s.Step, 7, 3),
    };
}

void StartResultTable(TableLayout layout) {
    tableLines = 0;
    if (Report().ResultList)
        ListClear(Report().ResultList);
    else
        ListNew(Report().ResultList);
    for (const std::string& line : TableHeader(layout)) Append(line);
}

void AppendBottomLine() {
    Append(BottomLine());
}

void AppendTableLine(const std::string& line) {
    Append(line);
}

void SetTableLineSink(TableLineSink sink, void* context) {
    lineSink = sink;
    lineSinkContext = context;
}

std::int32_t TableLineCount() {
    return tableLines;
}

bool TResultTable::Begin() {
    StartResultTable(layout_);
    return true;
}

void TResultTable::Row(const TSearchState& s) {
    RowText row;
    Append(RowOf(row, layout_, s));
}

void TResultTable::Halving(const THalving&, const TSearchState& s) {
    Append(SeparatorLine());
    Append(NewStepLine(s.Step));
    Append(SeparatorLine());
}

void TResultTable::FinalStep(const TSearchState& s) {
    Append(SeparatorLine());
    Append(FinalStepLine(s.Step));
    Append(SeparatorLine());
}

void TResultTable::ClosingRow(const TSearchState& s) {
    RowText row;
    Append(ClosingRowOf(row, layout_, s));
}

void TResultTable::Close(SearchOutcome outcome, const TSearchState& s) {
    AppendBottomLine();
    if (outcome != SearchOutcome::Converged) return;
    for (const std::string& line : SummaryLines(s, objective_)) Append(line);
}

TBoxText PendingOutputErrorText(OutputTarget target) {
    std::string text = "\rПроизошел сбой\r"_cp;
    if (target == OutputTarget::Printer || target == OutputTarget::File)
        text += Report().OutputName == "PRN"
                    ? "при выводе\rна принтер !"_cp.str()
                    : "при записи\rв файл !\r\rРезультат не сохранен !"_cp.str();
    return {"Ошибка !"_cp, text};
}

TBoxText OutputFaultText(OutputTarget target) {
    std::string text = "\rПри выводе результата \rпроизошла ошибка !\rРезультат не сохранен !"_cp;
    // The likeliest cause on a new machine: nothing to print with.
    if (target == OutputTarget::Printer && !PrinterAvailable())
        text +=
            "\r\rНет команды печати: задайте ее\rв переменной OPTIGRAD_PRINTER\rили установите lp\r"_cp;
    return {"Ошибка !"_cp, text};
}
