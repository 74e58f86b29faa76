#include "app/core/search.h"

#include <cmath>
#include <cstdint>

#include "app/core/analysis.h"
#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "dialogs/grhelp.h"
#include "dialogs/setbox.h"
#include "support/cp866.h"
#include "support/lists.h"
#include "support/strutil.h"

TSearchState SearchState;
std::int32_t TableLineLimit = DefaultTableLineLimit;
std::size_t SearchPathRowLimit = SIZE_MAX;
TSearchPath SearchPath;

namespace {

TSearchWatch gWatch;

TSearchState& S() {
    return SearchState;
}

// The step-too-small question; true when the user wants to go on.
bool ContinueWithSmallStep() {
    const std::string text =
        BoxText("~Шаг стал слишком маленьким!~\r"_cp + Trim(FitReal(S().Step, 18)) + "\r",
                {"~П~РОДОЛЖИТЬ"_cp, "ПРЕ~К~РАТИТЬ"_cp});
    HelpContext help(ht::SmallStep);
    return Dialogs().ChoiceBox("~Ошибка!~"_cp, text, 2) == 1;
}

void CannotCompute() {
    HelpContext help(ht::CannotCompute);
    Dialogs().InfoBox("~Ошибка!~"_cp,
                      "~Не могу рассчитать!~\rПоменяйте ~шаг~ или ~координаты~!"_cp);
}

void RestWatch() {
    if (gWatch.Rest) gWatch.Rest();
}

void StoppedNotice() {
    HelpContext help(ht::SearchMessages);
    Dialogs().InfoBox("Внимание !"_cp, "\rПоиск прерван\rпользователем !"_cp);
}

void TooLongNotice() {
    HelpContext help(ht::SearchMessages);
    Dialogs().InfoBox("~Ошибка!~"_cp,
                      "~Таблица стала слишком длинной!~\rПоиск прерван (строк: "_cp +
                          Trim(NumStr(TableLineLimit, 1)) + ").");
}

// Every value a row or the summary can show, and those the next pass computes
// with, in the range of the real type. FChange is only compared with zero; its
// first value of a search is taken against the last search's F, which may be the
// value that ended that search.
bool StateInRange(const TSearchState& s) {
    for (int i = 0; i < 4; ++i)
        if (!InRealRange(s.X[i]) || !InRealRange(s.G[i]) || !InRealRange(s.HG[i])) return false;
    return InRealRange(s.Step) && InRealRange(s.GNorm) && InRealRange(s.FValue) &&
           InRealRange(s.FPrev) && InRealRange(s.FDiff);
}

bool IsWorse(Real value, Real reference) {
    return S().Direction * value < S().Direction * reference;
}

void RecordHalving() {
    SearchPath.Halvings.push_back({S().X, S().FValue, static_cast<int>(SearchPath.Rows.size())});
}

// The point of the row about to be accepted, before the move. Past the path's limit
// the last point recorded stands for all later ones.
void RecordRow() {
    const TSearchState& s = S();
    const Real moved = std::sqrt(((s.HG[0] * s.HG[0] + s.HG[1] * s.HG[1]) + s.HG[2] * s.HG[2]) +
                                 s.HG[3] * s.HG[3]);
    const Real step = s.GNorm > 0 ? moved / s.GNorm : s.Step;
    const TPathRow row{s.X, s.FValue, step, s.GNorm, s.IterCount + 1};
    if (SearchPath.Rows.size() < SearchPathRowLimit || SearchPath.Rows.empty())
        SearchPath.Rows.push_back(row);
    else
        SearchPath.Rows.back() = row;
}

}  // namespace

bool InRealRange(Real x) {
    return std::isfinite(x) && std::fabs(x) <= Real48Max;
}

void SetSearchWatch(const TSearchWatch& watch) {
    gWatch = watch;
}

void SearchInit() {
    SearchState = TSearchState{};
    TableLineLimit = DefaultTableLineLimit;
    SearchPathRowLimit = SIZE_MAX;
    gWatch = TSearchWatch{};
    SearchPath = TSearchPath{};
}

void StartSearch() {
    TSearchState& s = S();
    s.FPrev = FuncValue(s.X[0], s.X[1], s.X[2], s.X[3]);
    s.StartStep = s.Step;
    s.GNormPrev = InitialGNormPrev;
    s.IterCount = -1;
}

void EvalPoint() {
    TSearchState& s = S();
    FuncDerivs(s.X[0], s.X[1], s.X[2], s.X[3], s.G[0], s.G[1], s.G[2], s.G[3]);
    for (int i = 0; i < 4; ++i) s.HG[i] = s.Step * s.G[i];
    s.GNorm = std::sqrt(((s.G[0] * s.G[0] + s.G[1] * s.G[1]) + s.G[2] * s.G[2]) + s.G[3] * s.G[3]);
    const Real old = s.FValue;
    s.FValue = FuncValue(s.X[0], s.X[1], s.X[2], s.X[3]);
    s.FChange = s.FValue - old;
}

