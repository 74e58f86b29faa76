// Output of a result table to a file or to the printer device ("PRN", "LPT1"):
// the lines are appended through the text-file writer, the file created when
// absent. Installed as the report's result writer.
#pragma once

#include <string>

struct TListHead;

// Appends every line of the list to `name`, no prefix, no transformation, each
// line ended by CR LF; with `replace` the file is replaced whole instead (new
// content beside it, renamed over it when complete). A failed append leaves the
// file as it was. False when opening, writing or closing failed (no message: the
// report shows its notice).
bool WriteResultList(TListHead* list, const std::string& name, bool replace);

// Installs WriteResultList with SetResultWriter.
void ResultOutputInit();
