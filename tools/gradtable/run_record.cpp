#include "tools/gradtable/run_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "support/cp866.h"
#include "support/strutil.h"

std::vector<RunEntry> RunEntries;

namespace {

RecordStream* streaming = nullptr;

void Record(const RunEntry& e);

void Observe(TableEntry entry, const TSearchState& s) {
    RunEntry e;
    e.iteration = s.IterCount;
    for (int i = 0; i < 4; ++i) {
        e.x[i] = entry == TableEntry::Closing ? ClosingRowX(s, i) : ShownX(s, i);
        e.g[i] = s.G[i];
        e.hg[i] = s.HG[i];
    }
    e.gnorm = s.GNorm;
    e.f = s.FValue;
    e.df = s.FDiff;
    e.step = s.Step;
    switch (entry) {
        case TableEntry::Pass:
            e.kind = RunEntry::Kind::Pass;
            break;
        case TableEntry::Closing:
            e.kind = RunEntry::Kind::Closing;
            break;
        case TableEntry::NewStep:
            e.kind = RunEntry::Kind::Halving;
            break;
        case TableEntry::FinalStep:
            e.kind = RunEntry::Kind::FinalStep;
            break;
        case TableEntry::Summary:
            e.kind = RunEntry::Kind::Summary;
            e.startStep = s.StartStep;
            break;
    }
    Record(e);
}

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

bool HasNumbers(RunEntry::Kind kind) {
    return kind == RunEntry::Kind::Pass || kind == RunEntry::Kind::Closing;
}

// The shortest text that reads back as exactly this double; empty for a value
// that has none (not computed, not finite).
std::string Number(Real v) {
    if (IsNoValue(v) || !std::isfinite(v)) return "";
    char buf[64];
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
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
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
    streaming = nullptr;
    RunEntries.clear();
    SetTableObserver(Observe);
}

void RecordRunEntry(TableEntry entry, const TSearchState& s) {
    Observe(entry, s);
}

int RecordingDialogs::ChoiceBox(const std::string& title, const std::string& text,
                                int defaultButton) {
    const int answer = ScriptedDialogs::ChoiceBox(title, text, defaultButton);
    Note(title, text, answer == 1 ? "продолжено" : "прекращено");
    return answer;
}

void RecordingDialogs::InfoBox(const std::string& title, const std::string& text) {
    ScriptedDialogs::InfoBox(title, text);
    Note(title, text, "");
}

void RecordingDialogs::Note(const std::string& title, const std::string& text,
                            const std::string& answer) {
    if (!Recording) return;
    std::string line =
        cp866::ToUtf8(PlainBoxText(title)) + ": " + cp866::ToUtf8(PlainBoxText(text));
    if (!answer.empty()) line += " (" + answer + ")";
    NoticeLines.push_back(line);
    RunEntry e;
    e.kind = RunEntry::Kind::Notice;
    e.text = line;
    Record(e);
}

namespace {

// One CSV record of the entry, its line end included, appended to out.
void AppendCsvRecord(std::string& out, const RunEntry& e) {
    const bool numbers = HasNumbers(e.kind);
    const bool summary = e.kind == RunEntry::Kind::Summary;
    auto number = [&out](bool shown, Real v) {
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
    out += first ? "\n    " : ",\n    ";
    out += JsonRow(e);
}

// The JSON text after the rows: their close, the summary, the analysis.
std::string JsonTail(const RunFacts& facts, const RunEntry* summary, bool anyRow) {
    std::string json = anyRow ? "\n  ],\n" : "],\n";
    json += "  \"summary\": " + (summary ? JsonSummary(*summary) : std::string("null"));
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
    s.scratch.clear();
    if (!s.json) {
        AppendCsvRecord(s.scratch, e);
    } else if (e.kind == RunEntry::Kind::Summary) {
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
    SetTableObserver(stream ? Observe : nullptr);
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
