// gradtable: runs one gradient search from the command line and prints its
// result table (or its numbers as CSV or JSON), for people who want the table
// without the screen, and for tests.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/analysis.h"
#include "app/core/objective.h"
#include "app/core/plot.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/picture/report_file.h"
#include "frame/textbuf.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/safefile.h"
#include "support/strutil.h"
#include "support/units.h"
#include "tools/gradtable/analysis_json.h"
#include "tools/gradtable/animation.h"
#include "tools/gradtable/batch.h"
#include "tools/gradtable/file_output.h"
#include "tools/gradtable/options.h"
#include "tools/gradtable/plot_picture.h"
#include "tools/gradtable/run_record.h"
#include "tools/gradtable/stream_output.h"
#include "tools/gradtable/table_check.h"
#include "tools/gradtable/whole_file.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitDiffers = 1;
constexpr int ExitUsage = 2;
constexpr int ExitAbandoned = 3;
constexpr int ExitOutputFailed = 4;
constexpr int ExitUnbounded = 5;
constexpr int ExitUnreadable = 6;

// In a batch, each problem's messages begin with its name, and the search's
// notices go to the problem's line instead.
std::string errorPrefix;
bool printNotices = true;

void PrintError(const std::string& utf8Message) {
    std::fprintf(stderr, "gradtable: %s%s\n", errorPrefix.c_str(), utf8Message.c_str());
}

// A usage error is one line: what is wrong, and where to read more.
int UsageFailure(const UsageError& error) {
    PrintError(error.Message + " (см. gradtable --help)");
    return ExitUsage;
}

// Combinations the options allow one by one but not together.
std::optional<UsageError> CheckCombination(const Options& o) {
    if (o.Analyze && o.Format == OutputFormat::Csv)
        return UsageError{"--analyze выводится с таблицей или в JSON, не в CSV"};
    if (o.Batch) {
        if (o.Objective) return UsageError{"с --batch функции задаются в строках пакета"};
        if (o.Output || o.Plot)
            return UsageError{
                "с --batch каждая задача пишет свои файлы; --output и --plot не нужны"};
        if (o.Animate) return UsageError{"--animate — для одного поиска, не с --batch"};
    } else if (o.Into) {
        return UsageError{"--into — только с --batch"};
    }
    if (o.Check && o.Format != OutputFormat::Table)
        return UsageError{"--check сверяет таблицу (--format table)"};
    if (o.Check && o.Output) return UsageError{"--check ничего не выводит; --output не нужен"};
    if (o.Format == OutputFormat::Table) return std::nullopt;
    if (o.Output)
        return UsageError{
            "--output пишет только таблицу (--format table); CSV и JSON идут на "
            "стандартный вывод"};
    if (o.EncodingGiven && !o.Utf8) return UsageError{"--format csv и json всегда в UTF-8"};
    return std::nullopt;
}

// The units a search and its table need, in the program's order; the leftovers of
// this user's killed runs go, as at the program's start.
void StartBatchUnits() {
    constexpr UnitSet units = UnitNamed("Dos") | UnitNamed("Lists") | UnitNamed("FileUtil") |
                              UnitNamed("ExitChain") | UnitNamed("TextBuf") |
                              UnitNamed("Objective") | UnitNamed("Search") | UnitNamed("Report");
    StartUnits<units>({.program = true});
    StartStreaming(nullptr);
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
    if (ReadsExactly(text, Objective().FuncCoef)) return std::nullopt;
    const std::string asRead = cp866::ToUtf8(ObjectiveAsRead(Objective().FuncCoef));
    if (strict)
        return UsageError{"функция «" + cp866::ToUtf8(text) +
                          "» прочитана не так, как записана: она была бы " + asRead};
    PrintError("функция прочитана не так, как записана; вычисляется " + asRead);
    return std::nullopt;
}

// The objective through the parser, as the program parses the text given on its
// command line. A rejected term is an error here: nothing is kept.
std::optional<UsageError> ParseTheObjective(const Options& o) {
    const std::string text = o.Objective.value_or(Objective().ObjectiveText);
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
    TSearchState& s = Search().SearchState;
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
    for (std::int32_t i = 1; Report().ResultList && i <= Report().ResultList->Count; ++i) {
        const std::string line = ListGetStr(Report().ResultList, i);
        text += utf8 ? cp866::ToUtf8Glyphs(line) : line;
        text += '\n';
        if (text.size() >= Piece) {
            Print(text);
            text.clear();
        }
    }
    Print(text);
}

