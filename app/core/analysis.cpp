/*
 * Turns the coefficients of a quadratic and the settings of a fixed-step search into one filled
 * TObjectiveAnalysis, then draws verdicts and Russian text from that record. AnalyzeObjective runs
 * its stages in a strict order, because each reads what earlier ones stored: the eigenpairs and
 * zero tolerance give the kind, the kind gives the stationary point and whether the optimum sought
 * exists, and only then do convergence rates and pass counts make sense. The check, verdict and
 * text functions read the finished record and never change it. Russian text is built in UTF-8 and
 * converted to code page 866 only on leaving the public functions.
 */
#include "app/core/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/linalg4.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

// H over all four variables.
std::array<TVector4, 4> HessianOf(const TFuncCoef& c) {
    // The diagonal is doubled because A11·x1² has the second derivative 2·A11, while a cross term
    // gives its coefficient once to each mirrored cell. 3·x1² + 4·x1·x2 gives the rows (6, 4) and
    // (4, 0).
    return {{{2 * c.A11, c.A12, c.A13, c.A14},
             {c.A12, 2 * c.A22, c.A23, c.A24},
             {c.A13, c.A23, 2 * c.A33, c.A34},
             {c.A14, c.A24, c.A34, 2 * c.A44}}};
}

// The constant part b of the gradient H·x + b. A0 is left out because it vanishes on
// differentiation.
TVector4 LinearPart(const TFuncCoef& c) {
    return {c.A1, c.A2, c.A3, c.A4};
}

// Whether variable i (0 … 3) has a coefficient of its own or shares one.
bool Contains(const std::array<TVector4, 4>& h, const TVector4& b, int i) {
    // The comparison with zero is exact, so even a tiny coefficient brings its variable into the
    // analysis.
    if (b[i] != 0) return true;
    // Row i is enough because H is symmetric: A34 alone, for example, stands in the rows of both
    // x3 and x4 and brings in both.
    for (int j = 0; j < 4; ++j)
        if (h[i][j] != 0) return true;
    return false;
}

// Sums all four components whatever VarCount is. Variables left out add nothing, since
// eigenvectors and gradients are zero there.
Real Dot(const TVector4& a, const TVector4& b) {
    return ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3];
}

Real Norm(const TVector4& a) {
    return std::sqrt(Dot(a, a));
}

// Valid only after SolveEigenproblem has set the tolerance. The comparison includes equality so
// that H = 0, where the tolerance is itself 0, still has its eigenvalues counted as zero.
bool IsZeroEigen(const TObjectiveAnalysis& a, int k) {
    return std::fabs(a.Eigenvalues[k]) <= a.ZeroTolerance;
}

// H⁺·v over the nonzero eigenvalues: for a gradient it is the move that the
// Newton step would make, restricted to H's range.
TVector4 PseudoInverseTimes(const TObjectiveAnalysis& a, const TVector4& v) {
    TVector4 out{};
    for (int k = 0; k < a.VarCount; ++k) {
        // Skipping these avoids dividing by rounding noise and leaves the flat directions unmoved,
        // which is what makes the result lead to the nearest stationary point.
        if (IsZeroEigen(a, k)) continue;
        // The component of v along this eigenvector, divided by the curvature there: a component
        // of 6 with eigenvalue 2 gives a move of 3.
        const Real c = Dot(a.Eigenvectors[k], v) / a.Eigenvalues[k];
        for (int i = 0; i < 4; ++i) out[i] += c * a.Eigenvectors[k][i];
    }
    return out;
}

// H over the variables contained, and its largest entry.
linalg4::Matrix HessianOverVars(const TObjectiveAnalysis& a, Real& largest) {
    linalg4::Matrix h{};
    largest = 0;
    for (int r = 0; r < a.VarCount; ++r)
        for (int c = 0; c < a.VarCount; ++c) {
            // Packs the chosen rows and columns into the top left corner that linalg4 expects.
            // With Vars = {0, 1, 3}, row 2 of h belongs to x4.
            h[r][c] = a.Hessian[a.Vars[r]][a.Vars[c]];
            largest = std::max(largest, std::fabs(h[r][c]));
        }
    return h;
}

