#include "frame/emergency.h"

#include <csignal>
#include <memory>
#include <new>

#include "platform/input.h"
#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"

namespace {

// The dispositions of signals 1 ... NSIG - 1 as the guard found them. Signals whose
// disposition cannot be read (SIGKILL, SIGSTOP, the ones the C library keeps for
// itself) are marked and left alone.
struct DispositionTable {
    struct sigaction action[NSIG];
    bool saved[NSIG];
};

// The units' state: what the rest of the system reads, the dispositions the signal
// guard saved, whether the Ctrl-Break guard holds Ctrl-Break and the termination it
// found (kept over a new start of the guard, which finds its own in place).
struct EmergencyRecord {
    EmergencyState pub;
    std::unique_ptr<DispositionTable> table;
    bool breakGuardActive = false;
    TerminationProc previousTermination = nullptr;
};

EmergencyRecord& S() {
    static EmergencyRecord record;
    return record;
}

std::unique_ptr<DispositionTable>& Table() {
    return S().table;
}

void SaveDispositions(DispositionTable& t) {
    for (int sig = 1; sig < NSIG; ++sig) {
        t.saved[sig] =
            ::sigaction(sig, nullptr, &t.action[sig]) == 0 && sig != SIGKILL && sig != SIGSTOP;
    }
}

void RestoreDispositions(const DispositionTable& t) {
    for (int sig = 1; sig < NSIG; ++sig)
        if (t.saved[sig]) ::sigaction(sig, &t.action[sig], nullptr);
}

}  // namespace

EmergencyState& Emergency() {
    return S().pub;
}

// ---- Ctrl-Break guard -------------------------------------------------------------------

// Presses below the limit leave no trace: no tone (the error unit's handler, in force
// before the guard starts and after it ends, is the one that beeps).
void GuardCtrlBreak() {
    ++Emergency().BreakCount;
    if (Emergency().BreakCount < Emergency().BreakLimit) return;
    // The guard's own step first, as at any termination; a press during the exit
    // chain then meets the error unit's handler instead of this one.
    BreakGuardDone();
    Halt(0);
}

namespace {

// The guard's hold on the termination procedure: its handler goes first, then the
// termination it found (the exit chain) runs.
void BreakGuardTermination() {
    BreakGuardDone();
    TerminationProc next = S().previousTermination;
    SetTerminationProc(next);
    if (next) next();
}

}  // namespace

void BreakGuardInit() {
    NoteUnitStart("BreakGuard");
    Emergency().BreakCount = 0;
    RestoreErrorBreakHandler();
    // The host routes Ctrl+Pause and SIGINT here, outside any signal context.
    host::SetBreakHandler(&GuardCtrlBreak);
    S().breakGuardActive = true;
    // Not a step of the exit chain: the handler is given back before the chain runs.
    if (GetTerminationProc() != &BreakGuardTermination) {
        S().previousTermination = GetTerminationProc();
        SetTerminationProc(&BreakGuardTermination);
    }
}

bool BreakGuardActive() {
    return S().breakGuardActive;
}

void BreakGuardDone() {
    if (!S().breakGuardActive) return;
    S().breakGuardActive = false;
    host::SetBreakHandler(nullptr);
    InstallErrorBreakHandler();
}

// ---- Signal-disposition guard -------------------------------------------------------------

void IntGuardInit() {
    NoteUnitStart("IntGuard");
    Table().reset(new (std::nothrow) DispositionTable{});
    if (Table()) {
        // Taken with every signal blocked, so that no handler changes under the copy.
        sigset_t all, old;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &old);
        SaveDispositions(*Table());
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    InsertExitProc(&IntGuardDone, 1, "IntGuard");
}

bool IntTableSaved() {
    return Table() != nullptr;
}

void IntGuardDone() {
    if (Emergency().EmergencyFlag && Table()) {
        sigset_t all, old;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &old);
        RestoreDispositions(*Table());
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    Table().reset();
}

// ---- Emergency key --------------------------------------------------------------------------

void EmergencyExit() {
    Emergency().EmergencyFlag = 1;
    ClearExitProcs();
    IntGuardDone();
    host::FinishHost();
    DosExit(0);
}

void EmergencyKeyInit() {
    NoteUnitStart("EmergencyKey");
    Emergency().EmergencyFlag = 0;
    host::SetEmergencyHandler(&EmergencyExit);
    AddExitProc(&EmergencyKeyDone, "EmergencyKey");
}

void EmergencyKeyDone() {
    host::SetEmergencyHandler(nullptr);
}
