// Programming errors: a call that breaks a unit's contract (a position outside a
// list, a draw procedure asked about a window it does not belong to). Debug and
// sanitizer builds stop there and say which contract broke; release builds go on
// with the unit's quiet refusal.
#pragma once

#include <cstdio>
#include <cstdlib>

// `condition`, as given; false in a debug build stops the program with `broken`.
//   if (!ContractHolds(slot >= 1, "WinDrawData: the procedure is not the window's")) return;
inline bool ContractHolds(bool condition, const char* broken) {
#ifndef NDEBUG
    if (!condition) {
        std::fprintf(stderr, "contract broken: %s\n", broken);
        std::abort();
    }
#else
    (void)broken;
#endif
    return condition;
}
