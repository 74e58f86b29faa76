/*
 * Runs a gradient search over up to four variables on the global SearchState, adding to the result
 * table as it goes. In RunSearch, EvalPoint works out the gradient, the move and the value at the
 * current point, the checks compare them with the previous pass, and MakeStep applies the move. A
 * worse value sends the point back to XStart with a smaller step.
 */
#include "app/search.h"

#include <cmath>

#include "app/dialog_seam.h"
#include "app/objective.h"
#include "app/report.h"
#include "support/cp866.h"
#include "support/strutil.h"

TSearchState SearchState;

namespace {

TSearchState& S() {
    return SearchState;
}

// The step-too-small question; true when the user wants to go on.
bool ContinueWithSmallStep() {
    std::string text = "~Шаг стал слишком маленьким!~\r"_cp + Trim(FitReal(S().Step, 18)) + "\r";
    text += BoxButtonMark;
    text += "~П~РОДОЛЖИТЬ"_cp;
    text += BoxButtonMark;
    text += "ПРЕ~К~РАТИТЬ"_cp;
    return Dialogs().ChoiceBox("~Ошибка!~"_cp, text, 2) == 1;
}

void CannotCompute() {
    Dialogs().InfoBox("~Ошибка!~"_cp,
                      "~Не могу рассчитать!~\rПоменяйте ~шаг~ или ~координаты~!"_cp);
}

// Multiplying by Direction lets one comparison serve both goals: with Direction -1, value 5
// against 3 gives -5 < -3, so 5 is worse.
bool IsWorse(Real value, Real reference) {
    return S().Direction * value < S().Direction * reference;
}

}  // namespace

void SearchInit() {
    SearchState = TSearchState{};
}

void StartSearch() {
    TSearchState& s = S();
    s.FPrev = FuncValue(s.X[0], s.X[1], s.X[2], s.X[3]);
    s.StartStep = s.Step;
    s.GNormPrev = InitialGNormPrev;
    // The first pass raises this to 0, so the start point is not counted as an iteration.
    s.IterCount = -1;
}

void EvalPoint() {
    TSearchState& s = S();
    FuncDerivs(s.X[0], s.X[1], s.X[2], s.X[3], s.G[0], s.G[1], s.G[2], s.G[3]);
    // HG already includes the step, and MakeStep adds it as it stands, so a changed Step has no
    // effect on the move until this runs again.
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
    // FDiff must be taken before FPrev is overwritten. On the first pass both values belong to the
    // start point, so it is 0.
    s.FDiff = std::fabs(s.FPrev - s.FValue);
    s.FPrev = s.FValue;
    for (int i = 0; i < 4; ++i) s.X[i] = s.X[i] + s.Direction * s.HG[i];
}

void Unbounded() {
    Dialogs().InfoBox("Неудача !"_cp, "\rФункция\rне ограничена !"_cp);
    AppendFinalStepBlock();
}

SearchOutcome RunSearch(TableLayout layout, OutputTarget target) {
    TSearchState& s = S();
    Real refStep = s.Step;
    int zeroPasses = 0;
    StartSearch();
    StartResultTable(layout);
    if (ReportPendingOutputError(target)) return SearchOutcome::NotStarted;
    EvalPoint();

    // The first pass shows the start point. GNormPrev holds only a large
    // stand-in there, so neither the stagnation rule nor the growth test may
    // judge it: a start point whose norm reaches that stand-in is still a row.
    bool firstPass = true;
    for (;;) {
        // Asks only when the step is small both absolutely and relative to refStep. Going on
        // resets refStep, so the question returns only after a further shrink by SmallStepFactor.
        if (refStep / SmallStepFactor > s.Step && s.Step < SmallStepBound) {
            if (!ContinueWithSmallStep()) return SearchOutcome::StoppedAtSmallStep;
            refStep = s.Step;
        }
        // zeroPasses is never reset during a run, so unchanged passes add up even when they are
        // not consecutive.
        if (s.FChange == 0 && ++zeroPasses > ZeroChangeLimit) {
            CannotCompute();
            return SearchOutcome::StoppedAtNoChange;
        }
        if (IsWorse(s.FValue, s.FPrev)) {
            HalveStep();
            EvalPoint();
            EvalPoint();  // so that the next pass sees no change and counts it
            continue;
        }
        if (!firstPass) {
            if (s.GNorm == s.GNormPrev && s.FValue == s.FPrev) HalveStep();
            if (s.GNorm > s.GNormPrev) {
                Unbounded();
                AppendClosingRow(layout);
                AppendBottomLine();
                OutputResult(target);
                return SearchOutcome::Unbounded;
            }
        }
        firstPass = false;
        MakeStep();
        ++s.IterCount;
        AppendTableRow(layout);
        // GNorm still belongs to the point evaluated before MakeStep moved X.
        if (s.GNorm < s.Eps) {
            AppendBottomLine();
            AppendSummary();
            OutputResult(target);
            return SearchOutcome::Converged;
        }
        EvalPoint();
    }
}
