/*
 * Checks the closed-form analysis of quadratic objectives against hand-worked answers, against its
 * own defining equations and against real runs of the gradient search. Each objective is usually
 * parsed from text into coefficients and handed to AnalyzeObjective with a direction (1 for a
 * maximum, -1 for a minimum), a step, a gradient threshold and a start point. The tests then read
 * the result, or pass it on to the verdict and text functions. Tests that run GradientSearch go
 * through the shared Objective() and Search() state, so they start the units and fill that state
 * again before every run.
 */
#include "app/core/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "support/cp866.h"
#include "support/lists.h"

namespace {

// Goes through the shared objective: ObjectiveInit runs first, then the parse fills FuncCoef. The
// coefficients are returned by value, so a later call does not change a result already taken. A
// text that fails to parse is reported but does not stop the test.
TFuncCoef Parsed(const char* text) {
    ObjectiveInit();
    EXPECT_TRUE(ParseObjective(text).Ok) << text;
    return Objective().FuncCoef;
}

constexpr TVector4 Ones{1, 1, 1, 1};

// Lets a failed comparison print the kind by name instead of a number. The switch has no default,
// so "?" comes back only for a value outside the listed kinds.
const char* KindName(ObjectiveKind k) {
    switch (k) {
        case ObjectiveKind::Constant:
            return "Constant";
        case ObjectiveKind::Maximum:
            return "Maximum";
        case ObjectiveKind::Minimum:
            return "Minimum";
        case ObjectiveKind::Saddle:
            return "Saddle";
        case ObjectiveKind::MaximumSet:
            return "MaximumSet";
        case ObjectiveKind::MinimumSet:
            return "MinimumSet";
        case ObjectiveKind::Unbounded:
            return "Unbounded";
    }
    return "?";
}

// One function with what was worked out for it by hand.
struct KindCase {
    const char* objective;
    // 1 looks for a maximum, -1 for a minimum.
    int direction;
    ObjectiveKind kind;
    // How many eigenvalues count as zero under the analysis's tolerance; they need not be exactly
    // 0, as the 2e-11 row shows.
    int zeroEigen;
    std::vector<Real> eigenvalues;  // ascending, over x1, x2 (and x3, x4 when named)
    bool hasStationary;
    TVector4 stationary;  // the one nearest (1, 1, 1, 1) for a set
    Real fStationary;
    // True only when the stationary point is an optimum in the direction sought, so it can be
    // false while hasStationary is true.
    bool hasOptimum;
};

// Rows that repeat a function with the other direction show that kind, eigenvalues and stationary
// point belong to the function alone; only hasOptimum changes. Coordinates the function does not
// fix keep their start value 1. In the last two rows the tolerance is 2e-10 * 2 = 4e-10: 2e-9 lies
// above it and gives a single minimum, 2e-11 lies below it and gives a set, whose nearest point
// (0, 1) has F = 1e-11.
const KindCase KindCases[] = {
    // -x1^2-2*x2^2 + linear: H = diag(-2, -4); x* = (2/2, 12/4) = (1, 3); F = 3+2+36-1-18.
    {"F=3+2*x1+12*x2-x1^2-2*x2^2",
     1,
     ObjectiveKind::Maximum,
     0,
     {-4, -2},
     true,
     {1, 3, 1, 1},
     22,
     true},
    {"F=3+2*x1+12*x2-x1^2-2*x2^2",
     -1,
     ObjectiveKind::Maximum,
     0,
     {-4, -2},
     true,
     {1, 3, 1, 1},
     22,
     false},
    {"F=x1^2+x2^2", -1, ObjectiveKind::Minimum, 0, {2, 2}, true, {0, 0, 1, 1}, 0, true},
    {"F=x1^2-x2^2", -1, ObjectiveKind::Saddle, 0, {-2, 2}, true, {0, 0, 1, 1}, 0, false},
    {"F=x1^2-x2^2", 1, ObjectiveKind::Saddle, 0, {-2, 2}, true, {0, 0, 1, 1}, 0, false},
    // x2 free: the line x1 = 0, nearest to the start (1, 1) at (0, 1).
    {"F=x1^2", -1, ObjectiveKind::MinimumSet, 1, {0, 2}, true, {0, 1, 1, 1}, 0, true},
    {"F=x1^2", 1, ObjectiveKind::MinimumSet, 1, {0, 2}, true, {0, 1, 1, 1}, 0, false},
    // (x1+x2)^2 - 2(x1+x2): minima on x1 + x2 = 1; nearest to (1, 1) is (0.5, 0.5); F = -1.
    {"F=x1^2+2*x1*x2+x2^2-2*x1-2*x2",
     -1,
     ObjectiveKind::MinimumSet,
     1,
     {0, 4},
     true,
     {0.5, 0.5, 1, 1},
     -1,
     true},
    // x1^2 + x2: the gradient's x2 part is 1 everywhere.
    {"F=x1^2+x2", -1, ObjectiveKind::Unbounded, 1, {0, 2}, false, {}, 0, false},
    {"F=x1", -1, ObjectiveKind::Unbounded, 2, {0, 0}, false, {}, 0, false},
    {"F=x1", 1, ObjectiveKind::Unbounded, 2, {0, 0}, false, {}, 0, false},
    {"F=5", 1, ObjectiveKind::Constant, 2, {0, 0}, true, {1, 1, 1, 1}, 5, true},
    // x3 named: three variables; x3 free between two minima directions.
    {"F=x1^2+x2^2-x3^2", 1, ObjectiveKind::Saddle, 0, {-2, 2, 2}, true, {0, 0, 0, 1}, 0, false},
    // Where the zero tolerance lies: 2e-10 of the largest coefficient of H (2).
    {"F=x1^2+0.000000001*x2^2",
     -1,
     ObjectiveKind::Minimum,
     0,
     {2e-9, 2},
     true,
     {0, 0, 1, 1},
     0,
     true},
    {"F=x1^2+0.00000000001*x2^2",
     -1,
     ObjectiveKind::MinimumSet,
     1,
     {2e-11, 2},
     true,
     {0, 1, 1, 1},
     1e-11,
     true},
};

TEST(AnalysisKinds, HandWorkedFunctions) {
    for (const KindCase& c : KindCases) {
        SCOPED_TRACE(std::string(c.objective) + (c.direction > 0 ? " max" : " min"));
        const TObjectiveAnalysis a =
            AnalyzeObjective(Parsed(c.objective), c.direction, 0.1, 0.1, Ones);
        EXPECT_STREQ(KindName(a.Kind), KindName(c.kind));
        EXPECT_EQ(a.ZeroEigenCount, c.zeroEigen);
        // Has to stop the test on a mismatch, because the loop below indexes the expected list up
        // to a.VarCount and would read past its end.
        ASSERT_EQ(a.VarCount, static_cast<int>(c.eigenvalues.size()));
        for (int k = 0; k < a.VarCount; ++k)
            EXPECT_NEAR(a.Eigenvalues[k], c.eigenvalues[k], 1e-12) << "eigenvalue " << k;
        EXPECT_EQ(a.HasStationary, c.hasStationary);
        // Rows without a stationary point hold only zeros in these fields, so there is nothing to
        // compare.
        if (c.hasStationary) {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.Stationary[i], c.stationary[i], 1e-12) << i;
            EXPECT_NEAR(a.FStationary, c.fStationary, 1e-12);
        }
        EXPECT_EQ(a.HasOptimum, c.hasOptimum);
    }
}

