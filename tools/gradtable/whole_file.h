// The files a batch writes through standard output: made beside the target under
// an unpredictable scratch name and renamed over it when complete, so the target
// is the old file or the whole new one, never a torn one.
#pragma once

#include <string>

// Opens a new file beside `path` (a host path) for writing; -1 when it cannot be
// made. `temp` gets its name.
int OpenBeside(const std::string& path, std::string& temp);
// Flushes and closes fd, then renames temp over path; on any failure temp is
// removed and false returned.
bool CommitBeside(int fd, const std::string& temp, const std::string& path);
// Closes fd and removes temp.
void DiscardBeside(int fd, const std::string& temp);
