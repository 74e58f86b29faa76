#include "app/core/search.h"

#include <cmath>

#include "app/core/analysis.h"
#include "app/core/objective.h"
#include "app/core/report.h"
#include "support/cp866.h"
#include "support/strutil.h"

SearchUnit& Search() {
    static SearchUnit state;
    return state;
}

namespace {

// Lines of the table besides its rows: the header, a new-step block.
constexpr std::int32_t kHeaderLines = 3;
constexpr std::int32_t kStepBlockLines = 3;
static_assert(kHeaderLines + 1 == SmallestTableLineLimit, "the header and the bottom line");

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

bool IsWorse(const TSearchState& s, Real value, Real reference) {
    return s.Direction * value < s.Direction * reference;
}

// One search as it runs: the state, what it tells, and the count of table lines
// it has made, which the line limit is measured in.
class Passes {
  public:
    Passes(const TFuncCoef& coef, TSearchState& s, TSearchEvents& events)
        : coef_(coef), s_(s), events_(events) {}

    SearchOutcome Run();

  private:
    // The step halved where F got worse or stood still.
    void Halve(int rowsBefore) {
        const THalving where{s_.X, s_.FValue, rowsBefore};
        HalveStep(s_);
        lines_ += kStepBlockLines;
        events_.Halving(where, s_);
    }
    // Ends a search the program abandons on its own or at the user's word: the
    // table up to there is closed with its bottom line, then the notice.
    SearchOutcome Abandon(SearchOutcome outcome, SearchNotice notice) {
        events_.Rest();
        events_.Close(outcome, s_);
        events_.Notice(notice, SearchNoticeText(notice, coef_, s_));
        return outcome;
    }
    SearchOutcome Unbounded() {
        events_.Rest();
        events_.Notice(SearchNotice::Unbounded,
                       SearchNoticeText(SearchNotice::Unbounded, coef_, s_));
        events_.FinalStep(s_);
        events_.ClosingRow(s_);
        events_.Close(SearchOutcome::Unbounded, s_);
        return SearchOutcome::Unbounded;
    }
    // A converged search whose end is a saddle point or a point of a function
    // unbounded the way sought keeps its table, and a notice says what the point is.
    SearchOutcome Converged() {
        events_.Rest();
        events_.Close(SearchOutcome::Converged, s_);
        const TBoxText end = SearchNoticeText(SearchNotice::NotAnExtremum, coef_, s_);
        if (!end.Text.empty()) events_.Notice(SearchNotice::NotAnExtremum, end);
        return SearchOutcome::Converged;
    }

    const TFuncCoef& coef_;
    TSearchState& s_;
    TSearchEvents& events_;
    std::int32_t lines_ = kHeaderLines;
    int rows_ = 0;
};

SearchOutcome Passes::Run() {
    TSearchState& s = s_;
    Real refStep = s.Step;
    int zeroPasses = 0;
    std::int64_t passes = 0;
    StartSearch(coef_, s);
    if (!events_.Begin()) return SearchOutcome::NotStarted;
    EvalPoint(coef_, s);

    // The first pass shows the start point. GNormPrev holds only a large
    // stand-in there, so neither the stagnation rule nor the growth test may
    // judge it: a start point whose norm reaches that stand-in is still a row.
    bool firstPass = true;
    for (;;) {
        if (++passes % SearchPollPasses == 0 && events_.StopRequested(passes))
            return Abandon(SearchOutcome::StoppedByUser, SearchNotice::StoppedByUser);
        if (!StateInRange(s))
            return Abandon(SearchOutcome::OutOfRange, SearchNotice::CannotCompute);
        // One line is kept for the bottom line that closes the table.
        if (lines_ >= Search().TableLineLimit - 1)
            return Abandon(SearchOutcome::TableTooLong, SearchNotice::TableTooLong);
        if (refStep / SmallStepFactor > s.Step && s.Step < SmallStepBound) {
            events_.Rest();
            if (!events_.ContinueAtSmallStep(s)) return SearchOutcome::StoppedAtSmallStep;
            refStep = s.Step;
        }
        if (s.FChange == 0 && ++zeroPasses > ZeroChangeLimit) {
            // Nothing is output: the table stays as it stood.
            events_.Rest();
            events_.Notice(SearchNotice::CannotCompute,
                           SearchNoticeText(SearchNotice::CannotCompute, coef_, s_));
            return SearchOutcome::StoppedAtNoChange;
        }
        if (IsWorse(s, s.FValue, s.FPrev)) {
            Halve(rows_);
            EvalPoint(coef_, s);
            EvalPoint(coef_, s);  // so that the next pass sees no change and counts it
            continue;
        }
        if (!firstPass) {
            if (s.GNorm == s.GNormPrev && s.FValue == s.FPrev) Halve(rows_);
            if (s.GNorm > s.GNormPrev) return Unbounded();
        }
        firstPass = false;
        MakeStep(s);
        events_.Moved(s);
        // The move and the change of F the row shows must be numbers too.
        if (!StateInRange(s))
            return Abandon(SearchOutcome::OutOfRange, SearchNotice::CannotCompute);
        ++s.IterCount;
        ++rows_;
        ++lines_;
        events_.Row(s);
        if (s.GNorm < s.Eps) return Converged();
        EvalPoint(coef_, s);
    }
}

}  // namespace

