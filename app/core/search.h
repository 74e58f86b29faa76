// The fixed-step gradient search: climbs or descends from the start point,
// halving the step and starting over whenever a step makes F worse, until the
// gradient norm falls below the accuracy. Every accepted pass is a table row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/real48.h"

struct TFuncCoef;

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

// The table may hold this many lines (header and step blocks included); a search
// that reaches it is abandoned, so that a search that never ends cannot take all
// memory. About 150 bytes a line: the default stays far below 100 MB.
inline constexpr std::int32_t DefaultTableLineLimit = 200000;
// The shortest table a limit can leave: the header and the bottom line, no row.
inline constexpr std::int32_t SmallestTableLineLimit = 4;

// The search's state: the one the program and gradtable run, the path it took and the
// table's line limit.
struct SearchUnit {
    TSearchState SearchState;
    // The way the last search the program ran went (the shell's RunSearch and
    // gradtable record it; the plot window and the report page draw it).
    TSearchPath SearchPath;
    std::int32_t TableLineLimit = DefaultTableLineLimit;
};
SearchUnit& Search();

// Whether a value lies in the range of the 6-byte real: finite and at most
// Real48Max in magnitude. A search whose arithmetic leaves it is abandoned.
bool InRealRange(Real x);

// Starts fresh: every member at its program-start value, the default line
// limit.
void SearchInit();

// The steps of a pass, on the state and the function given; the forms without
// them work on SearchState and FuncCoef.
// FPrev := F(X), StartStep := Step, GNormPrev := 1E9, IterCount := -1.
void StartSearch(const TFuncCoef& coef, TSearchState& s);
void StartSearch();
// G, HG, GNorm and FValue at X; FChange := the change of FValue.
void EvalPoint(const TFuncCoef& coef, TSearchState& s);
void EvalPoint();
// Step halved, X back to XStart, IterCount 0.
void HalveStep(TSearchState& s);
// Accepts the pass: GNormPrev, FDiff, FPrev and XRow updated, then X moved by
// Direction * HG.
void MakeStep(TSearchState& s);
void MakeStep();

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

// Whether the search leaves a table to output (and a path to draw): complete, or
// abandoned with the table as it stood.
bool OutputsTable(SearchOutcome outcome);

// The notices a search gives on its way.
enum class SearchNotice {
    Unbounded,      // the norm grew: the function is not bounded
    CannotCompute,  // too many passes without change, or numbers out of range
    StoppedByUser,  // the user stopped the passes
    TableTooLong,   // the table reached TableLineLimit lines
    NotAnExtremum,  // converged, but at a saddle point or where F is unbounded the way sought
};

// A box's title and text, hot letters marked with "~", lines broken by CR.
struct TBoxText {
    std::string Title, Text;
};
// What the notice says about the search of `coef` as `s` stands (the growth test
// and a converged search name what the function is; the table's length is the
// one that stopped the search). An empty text: no notice.
TBoxText SearchNoticeText(SearchNotice notice, const TFuncCoef& coef, const TSearchState& s);
// The step-too-small question about `step`; its answers are SmallStepAnswers
// (1 = go on, 2 = stop).
TBoxText SmallStepQuestionText(Real step);
std::vector<std::string> SmallStepAnswers();

// Everything a running search tells, in the order it happens. The result table
// takes its lines from it, the plot its path, the watch its polls and rests,
// gradtable its records; the shell turns the notices and the question into
// boxes. Every call has a default that ignores it, so a sink overrides only
// what it takes; a question is answered "go on" unless some sink says stop.
class TSearchEvents {
  public:
    virtual ~TSearchEvents() = default;
    // The search starts (its table's header); false stops it before the first
    // pass (NotStarted).
    virtual bool Begin() { return true; }
    // A pass accepted and its move made: XRow holds the point it was taken at.
    // Its row follows unless the move left the range of the real type.
    virtual void Moved(const TSearchState& /*s*/) {}
    // The row of that pass: IterCount its number.
    virtual void Row(const TSearchState& /*s*/) {}
    // F got worse or stood still at `where`; the step is halved and X is back at
    // the start point in `s`.
    virtual void Halving(const THalving& /*where*/, const TSearchState& /*s*/) {}
    // The passes stop for a while or for good: before a question or a notice,
    // and before the closing lines.
    virtual void Rest() {}
    // A notice and what it says.
    virtual void Notice(SearchNotice /*notice*/, const TBoxText& /*box*/) {}
    // An unbounded search ends with its final step, then its closing row.
    virtual void FinalStep(const TSearchState& /*s*/) {}
    virtual void ClosingRow(const TSearchState& /*s*/) {}
    // The table's closing lines: its bottom line, and for a converged search the
    // summary; an abandoned search that outputs its table as it stood
    // (StoppedByUser, TableTooLong, OutOfRange) is closed too, before its notice.
    virtual void Close(SearchOutcome /*outcome*/, const TSearchState& /*s*/) {}
    // The step-too-small question; false stops the search.
    virtual bool ContinueAtSmallStep(const TSearchState& /*s*/) { return true; }
    // Asked every SearchPollPasses passes with the passes made so far; true
    // stops the search.
    virtual bool StopRequested(std::int64_t /*passes*/) { return false; }
};
inline constexpr std::int64_t SearchPollPasses = 64;

// Several sinks as one, each told every event in the order given; Begin and
// the question go on only when every sink agrees, a stop is asked of each until
// one says stop.
class TSearchEventsFan : public TSearchEvents {
  public:
    TSearchEventsFan() = default;
    explicit TSearchEventsFan(std::vector<TSearchEvents*> sinks) : sinks_(std::move(sinks)) {}
    void Add(TSearchEvents* sink) { sinks_.push_back(sink); }

    bool Begin() override;
    void Moved(const TSearchState& s) override;
    void Row(const TSearchState& s) override;
    void Halving(const THalving& where, const TSearchState& s) override;
    void Rest() override;
    void Notice(SearchNotice notice, const TBoxText& box) override;
    void FinalStep(const TSearchState& s) override;
    void ClosingRow(const TSearchState& s) override;
    void Close(SearchOutcome outcome, const TSearchState& s) override;
    bool ContinueAtSmallStep(const TSearchState& s) override;
    bool StopRequested(std::int64_t passes) override;

  private:
    std::vector<TSearchEvents*> sinks_;
};

// The way of a search as it goes: the point and F of every row and every halving.
// At most `rowLimit` rows are kept: later rows replace the last one, so a caller
// that needs only where the search ended keeps its memory bounded.
class TPathRecorder : public TSearchEvents {
  public:
    explicit TPathRecorder(TSearchPath& path, std::size_t rowLimit = SIZE_MAX)
        : path_(path), rowLimit_(rowLimit) {}
    bool Begin() override;
    void Moved(const TSearchState& s) override;
    void Halving(const THalving& where, const TSearchState& s) override;

  private:
    TSearchPath& path_;
    std::size_t rowLimit_;
};

// One search of `coef` from s.X with s.Step (the caller has set them and the
// rest of the state): the passes, each told to `events`, until the norm falls
// below the accuracy, the norm grows, or the search is abandoned. The first
// pass is always accepted, whatever the gradient norm at the start.
SearchOutcome GradientSearch(const TFuncCoef& coef, TSearchState& s, TSearchEvents& events);
