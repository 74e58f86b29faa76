#include "app/result_output.h"

#include "app/report.h"
#include "frame/textbuf.h"

bool WriteResultList(TListHead* list, const std::string& name) {
    return WriteTextList(name, list, "", 0) == 0;
}

void ResultOutputInit() {
    SetResultWriter(WriteResultList);
}
