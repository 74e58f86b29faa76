// Output of a finished result table: the viewer for the screen, the file or the
// printer device ("PRN", "LPT1") through the text-file writer, and the notices
// when that fails or an error is pending before a search.
#pragma once

#include <string>

#include "app/core/search.h"

struct TListHead;

// Appends every line of the list to `name`, no prefix, no transformation, each
// line ended by CR LF; with `replace` the file is replaced whole instead (new
// content beside it, renamed over it when complete). A failed append leaves the
// file as it was. False when opening, writing or closing failed (no message: the
// output shows its notice).
bool WriteResultList(TListHead* list, const std::string& name, bool replace);

// Writes every line of the list to the named file or printer, appending (or, with
// `replace`, replacing the file whole), each line ended by CR LF; false when the
// writing failed. While none is installed, printer and file output report failure.
using ResultWriterFunc = bool (*)(TListHead* list, const std::string& name, bool replace);
void SetResultWriter(ResultWriterFunc writer);

// Installs WriteResultList with SetResultWriter.
void ResultOutputInit();

// Before the first pass: when an input/output error is pending, shows the
// "Произошел сбой" notice for the target and returns true (the search must not run).
bool ReportPendingOutputError(OutputTarget target);

// Hands the finished table to the target: the viewer for the screen; for the
// printer or a file two empty lines are appended and the list is written to
// OutputName. A failed write shows the "Результат не сохранен" notice.
void OutputResult(OutputTarget target);
