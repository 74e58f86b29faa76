// gradtable's standard output while the search runs: the table's lines or the CSV
// records written as they come, in large blocks, so that a table of the longest
// kind is never held whole; the JSON rows gathered in a scratch file until the
// outcome, which heads the object, is known.
#pragma once

#include <cstdio>
#include <optional>

#include "app/core/search.h"
#include "support/block_writer.h"
#include "tools/gradtable/options.h"
#include "tools/gradtable/run_record.h"

class StreamOutput {
  public:
    // Installs the table's line sink and the records' stream for `format`.
    StreamOutput(OutputFormat format, bool utf8);
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;
    // Removes both; what was not finished is dropped.
    ~StreamOutput();

    // After the search: writes what remains (for JSON the whole object, with the
    // facts at its head), or drops it all when the search never started. False when
    // standard output or the scratch file failed.
    bool Finish(SearchOutcome outcome, const RunFacts& facts);

  private:
    static void TakeLine(void* self, std::string_view line);
    bool CopyScratch();

    OutputFormat format_;
    bool utf8_;
    BlockWriter out_;
    std::FILE* scratch_ = nullptr;  // JSON rows
    std::optional<BlockWriter> scratchRows_;
    RecordStream records_;
    bool finished_ = false;
};
