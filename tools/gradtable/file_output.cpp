#include "tools/gradtable/file_output.h"

#include "app/core/report.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/error.h"

namespace {

// The one output the result writer finishes (it takes no context of its own).
FileOutput* current = nullptr;

}  // namespace

FileOutput::~FileOutput() {
    if (!open_) return;
    SetTableLineSink(nullptr, nullptr);
    current = nullptr;
    file_.Abort();
}

int FileOutput::Open(const std::string& name) {
    if (const int rc = file_.Open(name, SafeFile::Mode::Append); rc != 0) return rc;
    open_ = true;
    current = this;
    SetTableLineSink(TakeLine, this);
    SetResultWriter(Finish);
    return 0;
}

std::string FileOutput::Reason(int code) const {
    if (!file_.PlantedLink().empty())
        return "«" + cp866::ToUtf8(file_.PlantedLink()) +
               "» — ссылка другого пользователя в общей папке";
    return cp866::ToUtf8(ErrorText(code));
}

void FileOutput::TakeLine(void* self, std::string_view line) {
    auto& out = *static_cast<FileOutput*>(self);
    out.file_.Write(line);
    out.file_.Write("\r\n");
}

// The table is complete (its two empty lines included): the copy takes the file's place.
bool FileOutput::Finish(TListHead*, const std::string&, bool) {
    if (!current) return false;
    current->written_ = current->file_.Commit() == 0;
    return current->written_;
}
