#include "app/core/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/shell/dialog_seam.h"
#include "gdi/graph.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/lists.h"

namespace {

struct FitCase {
    Real x;
    int w;
    const char* text;
};

TEST(FitRealTest, FitsTheNumberIntoItsColumn) {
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
            const bool topJoint = header[0][i] == "╦"_cp.str()[0];
            const bool midJoint = header[1][i] == "║"_cp.str()[0];
            const bool bottomJoint = header[2][i] == "╩"_cp.str()[0];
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
    for (int direction : {-1, 0}) {
        s.Direction = static_cast<std::int16_t>(direction);
        EXPECT_EQ(SummaryLines(s, "X1").at(1).substr(0, 8), "Минимум "_cp.str()) << direction;
    }
}

TEST(TableLinesTest, WideNumbersWidenTheRowInsteadOfBeingCut) {
    TSearchState s;
    s.Direction = 1;
    s.X = {1, 1, 1, 1};
    s.XRow = s.X;
    s.G[0] = 1.5E12;
    const std::string row = TableRow(TableLayout::TwoVars, s);
    EXPECT_EQ(row.size(), 79u);
    EXPECT_NE(row.find(" 1.5E+12 "), std::string::npos) << cp866::ToUtf8(row);
}

class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ListsInit();
        DialogSeamInit();
        ObjectiveInit();
        ReportInit();
        IOResult();
        SetAppDialogs(&dialogs);
        dialogs.Shown.clear();
        written.clear();
        writtenTo.clear();
        StartResultTable(TableLayout::TwoVars);
        AppendBottomLine();
    }
    void TearDown() override {
        ReportInit();
        DialogSeamInit();
    }
    static bool RecordingWriter(TListHead* list, const std::string& name, bool) {
        writtenTo = name;
        for (std::int32_t i = 1; i <= list->Count; ++i) written.push_back(ListGetStr(list, i));
        return writerSucceeds;
    }
    std::vector<ScriptedDialogs::Call> Infos() const {
        return dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    }

    ScriptedDialogs dialogs;
    static inline std::vector<std::string> written;
    static inline std::string writtenTo;
    static inline bool writerSucceeds = true;
};

TEST_F(OutputTest, ScreenTargetShowsTheListInTheViewer) {
    graph::SetColor(3);
    OutputResult(OutputTarget::Screen);
    EXPECT_EQ(graph::GetColor(), 7) << "the table is drawn in colour 7";
    EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::View).size(), 1u);
    EXPECT_EQ(ResultList->Count, 4);
    EXPECT_TRUE(Infos().empty());
}

TEST_F(OutputTest, PrinterAndFileTargetsGetTheTableWithTwoEmptyLinesAfterIt) {
    for (OutputTarget target : {OutputTarget::Printer, OutputTarget::File}) {
        SetUp();
        writerSucceeds = true;
        SetResultWriter(RecordingWriter);
        OutputName = target == OutputTarget::Printer ? "PRN" : "result.txt";
        OutputResult(target);
        EXPECT_EQ(writtenTo, OutputName);
        ASSERT_EQ(written.size(), 6u);
        EXPECT_EQ(written[3], BottomLine());
        EXPECT_EQ(written[4], "");
        EXPECT_EQ(written[5], "");
        EXPECT_TRUE(Infos().empty());
        EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::View).empty());
    }
}

TEST_F(OutputTest, AFailedWriteIsReportedAndTheListStays) {
    const std::string notSaved =
        "\rПри выводе результата \rпроизошла ошибка !\rРезультат не сохранен !"_cp.str();
    struct Case {
        const char* what;
        ResultWriterFunc writer;
        bool succeeds;
        int ioError;
    };
    for (const Case& c : {Case{"writer fails", RecordingWriter, false, 0},
                          Case{"no writer installed", nullptr, true, 0},
                          Case{"error left pending", RecordingWriter, true, ioDiskWrite}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        writerSucceeds = c.succeeds;
        SetResultWriter(c.writer);
        if (c.ioError) SetIOResult(c.ioError);
        OutputResult(OutputTarget::File);
        ASSERT_EQ(Infos().size(), 1u);
        EXPECT_EQ(Infos()[0].title, "Ошибка !"_cp.str());
        EXPECT_EQ(Infos()[0].text, notSaved);
        EXPECT_EQ(ResultList->Count, 6);
    }
    writerSucceeds = true;
}

TEST_F(OutputTest, PendingErrorBeforeTheSearchNamesTheTarget) {
    struct Case {
        OutputTarget target;
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {OutputTarget::Screen, "PRN", "\rПроизошел сбой\r"_cp.str()},
        {OutputTarget::Printer, "PRN", "\rПроизошел сбой\rпри выводе\rна принтер !"_cp.str()},
        {OutputTarget::File, "out.txt",
         "\rПроизошел сбой\rпри записи\rв файл !\r\rРезультат не сохранен !"_cp.str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        OutputName = c.name;
        EXPECT_FALSE(ReportPendingOutputError(c.target));
        SetIOResult(ioDiskWrite);
        EXPECT_TRUE(ReportPendingOutputError(c.target));
        ASSERT_EQ(Infos().size(), 1u);
        EXPECT_EQ(Infos()[0].text, c.text);
    }
}

TEST_F(OutputTest, AStartedTableEmptiesTheListOfTheLastSearch) {
    AppendBottomLine();
    TListHead* list = ResultList;
    StartResultTable(TableLayout::FourVars);
    EXPECT_EQ(ResultList, list) << "the list is kept and emptied, not replaced";
    ASSERT_EQ(ResultList->Count, 3);
    EXPECT_EQ(ListGetStr(ResultList, 1), TableHeader(TableLayout::FourVars)[0]);
}

TEST(ReportInitTest, OutputNameStartsAsTheMaskOfAllFiles) {
    OutputName = "PRN";
    ReportInit();
    EXPECT_EQ(OutputName, "*.*");
    EXPECT_EQ(ResultList, nullptr);
}

}  // namespace
