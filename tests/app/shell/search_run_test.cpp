#include "app/shell/search_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/result_output.h"
#include "support/boxtext.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/lists.h"

namespace {

const char* OutcomeName(SearchOutcome o) {
    switch (o) {
        case SearchOutcome::Converged:
            return "Converged";
        case SearchOutcome::Unbounded:
            return "Unbounded";
        case SearchOutcome::StoppedAtSmallStep:
            return "StoppedAtSmallStep";
        case SearchOutcome::StoppedAtNoChange:
            return "StoppedAtNoChange";
        case SearchOutcome::NotStarted:
            return "NotStarted";
        case SearchOutcome::StoppedByUser:
            return "StoppedByUser";
        case SearchOutcome::TableTooLong:
            return "TableTooLong";
        case SearchOutcome::OutOfRange:
            return "OutOfRange";
    }
    return "?";
}

// What kind of table line this is, for compact expectations.
char LineKind(const std::string& line) {
    if (line.rfind("╟"_cp.str(), 0) == 0) return '-';
    if (line.find("Новый шаг"_cp.str()) != std::string::npos) return 'N';
    if (line.find("Конечный шаг"_cp.str()) != std::string::npos) return 'F';
    if (line.rfind("╚"_cp.str(), 0) == 0) return 'B';
    if (line.rfind("║"_cp.str(), 0) == 0) return 'R';
    return 'S';  // summary
}

class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ListsInit();
        DialogSeamInit();
        ObjectiveInit();
        SearchInit();
        SearchRunInit();
        ReportInit();
        IOResult();
        SetAppDialogs(&dialogs);
        dialogs = ScriptedDialogs{};
    }
    void TearDown() override {
        ReportInit();
        DialogSeamInit();
    }

    // Parses the objective and sets the search up as the point entry would.
    void Prepare(const char* objective, std::array<Real, 4> start, Real eps, Real step,
                 int direction) {
        ASSERT_TRUE(ParseObjective(objective).Ok) << objective;
        Search().SearchState.XStart = start;
        Search().SearchState.Eps = eps;
        Search().SearchState.StartStep = step;
        Search().SearchState.Direction = static_cast<std::int16_t>(direction);
        ResetToStart();
    }
    void ResetToStart() {
        Search().SearchState.Step = Search().SearchState.StartStep;
        Search().SearchState.X = Search().SearchState.XStart;
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (std::int32_t i = 1; Report().ResultList && i <= Report().ResultList->Count; ++i)
            lines.push_back(ListGetStr(Report().ResultList, i));
        return lines;
    }
    // The kinds of the lines after the header, e.g. "R-N-RRBSSSSSS".
    std::string Shape() const {
        std::string shape;
        const auto lines = Lines();
        for (std::size_t i = 3; i < lines.size(); ++i) shape += LineKind(lines[i]);
        return shape;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        const auto lines = Lines();
        for (std::size_t i = 3; i < lines.size(); ++i)
            if (LineKind(lines[i]) == 'R') rows.push_back(lines[i]);
        return rows;
    }
    // The n-th blank-separated field of a row (from 1), after the left frame.
    static std::string Field(const std::string& row, int n) {
        std::string body = row.substr(1, row.size() - 2);
        std::vector<std::string> fields;
        std::string cur;
        for (char c : body) {
            if (c == ' ') {
                if (!cur.empty()) fields.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) fields.push_back(cur);
        return n <= static_cast<int>(fields.size()) ? fields[n - 1] : "";
    }

    ScriptedDialogs dialogs;
};

TEST_F(SearchTest, DefaultRun_TenRowsWithoutHalvingAndStopsBelowTheAccuracy) {
    Prepare("F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "Converged");
    EXPECT_EQ(Shape(), "RRRRRRRRRRBSSSSSS");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(
        rows[0],
        "║      1       1       0       8        0      0.8        8        14      0 ║"_cp.str());
    EXPECT_EQ(
        rows[1],
        "║      1     1.8       0     4.8        0     0.48      4.8     19.12   5.12 ║"_cp.str());
    const char* x2[] = {"1", "1.8", "2.28", "2.568"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Field(rows[i], 2), x2[i]) << "row " << i + 1;
    EXPECT_EQ(Search().SearchState.IterCount, 9);
    EXPECT_NEAR(Search().SearchState.GNorm, 0.0806, 1e-4);
    EXPECT_NEAR(Search().SearchState.FValue, 21.999, 1e-3);
    EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::View).size(), 1u);
    EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::Info).empty());
}