// The analysis of the objective for the search asked for, and where the search
// ended when it made a row.
struct AnalysisOfRun {
    TObjectiveAnalysis Analysis;
    TSearchCheck Check;
    bool Checked = false;
};

AnalysisOfRun AnalyzeRun(const Options& o, const TSearchPath& path) {
    AnalysisOfRun run;
    run.Analysis = AnalyzeObjective(Objective().FuncCoef, o.Direction, o.Step, o.Eps, o.Start);
    if (!path.Rows.empty()) {
        run.Check = CheckSearchEnd(run.Analysis, path.Rows.back().X);
        run.Checked = true;
    }
    return run;
}

void PrintAnalysis(const Options& o, const TSearchPath& path) {
    const AnalysisOfRun run = AnalyzeRun(o, path);
    std::string text = "\nАнализ функции " + cp866::ToUtf8(Objective().ObjectiveText) + "\n";
    if (!o.Utf8) text = cp866::FromUtf8(text);
    for (const std::string& line : AnalysisLines(run.Analysis, run.Checked ? &run.Check : nullptr))
        text += (o.Utf8 ? cp866::ToUtf8(line) : line) + "\n";
    Print(text);
}

// What the whole run was, for the head of the JSON.
RunFacts FactsOf(const Options& o, SearchOutcome outcome, const TSearchPath& path) {
    RunFacts facts{
        cp866::ToUtf8(Objective().ObjectiveText), o.Direction, o.Start, o.Eps, o.Step, outcome, {}};
    if (o.Analyze) {
        const AnalysisOfRun run = AnalyzeRun(o, path);
        facts.analysis = AnalysisJson(run.Analysis, run.Checked ? &run.Check : nullptr, 2);
    }
    return facts;
}

// The finished table to the file or printer named, as the program writes it: two
// empty lines after it, appended (into the file's copy when it was written as it
// came). False when that failed (its notice recorded).
bool WriteTable(OutputTarget target, RunRecorder& recorder, FileOutput* file) {
    bool written = true;
    if (target != OutputTarget::Screen) {
        AppendTableLine("");
        AppendTableLine("");
        if (file) {
            written = file->Finish();
        } else {
            written = WriteTextList(Report().OutputName, Report().ResultList, "", 0) == 0;
            if (written) OfferFileToUser(Report().OutputName);
        }
    }
    const bool failed = !written || IOResult() != 0;
    NoteUnsavedWork(target == OutputTarget::Screen || failed);
    if (failed) recorder.Note(OutputFaultText(target));
    return written;
}

void PrintResult(const Options& o, SearchOutcome outcome, const TSearchPath& path) {
    switch (o.Format) {
        case OutputFormat::Table:
            PrintTable(o.Utf8);
            if (o.Analyze) PrintAnalysis(o, path);
            break;
        case OutputFormat::Csv:
            Print(RunCsv(RunEntries));
            break;
        case OutputFormat::Json:
            Print(RunJson(FactsOf(o, outcome, path), RunEntries));
            break;
    }
}

// The streamed output finished: the JSON with its facts, the analysis after a table.
bool FinishStream(StreamOutput& stream, const Options& o, SearchOutcome outcome,
                  const TSearchPath& path) {
    const bool json = o.Format == OutputFormat::Json && outcome != SearchOutcome::NotStarted;
    const bool written = stream.Finish(outcome, json ? FactsOf(o, outcome, path) : RunFacts{});
    if (!written && !std::ferror(stdout)) PrintError("временный файл не записан: JSON неполон");
    if (o.Format == OutputFormat::Table && o.Analyze && outcome != SearchOutcome::NotStarted)
        PrintAnalysis(o, path);
    return written;
}

// The picture's options: the view asked for, the default pair of variables.
TPlotOptions PlotOptionsOf(const Options& o, const TPlotData& data) {
    TPlotOptions plot;
    plot.View = o.View;
    plot.Pair = DefaultPair(data);
    return plot;
}

// The replay of the search as an animated GIF, when asked for; false when it
// could not be written.
bool WriteAnimationOf(const Options& o, SearchOutcome outcome, const TSearchPath& path) {
    if (!o.Animate || outcome == SearchOutcome::NotStarted) return true;
    const TPlotData data = PlotDataOf(path, Objective().FuncCoef, Objective().ObjectiveText,
                                      Search().SearchState, outcome);
    const TPlotOptions plot = PlotOptionsOf(o, data);
    std::string error;
    if (WriteAnimation(*o.Animate, data, plot, o.PlotWidth, o.PlotHeight, error)) return true;
    PrintError(error);
    return false;
}