// Eigenvectors: unit, H·v = λ·v, and zero outside the variables of the analysis.
TEST(AnalysisKinds, EigenvectorsSatisfyTheirEquation) {
    // Over x1, x2, x3 the Hessian has the diagonal 6, 2, 8, with 2 for x1,x2 and -1 for x1,x3. x4
    // is not named, hence three variables and an exact zero in the last component below.
    const TFuncCoef coef = Parsed("F=3*x1^2+2*x1*x2+x2^2-x1*x3+4*x3^2");
    const TObjectiveAnalysis a = AnalyzeObjective(coef, -1, 0.1, 0.1, Ones);
    ASSERT_EQ(a.VarCount, 3);
    for (int k = 0; k < 3; ++k) {
        const TVector4& v = a.Eigenvectors[k];
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]), 1, 1e-12);
        EXPECT_EQ(v[3], 0);
        // Runs over all four rows, not three, so a stray Hessian entry in the row of the unused x4
        // would also show.
        for (int i = 0; i < 4; ++i) {
            Real hv = 0;
            for (int j = 0; j < 4; ++j) hv += a.Hessian[i][j] * v[j];
            EXPECT_NEAR(hv, a.Eigenvalues[k] * v[i], 1e-12) << k << "," << i;
        }
    }
}

TEST(AnalysisRates, DefaultFunction) {
    const TObjectiveAnalysis a =
        AnalyzeObjective(Parsed("F=3+2*x1+12*x2-x1^2-2*x2^2"), 1, 0.1, 0.1, Ones);
    EXPECT_DOUBLE_EQ(a.StepBound, 0.5);  // 2/4
    // The step that shrinks both ends of the spectrum equally: 2 / (2 + 4). The factor there is (4
    // - 2) / (4 + 2), again 1/3.
    EXPECT_DOUBLE_EQ(a.BestStep, 1.0 / 3);
    EXPECT_DOUBLE_EQ(a.BestFactor, 1.0 / 3);  // kappa = 2
    EXPECT_DOUBLE_EQ(a.Factor, 0.8);          // max(|1-0.2|, |1-0.4|)
    // The smaller of |1 - 0.2| and |1 - 0.4|: the error along the steepest axis shrinks fastest,
    // which gives the lower limit on the passes.
    EXPECT_DOUBLE_EQ(a.FastestFactor, 0.6);
    EXPECT_TRUE(a.Converges);
    EXPECT_DOUBLE_EQ(a.StartGradNorm, 8);  // g = (2-2, 12-4)
    // log(0.1/8)/log 0.8 = 19.64; by the fastest factor 8.58: the last row is 9 … 20.
    EXPECT_NEAR(a.ExpectedPasses, std::log(0.0125) / std::log(0.8), 1e-12);
    EXPECT_EQ(a.PassesAtMost, 20);
    EXPECT_EQ(a.PassesAtLeast, 9);
    EXPECT_EQ(a.MinHalvings, 0);
}

