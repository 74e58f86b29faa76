// gradtable's command line: what the user asked for, read from one table of
// options (options.cpp), which also makes the --help text. An option is added in
// one place: a field here and its entry in that table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/plot.h"
#include "app/core/search.h"
#include "support/real48.h"

enum class OutputFormat { Table, Csv, Json };

struct Options {
    std::optional<std::string> Objective;  // code page 866
    std::array<Real, 4> Start{1.0, 1.0, 1.0, 1.0};
    Real Eps = 0.1;
    Real Step = 0.1;
    std::int16_t Direction = 1;
    TableLayout Layout = TableLayout::TwoVars;
    bool ContinueAtSmallStep = false;
    OutputFormat Format = OutputFormat::Table;
    bool Utf8 = true;
    bool EncodingGiven = false;
    // A function computed otherwise than it reads is refused, not only named.
    bool Strict = false;
    bool Help = false;
    bool Version = false;
    // Lines the table may hold, frame and step lines included.
    std::int32_t MaxRows = DefaultTableLineLimit;
    // The table goes to standard output unless it is written to this file or
    // printer (code page 866).
    std::optional<std::string> Output;
    // The picture of the search goes to this PNG file (a host path) when given.
    std::optional<std::string> Plot;
    PlotView View = PlotView::Map;
    // The replay of the search goes to this animated GIF (a host path) when given.
    std::optional<std::string> Animate;
    // The analysis of the objective after the table (text) or as "analysis" (JSON).
    bool Analyze = false;
    int PlotWidth = 640, PlotHeight = 350;
    // The report page of the search goes to this HTML file (a host path) when given.
    std::optional<std::string> Report;
    // One search per line of this CSV file (a host path) instead of one search.
    std::optional<std::string> Batch;
    // A saved table (a host path) held against the search's instead of printing
    // it; with --batch, the folder that holds one saved table per problem.
    std::optional<std::string> Check;
    // With --batch: the folder the files go to (the current one when not given),
    // and whether each problem gets its report page too.
    std::optional<std::string> Into;
    bool Pages = false;
};

// A command line that cannot be run; the message (UTF-8) names the problem.
struct UsageError {
    std::string Message;
};

// Reads argv into `o`. The first argument that is not an option is the
// objective ("-x1^2" too: only "-h" is a short option); "--" ends the options.
std::optional<UsageError> ParseArgs(int argc, char** argv, Options& o);

// Whether TextToReal refuses `text` only because the number it writes is beyond
// the real type (1E400, 1E63): the text itself is a well-formed number.
bool IsRealOutOfRange(std::string_view text);
// Whether a text TextToReal read as 0 writes a number that is not zero (1E-40):
// it was too small for the real type.
bool ReadsAsZeroOnlyByUnderflow(std::string_view text);

// The --help text (UTF-8), made from the option table.
std::string UsageText();

// The --version line.
std::string VersionText();
