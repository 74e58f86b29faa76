// The watch on a running search: keeps the host alive while the passes run (the
// picture, closing the window, keys, signals), stops the search at Esc or a
// Ctrl-Break, and once the search has run half a second shows that it works:
// the hourglass cursor and, on the status line, the passes made and the current F.
#pragma once

#include <cstdint>
#include <string>

// Installs the watch into the program's searches (after SearchRunInit, which
// removes it).
void SearchWatchInit();

// The status line text while a search runs.
std::string SearchProgressText(std::int64_t passes, double f);
