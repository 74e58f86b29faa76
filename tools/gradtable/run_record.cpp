/*
 * Turns the events of a search into RunEntry records and formats them as CSV or JSON. RunRecorder
 * copies the numbers out of the search state and hands each entry to the free function Record,
 * which either keeps it in RunEntries or formats it at once for the active RecordStream.
 * StartRecording and StartStreaming choose between the two and must be called before the search,
 * since table blocks are ignored until one of them turns recording on. Kept and streamed output
 * share the same row, head and tail formatters, so both give the same text.
 */
#include "tools/gradtable/run_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "support/boxtext.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/strutil.h"

std::vector<RunEntry> RunEntries;

namespace {

// Where records go: null keeps them in RunEntries. The stream is not owned, so it must outlive its
// use here or be detached with StartStreaming(nullptr).
RecordStream* streaming = nullptr;

// Declared ahead of its body for the RunRecorder methods, which write ::Record because their own
// member of that name hides this one.
void Record(const RunEntry& e);

// Whether the blocks of the table are recorded (the notices always are).
bool recording = false;

// These names appear both in the first CSV column and in the JSON "kind" member, so changing one
// changes both formats.
const char* KindName(RunEntry::Kind kind) {
    switch (kind) {
        case RunEntry::Kind::Pass:
            return "pass";
        case RunEntry::Kind::Closing:
            return "closing";
        case RunEntry::Kind::Halving:
            return "halving";
        case RunEntry::Kind::FinalStep:
            return "final-step";
        case RunEntry::Kind::Notice:
            return "notice";
        case RunEntry::Kind::Summary:
            return "summary";
    }
    return "";
}

// Kinds that carry the full set of numbers. A summary is not among them: it shows a few of the
// fields, and its writers add those separately.
bool HasNumbers(RunEntry::Kind kind) {
    return kind == RunEntry::Kind::Pass || kind == RunEntry::Kind::Closing;
}

// The shortest text that reads back as exactly this double; empty for a value
// that has none (not computed, not finite).
std::string Number(Real v) {
    if (IsNoValue(v) || !std::isfinite(v)) return "";
    char buf[64];
    // to_chars without a precision gives the shortest round-trip form, so 0.1 comes out as "0.1".
    // Such a text needs far fewer than 64 characters, which is why the error code is not looked
    // at.
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, static_cast<std::size_t>(end - buf));
}

// Number(v) appended to out.
void AppendNumber(std::string& out, Real v) {
    if (IsNoValue(v) || !std::isfinite(v)) return;
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
}

std::string CsvField(const std::string& text) {
    // Quotes are added only when a comma, quote or line break would split the field. The text
    // a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // The byte must be unsigned: as a signed char, the bytes of a UTF-8 letter would be negative
    // and fall into the control-character branch below.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// JSON has no form for a missing or non-finite number, so the empty text from Number becomes null;
// the CSV leaves the field empty instead.
std::string JsonNumber(Real v) {
    const std::string text = Number(v);
    return text.empty() ? "null" : text;
}

std::string JsonVector(const std::array<Real, 4>& v) {
    return StrCat("[", JsonNumber(v[0]), ", ", JsonNumber(v[1]), ", ", JsonNumber(v[2]), ", ",
                  JsonNumber(v[3]), "]");
}

std::string JsonRow(const RunEntry& e) {
    std::string row = "{\"kind\": \"" + std::string(KindName(e.kind)) + "\"";
    // Members that do not apply are left out rather than set to null: a halving to 0.05 gives
    // {"kind": "halving", "step": 0.05}.
    if (HasNumbers(e.kind))
        row += ", \"iteration\": " + std::to_string(e.iteration) + ", \"x\": " + JsonVector(e.x) +
               ", \"g\": " + JsonVector(e.g) + ", \"hg\": " + JsonVector(e.hg) +
               ", \"gnorm\": " + JsonNumber(e.gnorm) + ", \"f\": " + JsonNumber(e.f) +
               ", \"df\": " + JsonNumber(e.df);
    if (e.kind != RunEntry::Kind::Notice) row += ", \"step\": " + JsonNumber(e.step);
    if (e.kind == RunEntry::Kind::Notice) row += ", \"text\": " + JsonString(e.text);
    return row + "}";
}

std::string JsonSummary(const RunEntry& e) {
    return "{\"iterations\": " + std::to_string(e.iteration) + ", \"f\": " + JsonNumber(e.f) +
           ", \"x\": " + JsonVector(e.x) + ", \"start_step\": " + JsonNumber(e.startStep) +
           ", \"final_step\": " + JsonNumber(e.step) + "}";
}

const char* OutcomeName(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::Converged:
            return "converged";
        case SearchOutcome::Unbounded:
            return "unbounded";
        case SearchOutcome::StoppedAtSmallStep:
            return "stopped-small-step";
        case SearchOutcome::StoppedAtNoChange:
            return "stopped-no-change";
        case SearchOutcome::NotStarted:
            return "not-started";
        case SearchOutcome::StoppedByUser:
            return "stopped-by-user";
        case SearchOutcome::TableTooLong:
            return "stopped-table-too-long";
        case SearchOutcome::OutOfRange:
            return "stopped-out-of-range";
    }
    return "";
}

}  // namespace

