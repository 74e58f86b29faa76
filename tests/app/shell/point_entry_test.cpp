// The F5 request as the user meets it, with the dialogs answered from a script and
// no screen: the function typed, the point, E and h in their number fields,
// minimum or maximum, and the table the search leaves; every way out of the
// request half-way leaves the problem as it stood.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "app/shell/optimize.h"
#include "app/shell/search_run.h"
#include "support/boxtext.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/lists.h"

namespace {

using Kind = ScriptedDialogs::Kind;
using Answers = std::vector<std::optional<std::string>>;

constexpr const char* kDefault = "F=3+2*x1+12*x2-x1^2-2*x2^2";

class PointEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        ListsInit();
        DialogSeamInit();
        ObjectiveInit();
        SearchInit();
        SearchRunInit();
        ReportInit();
        OptimizeInit();
        IOResult();
        SetAppDialogs(&dialogs);
        // The problem the program starts with when nothing was kept.
        ASSERT_FALSE(ParseStartObjective(kDefault));
        Search().SearchState.Direction = +1;
        Search().SearchState.XStart = {1, 1, 1, 1};
        Search().SearchState.Eps = 0.1;
        Search().SearchState.StartStep = 0.1;
    }
    void TearDown() override {
        ReportInit();
        DialogSeamInit();
    }

    // One F5: the objective input's answer, the number fields' texts in order,
    // then the minimum-or-maximum box's button (0 = Escape).
    void Request(std::optional<std::string> objective, const Answers& numbers, int choice) {
        dialogs = ScriptedDialogs{};
        dialogs.Inputs = {std::move(objective)};
        dialogs.Numbers.assign(numbers.begin(), numbers.end());
        dialogs.Choices = {choice};
        CommandHandler(cmWork);
    }

    std::vector<std::string> Table() const {
        std::vector<std::string> lines;
        for (std::int32_t i = 1; Report().ResultList && i <= Report().ResultList->Count; ++i)
            lines.push_back(cp866::ToUtf8(ListGetStr(Report().ResultList, i)));
        return lines;
    }
    // The prompts of the number fields asked, each with the text it offered.
    std::vector<std::string> Fields() const {
        std::vector<std::string> out;
        for (const auto& c : dialogs.ShownOf(Kind::Number))
            out.push_back(cp866::ToUtf8(c.title) + c.text);
        return out;
    }

    ScriptedDialogs dialogs;
};