// Steps against the bound: q, convergence and the halvings the step needs.
struct StepCase {
    const char* objective;
    int direction;
    Real step;
    // bound is 2 / |L|max; factor is the largest |1 - step * |L|| over the nonzero eigenvalues L.
    Real bound, factor;
    bool converges;
    int minHalvings;
};

// Convergence needs a step strictly below the bound, so a step equal to it still takes one
// halving. For x1^2+10*x2^2 the eigenvalues are 2 and 20: the bound is 2/20 = 0.1, the factor at
// 0.11 is |1 - 2.2| = 1.2, and one halving gives 0.055. In the last row, counting the zero
// eigenvalue would raise the factor from 0.2 to 1.
const StepCase StepCases[] = {
    {"F=x1^2+x2^2", -1, 0.5, 1, 0, true, 0},  // one pass lands on the minimum
    {"F=x1^2+x2^2", -1, 0.75, 1, 0.5, true, 0},
    {"F=x1^2+x2^2", -1, 1, 1, 1, false,
     1},  // the bound itself: the zigzag neither grows nor shrinks
    {"F=x1^2+x2^2", -1, 3.5, 1, 6, false, 2},  // 3.5 -> 1.75 -> 0.875
    {"F=x1^2+10*x2^2", -1, 0.11, 0.1, 1.2, false, 1},
    {"-x1^2", 1, 1.1, 1, 1.2, false, 1},
    {"F=x1^2", -1, 0.4, 1, 0.2, true, 0},  // the zero eigenvalue of x2 plays no part
};

TEST(AnalysisRates, StepsAgainstTheBound) {
    for (const StepCase& c : StepCases) {
        SCOPED_TRACE(std::string(c.objective) + " h=" + std::to_string(c.step));
        const TObjectiveAnalysis a =
            AnalyzeObjective(Parsed(c.objective), c.direction, c.step, 0.1, Ones);
        // Rates are expected for steps that diverge too: they depend on the optimum existing, not
        // on the step being small enough.
        ASSERT_TRUE(a.HasRates);
        EXPECT_NEAR(a.StepBound, c.bound, 1e-12);
        EXPECT_NEAR(a.Factor, c.factor, 1e-12);
        EXPECT_EQ(a.Converges, c.converges);
        EXPECT_EQ(a.MinHalvings, c.minHalvings);
    }
}

TEST(AnalysisRates, NoneWithoutTheOptimumSought) {
    // None of these has a minimum: the first falls without limit along x2, the second along x1,
    // the third along x2. Growth of the search is therefore blamed on the function, not on the
    // step.
    for (const char* f : {"F=x1^2-x2^2", "F=x1", "F=x1^2+x2"}) {
        const TObjectiveAnalysis a = AnalyzeObjective(Parsed(f), -1, 0.1, 0.1, Ones);
        EXPECT_FALSE(a.HasRates) << f;
        EXPECT_FALSE(a.HasPasses) << f;
        EXPECT_EQ(GrowthVerdictOf(a), GrowthVerdict::Unbounded) << f;
    }
}

