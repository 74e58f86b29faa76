/*
 * Connects OutputResult to the text-list writer; ResultOutputInit must follow ReportInit, which
 * clears the registered writer.
 */
#include "app/result_output.h"

#include <cstdint>

#include "app/report.h"
#include "frame/textbuf.h"

bool WriteResultList(TListHead* list, const std::string& name, bool replace) {
    return WriteTextList(name, list, "", replace ? std::uint32_t{tlRewrite} : 0u) == 0;
}

void ResultOutputInit() {
    SetResultWriter(WriteResultList);
}