bool InRealRange(Real x) {
    return std::isfinite(x) && std::fabs(x) <= Real48Max;
}

void SearchInit() {
    Search().SearchState = TSearchState{};
    Search().TableLineLimit = DefaultTableLineLimit;
}

void StartSearch(const TFuncCoef& coef, TSearchState& s) {
    s.FPrev = FuncValue(coef, s.X[0], s.X[1], s.X[2], s.X[3]);
    s.StartStep = s.Step;
    s.GNormPrev = InitialGNormPrev;
    s.IterCount = -1;
}

void StartSearch() {
    StartSearch(Objective().FuncCoef, Search().SearchState);
}

void EvalPoint(const TFuncCoef& coef, TSearchState& s) {
    FuncDerivs(coef, s.X[0], s.X[1], s.X[2], s.X[3], s.G[0], s.G[1], s.G[2], s.G[3]);
    for (int i = 0; i < 4; ++i) s.HG[i] = s.Step * s.G[i];
    s.GNorm = std::sqrt(((s.G[0] * s.G[0] + s.G[1] * s.G[1]) + s.G[2] * s.G[2]) + s.G[3] * s.G[3]);
    const Real old = s.FValue;
    s.FValue = FuncValue(coef, s.X[0], s.X[1], s.X[2], s.X[3]);
    s.FChange = s.FValue - old;
}

void EvalPoint() {
    EvalPoint(Objective().FuncCoef, Search().SearchState);
}

void HalveStep(TSearchState& s) {
    s.Step = s.Step / HalvingDivisor;
    s.X = s.XStart;
    s.IterCount = 0;
}

void MakeStep(TSearchState& s) {
    s.GNormPrev = s.GNorm;
    s.FDiff = std::fabs(s.FPrev - s.FValue);
    s.FPrev = s.FValue;
    s.XRow = s.X;
    for (int i = 0; i < 4; ++i) s.X[i] = s.X[i] + s.Direction * s.HG[i];
}

void MakeStep() {
    MakeStep(Search().SearchState);
}

SearchOutcome GradientSearch(const TFuncCoef& coef, TSearchState& s, TSearchEvents& events) {
    return Passes(coef, s, events).Run();
}

namespace {

// The analysis of the function for the search as it stands (the step in force).
TObjectiveAnalysis AnalysisOf(const TFuncCoef& coef, const TSearchState& s) {
    return AnalyzeObjective(coef, s.Direction, s.Step, s.Eps, s.XStart);
}

}  // namespace

