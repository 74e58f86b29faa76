// The program's clock, the one that every timer reads: the search watch, the print
// command's time, the hold of network messages, the keyboard's timer (and with it
// every wait, delay and replay that counts time). It is the current host's clock:
// real in a window and in the browser, virtual in the headless host, where the
// script's waits and the program's own waits and work move it on. Before any host
// is installed (gradtable, the tools, tests without a host) it is a monotonic real
// clock.
//
// Dates and times of day that a user reads (file dates, a table's date, the time
// of a message between copies) are wall-clock and are not taken from here.
#pragma once

#include <cstdint>

namespace host {

// Milliseconds on the program's clock.
std::uint64_t NowMs();

// Milliseconds from `since` (an earlier NowMs()) to now; 0 when the clock reads
// earlier than that (another host was installed in between).
std::uint64_t MsSince(std::uint64_t since);

// The program has waited `ms` milliseconds for something outside the host (a
// print command that does not answer) without asking for input: a virtual clock
// moves on by them, as over the program's own waits, so that a time limit on
// such a wait runs out on the headless host too.
void Waited(std::uint64_t ms);

}  // namespace host
