#include "support/exitchain.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/contract.h"

// Under the address sanitizer the leak check runs when the process ends; the
// program ends through _Exit, which skips it, so it is asked for first.
#if defined(__SANITIZE_ADDRESS__)
#define OPTIGRAD_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OPTIGRAD_LEAK_CHECK 1
#endif
#endif
#ifdef OPTIGRAD_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct NamedProc {
    ExitProc proc;
    const char* name;
};

struct ChainState {
    std::vector<NamedProc> procs;
    ExitState exit;
    TerminateFunc terminate = nullptr;
    TerminationProc termination = &RunExitProcs;
    ExitWatchFunc watch = nullptr;
    std::vector<const char*> starts;
};

ChainState& State() {
    static ChainState state;
    return state;
}

// The exit procedures may change the final code (the error unit turns codes
// above 255 into 234), so it is read back after the chain has run.
[[noreturn]] void EndProcess() {
    TerminationProc termination = State().termination;
    if (termination)
        termination();
    else
        RunExitProcs();
    std::fflush(stdout);
    std::fflush(stderr);
    int code = State().exit.ExitCode;
#ifdef OPTIGRAD_LEAK_CHECK
    __lsan_do_leak_check();  // ends the process with its own code when something leaked
#endif
    if (State().terminate) State().terminate(code);
    std::_Exit(code);
}

}  // namespace

ExitState& Exit() {
    return State().exit;
}

void ExitChainInit() {
    State().procs.clear();
    State().exit = ExitState{};
    State().termination = &RunExitProcs;
    NoteUnitStart("ExitChain");
}

void AddExitProc(ExitProc proc, const char* name) {
    ContractHolds(proc != nullptr, "AddExitProc: no procedure");
    State().procs.push_back({proc, name});
}

void InsertExitProc(ExitProc proc, int position, const char* name) {
    ContractHolds(proc != nullptr, "InsertExitProc: no procedure");
    auto& procs = State().procs;
    if (!ContractHolds(position >= 1, "InsertExitProc: the position is below 1")) position = 1;
    if (static_cast<std::size_t>(position) > procs.size()) {
        procs.push_back({proc, name});
        return;
    }
    procs.insert(procs.begin() + (position - 1), {proc, name});
}

void SetExitWatch(ExitWatchFunc watch) {
    State().watch = watch;
}

TerminationProc GetTerminationProc() {
    return State().termination;
}

void SetTerminationProc(TerminationProc proc) {
    State().termination = proc;
}

void NoteUnitStart(const char* unit) {
    auto& starts = State().starts;
    if (starts.size() < 256) starts.push_back(unit);  // a record, never a growing log
}

const std::vector<const char*>& UnitStarts() {
    return State().starts;
}

void ClearUnitStarts() {
    State().starts.clear();
}

void ClearExitProcs() {
    State().procs.clear();
}

int ExitProcCount() {
    return static_cast<int>(State().procs.size());
}

void RunExitProcs() {
    auto& st = State();
    st.exit.Running = true;
    while (!st.procs.empty()) {
        const NamedProc last = st.procs.back();
        st.procs.pop_back();
        if (st.watch) st.watch(last.name ? last.name : "");
        if (last.proc) last.proc();
    }
    st.exit.Running = false;
}

void Halt(int code) {
    // An end asked for while the chain already runs (the host closing, input that
    // has run out) finishes the chain with the code the program is ending with.
    if (!State().exit.Running) State().exit.ExitCode = code;
    EndProcess();
}

void RunErrorAt(int code, std::uintptr_t address) {
    auto& st = State().exit;
    st.ExitCode = code;
    st.ErrorAddr = address == 0 ? 1 : address;
    EndProcess();
}

void RunError(int code) {
    RunErrorAt(code, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

void SetTerminateFunc(TerminateFunc func) {
    State().terminate = func;
}
