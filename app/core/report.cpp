#include "app/core/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/cp866.h"
#include "support/lists.h"
#include "support/strutil.h"

TListHead* ResultList = nullptr;
std::string OutputName;
bool OutputReplaces = false;

namespace {

constexpr char kDeltaGlyph = '\x1E';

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
                             ? copy(ShortenExponent(RealToText(x, width, -1)))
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

// A table line built in one string: its opening, the fields with one blank between
// each two, its end.
class RowText {
  public:
    explicit RowText(std::string_view before) {
        line_.reserve(160);
        line_ += before;
    }
    RowText& Field(Real x, int w) {
        if (fields_++ > 0) line_ += ' ';
        char text[RealCharsMax];
        line_.append(text, FitRealChars(x, w, text));
        return *this;
    }
    std::string End(std::string_view after) {
        line_ += after;
        return std::move(line_);
    }

  private:
    std::string line_;
    int fields_ = 0;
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

std::string FourVarRow(const TSearchState& s, Real (*x)(const TSearchState&, int)) {
    return RowText("║"_cp)
        .Field(x(s, 0), 9)
        .Field(x(s, 1), 9)
        .Field(x(s, 2), 10)
        .Field(x(s, 3), 10)
        .Field(s.GNorm, 12)
        .Field(s.FValue, 11)
        .Field(s.FDiff, 9)
        .End("║"_cp);
}

void Append(const std::string& line) {
    if (!ResultList) ListNew(ResultList);
    ListAddStr(ResultList, line);
}

}  // namespace

void ReportInit() {
    if (ResultList) ListDispose(ResultList);
    ResultList = nullptr;
    OutputName = "*.*";
    OutputReplaces = false;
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

std::string TableRow(TableLayout layout, const TSearchState& s) {
    if (layout == TableLayout::FourVars) return FourVarRow(s, ShownX);
    RowText row("║"_cp);
    return TwoVarFields(row, s, 7, ShownX).Field(s.FDiff, 6).End(" ║"_cp);
}

std::string ClosingRow(TableLayout layout, const TSearchState& s) {
    if (layout == TableLayout::FourVars) return FourVarRow(s, ClosingRowX);
    RowText row("║ "_cp);
    return TwoVarFields(row, s, 6, ClosingRowX).End("        ║"_cp);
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
    if (ResultList)
        ListClear(ResultList);
    else
        ListNew(ResultList);
    for (const std::string& line : TableHeader(layout)) Append(line);
}

void AppendBottomLine() {
    Append(BottomLine());
}

bool TResultTable::Begin() {
    StartResultTable(layout_);
    return true;
}

void TResultTable::Row(const TSearchState& s) {
    Append(TableRow(layout_, s));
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
    Append(::ClosingRow(layout_, s));
}

void TResultTable::Close(SearchOutcome outcome, const TSearchState& s) {
    AppendBottomLine();
    if (outcome != SearchOutcome::Converged) return;
    for (const std::string& line : SummaryLines(s, objective_)) Append(line);
}

TBoxText PendingOutputErrorText(OutputTarget target) {
    std::string text = "\rПроизошел сбой\r"_cp;
    if (target == OutputTarget::Printer || target == OutputTarget::File)
        text += OutputName == "PRN" ? "при выводе\rна принтер !"_cp.str()
                                    : "при записи\rв файл !\r\rРезультат не сохранен !"_cp.str();
    return {"Ошибка !"_cp, text};
}

TBoxText OutputFaultText() {
    return {"Ошибка !"_cp,
            "\rПри выводе результата \rпроизошла ошибка !\rРезультат не сохранен !"_cp};
}
