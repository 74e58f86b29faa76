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

// The table of the last search, complete or not. Created by the first search,
// emptied by every later one, never released while the program runs.
extern TListHead* ResultList;
// "PRN" after a print command, else the last result file name; "*.*" at start.
extern std::string OutputName;
// Set when the next file output replaces the file OutputName names whole (the user
// chose to erase the old one) instead of appending to it; cleared by the output.
extern bool OutputReplaces;

// Starts fresh: ResultList released, OutputName = "*.*", no result writer
// installed (install it after this).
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

// ---- Building ResultList (from SearchState and ObjectiveText) -----------------

// Creates or empties ResultList and appends the three header lines.
void StartResultTable(TableLayout layout);
void AppendTableRow(TableLayout layout);
void AppendClosingRow(TableLayout layout);
void AppendNewStepBlock();    // separator, "Новый шаг" line, separator
void AppendFinalStepBlock();  // separator, "Конечный шаг" line, separator
void AppendBottomLine();
void AppendSummary();

// What a line block of the table records, for tools that take the numbers
// elsewhere: each Append above reports its kind and the state it was built from.
enum class TableEntry {
    Pass,       // a row of an accepted pass
    Closing,    // the row that ends an unbounded search
    NewStep,    // the step was halved (the block shows the new step)
    FinalStep,  // the final-step block of an unbounded search
    Summary,    // the summary of a converged search
};
using TableObserverFunc = void (*)(TableEntry entry, const TSearchState& s);
// nullptr removes it; ReportInit removes it too.
void SetTableObserver(TableObserverFunc observer);

// Where the table's lines go instead of ResultList, for a caller that writes them
// out as they come: each line is handed over once and not kept. nullptr (and
// ReportInit) keeps them in ResultList again.
using TableLineSink = void (*)(void* context, std::string_view line);
void SetTableLineSink(TableLineSink sink, void* context);
// The lines the table of the search has so far, kept or handed over.
std::int32_t TableLineCount();

// ---- Output ---------------------------------------------------------------------

// Writes every line of the list to the named file or printer, appending (or, with
// `replace`, replacing the file whole), each line ended by CR LF; false when the
// writing failed. Installed by the file services; while none is installed,
// printer and file output report failure.
using ResultWriterFunc = bool (*)(TListHead* list, const std::string& name, bool replace);
void SetResultWriter(ResultWriterFunc writer);

// Before the first pass: when an input/output error is pending, shows the
// "Произошел сбой" notice for the target and returns true (the search must not run).
bool ReportPendingOutputError(OutputTarget target);

// Hands the finished table to the target: the viewer for the screen; for the
// printer or a file two empty lines are appended and the list is written to
// OutputName. A failed write shows the "Результат не сохранен" notice.
void OutputResult(OutputTarget target);
