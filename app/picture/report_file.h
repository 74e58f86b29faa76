// The report page of a search as a file, made the same way for the results menu
// and for gradtable: the events of the search kept while it runs, the pictures
// drawn apart from the screen at the plot's default size, the page written whole.
#pragma once

#include <string>

#include "app/core/report.h"
#include "app/core/report_page.h"
#include "app/core/search.h"

// The size of the page's pictures: gradtable's --plot default.
inline constexpr int ReportPictureWidth = 640, ReportPictureHeight = 350;

// Keeps the events of the next search for its page: the sink to tell them to.
TSearchEvents& StartReportRecording();
void StopReportRecording();

// The page of the search that just ran (SearchState, FuncCoef, ObjectiveText,
// ResultList and the events kept since StartReportRecording), dated `date`.
TReportPage ReportPageOfLastSearch(TableLayout layout, SearchOutcome outcome,
                                   const std::string& date);

// The layout a report of the current function takes: four variables when it
// uses x3 or x4, else two.
TableLayout ReportLayoutOf(const TFuncCoef& c);

// The host's date and time as the page shows them: "02-01-2027 21:40".
std::string ReportDateNow();

// Writes the page to the file `name` (code page 866, as the program names files),
// replacing it whole or leaving it as it was; 0 or the negated error code.
int WriteReportPage(const std::string& name, const TReportPage& page);
