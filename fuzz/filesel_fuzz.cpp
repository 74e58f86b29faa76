// The file selector's listing of a directory of random names: directories first,
// then the files, each group in order, one line per entry, ".." where it belongs,
// and every entry names something that can be opened again as listed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "dialogs/dirlist.h"
#include "fuzz/fuzz_util.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

using fuzz::Check;
using fuzz::Printable;
namespace fs = std::filesystem;

// The order of the listing: byte by byte over the shorter name.
bool Smaller(const std::string& x, const std::string& y) {
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
        if (cx != cy) return cx < cy;
    }
    return false;
}

// A name the host can hold: no "/" and no NUL, not "." or "..".
std::string HostSafe(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '/' && c != '\0') out += c;
    if (out == "." || out == "..") out += "x";
    return out.substr(0, 200);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ExitChainInit();
    DosInit();
    ListsInit();
    FileUtilInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return -1;
    FuzzedDataProvider in(data, size);
    fuzz::ClearScratch();
    const std::string dirUtf8 = fuzz::ScratchDir() + "list/";
    std::error_code ec;
    fs::create_directories(dirUtf8, ec);
    const bool everything = in.ConsumeBool();
    // The selector's mask is the last part of a split name: no "/" in it.
    std::string mask = everything ? std::string("*.*") : in.ConsumeRandomLengthString(16);
    std::erase(mask, '/');
    std::erase(mask, '\0');

    // Names in code page 866 that the listing must show; raw host names besides.
    std::set<std::string> dirs, files;
    for (int n = in.ConsumeIntegralInRange(0, 40); n > 0 && in.remaining_bytes() > 0; --n) {
        const bool directory = in.ConsumeBool();
        const bool raw = in.ConsumeIntegralInRange(0, 3) == 0;
        std::string name = in.ConsumeRandomLengthString(24);
        std::string hostName = HostSafe(raw ? name : cp866::ToUtf8(name));
        if (hostName.empty()) continue;
        const std::string path = dirUtf8 + hostName;
        if (fs::exists(path, ec)) continue;
        if (directory)
            fs::create_directory(path, ec);
        else
            fuzz::WriteBytes(path, std::string(in.ConsumeIntegralInRange(0, 3), 'x'));
        if (raw || !fs::exists(path, ec)) continue;
        const std::string cp = cp866::FromUtf8(hostName);
        if (directory && hostName[0] != '.') dirs.insert(cp);  // hidden directories are not listed
        if (!directory) files.insert(cp);
    }

    struct {
        std::vector<TDirEntry> entries;
        TListHead* lines = nullptr;
    } st;
    ListNew(st.lines);
    const std::string listed = cp866::FromUtf8(dirUtf8);
    std::string dir = listed;
    const int rc = ListDirectory(st.entries, dir, mask);
    FormatEntries(st.entries, st.lines);
    const std::string what = "listing " + Printable(listed) + " with \"" + Printable(mask) + "\"";
    Check(rc == 0, what + " failed with " + std::to_string(rc));
    Check(dir == listed, what + " changed the directory to " + Printable(dir));
    Check(st.entries.size() <= MaxDirEntries, what + " holds too many entries");
    Check(st.lines->Count == static_cast<std::int32_t>(st.entries.size()),
          what + ": a line per entry");

    std::size_t firstFile = st.entries.size();
    int parents = 0;
    for (std::size_t i = 0; i < st.entries.size(); ++i) {
        const TDirEntry& e = st.entries[i];
        const std::string entry = what + ": entry \"" + Printable(e.hostName) + "\"";
        Check(ListGetStr(st.lines, static_cast<std::int32_t>(i + 1)) == FormatEntry(e),
              entry + " is shown wrongly");
        const bool isDir = e.attr == 16;
        if (!isDir && firstFile == st.entries.size()) firstFile = i;
        Check(isDir == (i < firstFile), entry + ": a directory after the files");
        Check(e.name == (isDir ? UpStr(e.hostName) : LoStr(e.hostName)),
              entry + " shows the name \"" + Printable(e.name) + "\"");
        if (i > 0 && (i < firstFile) == (i - 1 < firstFile))
            Check(!Smaller(st.entries[i].name, st.entries[i - 1].name), entry + " is out of order");
        if (e.hostName == "..") {
            ++parents;
            continue;
        }
        // What the listing names must open again as listed.
        // (A name with "*" or "?" is a pattern too: its own entry is among the matches.)
        SearchRec rec;
        bool found = false;
        for (int r = DosFindFirst(listed + e.hostName, 39 | 16, rec); r == 0 && !found;
             r = DosFindNext(rec))
            found = rec.Name == e.hostName;
        if (!found) {
            std::string onDisk;
            for (auto& f : fs::directory_iterator(dirUtf8, ec))
                onDisk += " \"" + Printable(f.path().filename().string()) + "\"";
            fuzz::Fail(entry + " cannot be found again by its name; the folder holds" + onDisk);
        }
        if (isDir)
            dirs.erase(e.hostName);
        else
            files.erase(e.hostName);
    }
    Check(parents == 1 || st.entries.size() == MaxDirEntries,
          what + " shows \"..\" " + std::to_string(parents) + " times");
    if (everything && st.entries.size() < MaxDirEntries) {
        Check(dirs.empty(), what + " misses the directory \"" +
                                (dirs.empty() ? "" : Printable(*dirs.begin())) + "\"");
        Check(files.empty(), what + " misses the file \"" +
                                 (files.empty() ? "" : Printable(*files.begin())) + "\"");
    }
    ListDispose(st.lines);
    return 0;
}
