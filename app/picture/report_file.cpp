/*
 * Gathers a finished search into a report page and writes that page to a file.
 * StartReportRecording hands out the one shared recorder, which must hear the search's events
 * before ReportPageOfLastSearch collects them with the global search state, the result list and
 * two pictures. WriteReportPage then turns the page into HTML and saves it.
 */
#include "app/picture/report_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/core/page_png.h"
#include "app/core/plot.h"
#include "app/core/search.h"
#include "app/picture/plot_drawing.h"
#include "gdi/graph.h"
#include "support/dos.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/safefile.h"
#ifndef __EMSCRIPTEN__
#include "platform/png_writer.h"
#endif

namespace {

ReportRecorder recorder;

// Carried through DrawApart's untyped context pointer. Data is borrowed, so the plot data must
// outlive the drawing.
struct PlotJob {
    const TPlotData* Data;
    TPlotOptions Options;
};

void DrawPlotJob(void* context) {
    const PlotJob& job = *static_cast<const PlotJob*>(context);
    DrawPlot(*job.Data, job.Options, ReportPictureWidth, ReportPictureHeight);
}

// One picture of the search as PNG bytes (empty when it could not be made): the
// host's PNG writer gives the same file as gradtable --plot; the browser has none,
// and gets the uncompressed indexed form.
std::string PicturePng(const TPlotData& data, PlotView view) {
    PlotJob job{&data, {}};
    job.Options.View = view;
    job.Options.Pair = DefaultPair(data);
    std::vector<std::uint32_t> rgb;
    // A failed drawing yields an empty string, not an error, so the rest of the page is still
    // built.
    if (!graph::DrawApart(ReportPictureWidth, ReportPictureHeight, DrawPlotJob, &job, rgb))
        return "";
#ifdef __EMSCRIPTEN__
    return IndexedPng(ReportPictureWidth, ReportPictureHeight, rgb);
#else
    std::string png;
    if (!host::EncodePng(ReportPictureWidth, ReportPictureHeight, rgb.data(), ReportPictureWidth,
                         png))
        return "";
    return png;
#endif
}

}  // namespace

TSearchEvents& StartReportRecording() {
    recorder.Start(Search().SearchState);
    return recorder;
}

void StopReportRecording() {}

// The test is exact: a single A14 of 1e-9 with the others zero already selects four variables.
TableLayout ReportLayoutOf(const TFuncCoef& c) {
    const bool uses34 = c.A33 != 0 || c.A44 != 0 || c.A13 != 0 || c.A14 != 0 || c.A23 != 0 ||
                        c.A24 != 0 || c.A34 != 0 || c.A3 != 0 || c.A4 != 0;
    return uses34 ? TableLayout::FourVars : TableLayout::TwoVars;
}

// Reads live globals, so call it before another search or a changed function replaces them.
TReportPage ReportPageOfLastSearch(TableLayout layout, SearchOutcome outcome,
                                   const std::string& date) {
    const TSearchState& s = Search().SearchState;
    TReportPage page;
    page.Objective = Objective().ObjectiveText;
    page.Coef = Objective().FuncCoef;
    page.Start = s.XStart;
    page.Eps = s.Eps;
    page.Step = s.StartStep;
    page.Direction = s.Direction;
    page.Layout = layout;
    page.Outcome = outcome;
    page.Date = date;
    // List positions count from 1; a null ResultList leaves the table empty.
    for (std::int32_t i = 1; Report().ResultList && i <= Report().ResultList->Count; ++i)
        page.Table.push_back(ListGetStr(Report().ResultList, i));
    // The empty lines a file or the printer gets after the table are no part of it.
    while (!page.Table.empty() && page.Table.back().empty()) page.Table.pop_back();
    page.Events = recorder.Events();
    const TPlotData data = PlotDataOfLastSearch(outcome);
    page.MapPng = PicturePng(data, PlotView::Map);
    page.PassesPng = PicturePng(data, PlotView::FByPass);
    page.PictureNote = "Рисунка здесь нет: его не удалось нарисовать.";
    return page;
}

std::string ReportDateNow() {
    const DosDate d = DosGetDate();
    const DosTime t = DosGetTime();
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", d.Day, d.Month, d.Year, t.Hour,
                  t.Minute);
    return text;
}

int WriteReportPage(const std::string& name, const TReportPage& page) {
    MakePath(DirOf(name));
    // The outcome of MakePath is read and dropped; whether the file can be written is decided by
    // Open below.
    IOResult();
    SafeFile file;
    if (int rc = file.Open(name, SafeFile::Mode::Replace); rc != 0) return -rc;
    if (int rc = file.Write(ReportPageHtml(page)); rc != 0) return -rc;
    // Only a complete write reaches Commit. Codes are negated on return, so 5 comes back as -5 and
    // success stays 0.
    return -file.Commit();
}