// The eigenproblem of H over the variables contained.
void SolveEigenproblem(TObjectiveAnalysis& a) {
    const int n = a.VarCount;
    Real largest = 0;
    const linalg4::Matrix h = HessianOverVars(a, largest);
    // Relative to the largest entry, so multiplying F by a constant does not change which
    // eigenvalues count as zero. A largest entry of 4 gives 4e-10.
    a.ZeroTolerance = ZeroEigenvalueRelative * largest;
    linalg4::Vector values{};
    linalg4::Matrix vectors{};
    linalg4::SymmetricEigen(n, h, values, vectors);
    for (int k = 0; k < n; ++k) {
        a.Eigenvalues[k] = values[k];
        linalg4::Vector& v = vectors[k];
        // An eigenvector's sign is arbitrary, so the component of largest size is made positive to
        // give a definite answer. The strict comparison keeps the first of equals: (-0.6, 0.6)
        // would turn into (0.6, -0.6).
        int at = 0;
        for (int r = 1; r < n; ++r)
            if (std::fabs(v[r]) > std::fabs(v[at])) at = r;
        if (v[at] < 0)
            for (int r = 0; r < n; ++r) v[r] = -v[r];
        // Moves the packed components back to their places among the four variables. The places of
        // variables left out stay zero, as Dot and PseudoInverseTimes rely on.
        for (int r = 0; r < n; ++r) a.Eigenvectors[k][a.Vars[r]] = v[r];
    }
}

// The kind from the signs of the eigenvalues and, when one is zero, whether
// the gradient's constant part lies in H's range.
void Classify(TObjectiveAnalysis& a, const TVector4& b) {
    int positive = 0, negative = 0;
    a.ZeroEigenCount = 0;
    bool inRange = true;
    // With b = 0 the tolerance is 0 too, and the strict test below then still leaves b in range.
    const Real bTolerance = ZeroEigenvalueRelative * Norm(b);
    for (int k = 0; k < a.VarCount; ++k) {
        if (IsZeroEigen(a, k)) {
            ++a.ZeroEigenCount;
            // No H·x can cancel a part of b along a flat direction, so the gradient never reaches
            // zero. In x1² + x2 the eigenvalue along x2 is 0 and b has the component 1 there.
            if (std::fabs(Dot(a.Eigenvectors[k], b)) > bTolerance) inRange = false;
        } else if (a.Eigenvalues[k] > 0) {
            ++positive;
        } else {
            ++negative;
        }
    }
    // The order of the tests matters. A missing stationary point outranks the signs, a saddle
    // stays a saddle even with zero eigenvalues beside it, and the all-zero case must be caught
    // before the last branch, which would take positive == 0 for a set of maxima.
    if (!inRange)
        a.Kind = ObjectiveKind::Unbounded;
    else if (positive > 0 && negative > 0)
        a.Kind = ObjectiveKind::Saddle;
    else if (a.ZeroEigenCount == a.VarCount)
        a.Kind = ObjectiveKind::Constant;
    else if (a.ZeroEigenCount == 0)
        a.Kind = positive > 0 ? ObjectiveKind::Minimum : ObjectiveKind::Maximum;
    else
        a.Kind = positive > 0 ? ObjectiveKind::MinimumSet : ObjectiveKind::MaximumSet;
}

// The stationary point: H·x = -b solved by elimination with full pivoting when H
// is regular; otherwise the point of the stationary set nearest the start.
void FindStationary(TObjectiveAnalysis& a, const TFuncCoef& coef) {
    a.HasStationary = a.Kind != ObjectiveKind::Unbounded;
    if (!a.HasStationary) return;
    // Variables outside the analysis keep their start values, since the branches below move only
    // those contained.
    a.Stationary = a.Start;
    linalg4::Vector x{};
    Real largest = 0;
    linalg4::Vector rhs{};
    for (int r = 0; r < a.VarCount; ++r) rhs[r] = -LinearPart(coef)[a.Vars[r]];
    // For x1² - 2·x1 + x2² the system is diag(2, 2)·x = (2, 0), giving (1, 0). Should elimination
    // meet a zero pivot, Solve returns false and the eigenvector route below takes over.
    if (a.ZeroEigenCount == 0 && linalg4::Solve(a.VarCount, HessianOverVars(a, largest), rhs, x)) {
        for (int r = 0; r < a.VarCount; ++r) a.Stationary[a.Vars[r]] = x[r];
    } else {
        // The first pass lands on the stationary set up to rounding; the second removes most of
        // the error left, using the gradient at the new point. For x1² from (3, 5) the gradient
        // (6, 0) gives the move (3, 0) and the point (0, 5), with x2 untouched.
        for (int pass = 0; pass < 2; ++pass) {
            const TVector4 move = PseudoInverseTimes(a, GradientAt(coef, a.Stationary));
            for (int i = 0; i < 4; ++i) a.Stationary[i] -= move[i];
        }
    }
    // F has the same value all over a stationary set, so this one number serves as the optimum's
    // value wherever a search ends.
    a.FStationary = ValueAt(coef, a.Stationary);
}

