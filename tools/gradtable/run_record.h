// One search as records: every block the result table gets (pass rows, step
// halvings, the closing row, the summary) with its numbers at full precision,
// and the notices the search showed, in the order they came. gradtable prints
// them as CSV or JSON for people who take the numbers elsewhere.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/core/report.h"
#include "app/core/search.h"
#include "support/block_writer.h"
#include "support/real48.h"

struct RunEntry {
    enum class Kind { Pass, Closing, Halving, FinalStep, Notice, Summary };
    Kind kind = Kind::Pass;
    int iteration = 0;              // pass, closing, summary
    std::array<Real, 4> x{};        // the point the row shows
    std::array<Real, 4> g{};        // gradient
    std::array<Real, 4> hg{};       // step times gradient
    Real gnorm = 0, f = 0, df = 0;  // |grad f|, F, the change of F
    Real step = 0;                  // the step of the row (halving: the new step)
    Real startStep = 0;             // summary only
    std::string text;               // notice: its text (UTF-8)
};

// The records of the search that runs while recording is on.
extern std::vector<RunEntry> RunEntries;

// Records every table block from now on, kept in RunEntries.
void StartRecording();

// Records written as they come instead of kept: each CSV record, or each element of
// the JSON "rows" with its separator, appended to `rows`; the JSON summary is kept
// for the end of the object.
struct RecordStream {
    BlockWriter* rows = nullptr;
    bool json = false;
    bool anyRow = false;              // JSON: an element written (the next needs a comma)
    std::optional<RunEntry> summary;  // JSON: the summary of a converged search
    std::string scratch;              // the record being formatted
};
// From now on every table block and notice goes to `stream` (nullptr stops it).
void StartStreaming(RecordStream* stream);

// gradtable's sink of the search: every block of the table as a record while
// recording is on (StartRecording, StartStreaming), and every notice or question as
// a record and as a line for standard error. The step-too-small question is
// answered as the options say; a pending output error stops the search before its
// first pass, with its notice.
class RunRecorder : public TSearchEvents {
  public:
    RunRecorder(bool continueAtSmallStep, OutputTarget target)
        : continue_(continueAtSmallStep), target_(target) {}

    std::vector<std::string> NoticeLines;  // UTF-8, "title: text (answer)"

    bool Begin() override;
    void Row(const TSearchState& s) override;
    void Halving(const THalving& where, const TSearchState& s) override;
    void Notice(SearchNotice notice, const TBoxText& box) override;
    void FinalStep(const TSearchState& s) override;
    void ClosingRow(const TSearchState& s) override;
    void Close(SearchOutcome outcome, const TSearchState& s) override;
    bool ContinueAtSmallStep(const TSearchState& s) override;

    // A notice shown besides the search's own (the output's), in the same form.
    void Note(const TBoxText& box, const std::string& answer = "");

  private:
    void Record(RunEntry::Kind kind, const TSearchState& s);

    bool continue_;
    OutputTarget target_;
};

// What the whole run was, for the JSON header.
struct RunFacts {
    std::string objective;  // UTF-8, as parsed (upper-cased)
    int direction = 1;
    std::array<Real, 4> start{};
    Real eps = 0, step = 0;
    SearchOutcome outcome = SearchOutcome::NotStarted;
    std::string analysis;  // the "analysis" member's value (JSON), when asked for
};

// A header record, then one record per entry (kind first). UTF-8, LF line ends.
std::string RunCsv(const std::vector<RunEntry>& entries);
// The header record alone.
std::string CsvHeader();
// One object: the facts, "rows" (every entry but the summary) and "summary"
// (null unless the search converged).
std::string RunJson(const RunFacts& facts, const std::vector<RunEntry>& entries);
// RunJson in three parts around streamed rows: up to the rows, and after them.
std::string StreamedJsonHead(const RunFacts& facts);
std::string StreamedJsonTail(const RunFacts& facts, const RecordStream& stream);
