/*
 * Writes a result list to a file, offers the file to the user only after the write succeeded, and
 * installs itself as the report's writer.
 */
#include "app/core/result_output.h"

#include <cstdint>

#include "app/core/report.h"
#include "frame/textbuf.h"
#include "support/fileutil.h"

bool WriteResultList(TListHead* list, const std::string& name, bool replace) {
    if (WriteTextList(name, list, "", replace ? std::uint32_t{tlRewrite} : 0u) != 0) return false;
    OfferFileToUser(name);
    return true;
}

void ResultOutputInit() {
    SetResultWriter(WriteResultList);
}
