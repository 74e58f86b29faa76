#include "app/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/dialog_seam.h"
#include "app/help_topics.h"
#include "app/objective.h"
#include "dialogs/grhelp.h"
#include "gdi/graph.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/lists.h"
#include "support/strutil.h"

TListHead* ResultList = nullptr;
std::string OutputName;
bool OutputReplaces = false;

namespace {

ResultWriterFunc resultWriter = nullptr;
TableObserverFunc tableObserver = nullptr;

void Observe(TableEntry entry) {
    if (tableObserver) tableObserver(entry, SearchState);
}

constexpr char DeltaGlyph = '\x1E';

// Number of digits of the integer part of m (at least 1).
int IntegerDigits(Real m) {
    int n = 1;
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

// v is a whole number >= 0. Below 2^63 it converts exactly through an integer,
// far cheaper than printf; larger values keep printf's exact digits.
std::string WholeNumberText(Real v) {
    char buf[400];
    if (v < 9.2e18) {
        const char* end = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(v)).ptr;
        return std::string(buf, static_cast<std::size_t>(end - buf));
    }
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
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

// Drops the zeros that end the decimals, then the point if nothing follows it. The
// text holds exactly one point, no blanks.
void TrimUntidyEnd(std::string& t) {
    std::size_t n = t.size();
    while (n > 0 && t[n - 1] == '0') --n;
    if (n > 0 && t[n - 1] == '.') --n;
    t.resize(n);
}

std::string FixedFit(Real x, Real m, int width, int intDigits) {
    const int room = width - intDigits - 1;
    const int d = std::max(0, std::min(room, DecimalsForFiveDigits(m, room)));
    const Real whole = std::floor(m);
    const std::string fraction = RealToText(m - whole, 0, d);  // "0.ddd" or "1.000"
    const int carry = (!fraction.empty() && fraction[0] == '1') ? 1 : 0;
    std::string text = x < 0 ? "-" : "";
    text += WholeNumberText(whole + carry);
    const std::size_t point = fraction.find('.');
    const bool hasPoint = d > 0 && point != std::string::npos;
    if (d > 0) text.append(fraction, point == std::string::npos ? fraction.size() : point);
    if (hasPoint) TrimUntidyEnd(text);
    return text;
}

// The fields with one blank between each two, after `before` and followed by `after`.
std::string Join(std::string_view before, const std::vector<std::string>& fields,
                 std::string_view after) {
    std::size_t size = before.size() + fields.size() + after.size();
    for (const std::string& f : fields) size += f.size();
    std::string line;
    line.reserve(size);
    line += before;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ' ';
        line += fields[i];
    }
    line += after;
    return line;
}

std::vector<std::string> TwoVarFields(const TSearchState& s, int x1Width,
                                      Real (*x)(const TSearchState&, int)) {
    return {FitReal(x(s, 0), x1Width), FitReal(x(s, 1), 7), FitReal(s.G[0], 7),
            FitReal(s.G[1], 7),        FitReal(s.HG[0], 8), FitReal(s.HG[1], 8),
            FitReal(s.GNorm, 8),       FitReal(s.FValue, 9)};
}

std::string FourVarRow(const TSearchState& s, Real (*x)(const TSearchState&, int)) {
    return Join(
        "║"_cp,
        {FitReal(x(s, 0), 9), FitReal(x(s, 1), 9), FitReal(x(s, 2), 10), FitReal(x(s, 3), 10),
         FitReal(s.GNorm, 12), FitReal(s.FValue, 11), FitReal(s.FDiff, 9)},
        "║"_cp);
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
    resultWriter = nullptr;
    tableObserver = nullptr;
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
    const int width = std::abs(w);
    if (IsNoValue(x)) return CellStr(x, w, 0);
    const Real m = std::fabs(x);
    int n = IntegerDigits(m);
    if (x < 0) ++n;
    std::string text =
        n > width ? ShortenExponent(RealToText(x, width, -1)) : FixedFit(x, m, width, n);
    if (static_cast<int>(text.size()) < width) {
        const std::size_t pad = static_cast<std::size_t>(width) - text.size();
        if (w > 0)
            text.insert(0, pad, ' ');
        else
            text.append(pad, ' ');
    }
    return text;
}

std::array<std::string, 3> TableHeader(TableLayout layout) {
    const std::string delta(1, DeltaGlyph);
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
    std::vector<std::string> fields = TwoVarFields(s, 7, ShownX);
    fields.push_back(FitReal(s.FDiff, 6));
    return Join("║"_cp, fields, " ║"_cp);
}

std::string ClosingRow(TableLayout layout, const TSearchState& s) {
    if (layout == TableLayout::FourVars) return FourVarRow(s, ClosingRowX);
    return Join("║ "_cp, TwoVarFields(s, 6, ClosingRowX), "        ║"_cp);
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

void AppendTableRow(TableLayout layout) {
    Append(TableRow(layout, SearchState));
    Observe(TableEntry::Pass);
}

void AppendClosingRow(TableLayout layout) {
    Append(ClosingRow(layout, SearchState));
    Observe(TableEntry::Closing);
}

void AppendNewStepBlock() {
    Append(SeparatorLine());
    Append(NewStepLine(SearchState.Step));
    Append(SeparatorLine());
    Observe(TableEntry::NewStep);
}

void AppendFinalStepBlock() {
    Append(SeparatorLine());
    Append(FinalStepLine(SearchState.Step));
    Append(SeparatorLine());
    Observe(TableEntry::FinalStep);
}

void AppendBottomLine() {
    Append(BottomLine());
}

void AppendSummary() {
    for (const std::string& line : SummaryLines(SearchState, ObjectiveText)) Append(line);
    Observe(TableEntry::Summary);
}

void SetTableObserver(TableObserverFunc observer) {
    tableObserver = observer;
}

void SetResultWriter(ResultWriterFunc writer) {
    resultWriter = writer;
}

bool ReportPendingOutputError(OutputTarget target) {
    if (IOResult() == 0) return false;
    std::string text = "\rПроизошел сбой\r"_cp;
    if (target == OutputTarget::Printer || target == OutputTarget::File)
        text += OutputName == "PRN" ? "при выводе\rна принтер !"_cp.str()
                                    : "при записи\rв файл !\r\rРезультат не сохранен !"_cp.str();
    HelpContext help(ht::OutputFault);
    Dialogs().InfoBox("Ошибка !"_cp, text);
    return true;
}

void OutputResult(OutputTarget target) {
    if (target == OutputTarget::Nowhere) return;
    bool written = true;
    const bool replace = OutputReplaces && target == OutputTarget::File;
    OutputReplaces = false;
    if (target != OutputTarget::Screen) {
        Append("");
        Append("");
    }
    // Whatever drew last, the table is shown and written in the dialogs' grey.
    graph::SetColor(7);
    if (target == OutputTarget::Screen) {
        HelpContext help(ht::ResultTable);
        Dialogs().ViewText(ResultList);
    } else {
        written = resultWriter && resultWriter(ResultList, OutputName, replace);
    }
    HelpContext help(ht::OutputFault);
    if (!written || IOResult() != 0)
        Dialogs().InfoBox(
            "Ошибка !"_cp,
            "\rПри выводе результата \rпроизошла ошибка !\rРезультат не сохранен !"_cp);
}