// A four-variable function with cross terms: the solve checked by substituting back.
TEST(AnalysisSolve, FourVariablesWithCrossTerms) {
    const TFuncCoef coef =
        Parsed("F=2*x1^2+3*x2^2+4*x3^2+5*x4^2+x1*x2+x1*x3-x2*x4+x3*x4-x1+2*x2-3*x3+4*x4+7");
    const TObjectiveAnalysis a = AnalyzeObjective(coef, -1, 0.1, 0.1, Ones);
    ASSERT_EQ(a.VarCount, 4);
    EXPECT_EQ(a.Kind, ObjectiveKind::Minimum);
    const TVector4 g = GradientAt(coef, a.Stationary);
    // The rounding left in the gradient grows with the linear coefficients -1, 2, -3, 4, so the
    // tolerance is scaled by their length, sqrt(30).
    const Real scale = std::sqrt(1.0 + 4 + 9 + 16);  // |b|
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::fabs(g[i]), 1e-12 * scale) << i;
    // Every other point is higher.
    for (int i = 0; i < 4; ++i) {
        // Moving one coordinate by 1e-3 from the minimum raises F by its square coefficient times
        // 1e-6, at least 2e-6 here, which is far above the rounding error.
        TVector4 x = a.Stationary;
        x[i] += 1e-3;
        EXPECT_GT(ValueAt(coef, x), a.FStationary);
    }
}

// A search that halves its step and converges: the halvings it made are at
// least those the analysis says the step needs, and the last step is below the bound.
TEST(AnalysisSolve, HalvingsOfAConvergedSearch) {
    struct Case {
        const char* objective;
        int direction;
        TVector4 start;
        Real step;
    };
    // The bounds are 1, 1 and 0.5, so the halvings needed are 1 (1.1 to 0.55), 2 (3.5 to 0.875)
    // and 1 (0.6 to 0.3).
    const Case cases[] = {{"-x1^2", 1, {1, 1, 1, 1}, 1.1},
                          {"F=x1^2+x2^2", -1, {1, 2, 1, 1}, 3.5},
                          {"F=3+2*x1+12*x2-x1^2-2*x2^2", 1, {1, 1, 1, 1}, 0.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective);
        ListsInit();
        SearchInit();
        ReportInit();
        // The right side is evaluated first, so the ObjectiveInit inside Parsed has run before the
        // coefficients are stored.
        Objective().FuncCoef = Parsed(c.objective);
        Search().SearchState.XStart = c.start;
        Search().SearchState.X = c.start;
        Search().SearchState.Eps = 0.01;
        Search().SearchState.StartStep = Search().SearchState.Step = c.step;
        Search().SearchState.Direction = static_cast<std::int16_t>(c.direction);
        // Takes the original step from the case, not from SearchState, whose Step holds the halved
        // value once the search is over.
        const TObjectiveAnalysis a =
            AnalyzeObjective(Objective().FuncCoef, c.direction, c.step, 0.01, c.start);
        TSearchPath path;
        TPathRecorder way(path);
        ASSERT_EQ(GradientSearch(Objective().FuncCoef, Search().SearchState, way),
                  SearchOutcome::Converged);
        // Only a lower limit: the search may halve more often than the bound alone demands.
        EXPECT_GE(static_cast<int>(path.Halvings.size()), a.MinHalvings);
        // Keeps the check above from passing emptily: with 0 needed halvings, every search would
        // satisfy it.
        EXPECT_GE(a.MinHalvings, 1);
        EXPECT_LT(Search().SearchState.Step, a.StepBound);
    }
}