TEST_F(SearchTest, DefaultRun_FourVariableLayoutShowsAllCoordinates) {
    Prepare("F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 1);
    RunSearch(TableLayout::FourVars, OutputTarget::Screen);
    EXPECT_EQ(
        Rows().at(0),
        "║        1         1          1          1            8          14         0║"_cp.str());
}

TEST_F(SearchTest, RejectionInTheSecondPass_HalvesTwiceAndRestartsFromTheStartPoint) {
    Prepare("-x1^2", {1, 1, 1, 1}, 0.1, 1.1, 1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "Converged");
    EXPECT_EQ(Shape(), "R-N--N-RRRBSSSSSS");
    const auto lines = Lines();
    EXPECT_EQ(
        lines[5],
        "║                         Новый шаг =    0.55000                             ║"_cp.str());
    EXPECT_EQ(
        lines[8],
        "║                         Новый шаг =    0.27500                             ║"_cp.str());
    const auto rows = Rows();
    EXPECT_EQ(Field(rows[0], 1), "1");
    EXPECT_EQ(Field(rows[0], 5), "-2.2");
    EXPECT_EQ(Field(rows[1], 1), "1");
    EXPECT_EQ(Field(rows[1], 5), "-1.1");
    EXPECT_EQ(Search().SearchState.Step, 0.275);
    EXPECT_EQ(lines.back(), "Конечный  шаг =  0.275"_cp.str());
    // Iterations count again from the halving: rows 1, 2, 3 after it.
    EXPECT_EQ(lines[lines.size() - 6], "Количество итераций =3"_cp.str());
}

TEST_F(SearchTest, GrowingNorm_IsReportedUnboundedWithTheClosingRow) {
    Prepare("x1^2", {1, 1, 1, 1}, 0.1, 0.1, 1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "Unbounded");
    EXPECT_EQ(Shape(), "R-F-RB");
    const auto lines = Lines();
    EXPECT_EQ(
        lines[5],
        "║                       Конечный шаг =    0.10000                            ║"_cp.str());
    // The point shown is one step behind the point the derivatives were taken at.
    EXPECT_EQ(
        lines[7],
        "║   0.96       1     2.4       0     0.24        0      2.4      1.44        ║"_cp.str());
    const auto infos = dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].title, "Неудача !"_cp.str());
    EXPECT_EQ(infos[0].text, "\rФункция\rне ограничена !"_cp.str());
    EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::View).size(), 1u);
}

// What the growth test and a converged search say, against what the function
// is: the table stays as it is, the box or the notice tells the truth.
TEST_F(SearchTest, Verdicts_NameTheStepBoundOrTheSaddleInsteadOfAFalseMessage) {
    struct Case {
        const char* objective;
        std::array<Real, 4> start;
        Real step;
        int direction;
        const char* outcome;
        const char* shape;  // the table as the search always made it
        const char* title;
        const char* text;  // empty: no box at all
    };
    const Case cases[] = {
        // Bounded below, minimum at 0; the step 0.11 is above 2/20: the zigzag
        // along x2 grows while F still falls (110 to 75).
        {"F=x1^2+10*x2^2",
         {10, 1, 1, 1},
         0.11,
         -1,
         "Unbounded",
         "R-F-RB",
         "Неудача !",
         "\rШаг h = 0.11 слишком велик\rдля этой функции:\rметод сходится при h < 0.1 !"},
        // Really unbounded: the box as it always was.
        {"F=x1^2",
         {1, 1, 1, 1},
         0.1,
         1,
         "Unbounded",
         "R-F-RB",
         "Неудача !",
         "\rФункция\rне ограничена !"},
        // The search runs along x1 into the saddle point (0, 0).
        {"F=x1^2-x2^2",
         {1, 0, 1, 1},
         0.1,
         -1,
         "Converged",
         "RRRRRRRRRRRRRRRBSSSSSS",
         "Внимание !",
         "\rЭто не минимум:\rточка седловая,\rэкстремума у функции нет !"},
        // |grad F| = 0.01 < E everywhere: no minimum at all.
        {"F=0.01*x1",
         {1, 1, 1, 1},
         0.1,
         -1,
         "Converged",
         "RBSSSSSS",
         "Внимание !",
         "\rЭто не минимум:\r|grad F| < E, но функция\rне ограничена снизу !"},
        // A true maximum: nothing to add.
        {"F=3+2*x1+12*x2-x1^2-2*x2^2",
         {1, 1, 1, 1},
         0.1,
         1,
         "Converged",
         "RRRRRRRRRRBSSSSSS",
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective);
        SetUp();
        Prepare(c.objective, c.start, 0.1, c.step, c.direction);
        EXPECT_STREQ(OutcomeName(RunSearch(TableLayout::TwoVars, OutputTarget::Screen)), c.outcome);
        EXPECT_EQ(Shape(), c.shape);
        const auto infos = dialogs.ShownOf(ScriptedDialogs::Kind::Info);
        if (*c.text == 0) {
            EXPECT_TRUE(infos.empty());
            continue;
        }
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(cp866::ToUtf8(infos[0].title), c.title);
        EXPECT_EQ(cp866::ToUtf8(infos[0].text), c.text);
    }
}

