// Directory listing: the directories and matching files of one directory, sorted
// and as the file selector's lines show them.
#include "dialogs/dirlist.h"

#include <algorithm>
#include <utility>

#include "support/dos.h"
#include "support/fileutil.h"
#include "support/strutil.h"

namespace {

std::string RightAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

bool IsRoot(const std::string& dir) {
    return dir == "/";
}

void ScanDirectories(std::vector<TDirEntry>& entries, const std::string& dir) {
    SearchRec rec;
    bool parentFound = false;
    for (int rc = DosFindFirst(dir + "*", faDirectory, rec);
         rc == 0 && static_cast<int>(entries.size()) < MaxDirEntries; rc = DosFindNext(rec)) {
        // A folder the user cannot write is listed all the same.
        if ((rec.Attr & ~faReadOnly) != faDirectory || rec.Name == ".") continue;
        TDirEntry e{rec.Attr, rec.Time, rec.Size, UpStr(rec.Name), rec.Name};
        if (rec.Name == "..") parentFound = true;
        entries.push_back(e);
    }
    if (!parentFound && static_cast<int>(entries.size()) < MaxDirEntries && !IsRoot(dir)) {
        TDirEntry up = entries.empty() ? TDirEntry{} : entries.front();
        up.attr = faDirectory;
        up.name = up.hostName = "..";
        entries.push_back(up);
    }
}

void ScanFiles(std::vector<TDirEntry>& entries, const std::string& dir, const std::string& mask) {
    SearchRec rec;
    constexpr uint8_t kFileSearch = faReadOnly | faHidden | faSysFile | faArchive;  // 39
    for (int rc = DosFindFirst(dir + mask, kFileSearch, rec);
         rc == 0 && static_cast<int>(entries.size()) < MaxDirEntries; rc = DosFindNext(rec)) {
        if (rec.Attr & faDirectory) continue;
        entries.push_back(TDirEntry{rec.Attr, rec.Time, rec.Size, LoStr(rec.Name), rec.Name});
    }
}

}  // namespace

std::string FormatEntry(const TDirEntry& e) {
    std::string line = " " + e.name;
    if (line.size() < 14) line.resize(14, ' ');
    if (e.attr & faDirectory) {
        line += e.name == ".." ? "  UP--DIR" : "  SUB-DIR";
        line += std::string(9, ' ');
        return line;
    }
    line += StrCat(" ", RightAligned(std::to_string(e.size), 8), " ");
    const int day = (e.time >> 16) & 31;
    const int month = (e.time >> 21) & 15;
    const int year = ((e.time >> 25) & 127) + 1980;
    line += "  " + RightAligned(std::to_string(day), 2) + "-" + std::to_string(month) + "-" +
            std::to_string(year).substr(2, 2);
    return line;
}

void FormatEntries(const std::vector<TDirEntry>& entries, TListHead* lines) {
    if (!lines) return;
    ListClear(lines);
    for (const TDirEntry& e : entries) ListAddStr(lines, FormatEntry(e));
}

void SortEntries(std::vector<TDirEntry>& entries, int a, int b) {
    auto smaller = [](const std::string& x, const std::string& y) {
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            const auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
            if (cx != cy) return cx < cy;
        }
        return false;
    };
    for (int c = b - 1; c >= a; --c) {
        TDirEntry moving = std::move(entries[static_cast<size_t>(c)]);
        int i = c;
        while (i + 1 <= b && smaller(entries[static_cast<size_t>(i + 1)].name, moving.name)) {
            entries[static_cast<size_t>(i)] = std::move(entries[static_cast<size_t>(i + 1)]);
            ++i;
        }
        entries[static_cast<size_t>(i)] = std::move(moving);
    }
}

int ListDirectory(std::vector<TDirEntry>& entries, std::string& dir, const std::string& mask) {
    dir = Cap(dir, MaxDirName);
    const std::string remembered = DosGetDir();
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty()) {
        IOResult();
        DosChDir(dir);
        if (const int error = IOResult(); error != 0) return error;
    }
    dir = AddSlash(DosGetDir());
    DosChDir(remembered);
    IOResult();

    entries.clear();
    ScanDirectories(entries, dir);
    const int dirs = static_cast<int>(entries.size());
    SortEntries(entries, 0, dirs - 1);
    ScanFiles(entries, dir, mask);
    SortEntries(entries, dirs, static_cast<int>(entries.size()) - 1);
    return 0;
}