// Direction 0 gives false for every kind, so later stages treat a search with no goal chosen as
// one without an optimum.
bool HasOptimumSought(ObjectiveKind kind, int direction) {
    switch (kind) {
        case ObjectiveKind::Constant:
            return direction != 0;
        case ObjectiveKind::Maximum:
        case ObjectiveKind::MaximumSet:
            return direction > 0;
        case ObjectiveKind::Minimum:
        case ObjectiveKind::MinimumSet:
            return direction < 0;
        default:
            return false;
    }
}

// 1 + d·h·λ per pass for each nonzero eigenvalue: the bound, the best step and
// the factors, then the passes and the halvings.
void Rates(TObjectiveAnalysis& a) {
    // Zero in low means that no eigenvalue has been taken yet. It cannot be mistaken for a real
    // size, because those that pass the test below exceed a tolerance of at least 0.
    Real low = 0, high = 0;
    a.Factor = 0;
    a.FastestFactor = 1;
    for (int k = 0; k < a.VarCount; ++k) {
        if (IsZeroEigen(a, k)) continue;
        const Real size = std::fabs(a.Eigenvalues[k]);
        low = low == 0 ? size : std::min(low, size);
        high = std::max(high, size);
        // Rates runs only when the optimum sought exists, so Direction·λ is negative for each
        // eigenvalue used and the factor equals |1 - h·|λ||. With |λ| = 2 and h = 0.25 it is 0.5.
        const Real factor = std::fabs(1 + a.Direction * a.Step * a.Eigenvalues[k]);
        a.Factor = std::max(a.Factor, factor);
        a.FastestFactor = std::min(a.FastestFactor, factor);
    }
    a.HasRates = high > 0;
    // A constant function has no nonzero eigenvalue; leaving here avoids the divisions by zero
    // below.
    if (!a.HasRates) return;
    a.StepBound = 2 / high;
    // This step makes the slowest and fastest directions shrink equally. For sizes 2 and 8 the
    // bound is 0.25, the best step 0.2, and both |1 - 0.4| and |1 - 1.6| equal 0.6, which is (4 -
    // 1)/(4 + 1).
    a.BestStep = 2 / (low + high);
    const Real kappa = high / low;
    a.BestFactor = (kappa - 1) / (kappa + 1);
    a.Converges = a.Step > 0 && a.Factor < 1;
    // A step equal to the bound counts as too large, because its factor is exactly 1 and the
    // gradient never shrinks. From h = 1 with the bound 0.25 the values 0.5, 0.25 and 0.125
    // follow, so three halvings are needed.
    if (a.Step >= a.StepBound) {
        Real s = a.Step;
        while (s >= a.StepBound) {
            s /= 2;
            ++a.MinHalvings;
        }
    }
}