// The examples the help gives, run as the help tells them: what it says the
// program does is what the program does.
TEST_F(SearchTest, HelpExamples_DoWhatTheHelpSays) {
    // Double halving: F=-8*x1^2, maximum from 1, h = 0.2: the blocks say 0.1 and
    // 0.05, the next row is x1 = 1 with h*g1 = -1.6 (0.1*g1).
    Prepare("F=-8*x1^2", {1, 1, 1, 1}, 0.1, 0.2, 1);
    EXPECT_STREQ(OutcomeName(RunSearch(TableLayout::TwoVars, OutputTarget::Screen)), "Converged");
    auto lines = Lines();
    ASSERT_GT(lines.size(), 12u);
    EXPECT_NE(lines[5].find("Новый шаг =    0.10000"_cp.str()), std::string::npos);
    EXPECT_NE(lines[8].find("Новый шаг =    0.05000"_cp.str()), std::string::npos);
    EXPECT_EQ(Field(lines[10], 1), "1");
    EXPECT_EQ(Field(lines[10], 5), "-1.6");

    // Rows only at the start point: the search still looks for a step, and
    // going on at the warning converges (F=-10*x1^2, h = 200).
    SetUp();
    dialogs.Choices = {1};
    Prepare("F=-10*x1^2", {1, 1, 1, 1}, 0.1, 200, 1);
    EXPECT_STREQ(OutcomeName(RunSearch(TableLayout::TwoVars, OutputTarget::Screen)), "Converged");
    EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::Choice).size(), 1u);

    // A rejection after F improved is never accepted again: going on ends with
    // "Не могу рассчитать!"; a step below the bound 2/3 converges.
    SetUp();
    dialogs.ChoiceFallback = 1;
    Prepare("F=-x1^2-1.5*x2^2", {1, 0.1, 1, 1}, 0.001, 0.7, 1);
    EXPECT_STREQ(OutcomeName(RunSearch(TableLayout::TwoVars, OutputTarget::Screen)),
                 "StoppedAtNoChange");
    SetUp();
    Prepare("F=-x1^2-1.5*x2^2", {1, 0.1, 1, 1}, 0.001, 0.6, 1);
    EXPECT_STREQ(OutcomeName(RunSearch(TableLayout::TwoVars, OutputTarget::Screen)), "Converged");

    // E bounds the gradient, not the distance: the search ends at once, 1.41 from
    // the minimum.
    SetUp();
    Prepare("F=0.01*x1^2+0.01*x2^2", {1, 1, 1, 1}, 0.1, 0.1, -1);
    EXPECT_STREQ(OutcomeName(RunSearch(TableLayout::TwoVars, OutputTarget::Screen)), "Converged");
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_NEAR(Search().SearchState.GNorm, 0.0283, 1e-4);

    // F=x1^2 from 1: h = 0.4 converges straight; h = 1 (the bound) halves as F
    // stands still; h = 1.5 halves as F got worse; both then converge.
    const std::pair<Real, bool> steps[] = {{0.4, false}, {1, true}, {1.5, true}};
    for (const auto& [step, halves] : steps) {
        SCOPED_TRACE(step);
        SetUp();
        Prepare("F=x1^2", {1, 1, 1, 1}, 0.1, step, -1);
        EXPECT_STREQ(OutcomeName(RunSearch(TableLayout::TwoVars, OutputTarget::Screen)),
                     "Converged");
        EXPECT_EQ(Shape().find('N') != std::string::npos, halves) << Shape();
    }
}

TEST_F(SearchTest, GrowingNorm_FourVariableClosingRowHasTheRowLayout) {
    Prepare("x1^2", {1, 1, 1, 1}, 0.1, 0.1, 1);
    RunSearch(TableLayout::FourVars, OutputTarget::Screen);
    EXPECT_EQ(
        Lines().at(7),
        "║     0.96         1          1          1          2.4        1.44         0║"_cp.str());
}

