// gradtable: runs one gradient search from the command line and prints its
// result table (or its numbers as CSV or JSON), for people who want the table
// without the screen, and for tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/objective.h"
#include "app/core/plot.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/shell/dialog_seam.h"
#include "frame/textbuf.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "tools/gradtable/options.h"
#include "tools/gradtable/plot_picture.h"
#include "tools/gradtable/run_record.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;
constexpr int ExitAbandoned = 3;
constexpr int ExitOutputFailed = 4;

void PrintError(const std::string& utf8Message) {
    std::fprintf(stderr, "gradtable: %s\n", utf8Message.c_str());
}

// A usage error is one line: what is wrong, and where to read more.
int UsageFailure(const UsageError& error) {
    PrintError(error.Message + " (см. gradtable --help)");
    return ExitUsage;
}

// Combinations the options allow one by one but not together.
std::optional<UsageError> CheckCombination(const Options& o) {
    if (o.Format == OutputFormat::Table) return std::nullopt;
    if (o.Output)
        return UsageError{
            "--output пишет только таблицу (--format table); CSV и JSON идут на "
            "стандартный вывод"};
    if (o.EncodingGiven && !o.Utf8) return UsageError{"--format csv и json всегда в UTF-8"};
    return std::nullopt;
}

void StartUnits() {
    ListsInit();
    ObjectiveInit();
    SearchInit();
    ReportInit();
    ExitChainInit();
    DosInit();
    FileUtilInit();
    TextBufInit();
}

OutputTarget TargetOf(const Options& o) {
    if (!o.Output) return OutputTarget::Screen;
    return IsPrinterName(*o.Output) ? OutputTarget::Printer : OutputTarget::File;
}

// A path the host cannot take whole (too long, or a part of it longer than a file
// name may be) is refused, never cut to another file's name.
std::optional<std::string> OutputPathTooLong(const Options& o) {
    if (TargetOf(o) != OutputTarget::File) return std::nullopt;
    const std::string host = HostPath(*o.Output);
    bool tooLong = o.Output->size() > MaxFileName || host.size() > MaxFileName;
    for (std::size_t start = 0; !tooLong && start < host.size();) {
        std::size_t end = host.find('/', start);
        if (end == std::string::npos) end = host.size();
        tooLong = end - start > MaxNameComponent;
        start = end + 1;
    }
    if (!tooLong) return std::nullopt;
    return "--output: путь слишком длинный (" + std::to_string(host.size()) +
           " байт), таблица не записана";
}

// The program writes only into a folder that exists; so does the tool. The
// message when the folder of the output file is missing, else nothing.
std::optional<std::string> MissingOutputFolder(const Options& o) {
    if (TargetOf(o) != OutputTarget::File) return std::nullopt;
    const std::string dir = DirOf(*o.Output);
    if (dir.empty()) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return std::nullopt;
    return "--output: папки «" + cp866::ToUtf8(dir) + "» нет, таблица не записана";
}

// A function the parser takes otherwise than it reads is named as it will be
// computed, on one line; with --strict that is a refusal.
std::optional<UsageError> ReadingDiffers(const std::string& text, bool strict) {
    if (ReadsExactly(text, FuncCoef)) return std::nullopt;
    const std::string asRead = cp866::ToUtf8(ObjectiveAsRead(FuncCoef));
    if (strict)
        return UsageError{"функция «" + cp866::ToUtf8(text) +
                          "» прочитана не так, как записана: она была бы " + asRead};
    PrintError("функция прочитана не так, как записана; вычисляется " + asRead);
    return std::nullopt;
}

