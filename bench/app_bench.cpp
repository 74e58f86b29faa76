// Cost of the result table: the number formats per call, and a long search with
// its table against a bare loop of the same arithmetic without any table.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>

#include "app/core/objective.h"
#include "app/core/plot.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/picture/plot_drawing.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/search_run.h"
#include "app/shell/search_watch.h"
#include "gdi/graph.h"
#include "support/block_writer.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

// Values of the kinds a table shows: small and large, negative, needing the
// exponent form, rounding up.
constexpr std::array<Real, 8> kValues = {1.0,   0.0806215679, 21.9991875, -2.99996,
                                         19.12, 0.0000953674, 123456789,  -0.00001};
constexpr std::array<int, 4> kWidths = {6, 7, 8, 9};

void BM_FitReal(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FitReal(kValues[i % kValues.size()], kWidths[i % kWidths.size()]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FitReal);

void BM_RealToText(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RealToText(kValues[i % kValues.size()], 0, 4));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealToText);

// The limit of both: the shortest std::to_chars of the same values, into a buffer.
void BM_ShortestToChars(benchmark::State& state) {
    std::array<char, 32> buffer{};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), kValues[i % kValues.size()])
                .ptr);
        benchmark::DoNotOptimize(buffer.data());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortestToChars);

// Minimum of x1^2 + 100*x2^2 from (1, 1) with h = 0.0001: x2 settles at once,
// x1 creeps down by the factor 0.9998 per pass, about 15 000 rows in all.
void PrepareLongSearch() {
    ParseObjective("x1^2+100*x2^2");
    Search().SearchState.XStart = {1, 1, 1, 1};
    Search().SearchState.Eps = 0.1;
    Search().SearchState.StartStep = 0.0001;
    Search().SearchState.Direction = -1;
    Search().SearchState.Step = Search().SearchState.StartStep;
    Search().SearchState.X = Search().SearchState.XStart;
}

void StartUnits(ScriptedDialogs& dialogs) {
    ListsInit();
    DialogSeamInit();
    ObjectiveInit();
    SearchInit();
    SearchRunInit();
    ReportInit();
    SetAppDialogs(&dialogs);
}

void BM_RunSearchWithTable(benchmark::State& state) {
    ScriptedDialogs dialogs;
    StartUnits(dialogs);
    std::int64_t rows = 0;
    for (auto _ : state) {
        PrepareLongSearch();
        dialogs.Shown.clear();
        if (RunSearch(TableLayout::TwoVars, OutputTarget::Screen) != SearchOutcome::Converged)
            state.SkipWithError("the search did not converge");
        rows += Report().ResultList->Count - 3 - 1 - 6;  // header, bottom line, summary
    }
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    ReportInit();
    DialogSeamInit();
}
BENCHMARK(BM_RunSearchWithTable)->Unit(benchmark::kMillisecond);

// The same search with its table as gradtable writes it to standard output: each
// line handed over as it is made and written in UTF-8 in large blocks (here to
// /dev/null), the way the search went kept only where it ended.
void BM_RunSearchWithStreamedTable(benchmark::State& state) {
    ScriptedDialogs dialogs;
    StartUnits(dialogs);
    std::FILE* devNull = std::fopen("/dev/null", "w");
    if (!devNull) {
        state.SkipWithError("no /dev/null");
        return;
    }
    std::int64_t rows = 0;
    {
        BlockWriter out(devNull);
        SetTableLineSink(
            [](void* context, std::string_view line) {
                auto& writer = *static_cast<BlockWriter*>(context);
                writer.AppendGlyphs(line);
                writer.Append('\n');
            },
            &out);
        for (auto _ : state) {
            PrepareLongSearch();
            TResultTable table(TableLayout::TwoVars, Objective().ObjectiveText);
            TSearchPath path;
            TPathRecorder way(path, 1);
            TSearchEventsFan events({&table, &way});
            if (GradientSearch(Objective().FuncCoef, Search().SearchState, events) !=
                SearchOutcome::Converged)
                state.SkipWithError("the search did not converge");
            rows += TableLineCount() - 3 - 1 - 6;  // header, bottom line, summary
        }
        if (!out.Flush()) state.SkipWithError("the table was not written");
    }
    std::fclose(devNull);
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    ReportInit();
    DialogSeamInit();
}
BENCHMARK(BM_RunSearchWithStreamedTable)->Unit(benchmark::kMillisecond);

// The same search with the program's watch installed: the clock read every few
// passes and the input pumped every 20 ms (here without a host).
void BM_RunSearchWithTableAndWatch(benchmark::State& state) {
    ScriptedDialogs dialogs;
    StartUnits(dialogs);
    SearchWatchInit();
    std::int64_t rows = 0;
    for (auto _ : state) {
        PrepareLongSearch();
        dialogs.Shown.clear();
        if (RunSearch(TableLayout::TwoVars, OutputTarget::Screen) != SearchOutcome::Converged)
            state.SkipWithError("the search did not converge");
        rows += Report().ResultList->Count - 3 - 1 - 6;
    }
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    SearchInit();
    SearchRunInit();
    ReportInit();
    DialogSeamInit();
}
BENCHMARK(BM_RunSearchWithTableAndWatch)->Unit(benchmark::kMillisecond);