void StartRecording() {
    // A stream left from an earlier run would take the records away from RunEntries, so it is
    // dropped here.
    streaming = nullptr;
    RunEntries.clear();
    recording = true;
}

void RunRecorder::Record(RunEntry::Kind kind, const TSearchState& s) {
    if (!recording) return;
    RunEntry e;
    e.kind = kind;
    e.iteration = s.IterCount;
    for (int i = 0; i < 4; ++i) {
        // The closing row shows its point through a different function from the other kinds, so
        // the record follows the table rather than the raw state.
        e.x[i] = kind == RunEntry::Kind::Closing ? ClosingRowX(s, i) : ShownX(s, i);
        e.g[i] = s.G[i];
        e.hg[i] = s.HG[i];
    }
    e.gnorm = s.GNorm;
    e.f = s.FValue;
    e.df = s.FDiff;
    e.step = s.Step;
    if (kind == RunEntry::Kind::Summary) e.startStep = s.StartStep;
    ::Record(e);
}

bool RunRecorder::Begin() {
    if (IOResult() == 0) return true;
    Note(PendingOutputErrorText(target_));
    return false;
}

void RunRecorder::Row(const TSearchState& s) {
    Record(RunEntry::Kind::Pass, s);
}

void RunRecorder::Halving(const THalving&, const TSearchState& s) {
    Record(RunEntry::Kind::Halving, s);
}

void RunRecorder::Notice(SearchNotice, const TBoxText& box) {
    Note(box);
}

void RunRecorder::FinalStep(const TSearchState& s) {
    Record(RunEntry::Kind::FinalStep, s);
}

void RunRecorder::ClosingRow(const TSearchState& s) {
    Record(RunEntry::Kind::Closing, s);
}

void RunRecorder::Close(SearchOutcome outcome, const TSearchState& s) {
    // No other outcome makes a summary entry, which is why the JSON "summary" is null for them.
    if (outcome == SearchOutcome::Converged) Record(RunEntry::Kind::Summary, s);
}

bool RunRecorder::ContinueAtSmallStep(const TSearchState& s) {
    // The question is never put to anyone: the answer fixed at construction is recorded with it
    // and returned to the search.
    Note(SmallStepQuestionText(s.Step), continue_ ? "продолжено" : "прекращено");
    return continue_;
}

// Does not test the recording flag, so notices are kept in RunEntries even when table blocks are
// not being recorded.
void RunRecorder::Note(const TBoxText& box, const std::string& answer) {
    std::string line =
        cp866::ToUtf8(PlainBoxText(box.Title)) + ": " + cp866::ToUtf8(PlainBoxText(box.Text));
    if (!answer.empty()) line += " (" + answer + ")";
    NoticeLines.push_back(line);
    RunEntry e;
    e.kind = RunEntry::Kind::Notice;
    e.text = line;
    ::Record(e);
}