void HalveStep() {
    TSearchState& s = S();
    s.Step = s.Step / HalvingDivisor;
    s.X = s.XStart;
    s.IterCount = 0;
    AppendNewStepBlock();
}

void MakeStep() {
    TSearchState& s = S();
    s.GNormPrev = s.GNorm;
    s.FDiff = std::fabs(s.FPrev - s.FValue);
    s.FPrev = s.FValue;
    s.XRow = s.X;
    for (int i = 0; i < 4; ++i) s.X[i] = s.X[i] + s.Direction * s.HG[i];
}

// The analysis of the function for the search as it stands (the step in force).
TObjectiveAnalysis AnalysisOfThisSearch() {
    const TSearchState& s = S();
    return AnalyzeObjective(FuncCoef, s.Direction, s.Step, s.Eps, s.XStart);
}

// The growth test ends the search; its box says why, which is that the function
// is unbounded only when the function really has no optimum of the kind sought.
void Unbounded() {
    HelpContext help(ht::Unbounded);
    Dialogs().InfoBox("Неудача !"_cp, GrowthNoticeText(AnalysisOfThisSearch()));
    AppendFinalStepBlock();
}

namespace {

// A converged search whose end is a saddle point or a point of a function
// unbounded the way sought: the table stays, and a notice says what the point is.
void NoticeWhatTheEndIs() {
    const std::string text = StopNoticeText(AnalysisOfThisSearch());
    if (text.empty()) return;
    HelpContext help(ht::NotAnExtremum);
    Dialogs().InfoBox("Внимание !"_cp, text);
}

}  // namespace

namespace {

// Ends a search the program abandons on its own or at the user's word: the table
// up to there is closed with its bottom line, the notice, then the table goes to
// the target.
SearchOutcome Abandon(SearchOutcome outcome, OutputTarget target) {
    RestWatch();
    AppendBottomLine();
    switch (outcome) {
        case SearchOutcome::StoppedByUser:
            StoppedNotice();
            break;
        case SearchOutcome::TableTooLong:
            TooLongNotice();
            break;
        default:
            CannotCompute();
            break;
    }
    OutputResult(target);
    return outcome;
}

}  // namespace

SearchOutcome RunSearch(TableLayout layout, OutputTarget target) {
    TSearchState& s = S();
    Real refStep = s.Step;
    int zeroPasses = 0;
    std::int64_t passes = 0;
    SearchPath = TSearchPath{};
    StartSearch();
    StartResultTable(layout);
    if (ReportPendingOutputError(target)) return SearchOutcome::NotStarted;
    EvalPoint();

    // The first pass shows the start point. GNormPrev holds only a large
    // stand-in there, so neither the stagnation rule nor the growth test may
    // judge it: a start point whose norm reaches that stand-in is still a row.
    bool firstPass = true;
    for (;;) {
        if (++passes % SearchPollPasses == 0 && gWatch.Poll && gWatch.Poll(passes))
            return Abandon(SearchOutcome::StoppedByUser, target);
        if (!StateInRange(s)) return Abandon(SearchOutcome::OutOfRange, target);
        // One line is kept for the bottom line that closes the table.
        if (TableLineCount() >= TableLineLimit - 1)
            return Abandon(SearchOutcome::TableTooLong, target);
        if (refStep / SmallStepFactor > s.Step && s.Step < SmallStepBound) {
            RestWatch();
            if (!ContinueWithSmallStep()) return SearchOutcome::StoppedAtSmallStep;
            refStep = s.Step;
        }
        if (s.FChange == 0 && ++zeroPasses > ZeroChangeLimit) {
            RestWatch();
            CannotCompute();
            return SearchOutcome::StoppedAtNoChange;
        }
        if (IsWorse(s.FValue, s.FPrev)) {
            RecordHalving();
            HalveStep();
            EvalPoint();
            EvalPoint();  // so that the next pass sees no change and counts it
            continue;
        }
        if (!firstPass) {
            if (s.GNorm == s.GNormPrev && s.FValue == s.FPrev) {
                RecordHalving();
                HalveStep();
            }
            if (s.GNorm > s.GNormPrev) {
                RestWatch();
                Unbounded();
                AppendClosingRow(layout);
                AppendBottomLine();
                OutputResult(target);
                return SearchOutcome::Unbounded;
            }
        }
        firstPass = false;
        RecordRow();
        MakeStep();
        // The move and the change of F the row shows must be numbers too.
        if (!StateInRange(s)) return Abandon(SearchOutcome::OutOfRange, target);
        ++s.IterCount;
        AppendTableRow(layout);
        if (s.GNorm < s.Eps) {
            RestWatch();
            AppendBottomLine();
            AppendSummary();
            NoticeWhatTheEndIs();
            OutputResult(target);
            return SearchOutcome::Converged;
        }
        EvalPoint();
    }
}
