// The fixed-step gradient search: climbs or descends from the start point,
// halving the step and starting over whenever a step makes F worse, until the
// gradient norm falls below the accuracy. Every accepted pass is a table row.
#pragma once

#include <array>
#include <cstdint>

#include "support/real48.h"

// Which columns the result table shows; the search itself always moves all four.
enum class TableLayout { TwoVars = 2, FourVars = 4 };
// Where a finished table goes.
enum class OutputTarget { Screen, Printer, File };

struct TSearchState {
    std::array<Real, 4> X{};                         // current point
    std::array<Real, 4> XStart{1.0, 1.0, 1.0, 1.0};  // start point as last entered
    Real Eps = 0.1;                                  // required accuracy
    Real Step = 0;                                   // current step h
    Real StartStep = 0.1;                            // step as entered
    std::array<Real, 4> G{};                         // gradient at X
    std::array<Real, 4> HG{};                        // Step * G
    Real GNorm = 0;                                  // |G|
    Real GNormPrev = 0;                              // GNorm of the last accepted pass
    Real FValue = 0;   // F at X as last evaluated; carried over between searches
    Real FPrev = 0;    // F of the last accepted pass
    Real FDiff = 0;    // |FPrev - FValue| at the last accepted pass
    Real FChange = 0;  // FValue minus the FValue before the last evaluation
    std::int16_t IterCount = 0;
    std::int16_t Direction = 0;  // +1 maximum, -1 minimum, 0 never chosen
};

extern TSearchState SearchState;

// Named constants of the pass.
inline constexpr Real InitialGNormPrev = 1E9;
inline constexpr Real SmallStepFactor = 1024;
inline constexpr Real SmallStepBound = 0.18;
inline constexpr int ZeroChangeLimit = 99;  // the 100th pass without change ends the search
inline constexpr Real HalvingDivisor = 2;

// Starts fresh: every member at its program-start value.
void SearchInit();

// FPrev := F(X), StartStep := Step, GNormPrev := 1E9, IterCount := -1.
void StartSearch();
// G, HG, GNorm and FValue at X; FChange := the change of FValue.
void EvalPoint();
// Step halved, X back to XStart, IterCount 0, new-step block appended.
void HalveStep();
// Accepts the pass: GNormPrev, FDiff, FPrev updated, then X moved by Direction * HG.
void MakeStep();
// The "not bounded" notice, then the final-step block.
void Unbounded();

enum class SearchOutcome {
    Converged,           // summary written, table output
    Unbounded,           // closing row written, table output
    StoppedAtSmallStep,  // the user stopped at the step-too-small question
    StoppedAtNoChange,   // too many passes without change
    NotStarted,          // an output error was pending before the first pass
};

// One search from the current X and Step (the caller has set them): builds the
// table in ResultList and, for the first two outcomes, outputs it to `target`.
// The first pass is always accepted, whatever the gradient norm at the start.
SearchOutcome RunSearch(TableLayout layout, OutputTarget target);
