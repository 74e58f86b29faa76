/*
 * Pins down the exact text of numbers, table lines and the summary, and the reset of the report's
 * shared state. The number tests run tables of values through FitReal and compare whole strings,
 * padding included. The table tests build lines from a layout or from a TSearchState filled in by
 * hand, so no search has to run. The last two tests work on the one state behind Report(), which
 * outlives a single test, and therefore call ReportInit themselves.
 */
#include "app/core/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/objective.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/lists.h"

namespace {

// A positive w pads on the left and a negative one on the right; its magnitude is the column
// width. The text includes the padding, so a shift by one blank fails the case.
struct FitCase {
    Real x;
    int w;
    const char* text;
};

TEST(FitRealTest, FitsTheNumberIntoItsColumn) {
    // The width and the five significant digits both limit the decimals. In width 8, 0.0806215679
    // has room for 8 - 1 - 1 = 6 decimals and needs six for five digits, giving 0.080622; in width
    // 6 only four fit, giving 0.0806.
    const FitCase cases[] = {
        {1.0, 7, "      1"},
        {0.0806215679, 8, "0.080622"},
        {21.9991875, 9, "   21.999"},
        {-0.5, 7, "   -0.5"},
        {-2.99996, 7, "     -3"},
        {0.0000953674, 18, "       0.000095367"},
        {1.8, 7, "    1.8"},
        {5.0, 7, "      5"},
        {100, 7, "    100"},
        {0, 7, "      0"},
        {-0.00001, 7, "     -0"},  // a small negative value that rounds to zero
        {0.99996, 7, "0.99996"},
        {0.99996, 6, "     1"},      // the rounding carries into the integer part
        {12345.6789, 7, "  12346"},  // five significant digits at most
        {1234.56789, 9, "   1234.6"},
        {0.1, 7, "    0.1"},
        {0.96, 6, "  0.96"},
        {19.12, 9, "    19.12"},
        {0.0806215679, 6, "0.0806"},  // fewer decimals fit
        {-0.5, -7, "-0.5   "},        // negative width pads on the right
        {21.9991875, 0, " 2.2E+1"},   // zero width: nothing fits, the shortest exponent form
        {123456789, 7, " 1.2E+8"},    // too long: exponent form, zeros after the sign dropped
        {-1E18, 9, "-1.00E+18"},
        {7.5E17, 6, " 7.5E+17"},  // the text is never cut
        {1E-12, 7, "      0"},
        {1E-320, 7, "      0"},  // so small that a ten-thousandth of it is zero
        {-4.9E-324, 9, "       -0"},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(FitReal(c.x, c.w), c.text) << c.x << " in " << c.w;
    }
}

TEST(FitRealTest, WholeNumbersBeyondAnIntegerKeepEveryDigit) {
    // Doubles just below 2^63 lie 1024 apart, so the first value is the last one below 9.2E18, the
    // bound where the reference's WholeNumberChars changes from integer conversion to printf. The
    // next two are that bound and 2^63, and the fourth is -2^64.
    const FitCase cases[] = {
        {9199999999999998976.0, 21, "  9199999999999998976"},
        {9.2E18, 21, "  9200000000000000000"},
        {9223372036854775808.0, -22, "9223372036854775808   "},
        {-18446744073709551616.0, 22, " -18446744073709551616"},
        {98765432109876543210.0, 21, " 98765432109876543488"},  // the double's own digits
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(FitReal(c.x, c.w), c.text) << c.x << " in " << c.w;
    }
}

TEST(FitRealTest, NoValueShowsTheCentredDash) {
    EXPECT_EQ(FitReal(NoValue, 7), "   -   ");
    // An even width has no middle column, so two dashes keep the mark centred. The sign of the
    // marker does not show.
    EXPECT_EQ(FitReal(-NoValue, 6), "  --  ");
    EXPECT_EQ(FitReal(NoValue + 5E7, 7), "   -   ");
}

// Every frame line is 78 characters wide and its column joints line up.
TEST(TableLinesTest, FrameLinesAre78WideAndTheJointsLineUp) {
    for (TableLayout layout : {TableLayout::TwoVars, TableLayout::FourVars}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const auto header = TableHeader(layout);
        for (const std::string& line : header) EXPECT_EQ(line.size(), 78u) << cp866::ToUtf8(line);
        for (std::size_t i = 0; i < 78; ++i) {
            // The _cp strings hold one byte for each character, so the first byte is the whole box
            // character and an index into the line is a screen column.
            const bool topJoint = header[0][i] == "╦"_cp.str()[0];
            const bool midJoint = header[1][i] == "║"_cp.str()[0];
            const bool bottomJoint = header[2][i] == "╩"_cp.str()[0];
            // The frame's edges have corners instead of joints, so the side bars of the middle
            // line have no counterpart above or below.
            if (i == 0 || i == 77) continue;
            EXPECT_EQ(topJoint, midJoint) << "column " << i;
            EXPECT_EQ(topJoint, bottomJoint) << "column " << i;
        }
        EXPECT_NE(header[1].find('\x1E'), std::string::npos);
        EXPECT_NE(header[1].find("│gr f│"_cp.str()), std::string::npos);
    }
    for (const std::string& line :
         {SeparatorLine(), BottomLine(), NewStepLine(0.05), FinalStepLine(0.1)})
        EXPECT_EQ(line.size(), 78u) << cp866::ToUtf8(line);
}

TEST(TableLinesTest, StepLinesShowTheStepWithFiveDecimals) {
    EXPECT_EQ(
        NewStepLine(0.05),
        "║                         Новый шаг =    0.05000                             ║"_cp.str());
    EXPECT_EQ(
        FinalStepLine(0.275),
        "║                       Конечный шаг =    0.27500                            ║"_cp.str());
}

// X and XRow differ on purpose: x2 is 2.9879 in X and 2.979838 in XRow, apart by the 0.008062 in
// HG. The summary test can thus tell which point is shown.
TSearchState ConvergedDefaultState() {
    TSearchState s;
    s.Direction = 1;
    s.X = {1, 2.9879, 1, 1};
    s.HG = {0, 0.008062, 0, 0};
    s.XRow = {1, 2.979838, 1, 1};
    s.FValue = 21.9991875;
    s.IterCount = 9;
    s.StartStep = 0.1;
    s.Step = 0.1;
    return s;
}

TEST(TableLinesTest, SummaryNamesTheObjectiveAndTheShownPoint) {
    // The expected x2 of 2.980 comes from XRow; X would give 2.988.
    const auto lines = SummaryLines(ConvergedDefaultState(), "F=3+2*X1+12*X2-X1^2-2*X2^2");
    const std::vector<std::string> expected = {
        "Количество итераций =9"_cp.str(),
        "Максимум функции  ( F=3+2*X1+12*X2-X1^2-2*X2^2 ) = 21.999"_cp.str(),
        "x1=  1.000  x2=  2.980",
        "x3=  1.000  x4=  1.000",
        "Начальный шаг =  0.100"_cp.str(),
        "Конечный  шаг =  0.100"_cp.str(),
    };
    EXPECT_EQ(lines, expected);
}

TEST(TableLinesTest, SummarySaysMinimumUnlessTheSearchWasForAMaximum) {
    TSearchState s = ConvergedDefaultState();
    // Zero counts as a minimum too, not just -1.
    for (int direction : {-1, 0}) {
        s.Direction = static_cast<std::int16_t>(direction);
        // Seven letters and a blank make eight bytes in this one-byte encoding.
        EXPECT_EQ(SummaryLines(s, "X1").at(1).substr(0, 8), "Минимум "_cp.str()) << direction;
    }
}

TEST(TableLinesTest, WideNumbersWidenTheRowInsteadOfBeingCut) {
    TSearchState s;
    s.Direction = 1;
    s.X = {1, 1, 1, 1};
    s.XRow = s.X;
    // The exponent form " 1.5E+12" takes eight characters, which makes the row 79 wide, one more
    // than a frame line.
    s.G[0] = 1.5E12;
    const std::string row = TableRow(TableLayout::TwoVars, s);
    EXPECT_EQ(row.size(), 79u);
    EXPECT_NE(row.find(" 1.5E+12 "), std::string::npos) << cp866::ToUtf8(row);
}

// The list a search builds its table in.
TEST(ResultListTest, AStartedTableEmptiesTheListOfTheLastSearch) {
    ListsInit();
    ReportInit();
    StartResultTable(TableLayout::TwoVars);
    AppendBottomLine();
    TListHead* list = Report().ResultList;
    StartResultTable(TableLayout::FourVars);
    EXPECT_EQ(Report().ResultList, list) << "the list is kept and emptied, not replaced";
    // Three lines are the new header alone; the first table's header and bottom line are gone.
    ASSERT_EQ(Report().ResultList->Count, 3);
    EXPECT_EQ(ListGetStr(Report().ResultList, 1), TableHeader(TableLayout::FourVars)[0]);
    // Leaves no list behind in the shared state for the tests that follow.
    ReportInit();
}

TEST(ReportInitTest, OutputNameStartsAsTheMaskOfAllFiles) {
    // A value other than the default is set first, so that the check proves ReportInit writes the
    // name.
    Report().OutputName = "PRN";
    ReportInit();
    EXPECT_EQ(Report().OutputName, "*.*");
    EXPECT_EQ(Report().ResultList, nullptr);
}

}  // namespace