// The picture of the search, when asked for; false when it could not be written.
bool WritePlot(const Options& o, SearchOutcome outcome, const TSearchPath& path) {
    if (!o.Plot || outcome == SearchOutcome::NotStarted) return true;
    const TPlotData data = PlotDataOf(path, Objective().FuncCoef, Objective().ObjectiveText,
                                      Search().SearchState, outcome);
    const TPlotOptions plot = PlotOptionsOf(o, data);
    std::string error;
    if (WritePlotPicture(*o.Plot, data, plot, o.PlotWidth, o.PlotHeight, error)) return true;
    PrintError(error);
    return false;
}

// The report page of the search, when asked for; false when it could not be written.
bool WriteReport(const Options& o, SearchOutcome outcome) {
    if (!o.Report || outcome == SearchOutcome::NotStarted) return true;
    StopReportRecording();
    const TReportPage page = ReportPageOfLastSearch(o.Layout, outcome, ReportDateNow());
    if (WriteReportPage(cp866::FromUtf8(*o.Report), page) == 0) return true;
    PrintError("--report: страницу не удалось записать в «" + *o.Report + "»");
    return false;
}

int ExitStatusOf(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::Converged:
            return ExitOk;
        case SearchOutcome::Unbounded:
            return ExitUnbounded;
        default:
            return ExitAbandoned;
    }
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    bytes = text.str();
    return true;
}

std::vector<std::string> ResultLines() {
    std::vector<std::string> lines;
    for (std::int32_t i = 1; Report().ResultList && i <= Report().ResultList->Count; ++i)
        lines.push_back(ListGetStr(Report().ResultList, i));
    return lines;
}

// The outcome of one run, for the batch's line.
struct SingleRun {
    int Status = ExitOk;
    SearchOutcome Outcome = SearchOutcome::NotStarted;
    std::vector<std::string> Notices;  // UTF-8
    std::string Check;                 // UTF-8: what --check found
};

// The saved table against the search's; the status of the check.
int CheckTable(const Options& o, SingleRun& run) {
    std::string bytes;
    if (!ReadFileBytes(*o.Check, bytes)) {
        run.Check = "таблицу «" + *o.Check + "» не прочитать";
        PrintError("--check: " + run.Check);
        return ExitUnreadable;
    }
    const auto difference = CompareTables(SavedTableLines(bytes), ResultLines(), o.Layout);
    run.Check = DifferenceText(difference);
    return difference ? ExitDiffers : ExitOk;
}

SingleRun Failed(int status) {
    SingleRun run;
    run.Status = status;
    return run;
}

