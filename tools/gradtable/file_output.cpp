/*
 * Feeds the table's lines, as the report hands them out, into a SafeFile: Open installs TakeLine
 * as the line sink, Finish commits the copy, and the destructor removes the sink.
 */
#include "tools/gradtable/file_output.h"

#include "app/core/report.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/error.h"
#include "support/strutil.h"

FileOutput::~FileOutput() {
    if (!open_) return;
    // The sink holds a pointer to this object, so it must go before the object does.
    SetTableLineSink(nullptr, nullptr);
    file_.Abort();
}

int FileOutput::Open(const std::string& name) {
    if (const int rc = file_.Open(name, SafeFile::Mode::Append); rc != 0) return rc;
    open_ = true;
    SetTableLineSink(TakeLine, this);
    return 0;
}

std::string FileOutput::Reason(int code) const {
    if (!file_.PlantedLink().empty())
        return StrCat("«", cp866::ToUtf8(file_.PlantedLink()),
                      "» — ссылка другого пользователя в общей папке");
    return cp866::ToUtf8(ErrorText(code));
}

void FileOutput::TakeLine(void* self, std::string_view line) {
    auto& out = *static_cast<FileOutput*>(self);
    out.file_.Write(line);
    out.file_.Write("\r\n");
}

bool FileOutput::Finish() {
    written_ = file_.Commit() == 0;
    return written_;
}
