/*
 * Repeats the last search without its boxes, then shows an analysis of the objective together with
 * a check of where that search ended. ShowAnalysis has to run the search first, because
 * AnalysisWindowLines only reads the state and path rows left in the shared search data. Its lines
 * go into a list that the viewer shows in a window made for it, and both are released once the
 * viewer returns.
 */
#include "app/shell/analysis_window.h"

#include "app/core/analysis.h"
#include "app/core/objective.h"
#include "app/core/search.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "app/shell/optimize.h"
#include "app/shell/search_run.h"
#include "dialogs/grhelp.h"
#include "dialogs/viewer.h"
#include "gdi/graph.h"
#include "gdi/keyboard.h"
#include "support/cp866.h"
#include "support/lists.h"
#include "windows/winsman.h"

namespace {

// The search of the last request, with every box answered at once: the analysis
// speaks for itself, and the table items show the boxes when wanted.
void RunQuietly() {
    // Taken before the swap, so that whichever dialogs were installed come back; quiet is a local
    // and must not stay installed after the return.
    AppDialogs& shown = Dialogs();
    ScriptedDialogs quiet;
    quiet.ChoiceFallback = 2;  // the step-too-small question: stop
    SetAppDialogs(&quiet);
    ResetToStart();
    RunSearch(TableLayout::TwoVars, OutputTarget::Nowhere);
    SetAppDialogs(&shown);
    WinRelease(Optimize().MainWindow);
}

// Covers the main window exactly. Without one it falls back on screen fractions: maxX 639 and maxY
// 479 give (8, 47, 607, 431).
ScreenRec AnalysisWindowRect() {
    if (WindowRec* main = WinFind(Optimize().MainWindow)) return main->Outer;
    const int maxX = graph::GetMaxX(), maxY = graph::GetMaxY();
    return {8, static_cast<int16_t>(maxY * 2 / 20), static_cast<int16_t>(maxX * 19 / 20),
            static_cast<int16_t>(maxY * 18 / 20)};
}

}  // namespace

std::vector<std::string> AnalysisWindowLines() {
    const TSearchState& s = Search().SearchState;
    const TObjectiveAnalysis analysis =
        AnalyzeObjective(Objective().FuncCoef, s.Direction, s.StartStep, s.Eps, s.XStart);
    std::vector<std::string> lines{"Функция: "_cp + Objective().ObjectiveText, ""};
    TSearchCheck check;
    const bool ran = !Search().SearchPath.Rows.empty();
    // back() needs a row, so an empty path leaves check unfilled and AnalysisLines gets a null
    // pointer instead.
    if (ran) check = CheckSearchEnd(analysis, Search().SearchPath.Rows.back().X);
    for (std::string& line : AnalysisLines(analysis, ran ? &check : nullptr))
        lines.push_back(std::move(line));
    return lines;
}

void ShowAnalysis() {
    RunQuietly();
    TListHead* list = nullptr;
    ListNew(list);
    for (const std::string& line : AnalysisWindowLines()) ListAddStr(list, line);
    const ScreenRec r = AnalysisWindowRect();
    uint32_t window =
        WinCreate(r.x1, r.y1, r.x2, r.y2, "Анализ функции"_cp,
                  "Стрелки - просмотр, F1 - что значат строки, ~Esc~ - закрыть"_cp, wsFull);
    WinOpen(window);
    {
        // The block ends the help topic before the window it served is closed.
        const HelpContext help(ht::Analysis);
        WinAccept(window);
        ViewText(list, window);
    }
    WinClose(window);
    ListDispose(list);
    FlushInput();
}