// The last row's iteration number when |grad F| < E first holds: the gradient
// shrinks by at most q and at least by the fastest factor per pass.
void Passes(TObjectiveAnalysis& a) {
    // Rates returns before setting Converges for a constant function, so that kind is admitted
    // separately.
    const bool converges = a.Kind == ObjectiveKind::Constant || a.Converges;
    if (!converges || !(a.Eps > 0)) return;
    a.HasPasses = true;
    // The pass counts stay 0 when the start already meets the accuracy.
    if (a.StartGradNorm < a.Eps) return;
    const Real ratio = std::log(a.Eps / a.StartGradNorm);  // ≤ 0
    // A factor of 0 clears the gradient in one pass and has no logarithm. Otherwise truncating and
    // adding 1 gives the first whole number above the quotient, as the strict |grad F| < E
    // demands: E/|g0| = 0.001 with q = 0.5 gives 9.97, hence 10. Both factors are below 1 here, so
    // the quotient is not negative.
    const auto count = [&](Real q) {
        return q <= 0 ? 1 : static_cast<int>(ratio / std::log(q)) + 1;
    };
    a.ExpectedPasses = a.Factor <= 0 ? 1 : ratio / std::log(a.Factor);
    a.PassesAtMost = count(a.Factor);
    a.PassesAtLeast = count(a.FastestFactor);
}

}  // namespace

// The closed forms of the objective, summed in the objective's order, on the
// coefficients given rather than the program's.
TVector4 GradientAt(const TFuncCoef& c, const TVector4& x) {
    // Each cross term feeds two components: A12·x1·x2 adds A12·x2 to the first and A12·x1 to the
    // second.
    return {2 * c.A11 * x[0] + c.A12 * x[1] + c.A13 * x[2] + c.A14 * x[3] + c.A1,
            2 * c.A22 * x[1] + c.A12 * x[0] + c.A23 * x[2] + c.A24 * x[3] + c.A2,
            2 * c.A33 * x[2] + c.A13 * x[0] + c.A23 * x[1] + c.A34 * x[3] + c.A3,
            2 * c.A44 * x[3] + c.A14 * x[0] + c.A24 * x[1] + c.A34 * x[2] + c.A4};
}

// Adds squares, cross terms, linear terms and last A0. Floating-point sums depend on order, so
// rearranging the terms can change the last bits.
Real ValueAt(const TFuncCoef& c, const TVector4& x) {
    const Real terms[] = {c.A11 * x[0] * x[0], c.A22 * x[1] * x[1], c.A33 * x[2] * x[2],
                          c.A44 * x[3] * x[3], c.A12 * x[0] * x[1], c.A13 * x[0] * x[2],
                          c.A14 * x[0] * x[3], c.A23 * x[1] * x[2], c.A24 * x[1] * x[3],
                          c.A34 * x[2] * x[3], c.A1 * x[0],         c.A2 * x[1],
                          c.A3 * x[2],         c.A4 * x[3]};
    Real f = 0;
    for (const Real t : terms) f += t;
    return f + c.A0;
}

TObjectiveAnalysis AnalyzeObjective(const TFuncCoef& coef, int direction, Real step, Real eps,
                                    const TVector4& start) {
    TObjectiveAnalysis a;
    // The copy lets CheckSearchEnd evaluate F and its gradient later without being handed the
    // coefficients again.
    a.Coef = coef;
    a.Hessian = HessianOf(coef);
    const TVector4 b = LinearPart(coef);
    // Needs the Hessian filled above. For x1² + x4 this gives Vars = {0, 1, 3} and VarCount = 3,
    // in ascending order.
    for (int i = 0; i < 4; ++i)
        if (i < 2 || Contains(a.Hessian, b, i)) a.Vars[a.VarCount++] = i;
    a.Direction = direction;
    a.Step = step;
    a.Eps = eps;
    a.Start = start;
    SolveEigenproblem(a);
    Classify(a, b);
    FindStationary(a, coef);
    a.HasOptimum = HasOptimumSought(a.Kind, direction);
    a.StartGradNorm = Norm(GradientAt(coef, start));
    // Without the optimum sought, HasRates and Converges keep their false defaults, and Passes
    // below then leaves the counts alone except for a constant function.
    if (a.HasOptimum) Rates(a);
    Passes(a);
    return a;
}

