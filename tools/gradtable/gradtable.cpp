// gradtable: runs one gradient search from the command line and prints its
// result table, for people who want the table without the screen, and for tests.
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_seam.h"
#include "app/objective.h"
#include "app/report.h"
#include "app/result_output.h"
#include "app/search.h"
#include "frame/textbuf.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;
constexpr int ExitAbandoned = 3;
constexpr int ExitOutputFailed = 4;

constexpr const char* Usage =
    "usage: gradtable [OBJECTIVE] [--start x1,x2[,x3,x4]] [--eps E] [--step H]\n"
    "                 [--min|--max] [--layout 2|4] [--small-step continue|stop]\n"
    "                 [--encoding utf8|cp866] [--output FILE|PRN]\n"
    "Runs one fixed-step gradient search and prints its result table on standard\n"
    "output. Defaults: OBJECTIVE \"F=3+2*x1+12*x2-x1^2-2*x2^2\", --start 1,1,1,1,\n"
    "--eps 0.1, --step 0.1, --max, --layout 2, --small-step stop, --encoding utf8.\n"
    "Notices go to standard error (always UTF-8). Exit status: 0 converged or\n"
    "unbounded, 3 search abandoned (the partial table is printed), 2 bad usage.\n"
    "--output appends the table and two empty lines to FILE (code page 866, CR LF)\n"
    "instead of printing it; PRN or LPT1 hands it to the print command in\n"
    "OPTIGRAD_PRINTER (run by the shell), else lp. Exit status 4: output failed.\n";

struct Options {
    std::optional<std::string> Objective;  // code page 866
    std::array<Real, 4> Start{1.0, 1.0, 1.0, 1.0};
    Real Eps = 0.1;
    Real Step = 0.1;
    std::int16_t Direction = 1;
    TableLayout Layout = TableLayout::TwoVars;
    bool ContinueAtSmallStep = false;
    bool Utf8 = true;
    bool Help = false;
    // The table goes to standard output unless it is written to this file or
    // printer (code page 866).
    std::optional<std::string> Output;
};

struct UsageError {
    std::string Message;  // UTF-8
};

void PrintError(const std::string& utf8Message) {
    std::fprintf(stderr, "gradtable: %s\n", utf8Message.c_str());
}

std::optional<Real> ReadNumber(std::string_view text) {
    int code = 0;
    const Real value = TextToReal(text, code);
    if (code != 0) return std::nullopt;
    return value;
}

std::optional<UsageError> ReadNumberOption(const std::string& name, const std::string& value,
                                           Real& out) {
    const std::optional<Real> number = ReadNumber(value);
    if (!number) return UsageError{name + ": \"" + value + "\" is not a number"};
    out = *number;
    return std::nullopt;
}

std::optional<UsageError> ReadStart(const std::string& value, std::array<Real, 4>& start) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = value.find(',', from);
        parts.push_back(value.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (parts.size() != 2 && parts.size() != 4)
        return UsageError{"--start: expected 2 or 4 numbers separated by commas, got \"" + value +
                          "\""};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<Real> number = ReadNumber(parts[i]);
        if (!number)
            return UsageError{"--start: \"" + parts[i] + "\" (x" + std::to_string(i + 1) +
                              ") is not a number"};
        start[i] = *number;
    }
    return std::nullopt;
}

std::optional<UsageError> ReadChoice(const std::string& name, const std::string& value,
                                     std::initializer_list<const char*> allowed) {
    for (const char* a : allowed)
        if (value == a) return std::nullopt;
    std::string list;
    for (const char* a : allowed) list += (list.empty() ? "" : " or ") + std::string(a);
    return UsageError{name + ": expected " + list + ", got \"" + value + "\""};
}

// Applies one option that takes a value.
std::optional<UsageError> ApplyValue(const std::string& name, const std::string& value,
                                     Options& o) {
    if (name == "--start") return ReadStart(value, o.Start);
    if (name == "--eps") return ReadNumberOption(name, value, o.Eps);
    if (name == "--step") return ReadNumberOption(name, value, o.Step);
    if (name == "--layout") {
        if (auto e = ReadChoice(name, value, {"2", "4"})) return e;
        o.Layout = value == "2" ? TableLayout::TwoVars : TableLayout::FourVars;
        return std::nullopt;
    }
    if (name == "--small-step") {
        if (auto e = ReadChoice(name, value, {"continue", "stop"})) return e;
        o.ContinueAtSmallStep = value == "continue";
        return std::nullopt;
    }
    if (name == "--output") {
        if (value.empty()) return UsageError{"--output needs a file name or PRN"};
        o.Output = cp866::FromUtf8(value);
        return std::nullopt;
    }
    if (name == "--encoding") {
        if (auto e = ReadChoice(name, value, {"utf8", "cp866"})) return e;
        o.Utf8 = value == "utf8";
        return std::nullopt;
    }
    return UsageError{"unknown option " + name};
}

bool TakesValue(const std::string& name) {
    return name == "--start" || name == "--eps" || name == "--step" || name == "--layout" ||
           name == "--small-step" || name == "--encoding" || name == "--output";
}

