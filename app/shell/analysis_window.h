// The results menu's «Анализ функции...»: the analysis of the objective for the
// last request (its direction, step, accuracy and start point) and where that
// search ends, as text in a window of its own.
#pragma once

#include <string>
#include <vector>

// The lines the window shows (code page 866): the function, its analysis, and
// the check of the search's end when the search made a row.
std::vector<std::string> AnalysisWindowLines();

// Runs the last request again without its boxes (a question is answered "stop"),
// then shows the analysis until Esc or the close button.
void ShowAnalysis();
