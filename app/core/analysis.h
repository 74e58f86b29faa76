// The analysis of the objective: what the quadratic is, where its optimum lies,
// which fixed steps converge to it and how fast. For a quadratic all of it is
// exact and follows from the fifteen coefficients alone: the matrix of second
// derivatives H is constant, the gradient is g(x) = H·x + b with b = (A1 … A4),
// and the fixed-step method moves the gradient by g' = (I + d·h·H)·g (d = +1 for
// a maximum, -1 for a minimum), so each eigenvalue λ of H contributes the factor
// 1 + d·h·λ per pass.
//
// Everything is over the variables of the function: x1 and x2 always (the
// program's functions are of two or four variables, so F = x1^2 has a line of
// minima in the plane x1, x2), and x3, x4 when a coefficient names them. The
// others never move in a search and play no part. Vectors are always four long,
// zero (eigenvectors) or the start value (points) in the variables left out.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "support/real48.h"

// What the quadratic is.
enum class ObjectiveKind {
    Constant,    // F does not change (H = 0, b = 0): every point is as good as any
    Maximum,     // all eigenvalues below zero: one maximum
    Minimum,     // all eigenvalues above zero: one minimum
    Saddle,      // eigenvalues of both signs: no extremum
    MaximumSet,  // zero eigenvalues, the others below zero, b in H's range: a line or plane of
                 // maxima
    MinimumSet,  // the same with the others above zero: a line or plane of minima
    Unbounded,   // no stationary point: linear (H = 0, b ≠ 0), or b outside H's range
};

using TVector4 = std::array<Real, 4>;

struct TObjectiveAnalysis {
    // --- The function (from the coefficients alone) ---
    TFuncCoef Coef;
    // The variables of the analysis, 0 … 3 ascending; the first VarCount count.
    int VarCount = 0;
    std::array<int, 4> Vars{};
    // H over all four variables: H[i][i] = 2·Aii, H[i][j] = Aij.
    std::array<TVector4, 4> Hessian{};
    // The eigenvalues of H over the variables contained, ascending (the first
    // VarCount count), and their unit eigenvectors (each with its largest
    // component positive).
    TVector4 Eigenvalues{};
    std::array<TVector4, 4> Eigenvectors{};
    // |λ| at or below this counts as zero: a fixed multiple of the largest
    // second-derivative coefficient (ZeroEigenvalueRelative).
    Real ZeroTolerance = 0;
    int ZeroEigenCount = 0;  // the dimension of the set of optima (MaximumSet, MinimumSet)
    ObjectiveKind Kind = ObjectiveKind::Constant;
    // A point where the gradient is zero, when there is one: the only one for
    // Maximum, Minimum and a nondegenerate Saddle; else the one nearest the start
    // point. F there.
    bool HasStationary = false;
    TVector4 Stationary{};
    Real FStationary = 0;

    // --- The search asked for (direction, step, accuracy, start point) ---
    int Direction = 0;  // +1 maximum, -1 minimum, 0 none chosen
    Real Step = 0, Eps = 0;
    TVector4 Start{};
    // Whether the function has the optimum sought: a maximum (or a set of them)
    // for +1, a minimum (or a set) for -1; any point for a constant function.
    bool HasOptimum = false;
    // The following hold only when HasRates: the function has the optimum sought
    // and at least one nonzero eigenvalue.
    bool HasRates = false;
    Real StepBound = 0;   // 2/|λ|max: the fixed step converges for h below it
    Real BestStep = 0;    // 2/(|λ|min + |λ|max), over the nonzero eigenvalues
    Real BestFactor = 0;  // (κ-1)/(κ+1), κ = |λ|max/|λ|min: q at the best step
    // q = max |1 - h·|λ|| for the step given (the slowest direction), and the
    // smallest such factor (the fastest).
    Real Factor = 0, FastestFactor = 0;
    bool Converges = false;  // q < 1
    // |grad F| at the start point.
    Real StartGradNorm = 0;
    // Passes until |grad F| < E, when Converges: the last row's iteration number
    // lies in [PassesAtLeast, PassesAtMost]; ExpectedPasses is
    // log(E/|g0|)/log q (0 when the start already meets E).
    bool HasPasses = false;
    Real ExpectedPasses = 0;
    int PassesAtLeast = 0, PassesAtMost = 0;
    // When the step is at or above the bound: how many halvings it needs at
    // least to come under it (0 otherwise).
    int MinHalvings = 0;
};

// |λ| ≤ this × max |H[i][j]| counts as a zero eigenvalue; b's part outside H's
// range counts as zero at or below this × |b|.
inline constexpr Real ZeroEigenvalueRelative = 1e-10;

// The analysis of `coef` for a search in `direction` with step h from `start`
// with accuracy `eps`.
TObjectiveAnalysis AnalyzeObjective(const TFuncCoef& coef, int direction, Real step, Real eps,
                                    const TVector4& start);

// Where a finished search ended, against the exact optimum.
struct TSearchCheck {
    bool Known = false;  // the function has the optimum sought
    // Distance from the end point to the optimum (to the nearest point of a set
    // of optima), over the variables the function contains, and |F - F*|.
    Real Distance = 0;
    Real FError = 0;
    // |grad F|/|λ|min at the end: the distance can be no larger (when there is
    // a nonzero eigenvalue).
    Real DistanceBound = 0;
};
TSearchCheck CheckSearchEnd(const TObjectiveAnalysis& analysis, const TVector4& end);

// The gradient at x and F there, from the coefficients (the closed forms).
TVector4 GradientAt(const TFuncCoef& coef, const TVector4& x);
Real ValueAt(const TFuncCoef& coef, const TVector4& x);

// What the growth test's verdict really is, for a search that it ended.
enum class GrowthVerdict {
    Unbounded,      // the function has no optimum of the kind sought: as said
    StepTooLarge,   // it has one, and the step is at or above the bound
    RoundingNoise,  // it has one, the step is below the bound: the norm grew by rounding
};
GrowthVerdict GrowthVerdictOf(const TObjectiveAnalysis& analysis);

// What a converged search really found, for a search that the stop test ended.
enum class StopVerdict {
    Optimum,        // the optimum sought (or the function is constant)
    Saddle,         // the function has a saddle point and no extremum at all
    NoSuchOptimum,  // no optimum of the kind sought: |grad F| merely fell below E
};
StopVerdict StopVerdictOf(const TObjectiveAnalysis& analysis);

// The text of the box that the growth test shows (code page 866, box markup):
// "Функция не ограничена !" when that is so; otherwise what really happened —
// the step at or above the bound (named), or a norm that grew by rounding.
std::string GrowthNoticeText(const TObjectiveAnalysis& analysis);
// The notice after a converged search whose end is not the optimum sought (a
// saddle point, or a function unbounded in the direction sought); empty when
// it is, or when nothing was sought.
std::string StopNoticeText(const TObjectiveAnalysis& analysis);

// Why there is no optimum of the kind sought, in a few words for a caption
// (code page 866); empty when there is one.
std::string NoOptimumReason(const TObjectiveAnalysis& analysis);

// A number as the analysis shows it: up to six significant digits, no trailing
// zeros, exponent form only when it is very large or small.
std::string AnalysisNumber(Real x);

// The analysis as text lines (code page 866), for the analysis window and
// gradtable. `check` adds the lines on a finished search when given.
std::vector<std::string> AnalysisLines(const TObjectiveAnalysis& analysis,
                                       const TSearchCheck* check = nullptr);