TEST_F(PointEntry, ARequestReadsTheFunctionThePointAndTheDirectionAndShowsTheTable) {
    Request("F=10-x1^2-3*x2^2+x1*x2", {"2", "2,0", " 1 ", "1.00", "0,05", "0.4"}, 2);

    // The function as read, upper-cased as accepted.
    EXPECT_EQ(Objective().FuncCoef.A0, 10);
    EXPECT_EQ(Objective().FuncCoef.A11, -1);
    EXPECT_EQ(Objective().FuncCoef.A22, -3);
    EXPECT_EQ(Objective().FuncCoef.A12, 1);
    EXPECT_EQ(Objective().FuncCoef.A1, 0);
    EXPECT_EQ(Objective().FuncCoef.A2, 0);
    EXPECT_EQ(Objective().ObjectiveText, "F=10-X1^2-3*X2^2+X1*X2");
    EXPECT_TRUE(Objective().ObjectiveDefined);

    // The form: its heading, then the six fields, each offering the last value.
    const auto forms = dialogs.ShownOf(Kind::Form);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(cp866::ToUtf8(forms[0].title), "Введите координаты точки x  : ");
    EXPECT_EQ(Fields(), (std::vector<std::string>{"x1=1.00", "x2=1.00", "x3=1.00", "x4=1.00",
                                                  "Введите заданную точность E =0.10",
                                                  "Введите начальный шаг h =0.10"}));

    // The problem as entered.
    const std::array<Real, 4> point{2, 2, 1, 1};
    EXPECT_EQ(Search().SearchState.XStart, point);
    EXPECT_EQ(Search().SearchState.Eps, 0.05);
    EXPECT_EQ(Search().SearchState.StartStep, 0.4);
    EXPECT_EQ(Search().SearchState.Direction, +1);

    // F1 in each dialog shows the topic of what it asks.
    std::vector<std::int32_t> topics;
    for (const auto& c : dialogs.Shown) topics.push_back(c.topic);
    const std::int32_t p = ht::StartPoint, a = ht::AccuracyAndStep;
    EXPECT_EQ(topics,
              (std::vector<std::int32_t>{ht::Objective, 0, p, p, p, p, a, a, ht::MinOrMax, 0}));

    // The question, then the table in the viewer.
    const auto choices = dialogs.ShownOf(Kind::Choice);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(cp866::ToUtf8(choices[0].title), "Градиентный метод !");
    EXPECT_EQ(cp866::ToUtf8(PlainBoxText(choices[0].text)), "Поиск чего будете осуществлять ?");
    EXPECT_EQ(dialogs.ShownOf(Kind::View).size(), 1u);
    EXPECT_TRUE(dialogs.ShownOf(Kind::Info).empty());

    // The table: the start point with its gradient, a step of 0.4 too large for
    // the function (halved twice), the way to the maximum, and the closing lines.
    const auto table = Table();
    ASSERT_EQ(table.size(), 40u);
    EXPECT_EQ(table[3],
              "║      2       2      -2     -10     -0.8       -4   10.198        -2      0 ║");
    EXPECT_EQ(table[5],
              "║                         Новый шаг =    0.20000                             ║");
    EXPECT_EQ(table[8],
              "║                         Новый шаг =    0.10000                             ║");
    EXPECT_EQ(table[11],
              "║    1.6       0    -3.2     1.6    -0.32     0.16   3.5777      7.44   9.44 ║");
    const std::vector<std::string> closing(table.end() - 6, table.end());
    EXPECT_EQ(closing, (std::vector<std::string>{
                           "Количество итераций =23",
                           "Максимум функции  ( F=10-X1^2-3*X2^2+X1*X2 ) =  9.999",
                           "x1=  0.026  x2=  0.006",
                           "x3=  1.000  x4=  1.000",
                           "Начальный шаг =  0.400",
                           "Конечный  шаг =  0.100",
                       }));
}

// After a request the next one offers what was entered; the table shows the
// search for the minimum when that was chosen.
TEST_F(PointEntry, TheNextRequestOffersTheLastValuesAndTheMinimumIsSearchedWhenChosen) {
    Request("x1^2+x2^2", {"0.5", "-0.25", "0", "0", "0.001", "0.125"}, 1);
    ASSERT_EQ(dialogs.ShownOf(Kind::View).size(), 1u);
    Request("x1^2+x2^2", {"0.5", "-0.25", "0", "0", "0.001", "0.125"}, 1);
    const auto inputs = dialogs.ShownOf(Kind::Input);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].text, "X1^2+X2^2");
    EXPECT_EQ(Fields(), (std::vector<std::string>{"x1=0.50", "x2=-0.25", "x3=0.00", "x4=0.00",
                                                  "Введите заданную точность E =0.001",
                                                  "Введите начальный шаг h =0.125"}));
    EXPECT_EQ(Search().SearchState.Direction, -1);
    EXPECT_LT(Search().SearchState.FValue, 0.001) << "the minimum 0 is approached";
    EXPECT_GT(Search().SearchState.IterCount, 0);
}