SingleRun RunSingle(const Options& options) {
    StartBatchUnits();
    if (auto error = ParseTheObjective(options)) return Failed(UsageFailure(*error));
    if (auto tooLong = OutputPathTooLong(options)) {
        PrintError(*tooLong);
        return Failed(ExitOutputFailed);
    }
    if (auto missing = MissingOutputFolder(options)) {
        PrintError(*missing);
        return Failed(ExitOutputFailed);
    }

    SetUpSearch(options);
    Search().TableLineLimit = options.MaxRows;
    // The path is kept for a picture (the plot, the replay, the report page) only, up to a million
    // points, the last one then standing for the rest; otherwise where the search
    // ended is all it needs.
    const bool drawn = options.Plot || options.Report || options.Animate;
    const std::size_t pathRows = drawn ? std::min<std::size_t>(options.MaxRows, 1000000) : 1;
    const OutputTarget target = TargetOf(options);
    // Standard output takes the table or the records as the search makes them; the
    // check compares the whole list, and a file or the printer gets it whole.
    // The report page needs the whole table and its records, so it is not streamed.
    std::optional<StreamOutput> stream;
    if (target == OutputTarget::Screen && !options.Check && !options.Report)
        stream.emplace(options.Format, options.Utf8);
    else if (options.Format != OutputFormat::Table)
        StartRecording();  // only CSV and JSON print the records
    if (options.Output) Report().OutputName = *options.Output;
    // A table for a file goes into the file's copy as the search makes it.
    std::optional<FileOutput> file;
    // (The report page takes the whole table from the list, as the output does then.)
    if (target == OutputTarget::File && !options.Check && !options.Report &&
        options.Format == OutputFormat::Table) {
        file.emplace();
        if (const int rc = file->Open(Report().OutputName); rc != 0) {
            PrintError("--output: таблица не записана: " + file->Reason(rc));
            return Failed(ExitOutputFailed);
        }
    }
    RunRecorder recorder(options.ContinueAtSmallStep, target);
    TResultTable table(options.Layout, Objective().ObjectiveText);
    // The report page draws the way the search went from where the program keeps it.
    TSearchPath& path = Search().SearchPath;
    TPathRecorder way(path, pathRows);
    TSearchEventsFan events({&table, &way, &recorder});
    if (options.Report) events.Add(&StartReportRecording());
    const SearchOutcome outcome =
        GradientSearch(Objective().FuncCoef, Search().SearchState, events);
    bool outputWritten = true;
    if (OutputsTable(outcome))
        outputWritten = WriteTable(target, recorder, file ? &*file : nullptr);
    if (file && !file->Written()) outputWritten = false;
    SingleRun run;
    run.Outcome = outcome;
    run.Notices = recorder.NoticeLines;
    if (options.Check) {
        run.Status = CheckTable(options, run);
        if (run.Status != ExitUnreadable) Print(run.Check + "\n");
        return run;
    }
    if (stream) {
        if (!FinishStream(*stream, options, outcome, path)) outputWritten = false;
    } else if (outcome != SearchOutcome::NotStarted && target == OutputTarget::Screen)
        PrintResult(options, outcome, path);
    else if (outcome != SearchOutcome::NotStarted && options.Analyze)
        PrintAnalysis(options, path);
    if (printNotices)
        for (const std::string& line : recorder.NoticeLines) PrintError(line);
    run.Status = ExitStatusOf(outcome);
    if (!WritePlot(options, outcome, path) || !WriteAnimationOf(options, outcome, path) ||
        !WriteReport(options, outcome) || !outputWritten)
        run.Status = ExitOutputFailed;
    return run;
}

// ---- Batches -------------------------------------------------------------------

const char* ExtensionOf(OutputFormat format) {
    switch (format) {
        case OutputFormat::Csv:
            return ".csv";
        case OutputFormat::Json:
            return ".json";
        default:
            return ".txt";
    }
}

// A number as the table would show it in a wide column.
std::string Number(Real x) {
    return cp866::ToUtf8(Trim(FitReal(x, 12)));
}

std::string PointText(const TSearchState& s, TableLayout layout) {
    const int n = layout == TableLayout::TwoVars ? 2 : 4;
    std::string text = "(";
    for (int i = 0; i < n; ++i) text += (i ? ", " : "") + Number(ShownX(s, i));
    return text + ")";
}

// What the search found, in a few words.
std::string FoundText(const Options& o, const SingleRun& run) {
    const TSearchState& s = Search().SearchState;
    const std::string last = run.Notices.empty() ? "" : ": " + run.Notices.back();
    switch (run.Outcome) {
        case SearchOutcome::Converged:
            return std::string(s.Direction == 1 ? "максимум" : "минимум") +
                   " F = " + Number(s.FValue) + " в " + PointText(s, o.Layout) + ", итераций " +
                   std::to_string(s.IterCount);
        case SearchOutcome::Unbounded:
            return "функция не ограничена";
        case SearchOutcome::NotStarted:
            return "поиск не начат" + last;
        default:
            return "поиск прекращён" + last;
    }
}

std::string FileNote(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& f : files) text += (text.empty() ? " → " : ", ") + f;
    return text;
}

struct BatchJob {
    BatchProblem Problem;
    Options Opts;
    bool Page = false;  // its report page too
};