// A start point whose gradient norm reaches the initial stand-in for the previous
// norm (1E9) is still the first row; the search is neither reported unbounded
// nor halved before it.
TEST_F(SearchTest, FirstPassIsAcceptedWhateverTheNormAtTheStartPoint) {
    struct Case {
        Real x1;
        const char* what;
    };
    for (const Case& c : {Case{1E9, "norm 2E9, above the stand-in"}, Case{5E8, "norm exactly 1E9"},
                          Case{1E12, "norm 2E12"}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        Prepare("-x1^2", {c.x1, 1, 1, 1}, 0.1, 0.25, 1);
        const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
        EXPECT_STREQ(OutcomeName(outcome), "Converged");
        const std::string shape = Shape();
        EXPECT_EQ(shape.find_first_not_of('R'), shape.find('B')) << shape;
        EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::Info).empty());
    }
}

// -x1^2 - 1.5*x2^2 with h = 0.7: x1 settles, x2 oscillates with growing amplitude,
// so after four rows a step makes F worse; from then on every restart from the
// start point is worse than the best value reached.
class RepeatedRejectionTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        Prepare("-x1^2-1.5*x2^2", {1, 0.1, 1, 1}, 0.001, 0.7, 1);
    }
    std::vector<ScriptedDialogs::Call> SmallStepQuestions() const {
        return dialogs.ShownOf(ScriptedDialogs::Kind::Choice);
    }
};

TEST_F(RepeatedRejectionTest, StopAtTheSmallStepQuestionAbandonsWithoutOutput) {
    dialogs.Choices = {2};
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "StoppedAtSmallStep");
    const auto questions = SmallStepQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "~Ошибка!~"_cp.str());
    EXPECT_EQ(questions[0].text,
              "~Шаг стал слишком маленьким!~\r0.0003418\r\x0E~П~РОДОЛЖИТЬ"_cp.str() +
                  "\x0EПРЕ~К~РАТИТЬ"_cp.str());
    // Eleven halvings: 0.7 / 2^11 is the first step below 0.7 / 1024.
    std::string expected = "RRRR";
    for (int i = 0; i < 11; ++i) expected += "-N-";
    EXPECT_EQ(Shape(), expected);
    EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::View).empty());
}

TEST_F(RepeatedRejectionTest, ContinuingAsksAgainOnlyAfterAFurther1024FoldDecrease) {
    dialogs.Choices = {1, 2};
    RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    const auto questions = SmallStepQuestions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[1].text.find("\r0.00000016689\r"), std::string::npos)
        << cp866::ToUtf8(questions[1].text);
}

TEST_F(RepeatedRejectionTest, ContinuingForEverEndsAtTheZeroChangeLimit) {
    dialogs.ChoiceFallback = 1;
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "StoppedAtNoChange");
    const auto infos = dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].title, "~Ошибка!~"_cp.str());
    EXPECT_EQ(infos[0].text, "~Не могу рассчитать!~\rПоменяйте ~шаг~ или ~координаты~!"_cp.str());
    EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::View).empty());
}

TEST_F(SearchTest, ZeroStep_HalvesEveryPassAndEndsAtTheZeroChangeLimitWithoutTheWarning) {
    Prepare("F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0, 1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "StoppedAtNoChange");
    EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::Choice).empty());
    // The first pass counts no change (F moved from 0 to 14); passes 2..100 each
    // meet the stagnation rule and add a row after their new-step block.
    std::string expected = "R";
    for (int i = 0; i < 99; ++i) expected += "-N-R";
    EXPECT_EQ(Shape(), expected);
}

TEST_F(SearchTest, FValueCarriesOverSoARepeatedSearchCountsItsFirstPassAsUnchanged) {
    Prepare("F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0, 1);
    RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    const std::string first = Shape();
    ResetToStart();
    RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    const std::string second = Shape();
    EXPECT_EQ(second.size() + 4, first.size()) << "the repeat ends one pass earlier";
}

TEST_F(SearchTest, DirectionNeverChosen_ThePointStaysPut) {
    Prepare("F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 0);
    dialogs.ChoiceFallback = 1;  // go on at every step-too-small question
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "StoppedAtNoChange");
    for (const std::string& row : Rows()) EXPECT_EQ(Field(row, 2), "1");
}

TEST_F(SearchTest, ZeroObjective_StopsAfterTheFirstRowAsAMinimum) {
    Search().SearchState.Step = 0.1;
    Search().SearchState.X = Search().SearchState.XStart;
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "Converged");
    EXPECT_EQ(Shape(), "RBSSSSSS");
    EXPECT_EQ(Lines().at(6).substr(0, 7), "Минимум"_cp.str());
}