TSearchCheck CheckSearchEnd(const TObjectiveAnalysis& a, const TVector4& end) {
    const TFuncCoef& coef = a.Coef;
    TSearchCheck check;
    check.Known = a.HasOptimum;
    if (!check.Known) return check;
    const TVector4 g = GradientAt(coef, end);
    // Applied to the gradient at the end point, the pseudo-inverse gives the displacement from the
    // nearest optimum. The stored Stationary would not do for a set of optima, as it is nearest to
    // the start, not the end. For x1² ending at (0.1, 7) the gradient (0.2, 0) gives 0.1.
    check.Distance = Norm(PseudoInverseTimes(a, g));
    check.FError = std::fabs(ValueAt(coef, end) - a.FStationary);
    Real low = 0;
    for (int k = 0; k < a.VarCount; ++k)
        if (!IsZeroEigen(a, k))
            low =
                low == 0 ? std::fabs(a.Eigenvalues[k]) : std::min(low, std::fabs(a.Eigenvalues[k]));
    // Dividing the whole gradient by the smallest curvature can only overstate the distance. For a
    // constant function low stays 0 and so does the bound.
    if (low > 0) check.DistanceBound = Norm(g) / low;
    return check;
}

GrowthVerdict GrowthVerdictOf(const TObjectiveAnalysis& a) {
    // StepBound is set only together with HasRates, so both flags must be tested before the step
    // is compared with it.
    if (!a.HasOptimum || !a.HasRates) return GrowthVerdict::Unbounded;
    return a.Step >= a.StepBound ? GrowthVerdict::StepTooLarge : GrowthVerdict::RoundingNoise;
}

StopVerdict StopVerdictOf(const TObjectiveAnalysis& a) {
    // With direction 0 this never answers Optimum, which is why StopNoticeText deals with that
    // case before asking.
    if (a.HasOptimum) return StopVerdict::Optimum;
    return a.Kind == ObjectiveKind::Saddle ? StopVerdict::Saddle : StopVerdict::NoSuchOptimum;
}

std::string AnalysisNumber(Real x) {
    if (x == 0) return "0";  // -0 too
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    std::string s = text;
    const std::size_t e = s.find('e');
    // Plain decimals leave here, as do infinities and NaN, whose text has no letter e.
    if (e == std::string::npos) return s;
    // 1e-05 -> 1E-5
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-') sign = "-";
        exponent.erase(0, 1);
    }
    // Drops leading zeros but keeps the last digit: for an exponent of zeros only, the search
    // finds nothing and size() - 1 limits the erasure.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + sign + exponent;
}