// One problem of the batch, in its own process: the table (or the check) and its
// report page, each file whole or not at all.
int RunBatchJob(const BatchJob& job, const std::string& folder, int summaryFd) {
    const Options& o = job.Opts;
    errorPrefix = job.Problem.Name + ": ";
    printNotices = false;
    std::vector<std::string> files;
    const std::string tableName = job.Problem.Name + ExtensionOf(o.Format);
    const std::string tablePath = folder + "/" + tableName;
    std::string temp;
    int fd = -1;
    if (!o.Check) {
        fd = OpenBeside(tablePath, temp);
        if (fd < 0) {
            PrintError("«" + tablePath + "» не записать");
            const std::string line = "файл не записан: " + tablePath + "\n";
            (void)!write(summaryFd, line.data(), line.size());
            return ExitOutputFailed;
        }
        std::fflush(stdout);
        dup2(fd, STDOUT_FILENO);
    } else if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);  // what the check found goes to the line
        close(devNull);
    }
    Options withPage = o;
    const std::string pageName = job.Problem.Name + ".html";
    if (job.Page) withPage.Report = folder + "/" + pageName;
    const SingleRun run = RunSingle(withPage);
    int status = run.Status;
    std::string text = o.Check ? run.Check : FoundText(o, run);
    if (!o.Check) {
        const bool printed = std::fflush(stdout) == 0 && !std::ferror(stdout);
        const bool keep =
            printed && (status == ExitOk || status == ExitAbandoned || status == ExitUnbounded);
        bool written = false;
        if (keep)
            written = CommitBeside(fd, temp, tablePath);
        else
            DiscardBeside(fd, temp);
        if (written) {
            files.push_back(tableName);
        } else {
            if (status != ExitUsage) status = ExitOutputFailed;
            text += "; таблица не записана";
        }
    }
    if (job.Page && status != ExitOutputFailed && status != ExitUsage) files.push_back(pageName);
    text += FileNote(files) + "\n";
    (void)!write(summaryFd, text.data(), text.size());
    return status;
}

// Each line's options: the command line's, then the line's own.
std::optional<std::string> JobsOf(const Options& base, const std::vector<BatchProblem>& problems,
                                  std::vector<BatchJob>& jobs) {
    StartBatchUnits();
    for (const BatchProblem& p : problems) {
        BatchJob job{p, base, base.Pages};
        job.Opts.Batch.reset();
        job.Opts.Into.reset();
        if (base.Check) job.Opts.Check = *base.Check + "/" + p.Name + ".txt";
        job.Opts.Pages = false;
        std::vector<std::string> args = {"gradtable"};
        args.insert(args.end(), p.Args.begin(), p.Args.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        const std::string where = "строка " + std::to_string(p.Line) + " пакета: ";
        if (auto e = ParseArgs(static_cast<int>(argv.size()), argv.data(), job.Opts))
            return where + e->Message;
        if (auto e = ParseTheObjective(job.Opts)) return where + e->Message;
        jobs.push_back(job);
    }
    return std::nullopt;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

int RunBatchTool(const Options& o) {
    std::string bytes;
    if (!ReadFileBytes(*o.Batch, bytes)) {
        PrintError("--batch: пакет «" + *o.Batch + "» не прочитать");
        return ExitUnreadable;
    }
    std::vector<BatchProblem> problems;
    if (auto error = ReadBatch(bytes, problems)) return UsageFailure({*error});
    std::vector<BatchJob> jobs;
    if (auto error = JobsOf(o, problems, jobs)) return UsageFailure({*error});
    const std::string folder = o.Into.value_or(".");
    if (!IsFolder(folder)) {
        PrintError("--into: папки «" + folder + "» нет, ничего не записано");
        return ExitOutputFailed;
    }
    if (o.Check && !IsFolder(*o.Check)) {
        PrintError("--check: папки «" + *o.Check + "» нет");
        return ExitUnreadable;
    }
    const std::vector<BatchResult> results =
        RunBatch(jobs.size(), BatchWorkers(),
                 [&](std::size_t i, int fd) { return RunBatchJob(jobs[i], folder, fd); });
    int status = ExitOk;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const BatchResult& r = results[i];
        Print(jobs[i].Problem.Name + "\t" + std::to_string(r.Status) + "\t" + r.Summary + "\n");
        if (r.Status == ExitOutputFailed || r.Status < 0)
            status = ExitOutputFailed;
        else if (o.Check && status == ExitOk && r.Status != ExitOk)
            status = r.Status;
    }
    return status;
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
    if (options.Batch) return RunBatchTool(options);
    return RunSingle(options).Status;
}

// What could not be written is a failure whatever the search did: a full disk or a
// closed pipe behind standard output ends with the output status and says so.
// Memory that runs out ends the run with its own message; a file being written is
// dropped on the way out, never left half-written.
int main(int argc, char** argv) {
    int status = ExitOk;
    try {
        status = RunTool(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        PrintError("недостаточно памяти: поиск прерван, результат не записан");
        return ExitOutputFailed;
    }
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written || status == ExitUsage) return status;
    PrintError("стандартный вывод не записан: таблица потеряна");
    return ExitOutputFailed;
}