TBoxText SearchNoticeText(SearchNotice notice, const TFuncCoef& coef, const TSearchState& s) {
    switch (notice) {
        case SearchNotice::Unbounded:
            // The function is unbounded only when it really has no optimum of the
            // kind sought; otherwise the box says why the norm grew.
            return {"Неудача !"_cp, GrowthNoticeText(AnalysisOf(coef, s))};
        case SearchNotice::NotAnExtremum:
            return {"Внимание !"_cp, StopNoticeText(AnalysisOf(coef, s))};
        case SearchNotice::CannotCompute:
            return {"~Ошибка!~"_cp, "~Не могу рассчитать!~\rПоменяйте ~шаг~ или ~координаты~!"_cp};
        case SearchNotice::StoppedByUser:
            return {"Внимание !"_cp, "\rПоиск прерван\rпользователем !"_cp};
        case SearchNotice::TableTooLong:
            break;
    }
    return {"~Ошибка!~"_cp, "~Таблица стала слишком длинной!~\rПоиск прерван (строк: "_cp +
                                Trim(NumStr(Search().TableLineLimit, 1)) + ")."};
}

TBoxText SmallStepQuestionText(Real step) {
    return {"~Ошибка!~"_cp, "~Шаг стал слишком маленьким!~\r"_cp + Trim(FitReal(step, 18)) + "\r"};
}

std::vector<std::string> SmallStepAnswers() {
    return {"~П~РОДОЛЖИТЬ"_cp, "ПРЕ~К~РАТИТЬ"_cp};
}

// ---- Sinks ----------------------------------------------------------------------

bool TSearchEventsFan::Begin() {
    bool go = true;
    for (TSearchEvents* sink : sinks_) go = sink->Begin() && go;
    return go;
}

void TSearchEventsFan::Moved(const TSearchState& s) {
    for (TSearchEvents* sink : sinks_) sink->Moved(s);
}

void TSearchEventsFan::Row(const TSearchState& s) {
    for (TSearchEvents* sink : sinks_) sink->Row(s);
}

void TSearchEventsFan::Halving(const THalving& where, const TSearchState& s) {
    for (TSearchEvents* sink : sinks_) sink->Halving(where, s);
}

void TSearchEventsFan::Rest() {
    for (TSearchEvents* sink : sinks_) sink->Rest();
}

void TSearchEventsFan::Notice(SearchNotice notice, const TBoxText& box) {
    for (TSearchEvents* sink : sinks_) sink->Notice(notice, box);
}

void TSearchEventsFan::FinalStep(const TSearchState& s) {
    for (TSearchEvents* sink : sinks_) sink->FinalStep(s);
}

void TSearchEventsFan::ClosingRow(const TSearchState& s) {
    for (TSearchEvents* sink : sinks_) sink->ClosingRow(s);
}

void TSearchEventsFan::Close(SearchOutcome outcome, const TSearchState& s) {
    for (TSearchEvents* sink : sinks_) sink->Close(outcome, s);
}

bool TSearchEventsFan::ContinueAtSmallStep(const TSearchState& s) {
    for (TSearchEvents* sink : sinks_)
        if (!sink->ContinueAtSmallStep(s)) return false;
    return true;
}

bool TSearchEventsFan::StopRequested(std::int64_t passes) {
    for (TSearchEvents* sink : sinks_)
        if (sink->StopRequested(passes)) return true;
    return false;
}

bool TPathRecorder::Begin() {
    path_ = TSearchPath{};
    return true;
}

// The point the pass was taken at, with its F and what its move was made with.
void TPathRecorder::Moved(const TSearchState& s) {
    const Real moved = std::sqrt(((s.HG[0] * s.HG[0] + s.HG[1] * s.HG[1]) + s.HG[2] * s.HG[2]) +
                                 s.HG[3] * s.HG[3]);
    const Real step = s.GNorm > 0 ? moved / s.GNorm : s.Step;
    const TPathRow row{s.XRow, s.FValue, step, s.GNorm, s.IterCount + 1};
    if (path_.Rows.size() < rowLimit_ || path_.Rows.empty())
        path_.Rows.push_back(row);
    else
        path_.Rows.back() = row;
}

void TPathRecorder::Halving(const THalving& where, const TSearchState&) {
    THalving h = where;
    h.RowsBefore = static_cast<int>(path_.Rows.size());
    path_.Halvings.push_back(h);
}

bool OutputsTable(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::Converged:
        case SearchOutcome::Unbounded:
        case SearchOutcome::StoppedByUser:
        case SearchOutcome::TableTooLong:
        case SearchOutcome::OutOfRange:
            return true;
        default:
            return false;
    }
}
