// The file selector: a name window with an edit field for a file name or a mask
// with "*" and "?", and a list window with the directories and matching files of
// one directory, walked with the viewer's choosing keys. Choosing a directory lists
// it; choosing a file, or typing a name without wildcards, ends with that name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/dirlist.h"
#include "support/lists.h"

// What one run of the selector works with.
struct FileSelState {
    std::vector<TDirEntry> entries;  // at most MaxDirEntries
    TListHead* lines = nullptr;      // the listing, one line per entry
    uint32_t nameWindow = 0;
    uint32_t listWindow = 0;
    int error = 0;  // of the last ScanDirectory
};

// name := the chosen path, "" when nothing was chosen: a typed name without
// wildcards as typed, a file chosen from a listing as its full path spelled as on
// disk (the listing shows it lower-cased). askFirst: start on the name line even
// when the initial text is a mask (a text without wildcards always starts there).
void FileSelect(std::string& name, const std::string& initial, bool& escaped, bool askFirst);
// Appends the chosen path to `result` (created when nil).
void FileSelector(const std::string& initial, TListHead*& result, bool& escaped, bool askFirst);

// Name window at (80, 40), 480 wide, four title-bar heights and the frames high.
void OpenNameWindow(FileSelState& st);
// Edits the name on the name window (its title shows the name); trimmed of blanks.
void AskFileName(FileSelState& st, std::string& name, bool& escaped);
// Lists `dir` (ListDirectory) into st.entries and st.lines on the list window;
// the result is the error of entering the directory (0, 2, 3, ...), kept in
// st.error when it is not 0.
int ScanDirectory(FileSelState& st, std::string& dir, const std::string& mask);