namespace {

std::string Num(Real x) {
    return AnalysisNumber(x);
}

// "x1=1  x2=3" over the variables of the analysis.
std::string PointText(const TObjectiveAnalysis& a, const TVector4& x) {
    std::string s;
    for (int r = 0; r < a.VarCount; ++r) {
        const int i = a.Vars[r];
        if (!s.empty()) s += "  ";
        s += StrCat("x", std::to_string(i + 1), "=", Num(x[i]));
    }
    return s;
}

// "(0.707, -0.707)" over the variables contained.
std::string VectorText(const TObjectiveAnalysis& a, const TVector4& v) {
    std::string s = "(";
    for (int r = 0; r < a.VarCount; ++r) s += (r ? ", " : "") + Num(v[a.Vars[r]]);
    return s + ")";
}

// The dimension is the number of zero eigenvalues. A set of optima also has a nonzero one, so with
// four variables at most the last return serves dimension 3.
std::string SetName(int dimension, bool maxima) {
    const std::string what = maxima ? "максимумов" : "минимумов";
    if (dimension == 1) return "прямая " + what;
    if (dimension == 2) return "плоскость " + what;
    return "пространство " + what + " размерности " + std::to_string(dimension);
}

std::string KindText(const TObjectiveAnalysis& a) {
    switch (a.Kind) {
        case ObjectiveKind::Constant:
            return "постоянная: F не зависит от переменных, любая точка не хуже других";
        case ObjectiveKind::Maximum:
            return "единственный максимум (все L < 0)";
        case ObjectiveKind::Minimum:
            return "единственный минимум (все L > 0)";
        case ObjectiveKind::Saddle:
            return a.ZeroEigenCount == 0
                       ? "седло (L разных знаков): экстремума нет"
                       : "вырожденное седло (L разных знаков и 0): экстремума нет";
        case ObjectiveKind::MaximumSet:
            return "вырожденная (есть L = 0): " + SetName(a.ZeroEigenCount, true);
        case ObjectiveKind::MinimumSet:
            return "вырожденная (есть L = 0): " + SetName(a.ZeroEigenCount, false);
        case ObjectiveKind::Unbounded:
            // When every eigenvalue is zero H itself is zero, so only the linear part remains.
            return a.ZeroEigenCount == a.VarCount
                       ? "линейная: не ограничена ни сверху, ни снизу"
                       : "вырожденная (есть L = 0), grad F нигде не 0: не ограничена";
    }
    return {};
}

// Direction 0 would read as a minimum here; StepLines returns before calling it in that case.
std::string SoughtText(int direction) {
    return direction > 0 ? "максимум" : "минимум";
}

std::string NoOptimumReasonUtf8(const TObjectiveAnalysis& a) {
    if (a.HasOptimum) return {};
    // Tested before the kind, because with no direction chosen HasOptimum is false for any
    // function. Past this point a kind with a maximum means that a minimum was sought, and the
    // reverse.
    if (a.Direction == 0) return "не выбрано, что искать: минимум или максимум";
    switch (a.Kind) {
        case ObjectiveKind::Maximum:
        case ObjectiveKind::MaximumSet:
            return "у функции только максимум, снизу она не ограничена";
        case ObjectiveKind::Minimum:
        case ObjectiveKind::MinimumSet:
            return "у функции только минимум, сверху она не ограничена";
        case ObjectiveKind::Saddle:
            return "седловая функция: ни минимума, ни максимума нет";
        default:
            return "функция не ограничена: ни минимума, ни максимума нет";
    }
}

void FunctionLines(const TObjectiveAnalysis& a, std::vector<std::string>& out) {
    std::string vars;
    for (int r = 0; r < a.VarCount; ++r) vars += (r ? ", x" : "x") + std::to_string(a.Vars[r] + 1);
    out.push_back("Переменные: " + vars);
    out.push_back("Матрица вторых производных H (для квадратичной функции постоянна):");
    for (int r = 0; r < a.VarCount; ++r) {
        std::string row = " ";
        for (int c = 0; c < a.VarCount; ++c) {
            const std::string n = Num(a.Hessian[a.Vars[r]][a.Vars[c]]);
            // Right-aligns to 11 columns, so "4" gets 10 spaces. A number of 11 or more characters
            // still gets one, to keep neighbours apart.
            row += std::string(n.size() < 11 ? 11 - n.size() : 1, ' ') + n;
        }
        out.push_back(row);
    }
    out.push_back("Собственные числа L матрицы H и их направления (собственные векторы):");
    for (int k = 0; k < a.VarCount; ++k)
        out.push_back("  " + Num(a.Eigenvalues[k]) + "  по " + VectorText(a, a.Eigenvectors[k]));
    out.push_back("  (нулём считается L не больше " + Num(a.ZeroTolerance) + " по модулю)");
    out.push_back("Вид: " + KindText(a));
    if (a.HasStationary) {
        const bool unique = a.ZeroEigenCount == 0;
        out.push_back(std::string(unique ? "Стационарная точка (grad F = 0): "
                                         : "Ближайшая к началу стационарная точка: ") +
                      PointText(a, a.Stationary));
        out.push_back("F в ней = " + Num(a.FStationary));
    } else {
        out.push_back("Стационарной точки нет: grad F нигде не обращается в нуль");
    }
}

void StepLines(const TObjectiveAnalysis& a, std::vector<std::string>& out) {
    if (a.Direction == 0) {
        out.push_back("Не выбрано, что искать: минимум или максимум.");
        return;
    }
    out.push_back("Ищется " + SoughtText(a.Direction) + ": шаг h = " + Num(a.Step) +
                  ", точность E = " + Num(a.Eps));
    out.push_back("Начальная точка: " + PointText(a, a.Start));
    if (!a.HasOptimum) {
        out.push_back("Искомого " + std::string(a.Direction > 0 ? "максимума" : "минимума") +
                      " нет: " + NoOptimumReasonUtf8(a) + ".");
        return;
    }
    out.push_back("|grad F| в начале = " + Num(a.StartGradNorm));
    // An optimum without rates means a constant function, whose step bound and factors were never
    // computed.
    if (!a.HasRates) {
        out.push_back("Функция постоянна: поиск кончается на первой строке.");
        return;
    }
    out.push_back("Постоянный шаг сходится при 0 < h < " + Num(a.StepBound) + " = 2/|L|макс");
    out.push_back("Лучший постоянный шаг " + Num(a.BestStep) + " = 2/(|L|мин + |L|макс),");
    out.push_back("  с ним за проход |grad F| умножается самое большее на " + Num(a.BestFactor));
    out.push_back("При h = " + Num(a.Step) + " множитель q = " + Num(a.Factor) + ": " +
                  (a.Converges ? "сходится" : "не сходится"));
    out.push_back("  (q = max|1 - h·|L||: за проход |grad F| умножается не больше чем на q)");
    if (a.MinHalvings > 0)
        out.push_back("Шаг не меньше границы: расходится; делений шага пополам нужно от " +
                      std::to_string(a.MinHalvings));
    if (a.HasPasses) {
        // The counts are still 0 in this case, so the range of iterations is not printed.
        if (a.StartGradNorm < a.Eps)
            out.push_back("Уже в начале |grad F| < E: поиск кончается на первой строке.");
        else
            out.push_back("Итераций до |grad F| < E: от " + std::to_string(a.PassesAtLeast) +
                          " до " + std::to_string(a.PassesAtMost) +
                          " (log(E/|grad F|)/log q = " + Num(a.ExpectedPasses) + ")");
    }
}

void CheckLines(const TObjectiveAnalysis& a, const TSearchCheck& check,
                std::vector<std::string>& out) {
    if (!check.Known) return;
    out.push_back("");
    out.push_back("Конец поиска: до " +
                  std::string(a.ZeroEigenCount == 0 ? "оптимума " : "ближайшего оптимума ") +
                  Num(check.Distance) + ", |F - F*| = " + Num(check.FError));
    // The bound is 0 for a constant function or when the end gradient is exactly zero; the line is
    // then left out.
    if (check.DistanceBound > 0)
        out.push_back("  (расстояние не больше |grad F|/|L|мин = " + Num(check.DistanceBound) +
                      ")");
}

}  // namespace