TEST(AnalysisVerdicts, GrowthAndStop) {
    const TObjectiveAnalysis tooLarge =
        AnalyzeObjective(Parsed("F=x1^2+10*x2^2"), -1, 0.11, 0.1, {10, 1, 1, 1});
    EXPECT_EQ(GrowthVerdictOf(tooLarge), GrowthVerdict::StepTooLarge);
    EXPECT_EQ(AnalyzeObjective(Parsed("F=x1^2+10*x2^2"), -1, 0.05, 0.1, Ones).MinHalvings, 0);
    // The step 0.05 is below the bound 0.1, so the exact iteration cannot grow and only rounding
    // is left as the cause.
    EXPECT_EQ(GrowthVerdictOf(AnalyzeObjective(Parsed("F=x1^2+10*x2^2"), -1, 0.05, 0.1, Ones)),
              GrowthVerdict::RoundingNoise);
    EXPECT_EQ(GrowthVerdictOf(AnalyzeObjective(Parsed("F=x1^2"), 1, 0.1, 0.1, Ones)),
              GrowthVerdict::Unbounded);
    // From (1, 0) the x2 part of the gradient is 0, so the descent stays on the x1 axis and runs
    // into the saddle at the origin.
    EXPECT_EQ(StopVerdictOf(AnalyzeObjective(Parsed("F=x1^2-x2^2"), -1, 0.1, 0.1, {1, 0, 1, 1})),
              StopVerdict::Saddle);
    EXPECT_EQ(StopVerdictOf(AnalyzeObjective(Parsed("F=x1^2+x2^2"), -1, 0.1, 0.1, Ones)),
              StopVerdict::Optimum);
    // The gradient is 0.01 everywhere, already below the threshold 0.1, so a search stops although
    // F has no minimum.
    EXPECT_EQ(StopVerdictOf(AnalyzeObjective(Parsed("F=0.01*x1"), -1, 0.1, 0.1, Ones)),
              StopVerdict::NoSuchOptimum);
}

TEST(AnalysisText, NumbersAndLines) {
    const std::pair<Real, const char*> numbers[] = {
        {22, "22"},     {-0.0, "0"},        {1.0 / 3, "0.333333"},
        {1e-5, "1E-5"}, {2.5e12, "2.5E12"}, {-0.125, "-0.125"}};
    for (const auto& [x, text] : numbers) EXPECT_EQ(AnalysisNumber(x), text);

    const TFuncCoef coef = Parsed("F=3+2*x1+12*x2-x1^2-2*x2^2");
    const TObjectiveAnalysis a = AnalyzeObjective(coef, 1, 0.1, 0.1, Ones);
    // The end point misses the maximum (1, 3) by 0.02 in x2, so F falls short by 2 * 0.02^2 =
    // 0.0008; both numbers are looked for in the text below.
    const TSearchCheck check = CheckSearchEnd(a, {1, 2.98, 1, 1});
    std::string all;
    for (const std::string& line : AnalysisLines(a, &check)) {
        EXPECT_EQ(line.find('?'), std::string::npos) << cp866::ToUtf8(line);
        all += cp866::ToUtf8(line) + "\n";
    }
    // The lines were recoded to UTF-8 above so that they can be compared with these literals.
    for (const char* piece :
         {"Вид: единственный максимум", "x1=1  x2=3", "F в ней = 22", "0 < h < 0.5 = 2/|L|макс",
          "Лучший постоянный шаг 0.333333", "При h = 0.1 множитель q = 0.8: сходится", "от 9 до 20",
          "до оптимума 0.02,", "|F - F*| = 0.0008"})
        EXPECT_NE(all.find(piece), std::string::npos) << piece << "\n" << all;
}

