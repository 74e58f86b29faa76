#include "frame/textbuf.h"

#include <memory>
#include <vector>

#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/safefile.h"
#include "support/strutil.h"
#include "support/units.h"

namespace {

// Trace of the exit-time flush: a fixed setting, off.
constexpr bool kTextBufTrace = false;
// Reading and writing need more free heap than this.
constexpr std::int64_t kMinFreeMemory = 5119;
// Reading stops once the largest free block is this small.
constexpr std::int64_t kMinFreeBlock = 5120;
constexpr std::size_t kReadBufferSize = 10240;

struct TextBufState {
    std::vector<std::unique_ptr<TextBufferRec>> buffers;
    TextLineHook lineHook = nullptr;
};

TextBufState& S() {
    static TextBufState state;
    return state;
}

bool Has(std::uint32_t flags, std::uint32_t flag) {
    return (flags & flag) != 0;
}

bool MemoryShort() {
    return CurrentHeapStatus().MemAvail <= kMinFreeMemory;
}

// The case and trimming steps shared by reading and writing.
std::string CaseAndTrim(std::string s, std::uint32_t flags) {
    if (Has(flags, tlUpper)) s = UpStr(s);
    if (Has(flags, tlLower)) s = LoStr(s);
    if (Has(flags, tlTrimRight)) s = TrimRight(s);
    if (Has(flags, tlTrimLeft)) s = TrimLeft(s);
    return s;
}

// Recoding, comments and the empty-line test; false drops the line.
bool RecodeAndFilter(std::string& s, std::uint32_t flags) {
    if (Has(flags, tlRecode1)) s = RecodeStr(s, RecodeTo1251);
    if (Has(flags, tlRecode2)) s = RecodeStr(s, RecodeTo866);
    if (Has(flags, tlComments)) {
        auto semi = s.find(';');
        if (semi != std::string::npos) {
            s.erase(semi);
            if (s.empty()) return false;
        }
    }
    if (Has(flags, tlSkipEmpty) && s.empty()) return false;
    return true;
}

std::string Upper(std::string_view name) {
    return UpStr(name);
}

TextBufferRec* Find(std::string_view name) {
    std::string key = Upper(name);
    auto& buffers = S().buffers;
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
        if ((*it)->FileName == key) return it->get();
    return nullptr;
}

void Release(TextBufferRec& rec) {
    if (rec.Lines) ListDispose(rec.Lines);
}

// Closing result as the buffers report it: an earlier error wins, then the
// error of closing, then anything pending.
int FinishFile(DosFile& f, int earlier) {
    int result = earlier;
    int closing = CloseFile(f);
    if (closing != 0) {
        // The error was pending: the file is still open and is closed now.
        DosClose(f);
        IOResult();
    }
    if (result == 0 && closing != 0) result = -closing;
    if (int pending = IOResult(); result == 0 && pending != 0) result = -pending;
    return result;
}

int ReadFile(std::string_view name, TListHead* list, std::uint32_t flags) {
    if (MemoryShort()) return tbNoMemory;
    IOResult();
    DosFile f;
    if (int rc = OpenFile(f, 0, name, ofText | ofRead); rc != 0) return -rc;
    DosSetTextBuf(f, kReadBufferSize);
    while (!DosEof(f)) {
        if (CurrentHeapStatus().MaxAvail <= kMinFreeBlock || PendingIOResult() != 0) break;
        std::string line = CaseAndTrim(DosReadLn(f), flags);
        if (PendingIOResult() != 0) break;
        if (RecodeAndFilter(line, flags)) ListAddStr(list, line);
    }
    return FinishFile(f, -IOResult());
}

// Each line as it goes to the file, CR LF after it, handed to `put` in turn; the
// lines are formed one at a time, never the whole text at once. False as soon as
// `put` fails.
template <typename Put>
bool EachLineOut(std::string_view name, TListHead* list, std::string_view prefix,
                 std::uint32_t flags, Put put) {
    std::string line;
    for (std::int32_t i = 1; i <= list->Count; ++i) {
        line.assign(prefix);
        line += CaseAndTrim(ListGetStr(list, i), flags);
        if (!RecodeAndFilter(line, flags)) continue;
        line += "\r\n";
        if (!put(line)) return false;
        if (S().lineHook) S().lineHook(name, i);
    }
    return true;
}

// The printer takes the lines as they come.
int WriteToPrinter(std::string_view name, TListHead* list, std::string_view prefix,
                   std::uint32_t flags, bool rewrite) {
    DosFile f;
    if (int rc = OpenFile(f, 0, name, ofText | (rewrite ? ofCreate : ofAppend)); rc != 0)
        return -rc;
    EachLineOut(name, list, prefix, flags, [&f](const std::string& line) {
        DosWrite(f, line);
        return PendingIOResult() == 0;
    });
    DosFlush(f);
    return FinishFile(f, -IOResult());
}

// A file is written all or nothing: the new content (for an append, the old one
// followed by the lines) is made beside it and put in its place when complete, so
// a kill or a full disk on the way leaves the file as it was, and a new file that
// could not be written whole is not there at all.
int WriteFile(std::string_view name, TListHead* list, std::string_view prefix,
              std::uint32_t flags) {
    if (MemoryShort()) return tbNoMemory;
    IOResult();
    if (IsPrinterName(name))
        return WriteToPrinter(name, list, prefix, flags, Has(flags, tlRewrite));
    MakePath(DirOf(name));
    IOResult();
    SafeFile file;
    if (int rc = file.Open(
            name, Has(flags, tlRewrite) ? SafeFile::Mode::Replace : SafeFile::Mode::Append);
        rc != 0)
        return -rc;
    EachLineOut(name, list, prefix, flags,
                [&file](const std::string& line) { return file.Write(line) == 0; });
    return -file.Commit();
}

}  // namespace