// The same passes as RunSearch takes on this objective (evaluation, acceptance,
// growth and stop tests, the move), with no line formatted and no list touched;
// eachRow(state) runs once a pass, before the move.
template <class EachRow>
void BareSearchLoop(benchmark::State& state, EachRow eachRow) {
    ScriptedDialogs dialogs;
    StartUnits(dialogs);
    std::int64_t rows = 0;
    for (auto _ : state) {
        PrepareLongSearch();
        StartSearch();
        EvalPoint();
        TSearchState& s = Search().SearchState;
        for (bool first = true;; first = false) {
            if (s.Direction * s.FValue < s.Direction * s.FPrev) {
                state.SkipWithError("a pass was rejected");
                break;
            }
            if (!first && s.GNorm > s.GNormPrev) {
                state.SkipWithError("the norm grew");
                break;
            }
            eachRow(s);
            MakeStep();
            ++s.IterCount;
            ++rows;
            if (s.GNorm < s.Eps) break;
            EvalPoint();
        }
        benchmark::DoNotOptimize(s.X);
    }
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    DialogSeamInit();
}

void BM_BareSearchLoop(benchmark::State& state) {
    BareSearchLoop(state, [](const TSearchState&) {});
}
BENCHMARK(BM_BareSearchLoop)->Unit(benchmark::kMillisecond);

// The limit of the search with its table: the bare loop, and for each row the nine
// values it shows (x1, x2, g1, g2, h*g1, h*g2, the norm, F, the change of F) written
// by the shortest std::to_chars into one buffer.
void BM_BareSearchLoopWithNineToChars(benchmark::State& state) {
    std::array<char, 9 * 32> buffer{};
    BareSearchLoop(state, [&buffer](const TSearchState& s) {
        const Real values[9] = {s.X[0],  s.X[1],  s.G[0],   s.G[1],   s.HG[0],
                                s.HG[1], s.GNorm, s.FValue, s.FChange};
        char* at = buffer.data();
        for (Real v : values) at = std::to_chars(at, at + 32, v).ptr;
        benchmark::DoNotOptimize(buffer.data());
    });
}
BENCHMARK(BM_BareSearchLoopWithNineToChars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// ---- The search as a picture ------------------------------------------------------

// The long search's path on a 640x350 device, as the plot window draws it.
TPlotData LongSearchPicture() {
    ScriptedDialogs dialogs;
    StartUnits(dialogs);
    PrepareLongSearch();
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Nowhere);
    TPlotData data = PlotDataOfLastSearch(outcome);
    ReportInit();
    DialogSeamInit();
    return data;
}

void OpenPlotScreen() {
    int driver = graph::VGA, mode = graph::VGAMed;
    graph::InitGraph(driver, mode, "");
}

// The map as the window and gradtable --plot draw it: bands, level lines, the
// exact optimum with the principal axes through it, and the whole path.
void BM_PlotMapOfLongSearch(benchmark::State& state) {
    const TPlotData data = LongSearchPicture();
    OpenPlotScreen();
    const TPlotOptions options{PlotView::Map, DefaultPair(data)};
    for (auto _ : state) DrawPlot(data, options, 640, 350);
    state.counters["rows"] = static_cast<double>(data.Rows.size());
    graph::CloseGraph();
}
BENCHMARK(BM_PlotMapOfLongSearch)->Unit(benchmark::kMicrosecond);

// One frame of the replay halfway through the search (the window's arrows and
// Space, each frame of gradtable --animate): the map with the first half of the path.
void BM_PlotReplayFrameOfLongSearch(benchmark::State& state) {
    const TPlotData data = LongSearchPicture();
    OpenPlotScreen();
    TPlotOptions options{PlotView::Map, DefaultPair(data)};
    options.ReplayRows = static_cast<int>(data.Rows.size() / 2);
    for (auto _ : state) DrawPlot(data, options, 640, 350);
    state.counters["rows"] = static_cast<double>(data.Rows.size());
    graph::CloseGraph();
}
BENCHMARK(BM_PlotReplayFrameOfLongSearch)->Unit(benchmark::kMicrosecond);

void BM_PlotPassesOfLongSearch(benchmark::State& state) {
    const TPlotData data = LongSearchPicture();
    OpenPlotScreen();
    const TPlotOptions options{PlotView::FByPass, DefaultPair(data)};
    for (auto _ : state) DrawPlot(data, options, 640, 350);
    state.counters["rows"] = static_cast<double>(data.Rows.size());
    graph::CloseGraph();
}
BENCHMARK(BM_PlotPassesOfLongSearch)->Unit(benchmark::kMicrosecond);

// What the pictures are measured against: one solid fill of the whole screen.
void BM_PlotFullScreenFill(benchmark::State& state) {
    OpenPlotScreen();
    graph::SetFillStyle(graph::SolidFill, graph::LightGray);
    for (auto _ : state) graph::Bar(0, 0, 639, 349);
    graph::CloseGraph();
}
BENCHMARK(BM_PlotFullScreenFill)->Unit(benchmark::kMicrosecond);