std::optional<UsageError> ParseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            if (o.Objective) return UsageError{"more than one objective: \"" + arg + "\""};
            o.Objective = cp866::FromUtf8(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name == "--help" || name == "--min" || name == "--max") {
            if (value) return UsageError{name + " takes no value"};
            if (name == "--help")
                o.Help = true;
            else
                o.Direction = name == "--min" ? -1 : 1;
            continue;
        }
        if (!TakesValue(name)) return UsageError{"unknown option " + name};
        if (!value) {
            if (i + 1 >= argc) return UsageError{name + " needs a value"};
            value = argv[++i];
        }
        if (auto e = ApplyValue(name, *value, o)) return e;
    }
    return std::nullopt;
}

void StartUnits() {
    ListsInit();
    DialogSeamInit();
    ObjectiveInit();
    SearchInit();
    ReportInit();
    ExitChainInit();
    DosInit();
    FileUtilInit();
    TextBufInit();
    ResultOutputInit();
}

OutputTarget TargetOf(const Options& o) {
    if (!o.Output) return OutputTarget::Screen;
    return IsPrinterName(*o.Output) ? OutputTarget::Printer : OutputTarget::File;
}

// The report's notice after a failed write to the file or printer.
bool OutputFailed(const ScriptedDialogs& dialogs, std::size_t from) {
    for (std::size_t i = from; i < dialogs.Shown.size(); ++i)
        if (dialogs.Shown[i].kind == ScriptedDialogs::Kind::Info) return true;
    return false;
}

// The objective through the parser, as if typed into the input dialog and
// accepted. A rejected term is an error here: nothing is kept.
std::optional<UsageError> ParseTheObjective(const Options& o, ScriptedDialogs& dialogs) {
    if (o.Objective) {
        const std::string& text = *o.Objective;
        if (text.empty() || text == "0")
            return UsageError{"the objective must not be empty or \"0\""};
        if (text.size() > static_cast<std::size_t>(ObjectiveInputLength))
            return UsageError{"the objective is longer than " +
                              std::to_string(ObjectiveInputLength) + " characters"};
        SetObjectiveText(text);
    }
    dialogs.Inputs = {ObjectiveText};
    dialogs.ChoiceFallback = 2;  // at a rejected term: stop parsing
    ReadObjective();
    for (const ScriptedDialogs::Call& call : dialogs.ShownOf(ScriptedDialogs::Kind::ParseError)) {
        const std::string why = call.text == "factor"
                                    ? "its factor is not a number"
                                    : "it is not a constant, a linear term, a square or a "
                                      "product of two variables";
        return UsageError{"the objective's term \"" + cp866::ToUtf8(call.title) +
                          "\" is not valid: " + why};
    }
    return std::nullopt;
}

void SetUpSearch(const Options& o) {
    TSearchState& s = SearchState;
    s.XStart = o.Start;
    s.Eps = o.Eps;
    s.StartStep = o.Step;
    s.Direction = o.Direction;
    s.Step = s.StartStep;
    s.X = s.XStart;
}

void ReportNotices(const ScriptedDialogs& dialogs, std::size_t from) {
    for (std::size_t i = from; i < dialogs.Shown.size(); ++i) {
        const ScriptedDialogs::Call& call = dialogs.Shown[i];
        if (call.kind != ScriptedDialogs::Kind::Info && call.kind != ScriptedDialogs::Kind::Choice)
            continue;
        std::string line =
            cp866::ToUtf8(PlainBoxText(call.title)) + ": " + cp866::ToUtf8(PlainBoxText(call.text));
        if (call.kind == ScriptedDialogs::Kind::Choice)
            line += call.answer == 1 ? " (continued)" : " (stopped)";
        PrintError(line);
    }
}

void PrintTable(bool utf8) {
    for (std::int32_t i = 1; ResultList && i <= ResultList->Count; ++i) {
        const std::string line = ListGetStr(ResultList, i);
        const std::string out = utf8 ? cp866::ToUtf8Glyphs(line) : line;
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

int ExitStatusOf(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::Converged:
        case SearchOutcome::Unbounded:
            return ExitOk;
        default:
            return ExitAbandoned;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto error = ParseArgs(argc, argv, options)) {
        PrintError(error->Message);
        std::fputs(Usage, stderr);
        return ExitUsage;
    }
    if (options.Help) {
        std::fputs(Usage, stdout);
        return ExitOk;
    }

    StartUnits();
    ScriptedDialogs dialogs;
    SetAppDialogs(&dialogs);
    if (auto error = ParseTheObjective(options, dialogs)) {
        PrintError(error->Message);
        return ExitUsage;
    }

    SetUpSearch(options);
    dialogs.ChoiceFallback = options.ContinueAtSmallStep ? 1 : 2;
    const std::size_t searchCalls = dialogs.Shown.size();
    const OutputTarget target = TargetOf(options);
    if (options.Output) OutputName = *options.Output;
    const SearchOutcome outcome = RunSearch(options.Layout, target);
    if (outcome != SearchOutcome::NotStarted && target == OutputTarget::Screen)
        PrintTable(options.Utf8);
    ReportNotices(dialogs, searchCalls);
    const int status = ExitStatusOf(outcome);
    if (status == ExitOk && target != OutputTarget::Screen && OutputFailed(dialogs, searchCalls))
        return ExitOutputFailed;
    return status;
}