namespace {

// One CSV record of the entry, its line end included, appended to out.
void AppendCsvRecord(std::string& out, const RunEntry& e) {
    const bool numbers = HasNumbers(e.kind);
    const bool summary = e.kind == RunEntry::Kind::Summary;
    auto number = [&out](bool shown, Real v) {
        // The comma is written even when the value is not shown, which keeps the columns in place.
        // A notice thus has 19 commas, matching the 20 names in CsvHeader; a new column must be
        // added in both places.
        out += ',';
        if (shown) AppendNumber(out, v);
    };
    out += KindName(e.kind);
    out += ',';
    if (numbers || summary) out += std::to_string(e.iteration);
    for (Real v : e.x) number(numbers || summary, v);
    for (Real v : e.g) number(numbers, v);
    for (Real v : e.hg) number(numbers, v);
    number(numbers, e.gnorm);
    number(numbers || summary, e.f);
    number(numbers, e.df);
    number(e.kind != RunEntry::Kind::Notice, e.step);
    number(summary, e.startStep);
    out += ',';
    out += CsvField(e.text);
    out += '\n';
}

// The JSON text up to the opening of "rows".
std::string JsonHead(const RunFacts& facts) {
    std::string json = "{\n";
    json += "  \"objective\": " + JsonString(facts.objective) + ",\n";
    // A negative direction means a minimum; zero and positive values are written as "max".
    json += std::string("  \"goal\": \"") + (facts.direction < 0 ? "min" : "max") + "\",\n";
    json += "  \"start\": " + JsonVector(facts.start) + ",\n";
    json += "  \"eps\": " + JsonNumber(facts.eps) + ",\n";
    json += "  \"step\": " + JsonNumber(facts.step) + ",\n";
    json += std::string("  \"outcome\": \"") + OutcomeName(facts.outcome) + "\",\n";
    json += "  \"rows\": [";
    return json;
}

// One element of "rows" with the separator before it.
void AppendJsonRow(std::string& out, const RunEntry& e, bool first) {
    // The separator goes before the element because a streamed row cannot know whether another
    // will follow.
    out += first ? "\n    " : ",\n    ";
    out += JsonRow(e);
}

// The JSON text after the rows: their close, the summary, the analysis.
std::string JsonTail(const RunFacts& facts, const RunEntry* summary, bool anyRow) {
    // With no rows the bracket closes on the same line, giving "rows": [], instead of an empty
    // indented block.
    std::string json = anyRow ? "\n  ],\n" : "],\n";
    json += "  \"summary\": " + (summary ? JsonSummary(*summary) : std::string("null"));
    // The analysis is inserted as it stands, without quoting, so it must already be valid JSON.
    if (!facts.analysis.empty()) json += ",\n  \"analysis\": " + facts.analysis;
    json += "\n}\n";
    return json;
}

void Record(const RunEntry& e) {
    if (!streaming) {
        RunEntries.push_back(e);
        return;
    }
    RecordStream& s = *streaming;
    // One buffer serves every record of the stream, so a long search need not build a new string
    // for each row.
    s.scratch.clear();
    if (!s.json) {
        AppendCsvRecord(s.scratch, e);
    } else if (e.kind == RunEntry::Kind::Summary) {
        // Kept by value, since the entry passed in is a local of the recorder's method. It belongs
        // after the rows, so nothing is written now and anyRow stays as it was.
        s.summary = e;
        return;
    } else {
        AppendJsonRow(s.scratch, e, !s.anyRow);
        s.anyRow = true;
    }
    s.rows->Append(s.scratch);
}

}  // namespace

void StartStreaming(RecordStream* stream) {
    RunEntries.clear();
    streaming = stream;
    // A null stream also turns recording off; notices that come later collect in RunEntries.
    recording = stream != nullptr;
}

std::string CsvHeader() {
    return "kind,iteration,x1,x2,x3,x4,g1,g2,g3,g4,hg1,hg2,hg3,hg4,gnorm,f,df,step,start_step,"
           "text\n";
}

std::string RunCsv(const std::vector<RunEntry>& entries) {
    std::string csv = CsvHeader();
    for (const RunEntry& e : entries) AppendCsvRecord(csv, e);
    return csv;
}

std::string RunJson(const RunFacts& facts, const std::vector<RunEntry>& entries) {
    std::string json = JsonHead(facts);
    const RunEntry* summary = nullptr;
    bool first = true;
    for (const RunEntry& e : entries) {
        if (e.kind == RunEntry::Kind::Summary) {
            // Points into the caller's vector, which is not changed before the tail is built. If
            // there were several summaries, the last would be used.
            summary = &e;
            continue;
        }
        AppendJsonRow(json, e, first);
        first = false;
    }
    return json + JsonTail(facts, summary, !first);
}

std::string StreamedJsonHead(const RunFacts& facts) {
    return JsonHead(facts);
}

std::string StreamedJsonTail(const RunFacts& facts, const RecordStream& stream) {
    return JsonTail(facts, stream.summary ? &*stream.summary : nullptr, stream.anyRow);
}
