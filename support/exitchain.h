// The exit chain: every unit registers its clean-up here at initialisation, and
// normal termination (Halt) or a run-time error (RunError) runs the chain from the
// last registered procedure to the first before the process ends.
#pragma once

#include <cstdint>
#include <vector>

using ExitProc = void (*)();

// Run-time state that the error unit reports at the end.
struct ExitState {
    int ExitCode = 0;              // the code the process ends with
    std::uintptr_t ErrorAddr = 0;  // non-zero: a run-time error happened here
    bool Running = false;          // the chain is being run
};
ExitState& Exit();

// Starts fresh: an empty chain, exit code 0, no error.
void ExitChainInit();

// Appends at the end of the chain (runs before everything registered earlier). The
// name says whose clean-up it is, for the exit watch.
void AddExitProc(ExitProc proc, const char* name = nullptr);
// Position 1 puts the procedure first (runs after everything else); a position
// beyond the end appends. Positions start at 1.
void InsertExitProc(ExitProc proc, int position, const char* name = nullptr);
// Empties the chain without calling anything (the emergency exit).
void ClearExitProcs();
// Calls the procedures from the last to the first; a procedure added during the
// run is called too. The chain is empty afterwards.
void RunExitProcs();
int ExitProcCount();

// Called with each procedure's name (or "") just before RunExitProcs calls it;
// nullptr for none. For the check of the exit order.
using ExitWatchFunc = void (*)(const char* name);
void SetExitWatch(ExitWatchFunc watch);

// The termination procedure: what Halt and RunError call to end the program. It is
// RunExitProcs after ExitChainInit; a unit that must act before the whole chain (the
// Ctrl-Break guard) puts its own in place and calls the one it found from it.
using TerminationProc = void (*)();
TerminationProc GetTerminationProc();
void SetTerminationProc(TerminationProc proc);

// Each unit's start notes its name here, in the order the starts run, so that the
// start-up order can be checked. ClearUnitStarts begins a new record.
void NoteUnitStart(const char* unit);
const std::vector<const char*>& UnitStarts();
void ClearUnitStarts();

// Exit code of a program that could not start: no graphics device, no usable
// input script. A failure never ends with 0.
inline constexpr int ExitStartFailed = 1;

// Normal termination: ExitCode := code, the chain runs, the process ends with
// the ExitCode the chain left (the error unit turns codes above 255 into 234).
[[noreturn]] void Halt(int code);
// Run-time error: records the code and the caller's address, runs the chain (the
// error unit's ErrorDone reports both), ends the process.
[[noreturn]] void RunError(int code);
// The same with an explicit address (0 is replaced by 1 so that it counts).
[[noreturn]] void RunErrorAt(int code, std::uintptr_t address);

// How the process finally ends; replaceable so that the host can close its window
// first. The default calls std::_Exit(code) after flushing standard streams.
using TerminateFunc = void (*)(int code);
void SetTerminateFunc(TerminateFunc func);