// A text that is no number, and a step that is not positive, are refused with
// their notice and the field is offered again; the search then runs with what was
// finally accepted.
TEST_F(PointEntry, AFieldRefusesWhatItCannotTakeAndAsksAgain) {
    Request(kDefault, {"1", "abc", "3", "1", "1", "0.1", "0", "-1", "0,2"}, 2);
    const auto notices = dialogs.ShownOf(Kind::Info);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(cp866::ToUtf8(PlainBoxText(notices[0].text)), "Это не число ! Например: 1.5 или 1,5");
    EXPECT_EQ(cp866::ToUtf8(PlainBoxText(notices[1].text)), "Шаг должен быть больше нуля !");
    EXPECT_EQ(cp866::ToUtf8(PlainBoxText(notices[2].text)), "Шаг должен быть больше нуля !");
    // The refused text that is no number comes back as 0; a refused number as typed.
    EXPECT_EQ(Fields(), (std::vector<std::string>{
                            "x1=1.00", "x2=1.00", "x2=0.00", "x3=1.00", "x4=1.00",
                            "Введите заданную точность E =0.10", "Введите начальный шаг h =0.10",
                            "Введите начальный шаг h =0", "Введите начальный шаг h =-1"}));
    const std::array<Real, 4> point{1, 3, 1, 1};
    EXPECT_EQ(Search().SearchState.XStart, point);
    EXPECT_EQ(Search().SearchState.StartStep, 0.2);
    EXPECT_EQ(dialogs.ShownOf(Kind::View).size(), 1u);
}

// Escape anywhere in the request runs no search: the table, the step and the
// direction stay, and the start point until all four coordinates were entered; a
// function already accepted and E once entered are kept. The next command starts
// from the start point as it stands.
TEST_F(PointEntry, EscapeHalfWayRunsNoSearchAndKeepsTheProblem) {
    struct Case {
        const char* where;
        std::optional<std::string> objective;
        Answers numbers;
        int choice;
        bool newFunction;
        std::array<Real, 4> start;
        Real eps;
        int fields;  // number fields asked
    };
    const std::array<Real, 4> kept{1, 1, 1, 1}, entered{5, 6, 7, 8};
    const Case cases[] = {
        {"objective", std::nullopt, {}, 2, false, kept, 0.1, 0},
        {"x1", "x1^2", {std::nullopt}, 2, true, kept, 0.1, 1},
        {"x3", "x1^2", {"5", "6", std::nullopt}, 2, true, kept, 0.1, 3},
        {"x4", "x1^2", {"5", "6", "7", std::nullopt}, 2, true, kept, 0.1, 4},
        {"E", "x1^2", {"5", "6", "7", "8", std::nullopt}, 2, true, entered, 0.1, 5},
        {"h", "x1^2", {"5", "6", "7", "8", "0.5", std::nullopt}, 2, true, entered, 0.5, 6},
        {"min or max", "x1^2", {"5", "6", "7", "8", "0.5", "0.3"}, 0, true, entered, 0.5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        SetUp();
        // A search ran before: its table is what the viewer shows now.
        ResetToStart();
        RunSearch(TableLayout::TwoVars, OutputTarget::Nowhere);
        const auto tableBefore = Table();
        ASSERT_FALSE(tableBefore.empty());

        Request(c.objective, c.numbers, c.choice);

        EXPECT_TRUE(DialogSeam().AppCancel || c.choice == 0);
        EXPECT_TRUE(dialogs.ShownOf(Kind::View).empty());
        EXPECT_EQ(Table(), tableBefore);
        EXPECT_EQ(Search().SearchState.XStart, c.start);
        EXPECT_EQ(Search().SearchState.StartStep, 0.1);
        EXPECT_EQ(Search().SearchState.Direction, +1);
        EXPECT_EQ(Search().SearchState.Eps, c.eps);
        EXPECT_EQ(Objective().ObjectiveText, c.newFunction ? "X1^2" : kDefault);
        EXPECT_EQ(Objective().FuncCoef.A11, c.newFunction ? 1 : -1);
        EXPECT_EQ(static_cast<int>(dialogs.ShownOf(Kind::Number).size()), c.fields);
        EXPECT_EQ(dialogs.ShownOf(Kind::Form).size(), c.objective ? 1u : 0u);
        // The results items repeat the search from the start point as it stands.
        dialogs = ScriptedDialogs{};
        ResetToStart();
        EXPECT_EQ(Search().SearchState.X, c.start);
        EXPECT_EQ(Search().SearchState.Step, 0.1);
    }
}

}  // namespace
