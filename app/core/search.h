// The fixed-step gradient search: climbs or descends from the start point,
// halving the step and starting over whenever a step makes F worse, until the
// gradient norm falls below the accuracy. Every accepted pass is a table row.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "support/real48.h"

// Which columns the result table shows; the search itself always moves all four.
enum class TableLayout { TwoVars = 2, FourVars = 4 };
// Where a finished table goes. Nowhere keeps it in ResultList only (the search
// is run again to be drawn).
enum class OutputTarget { Screen, Printer, File, Nowhere };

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
    // The point of the last accepted pass, where its derivatives were taken (the
    // row and the summary show it; X has moved on by then).
    std::array<Real, 4> XRow{};
    std::int32_t IterCount = 0;  // wide enough for every pass the line limit allows
    std::int16_t Direction = 0;  // +1 maximum, -1 minimum, 0 never chosen
};

extern TSearchState SearchState;

// Named constants of the pass.
inline constexpr Real InitialGNormPrev = 1E9;
inline constexpr Real SmallStepFactor = 1024;
inline constexpr Real SmallStepBound = 0.18;
inline constexpr int ZeroChangeLimit = 99;  // the 100th pass without change ends the search
inline constexpr Real HalvingDivisor = 2;

// The way the last search went, for drawing it: the point and F of every
// accepted pass (one per table row, in order) and every halving of the step
// with the point where F got worse (or stood still) and the rows accepted before it.
struct TPathRow {
    std::array<Real, 4> X{};
    Real F = 0;
    // What the row's move was made with: the step (|h*g|/|g|, so a row right
    // after a double halving shows the earlier step), |grad F| and the
    // iteration number the table gives the row.
    Real Step = 0, GNorm = 0;
    std::int32_t Iteration = 0;
};
struct THalving {
    std::array<Real, 4> X{};
    Real F = 0;
    int RowsBefore = 0;
};
struct TSearchPath {
    // In blocks: a path of the longest kind grows without a copy of the whole.
    std::deque<TPathRow> Rows;
    std::vector<THalving> Halvings;
};
extern TSearchPath SearchPath;
// SearchPath keeps at most this many rows: later rows replace its last one, so a
// caller that needs only where the search ended (a tool streaming a table of any
// length) keeps its memory bounded. No limit unless a caller sets one.
extern std::size_t SearchPathRowLimit;

// The table may hold this many lines (header and step blocks included); a search
// that reaches it is abandoned, so that a search that never ends cannot take all
// memory. About 150 bytes a line: the default stays far below 100 MB.
inline constexpr std::int32_t DefaultTableLineLimit = 200000;
extern std::int32_t TableLineLimit;

// Whether a value lies in the range of the 6-byte real: finite and at most
// Real48Max in magnitude. A search whose arithmetic leaves it is abandoned.
bool InRealRange(Real x);

// A watch on a running search, installed by the application (none by default).
// Poll is called every SearchPollPasses passes with the passes made so far and
// returns true when the user asks the search to stop. Rest is called whenever
// the passes stop for a while or for good: before a question or notice, and
// before the table is output.
struct TSearchWatch {
    bool (*Poll)(std::int64_t passes) = nullptr;
    void (*Rest)() = nullptr;
};
inline constexpr std::int64_t SearchPollPasses = 64;
void SetSearchWatch(const TSearchWatch& watch);

// Starts fresh: every member at its program-start value, the default line
// limit, no watch, the path empty.
void SearchInit();

// FPrev := F(X), StartStep := Step, GNormPrev := 1E9, IterCount := -1.
void StartSearch();
// G, HG, GNorm and FValue at X; FChange := the change of FValue.
void EvalPoint();
// Step halved, X back to XStart, IterCount 0, new-step block appended.
void HalveStep();
// Accepts the pass: GNormPrev, FDiff, FPrev and XRow updated, then X moved by
// Direction * HG.
void MakeStep();
// The growth test's notice (that the function is not bounded, or, when it has
// the optimum sought, why the norm grew), then the final-step block.
void Unbounded();

enum class SearchOutcome {
    Converged,           // summary written, table output
    Unbounded,           // closing row written, table output
    StoppedAtSmallStep,  // the user stopped at the step-too-small question
    StoppedAtNoChange,   // too many passes without change
    NotStarted,          // an output error was pending before the first pass
    StoppedByUser,       // Esc or Ctrl-Break while the passes ran (the watch)
    TableTooLong,        // the table reached TableLineLimit lines
    OutOfRange,          // the arithmetic left the range of the real type
};

// One search from the current X and Step (the caller has set them): builds the
// table in ResultList and, for the first two outcomes, outputs it to `target`.
// The last three end with a notice and output the table up to there, as it
// stands (no closing lines); the other abandoned searches output nothing.
// The first pass is always accepted, whatever the gradient norm at the start.
SearchOutcome RunSearch(TableLayout layout, OutputTarget target);