TEST_F(SearchTest, NonPositiveAccuracy_DisablesTheStopTest) {
    Prepare("-x1^2", {1, 1, 1, 1}, 0, 0.25, 1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_NE(outcome, SearchOutcome::Converged);
}

TEST_F(SearchTest, MinimumSearchMovesAgainstTheGradient) {
    Prepare("x1^2+x2^2", {1, 1, 1, 1}, 0.1, 0.25, -1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "Converged");
    const auto rows = Rows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(Field(rows[1], 1), "0.5");
    EXPECT_EQ(Lines().at(Lines().size() - 5).substr(0, 7), "Минимум"_cp.str());
}

TEST_F(SearchTest, PendingOutputError_StopsTheSearchBeforeTheFirstPass) {
    Prepare("F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 1);
    SetIOResult(ioDiskWrite);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "NotStarted");
    EXPECT_EQ(Shape(), "");
    const auto infos = dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].text, "\rПроизошел сбой\r"_cp.str());
}

TEST_F(SearchTest, StartSearch_SetsTheStartValues) {
    Prepare("x1^2", {2, 1, 1, 1}, 0.1, 0.3, 1);
    Search().SearchState.GNormPrev = 5;
    StartSearch();
    EXPECT_EQ(Search().SearchState.FPrev, 4);
    EXPECT_EQ(Search().SearchState.StartStep, 0.3);
    EXPECT_EQ(Search().SearchState.GNormPrev, 1E9);
    EXPECT_EQ(Search().SearchState.IterCount, -1);
}

TEST_F(SearchTest, SearchInit_GivesTheProgramStartValues) {
    Search().SearchState.Eps = 5;
    Search().SearchState.XStart = {0, 0, 0, 0};
    SearchInit();
    EXPECT_EQ(Search().SearchState.XStart, (std::array<Real, 4>{1, 1, 1, 1}));
    EXPECT_EQ(Search().SearchState.Eps, 0.1);
    EXPECT_EQ(Search().SearchState.StartStep, 0.1);
    EXPECT_EQ(Search().SearchState.Step, 0);
    EXPECT_EQ(Search().SearchState.Direction, 0);
    EXPECT_EQ(Search().SearchState.FValue, 0);
}

// ---- Searches that would never end, or leave the range of the real type ----------

TEST_F(SearchTest, ASearchThatNeverConverges_EndsAtTheLineLimitWithItsNoticeAndTheTable) {
    Prepare("F=x1", {1, 1, 1, 1}, 0.1, 0.1, 1);  // the gradient is 1 everywhere
    Search().TableLineLimit = 50;
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "TableTooLong");
    EXPECT_EQ(Report().ResultList->Count, 50);
    EXPECT_EQ(Shape(), std::string(46, 'R') + "B")
        << "the rows up to there, closed by the bottom line within the limit";
    const auto infos = dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_NE(infos[0].text.find("Таблица стала слишком длинной!"_cp.str()), std::string::npos)
        << cp866::ToUtf8(infos[0].text);
    EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::View).size(), 1u);
}

TEST_F(SearchTest, TheDefaultLineLimitHoldsMoreThanA16BitCountOfPasses) {
    // About 40 000 rows before the norm falls below the accuracy.
    Prepare("F=-x1^2", {1, 1, 1, 1}, 0.1, 3.75e-5, 1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "Converged");
    EXPECT_GT(Search().SearchState.IterCount, 32767);
    const auto lines = Lines();
    EXPECT_EQ(lines[lines.size() - 6],
              "Количество итераций ="_cp.str() + std::to_string(Search().SearchState.IterCount));
}

struct RangeCase {
    const char* objective;
    std::array<Real, 4> start;
    Real eps, step;
    int direction;
    int rows;  // rows shown before the arithmetic left the range
};

