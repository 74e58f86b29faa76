#include "frame/textbuf.h"

#include <memory>
#include <vector>

#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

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

// The lines as they go to the file, CR LF after each.
std::string TextOf(std::string_view name, TListHead* list, std::string_view prefix,
                   std::uint32_t flags) {
    std::string text;
    for (std::int32_t i = 1; i <= list->Count; ++i) {
        std::string line = std::string(prefix) + CaseAndTrim(ListGetStr(list, i), flags);
        if (!RecodeAndFilter(line, flags)) continue;
        text += line;
        text += "\r\n";
        if (S().lineHook) S().lineHook(name, i);
    }
    return text;
}

// The text goes out in one write, so that a file appended to gets the whole list
// or, when the program is killed on the way, nothing of it.
int WriteText(DosFile& f, const std::string& text) {
    DosWrite(f, text);
    DosFlush(f);
    return -IOResult();
}

// Replacement through a file next to the target: the old content stays until
// the new one is complete on disk. False when no such file could be made (the
// caller then decides whether to rewrite in place).
bool ReplaceWithText(std::string_view name, const std::string& text, int& result) {
    std::string target = DosResolveLink(name);
    // A file the user may not write is reported, never replaced behind its back
    // (the folder may well allow the replacement).
    if (DosNameTaken(target) && !DosCanWrite(target)) {
        result = -dosAccessDenied;
        return true;
    }
    std::string dir = DirOf(target);
    MakePath(dir);
    IOResult();
    if (dir.empty()) dir = "./";
    std::string temp = dir + TempFileName(dir);
    IOResult();
    DosFile f;
    if (OpenFile(f, 0, temp, ofText | ofCreate | ofPrivate) != 0) {
        IOResult();
        DeleteFileByName(temp);
        return false;
    }
    result = FinishFile(f, WriteText(f, text));
    if (result == 0) {
        DosReplaceFile(temp, target);
        if (int rc = IOResult(); rc != 0) result = -rc;
    }
    if (result != 0) DeleteFileByName(temp);
    return true;
}

bool ReplaceFile(std::string_view name, TListHead* list, std::string_view prefix,
                 std::uint32_t flags, int& result) {
    return ReplaceWithText(name, TextOf(name, list, prefix, flags), result);
}

// Size of an existing plain file in bytes; -1 when there is none.
std::int64_t SizeOf(std::string_view name) {
    IOResult();
    DosFile f;
    DosAssign(f, name, false, 1);
    const int savedMode = DosFileMode();
    DosFileMode() = 0;
    DosReset(f);
    DosFileMode() = savedMode;
    const std::int64_t size = DosIsOpen(f) ? DosFileSize(f) : -1;
    if (DosIsOpen(f)) DosClose(f);
    return IOResult() == 0 ? size : -1;
}

// Cuts the file back to size bytes and puts back its Ctrl-Z end mark.
void RestoreEnd(std::string_view name, std::int64_t size, bool ctrlZ) {
    IOResult();
    DosCutFile(name, size);
    if (ctrlZ && IOResult() == 0) {
        DosFile f;
        DosAssign(f, name, false, 1);
        DosReset(f);
        DosSeek(f, size);
        const char mark = 26;
        DosBlockWrite(f, &mark, 1);
        DosClose(f);
    }
    IOResult();
}

}  // namespace

int ReplaceWholeFile(std::string_view name, const std::string& text) {
    if (MemoryShort()) return tbNoMemory;
    IOResult();
    int result = 0;
    if (!ReplaceWithText(name, text, result)) result = -dosAccessDenied;
    return result;
}

namespace {

int WriteFile(std::string_view name, TListHead* list, std::string_view prefix,
              std::uint32_t flags) {
    if (MemoryShort()) return tbNoMemory;
    IOResult();
    bool rewrite = Has(flags, tlRewrite);
    int result = 0;
    if (rewrite && !IsPrinterName(name) && ReplaceFile(name, list, prefix, flags, result))
        return result;
    DosFile f;
    std::uint32_t mode = ofText | ofMakeDir | (rewrite ? ofCreate : ofAppend);
    const std::string text = TextOf(name, list, prefix, flags);
    const std::int64_t sizeBefore = rewrite || IsPrinterName(name) ? -1 : SizeOf(name);
    if (int rc = OpenFile(f, 0, name, mode); rc != 0) return -rc;
    const std::int64_t oldSize = sizeBefore < 0 ? -1 : DosFileSize(f);
    result = FinishFile(f, WriteText(f, text));
    // A failed append takes back what it added (a full disk takes part of it),
    // the end-of-file mark the append wrote over included.
    if (result != 0 && oldSize >= 0) RestoreEnd(name, oldSize, sizeBefore > oldSize);
    return result;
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
