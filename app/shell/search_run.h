// The search as the program runs it: the table in ResultList, the way it went
// for the plot, the watch, the step-too-small question and the notices as boxes,
// and the finished table handed to its target.
#pragma once

#include "app/core/plot.h"
#include "app/core/search.h"

// The watch told about every search the program runs (nullptr: none; not owned).
void SetSearchWatch(TSearchEvents* watch);

// Starts fresh: the path empty, no watch.
void SearchRunInit();

// One search of FuncCoef from the current X and Step of SearchState (the caller
// has set them): builds the table in ResultList, keeps the way in SearchPath and,
// for the first two outcomes, outputs it to `target`. The searches abandoned at
// the user's word, at the line limit or out of range end with their notice and
// output the table up to there, as it stands (no closing lines); the other
// abandoned searches output nothing. A pending input/output error stops it before
// the first pass, with its notice. `also`, when given, is told every event too
// (after the table and the path).
SearchOutcome RunSearch(TableLayout layout, OutputTarget target, TSearchEvents* also = nullptr);
