// The result table of a search: the exact text of every line of both layouts
// (header, rows, step blocks, closing lines, summary), the fitted-number format
// of the cells, ResultList that holds the table, and its output.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/search.h"
#include "support/real48.h"

struct TListHead;

struct ReportState {
    // The table of the last search, complete or not. Created by the first search,
    // emptied by every later one, never released while the program runs.
    TListHead* ResultList = nullptr;
    // "PRN" after a print command, else the last result file name; "*.*" at start.
    std::string OutputName;
    // Set when the next file output replaces the file OutputName names whole (the user
    // chose to erase the old one) instead of appending to it; cleared by the output.
    bool OutputReplaces = false;
};
ReportState& Report();

// Starts fresh: ResultList released, OutputName = "*.*".
void ReportInit();

// x in |w| characters with as many decimals as fit, but no more than five
// significant digits need; trailing zeros and point removed; the exponent form
// when the integer part does not fit. w > 0 pads on the left, w < 0 on the
// right, 0 not at all; the text is never cut. NoValue shows as a centred dash.
std::string FitReal(Real x, int w);

// The point a row and the summary show: where the derivatives of the row were
// taken (the search has already moved on by the row's step).
Real ShownX(const TSearchState& s, int i);
// The point the closing row of an unbounded search shows: no move was made, so
// it is the current point less Direction * HG, one step behind the point the
// derivatives were taken at.
Real ClosingRowX(const TSearchState& s, int i);

// ---- Lines --------------------------------------------------------------------
// Character 30 in the header is the small triangle that the screen font draws,
// read as "delta".

std::array<std::string, 3> TableHeader(TableLayout layout);
// Row of an accepted pass: the point the derivatives were taken at, g, h*g, the
// norm, F and the change of F.
std::string TableRow(TableLayout layout, const TSearchState& s);
// Row that ends an unbounded search (the two-variable one has no delta column).
std::string ClosingRow(TableLayout layout, const TSearchState& s);
std::string SeparatorLine();
std::string NewStepLine(Real step);
std::string FinalStepLine(Real step);
std::string BottomLine();
// The six summary lines of a converged search.
std::vector<std::string> SummaryLines(const TSearchState& s, const std::string& objective);

// ---- Building ResultList ---------------------------------------------------------

// Creates or empties ResultList and appends the three header lines.
void StartResultTable(TableLayout layout);
void AppendBottomLine();
// A line after the table (the empty lines that end a file's or the printer's
// output), kept or handed over like the table's own.
void AppendTableLine(const std::string& line);

// Where the table's lines go instead of ResultList, for a caller that writes them
// out as they come: each line is handed over once and not kept. nullptr (and
// ReportInit) keeps them in ResultList again.
using TableLineSink = void (*)(void* context, std::string_view line);
void SetTableLineSink(TableLineSink sink, void* context);
// The lines the table of the search has so far, kept or handed over.
std::int32_t TableLineCount();

// The result table as a sink of the search: ResultList made afresh at its start,
// one line per row, a framed block per step halving and for the final step, the
// closing row, the bottom line and, for a converged search, the summary of
// `objective`.
class TResultTable : public TSearchEvents {
  public:
    TResultTable(TableLayout layout, std::string objective)
        : layout_(layout), objective_(std::move(objective)) {}
    bool Begin() override;
    void Row(const TSearchState& s) override;
    void Halving(const THalving& where, const TSearchState& s) override;
    void FinalStep(const TSearchState& s) override;
    void ClosingRow(const TSearchState& s) override;
    void Close(SearchOutcome outcome, const TSearchState& s) override;

  private:
    TableLayout layout_;
    std::string objective_;
};

// ---- Output notices -------------------------------------------------------------

// The notice when an input/output error is pending before the first pass, for
// the table's target (OutputName tells the printer from a file).
TBoxText PendingOutputErrorText(OutputTarget target);
// The notice when the table could not be written to `target` (for the printer it
// says how to name a print command when there is none).
TBoxText OutputFaultText(OutputTarget target);