TEST_F(SearchTest, ArithmeticOutsideTheRealRange_IsAbandonedAndNoLineLeavesItsFrame) {
    const RangeCase cases[] = {
        {"F=1.7E38*x1^2", {1.7E38, 0, 0, 0}, 0.1, 1.7E38, 1, 0},  // F overflows at once
        {"F=1E30*x1^2", {1, 0, 0, 0}, 1E30, 1, -1, 1},            // the move runs out
        {"F=1E20*x1", {1, 0, 0, 0}, 0.1, 1E18, 1, 1},             // F at the moved point
        {"F=-1E37*x1^2", {1, 0, 0, 0}, 0.1, 1, 1, 1},             // F grows past the range
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.objective);
        dialogs = ScriptedDialogs{};
        Prepare(c.objective, c.start, c.eps, c.step, c.direction);
        const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
        EXPECT_STREQ(OutcomeName(outcome), "OutOfRange");
        EXPECT_EQ(static_cast<int>(Rows().size()), c.rows);
        const auto infos = dialogs.ShownOf(ScriptedDialogs::Kind::Info);
        ASSERT_FALSE(infos.empty());
        EXPECT_EQ(infos.back().text,
                  "~Не могу рассчитать!~\rПоменяйте ~шаг~ или ~координаты~!"_cp.str());
        EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::View).size(), 1u);
        // Every value shown is a number of the type.
        for (const std::string& line : Lines()) {
            EXPECT_LE(line.size(), 79u) << cp866::ToUtf8(line);
            for (std::size_t e = line.find("E+"); e != std::string::npos;
                 e = line.find("E+", e + 1))
                EXPECT_LE(std::stoi(line.substr(e + 2)), 38) << cp866::ToUtf8(line);
        }
    }
}

TEST_F(SearchTest, ARowShowsItsPointEvenWhenTheMoveDwarfsIt) {
    // h*g1 = 2E30 beside x1 = 1: x + h*g - h*g would give 0.
    Prepare("F=1E30*x1^2", {1, 0, 0, 0}, 1E31, 1, -1);
    RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(Field(Rows()[0], 1), "1");
}

TEST(StepLinesTest, AStepTooWideForFiveDecimalsKeepsTheFrame) {
    for (Real step : {12345.678, 1.7E38}) {
        EXPECT_EQ(NewStepLine(step).size(), 78u) << step;
        EXPECT_EQ(FinalStepLine(step).size(), 78u) << step;
    }
    EXPECT_NE(FinalStepLine(1.7E38).find("E+38"), std::string::npos)
        << cp866::ToUtf8(FinalStepLine(1.7E38));
}

// ---- The watch of a running search ------------------------------------------------------

struct WatchLog {
    std::vector<std::int64_t> polls;
    std::string events;  // 'P' poll, 'R' rest
    std::int64_t stopAt = -1;
};
WatchLog gLog;

bool LogPoll(std::int64_t passes) {
    gLog.polls.push_back(passes);
    gLog.events += 'P';
    return gLog.stopAt >= 0 && passes >= gLog.stopAt;
}
void LogRest() {
    gLog.events += 'R';
}
// The watch that keeps the log.
struct LogWatch : TSearchEvents {
    bool StopRequested(std::int64_t passes) override { return LogPoll(passes); }
    void Rest() override { LogRest(); }
};
LogWatch gLogWatch;

TEST_F(SearchTest, TheWatchIsAskedEveryFewPassesAndItsStopAbandonsWithTheTable) {
    gLog = WatchLog{};
    gLog.stopAt = 3 * SearchPollPasses;
    SetSearchWatch(&gLogWatch);
    Prepare("F=x1", {1, 1, 1, 1}, 0.1, 0.1, 1);
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_STREQ(OutcomeName(outcome), "StoppedByUser");
    EXPECT_EQ(gLog.polls, (std::vector<std::int64_t>{SearchPollPasses, 2 * SearchPollPasses,
                                                     3 * SearchPollPasses}));
    EXPECT_EQ(gLog.events, "PPPR") << "the watch rests before the notice";
    EXPECT_EQ(static_cast<std::int64_t>(Rows().size()), 3 * SearchPollPasses - 1);
    const auto infos = dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(PlainBoxText(infos[0].text), "Поиск прерван пользователем !"_cp.str());
    EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::View).size(), 1u);
}

TEST_F(SearchTest, TheWatchRestsBeforeEveryQuestionAndBeforeTheOutput) {
    gLog = WatchLog{};
    SetSearchWatch(&gLogWatch);
    Prepare("-x1^2-1.5*x2^2", {1, 0.1, 1, 1}, 0.001, 0.7, 1);
    dialogs.Choices = {2};  // stop at the step-too-small question
    RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_EQ(gLog.events, "R");
    gLog = WatchLog{};
    Prepare("F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 1);
    RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    EXPECT_EQ(gLog.events, "R");
}

}  // namespace