// The objective through the parser, as the program parses the text given on its
// command line. A rejected term is an error here: nothing is kept.
std::optional<UsageError> ParseTheObjective(const Options& o) {
    const std::string text = o.Objective.value_or(ObjectiveText);
    if (text.empty() || text == "0") return UsageError{"функция не может быть пустой или «0»"};
    if (text.size() > static_cast<std::size_t>(ObjectiveTextCapacity))
        return UsageError{"функция длиннее " + std::to_string(ObjectiveTextCapacity) + " символов"};
    const ParseResult parsed = ParseObjective(text);
    if (parsed.Ok) return ReadingDiffers(text, o.Strict);
    int ignored = 0;
    const std::string factor = GetWord(parsed.FailedTerm, 0, "*", ignored);
    if (parsed.Fault == TermFault::BadFactor && IsRealOutOfRange(factor))
        return UsageError{"член функции «" + cp866::ToUtf8(parsed.FailedTerm) +
                          "»: его множитель вне диапазона, по модулю самое большее 1.7E38"};
    std::string why = parsed.Fault == TermFault::BadFactor
                          ? "его множитель не число"
                          : "это не константа, не линейный член, не квадрат и не "
                            "произведение двух переменных";
    if (HasCyrillic(parsed.FailedTerm))
        why += "; переменные — латинские x1, x2, x3, x4 (раскладка клавиатуры)";
    return UsageError{"член функции «" + cp866::ToUtf8(parsed.FailedTerm) + "» не понят: " + why};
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

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// In pieces of about 64 KB: a table of the longest kind would otherwise take as
// much memory again as the table itself.
void PrintTable(bool utf8) {
    constexpr std::size_t Piece = 64 * 1024;
    std::string text;
    for (std::int32_t i = 1; ResultList && i <= ResultList->Count; ++i) {
        const std::string line = ListGetStr(ResultList, i);
        text += utf8 ? cp866::ToUtf8Glyphs(line) : line;
        text += '\n';
        if (text.size() >= Piece) {
            Print(text);
            text.clear();
        }
    }
    Print(text);
}

// The finished table to the file or printer named, as the program writes it: two
// empty lines after it, appended. False when that failed (its notice recorded).
bool WriteTable(OutputTarget target, RunRecorder& recorder) {
    bool written = true;
    if (target != OutputTarget::Screen) {
        ListAddStr(ResultList, "");
        ListAddStr(ResultList, "");
        written = WriteTextList(OutputName, ResultList, "", 0) == 0;
        if (written) OfferFileToUser(OutputName);
    }
    if (!written || IOResult() != 0) recorder.Note(OutputFaultText());
    return written;
}

// Whether the search leaves a table to output: complete, or abandoned with the
// table as it stood.
bool OutputsTable(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::Converged:
        case SearchOutcome::Unbounded:
        case SearchOutcome::StoppedByUser:
        case SearchOutcome::TableTooLong:
        case SearchOutcome::OutOfRange:
            return true;
        default:
            return false;
    }
}

void PrintResult(const Options& o, SearchOutcome outcome, const std::vector<RunEntry>& entries) {
    switch (o.Format) {
        case OutputFormat::Table:
            PrintTable(o.Utf8);
            break;
        case OutputFormat::Csv:
            Print(RunCsv(entries));
            break;
        case OutputFormat::Json:
            Print(RunJson(
                {cp866::ToUtf8(ObjectiveText), o.Direction, o.Start, o.Eps, o.Step, outcome},
                entries));
            break;
    }
}

// The picture of the search, when asked for; false when it could not be written.
bool WritePlot(const Options& o, SearchOutcome outcome, const TSearchPath& path) {
    if (!o.Plot || outcome == SearchOutcome::NotStarted) return true;
    TPlotOptions plot;
    plot.View = o.View;
    const TPlotData data = PlotDataOf(path, FuncCoef, ObjectiveText, SearchState, outcome);
    plot.Pair = DefaultPair(data);
    std::string error;
    if (WritePlotPicture(*o.Plot, data, plot, o.PlotWidth, o.PlotHeight, error)) return true;
    PrintError(error);
    return false;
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

int RunTool(int argc, char** argv) {
    Options options;
    if (auto error = ParseArgs(argc, argv, options)) return UsageFailure(*error);
    if (options.Help) {
        Print(UsageText());
        return ExitOk;
    }
    if (options.Version) {
        Print(VersionText());
        return ExitOk;
    }
    if (auto error = CheckCombination(options)) return UsageFailure(*error);

    StartUnits();
    if (auto error = ParseTheObjective(options)) return UsageFailure(*error);
    if (auto tooLong = OutputPathTooLong(options)) {
        PrintError(*tooLong);
        return ExitOutputFailed;
    }
    if (auto missing = MissingOutputFolder(options)) {
        PrintError(*missing);
        return ExitOutputFailed;
    }

    SetUpSearch(options);
    TableLineLimit = options.MaxRows;
    const OutputTarget target = TargetOf(options);
    if (options.Output) OutputName = *options.Output;
    // Only CSV and JSON print the records; a table of the longest kind would
    // otherwise keep every row twice.
    RunRecorder recorder(options.Format != OutputFormat::Table, options.ContinueAtSmallStep,
                         target);
    TResultTable table(options.Layout, ObjectiveText);
    TSearchPath path;
    TPathRecorder pathRecorder(path);
    TSearchEventsFan events({&table, &pathRecorder, &recorder});
    const SearchOutcome outcome = GradientSearch(FuncCoef, SearchState, events);
    bool outputWritten = true;
    if (OutputsTable(outcome)) outputWritten = WriteTable(target, recorder);
    if (outcome != SearchOutcome::NotStarted && target == OutputTarget::Screen)
        PrintResult(options, outcome, recorder.Entries);
    for (const std::string& line : recorder.NoticeLines) PrintError(line);
    if (!WritePlot(options, outcome, path)) return ExitOutputFailed;
    const int status = ExitStatusOf(outcome);
    if (status == ExitOk && !outputWritten) return ExitOutputFailed;
    return status;
}

// What could not be written is a failure whatever the search did: a full disk or a
// closed pipe behind standard output ends with the output status and says so.
int main(int argc, char** argv) {
    const int status = RunTool(argc, argv);
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written || status == ExitUsage) return status;
    PrintError("стандартный вывод не записан: таблица потеряна");
    return ExitOutputFailed;
}
