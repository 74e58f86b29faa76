/*
 * Routes a running search's output to standard output through hooks set in the constructor and
 * removed in the destructor. Table lines arrive through TakeLine and CSV records go straight into
 * out_, while JSON rows wait in a scratch file until Finish can write the head before them and the
 * tail after. Finish must be called before destruction, or what is still buffered is dropped.
 */
#include "tools/gradtable/stream_output.h"

#include <vector>

#include "app/core/report.h"

StreamOutput::StreamOutput(OutputFormat format, bool utf8)
    : format_(format), utf8_(utf8), out_(stdout) {
    SetTableLineSink(TakeLine, this);
    if (format_ == OutputFormat::Table) return;
    records_.json = format_ == OutputFormat::Json;
    if (records_.json) {
        scratch_ = std::tmpfile();
        if (!scratch_) {  // no scratch file: the records are kept, as for a file
            StartRecording();
            return;
        }
        scratchRows_.emplace(scratch_);
        records_.rows = &*scratchRows_;
    } else {
        out_.Append(CsvHeader());
        records_.rows = &out_;
    }
    StartStreaming(&records_);
}

StreamOutput::~StreamOutput() {
    SetTableLineSink(nullptr, nullptr);
    // Detached before the members go away, because the recorder holds a pointer to records_, which
    // points on to a writer.
    if (format_ != OutputFormat::Table) StartStreaming(nullptr);
    RunEntries.clear();
    if (!finished_) out_.Discard();
    if (scratchRows_) scratchRows_->Discard();
    scratchRows_.reset();
    if (scratch_) std::fclose(scratch_);
}

// The table's lines are the output only in the table format; in the others they are
// counted (for the line limit) and dropped.
void StreamOutput::TakeLine(void* self, std::string_view line) {
    auto& s = *static_cast<StreamOutput*>(self);
    if (s.format_ != OutputFormat::Table) return;
    if (s.utf8_)
        s.out_.AppendGlyphs(line);
    else
        s.out_.Append(line);
    s.out_.Append('\n');
}

bool StreamOutput::CopyScratch() {
    // Rows still in the writer's buffer must reach the file before it is rewound and read.
    if (!scratchRows_->Flush() || std::fseek(scratch_, 0, SEEK_SET) != 0) return false;
    // The copy below writes to stdout directly, so the JSON head waiting in out_ has to go out
    // first.
    out_.Flush();
    std::vector<char> block(BlockWriter::DefaultBlock);
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), scratch_);
        if (n > 0 && std::fwrite(block.data(), 1, n, stdout) != n) return false;
        // A short read means either the end or an error, and ferror tells them apart.
        if (n < block.size()) return !std::ferror(scratch_);
    }
}

bool StreamOutput::Finish(SearchOutcome outcome, const RunFacts& facts) {
    finished_ = true;
    if (outcome == SearchOutcome::NotStarted) {
        out_.Discard();
        return true;
    }
    bool ok = true;
    // Without a scratch file the constructor chose StartRecording, so the rows are in RunEntries.
    if (records_.json && !scratch_) {
        out_.Append(RunJson(facts, RunEntries));
    } else if (records_.json) {
        out_.Append(StreamedJsonHead(facts));
        ok = CopyScratch();
        out_.Append(StreamedJsonTail(facts, records_));
    }
    return out_.Flush() && ok;
}
