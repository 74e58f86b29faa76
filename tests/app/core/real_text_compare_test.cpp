// The text forms of reals, RealToText and FitReal, against their former digit-by-digit
// implementation: every value of the long searches, a few million random values, the
// ties in the last shown digit and the edges of every column width give the same
// text, character for character.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "support/lists.h"
#include "support/strutil.h"
#include "tests/app/core/real_text_reference.h"

namespace {

std::string Show(Real x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// Widths of the table columns and the other callers, both alignments, and the
// widths just beyond them.
constexpr int kFitWidths[] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 21, 30, -7, -9, -18};
// Scientific widths 0..19 (2 to 11 significant digits), and the fixed decimals
// 0..12 (12 counts as 11) at widths that pad and that do not.
constexpr int kDecimals[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct Mismatches {
    int count = 0;
    void Note(const std::string& what, const std::string& got, const std::string& want) {
        if (++count <= 20) ADD_FAILURE() << what << ": \"" << got << "\", was \"" << want << "\"";
    }
};

void CompareFit(Real x, int w, Mismatches& m) {
    const std::string got = FitReal(x, w), want = reference::FitReal(x, w);
    if (got != want) m.Note("FitReal(" + Show(x) + ", " + std::to_string(w) + ")", got, want);
}

void CompareText(Real x, int w, int d, Mismatches& m) {
    const std::string got = RealToText(x, w, d), want = reference::RealToText(x, w, d);
    if (got != want)
        m.Note("RealToText(" + Show(x) + ", " + std::to_string(w) + ", " + std::to_string(d) + ")",
               got, want);
}

// Every form of x: all fitted widths, all decimals, all scientific widths.
void CompareEveryForm(Real x, Mismatches& m) {
    for (int w : kFitWidths) CompareFit(x, w, m);
    for (int d : kDecimals) CompareText(x, 0, d, m);
    CompareText(x, 12, 3, m);
    for (int w = 0; w <= 19; ++w) CompareText(x, w, -1, m);
}

// x and its neighbours a few steps of the last bit away on both sides.
void CompareAround(Real x, Mismatches& m) {
    Real below = x, above = x;
    CompareEveryForm(x, m);
    for (int k = 0; k < 3; ++k) {
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
        CompareEveryForm(below, m);
        CompareEveryForm(above, m);
    }
}

std::vector<Real> valuesOfSearch;

void KeepShownValues(const TSearchState& s) {
    for (int i = 0; i < 4; ++i) {
        valuesOfSearch.push_back(s.XRow[static_cast<std::size_t>(i)]);
        valuesOfSearch.push_back(s.X[i]);
        valuesOfSearch.push_back(s.G[i]);
        valuesOfSearch.push_back(s.HG[i]);
        valuesOfSearch.push_back(ClosingRowX(s, i));
    }
    for (Real v : {s.GNorm, s.FValue, s.FDiff, s.FChange, s.Step, s.StartStep})
        valuesOfSearch.push_back(v);
}

// Every state the table shows a line of.
struct ShownValues : TSearchEvents {
    void Row(const TSearchState& s) override { KeepShownValues(s); }
    void Halving(const THalving&, const TSearchState& s) override { KeepShownValues(s); }
    void FinalStep(const TSearchState& s) override { KeepShownValues(s); }
    void ClosingRow(const TSearchState& s) override { KeepShownValues(s); }
    void Close(SearchOutcome outcome, const TSearchState& s) override {
        if (outcome == SearchOutcome::Converged) KeepShownValues(s);
    }
};

struct SearchCase {
    const char* objective;
    std::array<Real, 4> start;
    Real eps, step;
    int direction;
    TableLayout layout;
};

// The values shown by the searches the benchmarks and the examples run.
std::vector<Real> ValuesOfSearches() {
    const SearchCase cases[] = {
        {"x1^2+100*x2^2", {1, 1, 1, 1}, 0.1, 0.0001, -1, TableLayout::TwoVars},
        {"F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 1, TableLayout::TwoVars},
        {"F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 1, TableLayout::FourVars},
        {"x1^2+2*x2^2+3*x3^2+4*x4^2-x1*x2", {3, -2, 1, 5}, 0.001, 0.01, -1, TableLayout::FourVars},
        {"x1^2-x2^2", {1, 1, 1, 1}, 0.01, 0.1, -1, TableLayout::TwoVars},  // unbounded
    };
    ListsInit();
    ObjectiveInit();
    SearchInit();
    ReportInit();
    valuesOfSearch.clear();
    for (const SearchCase& c : cases) {
        ParseObjective(c.objective);
        Search().SearchState.XStart = c.start;
        Search().SearchState.Eps = c.eps;
        Search().SearchState.StartStep = c.step;
        Search().SearchState.Direction = c.direction;
        Search().SearchState.Step = c.step;
        Search().SearchState.X = c.start;
        TResultTable table(c.layout, Objective().ObjectiveText);
        ShownValues shown;
        TSearchEventsFan events({&table, &shown});
        GradientSearch(Objective().FuncCoef, Search().SearchState, events);
    }
    ReportInit();
    return valuesOfSearch;
}

TEST(RealTextCompareTest, EveryValueOfTheLongSearchesReadsAsBefore) {
    const std::vector<Real> values = ValuesOfSearches();
    ASSERT_GT(values.size(), 15000u * 20);
    Mismatches m;
    for (Real x : values) CompareEveryForm(x, m);
    EXPECT_EQ(m.count, 0);
}

// The halves in the last shown digit, where the rounding goes up, for every count
// of decimals and of significant digits, with their neighbours.
TEST(RealTextCompareTest, TiesInTheLastShownDigitRoundAsBefore) {
    Mismatches m;
    std::mt19937_64 random(30);
    for (int k = -14; k <= 14; ++k) {
        const Real scale = std::pow(10.0, k);
        for (Real lead : {0.5, 1.5, 2.5, 4.5, 9.5, 12.5, 99.5, 0.05, 0.95, 0.995}) {
            CompareAround(lead * scale, m);
            CompareAround(-lead * scale, m);
        }
        // n + 0.5 in a random place: d1..dn then 5.
        for (int i = 0; i < 40; ++i) {
            const auto n = static_cast<Real>(random() % 100000000000);
            CompareAround((n + 0.5) * scale, m);
        }
    }
    // Near the halves, closer than the digits' own error and a little farther: fixed
    // decimals that stand beside an integer part and those that stand alone.
    for (int k = -11; k <= 2; ++k) {
        const Real scale = std::pow(10.0, k);
        for (int i = 0; i < 60; ++i) {
            const auto n = static_cast<Real>(random() % (i < 30 ? 100000 : 100000000));
            const Real whole = static_cast<Real>(random() % 1000);
            for (Real near : {1e-15, 4e-15, 1.5e-14, 4e-14, 1e-13, 3e-12, 1e-10, 1e-9, 1e-7}) {
                for (Real side : {-1.0, 1.0}) {
                    const Real fraction = (n + 0.5) * scale * (1 + side * near);
                    CompareEveryForm(fraction, m);
                    CompareEveryForm(whole + fraction, m);
                }
            }
        }
    }
    // Long runs of nines that carry out of the first digit.
    for (int k = -12; k <= 16; ++k)
        for (int nines = 1; nines <= 15; ++nines)
            CompareAround((1 - std::pow(10.0, -nines)) * std::pow(10.0, k), m);
    EXPECT_EQ(m.count, 0);
}

// Around every power of ten and the values that just fill a column: the number
// of integer digits, the decimals that fit, and the switch to the exponent form.
TEST(RealTextCompareTest, TheEdgesOfEveryColumnWidthFitAsBefore) {
    Mismatches m;
    for (int k = -40; k <= 40; ++k) {
        const Real power = std::pow(10.0, k);
        for (Real x : {power, 0.99999 * power, 0.999995 * power, 0.9999949 * power, 9.99995 * power,
                       0.4 * power, 4e-5 * power})
            for (Real sign : {1.0, -1.0}) CompareAround(sign * x, m);
    }
    const Real inf = std::numeric_limits<Real>::infinity();
    for (Real x : {0.0, -0.0, NoValue, -NoValue, NoValue + 1e8, NoValue - 1.01e8, 9.2e18,
                   9.223372036854775807e18, 1.8e19, 1e300, 1.7e308, 4.9e-324, 2.2e-308, Real48Max,
                   Real48MinPositive, inf, -inf, std::numeric_limits<Real>::quiet_NaN()})
        CompareEveryForm(x, m);
    EXPECT_EQ(m.count, 0);
}

// A few million values: raw bit patterns over the whole range, decimal values of
// the kinds typed in, and values of table size; each with one fitted width, one
// count of decimals and one scientific width.
TEST(RealTextCompareTest, MillionsOfRandomValuesReadAsBefore) {
    constexpr int kValues = 3'000'000;
    std::mt19937_64 random(2027);
    std::uniform_real_distribution<Real> unit(-1, 1);
    Mismatches m;
    for (int i = 0; i < kValues; ++i) {
        Real x;
        switch (i % 4) {
            case 0: {
                const std::uint64_t bits = random();
                std::memcpy(&x, &bits, sizeof x);
                break;
            }
            case 1:
                x = static_cast<Real>(static_cast<std::int64_t>(random() % 2000001) - 1000000) *
                    std::pow(10.0, static_cast<int>(random() % 25) - 14);
                break;
            default:
                x = unit(random) * std::pow(10.0, static_cast<int>(random() % 21) - 10);
                break;
        }
        const auto pick = static_cast<std::size_t>(random());
        CompareFit(x, kFitWidths[pick % std::size(kFitWidths)], m);
        CompareText(x, static_cast<int>((pick >> 8) % 14), kDecimals[(pick >> 16) % 13], m);
        CompareText(x, static_cast<int>((pick >> 24) % 20), -1, m);
        if (m.count > 20) break;
    }
    EXPECT_EQ(m.count, 0);
}

}  // namespace