std::string GrowthNoticeText(const TObjectiveAnalysis& a) {
    switch (GrowthVerdictOf(a)) {
        case GrowthVerdict::StepTooLarge:
            return cp866::FromUtf8("\rШаг h = " + Num(a.Step) +
                                   " слишком велик\rдля этой функции:\r" +
                                   "метод сходится при h < " + Num(a.StepBound) + " !");
        case GrowthVerdict::RoundingNoise:
            return cp866::FromUtf8(
                "\rФункция ограничена:\r|grad F| вырос от ошибок округления.\r"
                "Возьмите точность E больше !");
        case GrowthVerdict::Unbounded:
            break;
    }
    return cp866::FromUtf8("\rФункция\rне ограничена !");
}

std::string StopNoticeText(const TObjectiveAnalysis& a) {
    // Must come before the verdict, which would otherwise report a missing optimum although none
    // was asked for.
    if (a.Direction == 0) return {};
    const std::string notWhat = a.Direction > 0 ? "\rЭто не максимум:\r" : "\rЭто не минимум:\r";
    switch (StopVerdictOf(a)) {
        case StopVerdict::Saddle:
            return cp866::FromUtf8(notWhat + "точка седловая,\rэкстремума у функции нет !");
        case StopVerdict::NoSuchOptimum:
            return cp866::FromUtf8(notWhat + "|grad F| < E, но функция\rне ограничена " +
                                   (a.Direction > 0 ? "сверху !" : "снизу !"));
        case StopVerdict::Optimum:
            break;
    }
    return {};
}

std::string NoOptimumReason(const TObjectiveAnalysis& a) {
    return cp866::FromUtf8(NoOptimumReasonUtf8(a));
}

std::vector<std::string> AnalysisLines(const TObjectiveAnalysis& a, const TSearchCheck* check) {
    std::vector<std::string> lines;
    FunctionLines(a, lines);
    lines.push_back("");
    StepLines(a, lines);
    if (check) CheckLines(a, *check, lines);
    // Converts each line once, at the very end. The helpers must therefore add UTF-8 only, which
    // is why StepLines takes NoOptimumReasonUtf8 and not the converted NoOptimumReason.
    for (std::string& line : lines) line = cp866::FromUtf8(line);
    return lines;
}