int LoadTextList(std::string_view name, TListHead*& list, std::uint32_t flags) {
    list = nullptr;
    TextBufferRec* rec = Has(flags, tlDirect) ? nullptr : Find(name);
    if (rec) {
        if (rec->Lines)
            ListCopy(rec->Lines, list);
        else
            ListNew(list);
        return list ? 0 : tbNoMemory;
    }
    ListNew(list);
    if (!list) return tbNoMemory;
    if (name.empty()) return tbEmptyName;
    return ReadFile(name, list, flags);
}

int WriteTextList(std::string_view name, TListHead* list, std::string_view prefix,
                  std::uint32_t flags) {
    if (!list) return tbNoList;
    TextBufferRec* rec = Has(flags, tlDirect) ? nullptr : Find(name);
    if (rec) {
        Release(*rec);
        ListCopy(list, rec->Lines);
        rec->Changed = true;
        return 0;
    }
    return WriteFile(name, list, prefix, flags);
}

int OpenTextBuffer(std::string_view name, std::uint32_t flags) {
    auto rec = std::make_unique<TextBufferRec>();
    rec->FileName = Upper(name);
    rec->Path = std::string(name);
    rec->Flags = flags;
    rec->Flags2 = flags;
    TextBufferRec* raw = rec.get();
    S().buffers.push_back(std::move(rec));
    // Loaded from the file itself: the new entry must not answer for itself.
    return LoadTextList(name, raw->Lines, flags | tlDirect);
}

bool FindTextBuffer(std::string_view name, TextBufferRec*& entry) {
    entry = Find(name);
    return entry != nullptr;
}

int CloseTextBuffer(std::string_view name) {
    TextBufferRec* rec = Find(name);
    if (!rec) return -1;
    int result = tbNoList;
    if (rec->Changed)
        result = WriteTextList(rec->Path, rec->Lines, rec->Prefix, rec->Flags | tlDirect);
    Release(*rec);
    auto& buffers = S().buffers;
    for (auto it = buffers.begin(); it != buffers.end(); ++it) {
        if (it->get() == rec) {
            buffers.erase(it);
            break;
        }
    }
    return result;
}

void FlushTextBuffers() {
    if (kTextBufTrace) ConWrite("Сохраняю буфера текстовых файлов..."_cp);
    bool failed = false;
    auto& buffers = S().buffers;
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it) {
        TextBufferRec& rec = **it;
        if (rec.Changed && rec.Lines) {
            int rc = WriteTextList(rec.Path, rec.Lines, rec.Prefix, rec.Flags | tlDirect);
            if (rc != 0) {
                if (!failed) ConWriteLn("");
                failed = true;
                ConWriteLn("Ошибка #"_cp + std::to_string(rc) + " при сохранении "_cp +
                           "файла "_cp + rec.FileName + "!");
            }
        }
        Release(rec);
    }
    buffers.clear();
    if (!failed && kTextBufTrace) ConWriteLn(" Ok!");
}

void SetTextWriteLineHook(TextLineHook hook) {
    S().lineHook = hook;
}

void TextBufInit() {
    NoteUnitStart("TextBuf");
    for (auto& rec : S().buffers) Release(*rec);
    S().buffers.clear();
    AddExitProc(FlushTextBuffers, "TextBuf");
}

// The row's start is kept here, not with the frame's others, so that gradtable links the
// text buffers without the rest of the frame.
void unitstart::TextBuf(const UnitStart&) {
    TextBufInit();
}
