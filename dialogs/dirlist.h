// Directory listing: the directories and matching files of one directory, as the
// file selector (dialogs/filesel.h) lists them: directories first, then the files,
// each group sorted, one line per entry. The listing has no screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/lists.h"

constexpr int MaxDirEntries = 200;

// One entry of a listing. `name` is what the listing shows (directories upper-
// cased, files lower-cased); `hostName` is the name as the file system spells it,
// which is what a chosen entry stands for.
struct TDirEntry {
    uint8_t attr = 0;  // 16 = directory
    int32_t time = 0;  // packed date and time
    int32_t size = 0;
    std::string name;
    std::string hostName;
};

// Lists `dir` into `entries`: `dir` is made the full directory with a closing "/",
// the result is the error of entering the directory (0, 2, 3, ...); `entries` is
// left as it was on an error.
int ListDirectory(std::vector<TDirEntry>& entries, std::string& dir, const std::string& mask);
// Insertion sort of entries a ... b (from 0) by name, byte by byte over the shorter
// length; names equal over that length keep their order.
void SortEntries(std::vector<TDirEntry>& entries, int a, int b);
// One listing line per entry.
void FormatEntries(const std::vector<TDirEntry>& entries, TListHead* lines);
std::string FormatEntry(const TDirEntry& entry);