// Random well-posed problems: H = Q·diag(λ)·Qᵀ definite, a step below the bound.
// The search's end lies within |grad F|/|λ|min < E/|λ|min of the exact optimum,
// and with no halving the last row's iteration number lies in the range the
// analysis gives (one pass of slack either way for rounding at the threshold).
TEST(AnalysisProperty, RandomDefiniteProblems) {
    // The fixed seed repeats the same problems from run to run, so the trial number in a failure
    // message is enough to find the case again with the same standard library.
    std::mt19937 random(2027);
    std::uniform_real_distribution<Real> unit(-1, 1);
    std::uniform_real_distribution<Real> size(0.5, 5);
    for (int trial = 0; trial < 200; ++trial) {
        // Four trials in a row cover every pairing of two or four variables with minimum or
        // maximum.
        const int n = trial % 2 == 0 ? 2 : 4;
        const int direction = trial % 4 < 2 ? -1 : 1;
        // Q from Gram-Schmidt on random vectors.
        std::array<TVector4, 4> q{};
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < n; ++i) q[k][i] = unit(random);
            // Subtracts the projection on each earlier vector from the already reduced one; those
            // vectors have unit length, so d needs no division.
            for (int j = 0; j < k; ++j) {
                Real d = 0;
                for (int i = 0; i < n; ++i) d += q[k][i] * q[j][i];
                for (int i = 0; i < n; ++i) q[k][i] -= d * q[j][i];
            }
            Real len = 0;
            for (int i = 0; i < n; ++i) len += q[k][i] * q[k][i];
            for (int i = 0; i < n; ++i) q[k][i] /= std::sqrt(len);
        }
        TVector4 lambda{};
        // The sign makes H negative definite for a maximum and positive definite for a minimum,
        // with magnitudes between 0.5 and 5.
        for (int k = 0; k < n; ++k) lambda[k] = -direction * size(random);
        Real h[4][4] = {};
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) h[i][j] += q[k][i] * lambda[k] * q[k][j];
        TFuncCoef c;
        // The second derivative of A11*x1^2 is 2*A11, so diagonal entries are halved, while a
        // cross term A12*x1*x2 gives A12 itself. H is symmetric, so its upper triangle is enough.
        c.A11 = h[0][0] / 2, c.A22 = h[1][1] / 2, c.A33 = h[2][2] / 2, c.A44 = h[3][3] / 2;
        c.A12 = h[0][1], c.A13 = h[0][2], c.A14 = h[0][3];
        c.A23 = h[1][2], c.A24 = h[1][3], c.A34 = h[2][3];
        c.A1 = 5 * unit(random), c.A2 = 5 * unit(random);
        if (n == 4) c.A3 = 5 * unit(random), c.A4 = 5 * unit(random);
        c.A0 = unit(random);
        TVector4 start{};
        // All four coordinates are set even for two variables: the distance below also covers x3
        // and x4, so the search and the analysis must both leave those at their start.
        for (int i = 0; i < 4; ++i) start[i] = 3 * unit(random);

        Real largest = 0;
        for (int k = 0; k < n; ++k) largest = std::max(largest, std::fabs(lambda[k]));
        // Between 5 and 95 percent of the bound 2 / |L|max; for a largest magnitude of 5 the bound
        // is 0.4 and the step lies in 0.02 to 0.38.
        const Real step = (2 / largest) * (0.05 + 0.9 * (unit(random) + 1) / 2);
        const Real startNorm = std::sqrt([&] {
            const TVector4 g = GradientAt(c, start);
            return g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3];
        }());
        // Between 1e-1 and 1e-5 of the starting gradient norm, so the start never meets the
        // threshold and at least one pass is needed.
        const Real eps = startNorm * std::pow(10.0, -1 - 4 * (unit(random) + 1) / 2);

        const TObjectiveAnalysis a = AnalyzeObjective(c, direction, step, eps, start);
        SCOPED_TRACE("trial " + std::to_string(trial) + " n=" + std::to_string(n));
        ASSERT_EQ(a.Kind, direction > 0 ? ObjectiveKind::Maximum : ObjectiveKind::Minimum);
        ASSERT_TRUE(a.Converges);

        ListsInit();
        SearchInit();
        ReportInit();
        Objective().FuncCoef = c;
        Search().SearchState.XStart = Search().SearchState.X = start;
        Search().SearchState.Eps = eps;
        Search().SearchState.StartStep = Search().SearchState.Step = step;
        Search().SearchState.Direction = static_cast<std::int16_t>(direction);
        TSearchPath path;
        TPathRecorder way(path);
        ASSERT_EQ(GradientSearch(Objective().FuncCoef, Search().SearchState, way),
                  SearchOutcome::Converged);
        // The predicted range of passes assumes a constant step, so a halving would make the
        // comparisons of IterCount below meaningless.
        ASSERT_TRUE(path.Halvings.empty());

        const TVector4& end = Search().SearchState.XRow;
        Real distance = 0;
        for (int i = 0; i < 4; ++i)
            distance += (end[i] - a.Stationary[i]) * (end[i] - a.Stationary[i]);
        distance = std::sqrt(distance);
        Real smallest = 1e300;
        for (int k = 0; k < n; ++k) smallest = std::min(smallest, std::fabs(lambda[k]));
        // The gradient is H * (x - x*), and H stretches any vector by at least |L|min, so the
        // distance is at most GNorm / |L|min. The small relative and absolute terms allow for
        // rounding.
        EXPECT_LE(distance, Search().SearchState.GNorm / smallest * (1 + 1e-9) + 1e-12);
        EXPECT_LT(distance, eps / smallest);
        EXPECT_GE(Search().SearchState.IterCount, a.PassesAtLeast - 1);
        EXPECT_LE(Search().SearchState.IterCount, a.PassesAtMost + 1);
    }
}

}  // namespace
