// Input gathered from the current host.
#include "platform/input.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <thread>

#include "support/contract.h"  // header only (no link dependency)

namespace host {
namespace {

// Touched by the signal handlers, and there nothing else is done: SIGINTs not
// acted on yet, and the last SIGTERM or SIGHUP. The pump acts on them.
std::atomic<int> gBreakSignals{0};
std::atomic<int> gEndSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free counters");

void OnSigint(int) {
    gBreakSignals.fetch_add(1, std::memory_order_relaxed);
}

void OnEndSignal(int sig) {
    gEndSignal.store(sig, std::memory_order_relaxed);
}

void Catch(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

void Uncatch(int sig) {
    std::signal(sig, SIG_DFL);
}

struct InputState {
    std::deque<int> keys;
    PointerState pointer;
    unsigned pressedSinceRead = 0;  // buttons gone down since the last ReadPointer
    int wheel = 0;                  // notches not taken yet
    bool insert = false;
    bool lastPollEmpty = false;
    bool endRequested = false;
    bool inEndHandler = false;
    int pendingBreaks = 0;        // presses waiting while the break handler runs
    bool inBreakHandler = false;  // a press during its beep waits for it to end
    std::uint64_t breaks = 0;     // presses handed to the break handler so far
    FrameSource source = nullptr;
    Handler end = nullptr, brk = nullptr, emergency = nullptr;
    std::chrono::steady_clock::time_point workSince;  // the host last heard of the work
};

InputState& S() {
    static InputState state;
    return state;
}

void RequestEnd() {
    InputState& s = S();
    if (s.endRequested || s.inEndHandler) return;
    if (s.end) {
        s.inEndHandler = true;
        s.end();
        s.inEndHandler = false;
    }
    s.endRequested = true;
}

// One Ctrl-Break (key or SIGINT). The handler may wait (its beep pumps input);
// presses that come in meanwhile are handed over one after another once it is
// back, never from inside it.
void RunBreak() {
    InputState& s = S();
    ++s.pendingBreaks;
    if (s.inBreakHandler) return;
    s.inBreakHandler = true;
    while (s.pendingBreaks > 0) {
        --s.pendingBreaks;
        ++s.breaks;
        if (s.brk) s.brk();
    }
    s.inBreakHandler = false;
}

// What the signal handlers recorded since the last poll, acted on in the main flow.
void ActOnSignals() {
    for (int n = gBreakSignals.exchange(0, std::memory_order_relaxed); n > 0; --n) RunBreak();
    if (gEndSignal.exchange(0, std::memory_order_relaxed) != 0) RequestEnd();
}

void TakeKeyEvent(const KeyInput& in) {
    InputState& s = S();
    if (in.key == KeyId::Ins && !(in.mods & (kModShift | kModCtrl | kModAlt))) s.insert = !s.insert;
    const int code = TranslateKey(in);
    if (code == KeyCtrlBreak) return RunBreak();
    if (code == KeyEmergency) {
        if (s.emergency) s.emergency();
        return;
    }
    if (code == NoKey) return;
    s.keys.push_back(code);
}

void TakeEvent(const Event& ev) {
    InputState& s = S();
    switch (ev.kind) {
        case EventKind::Key:
            TakeKeyEvent(ev.key);
            break;
        case EventKind::PointerMove:
            s.pointer.x = ev.x;
            s.pointer.y = ev.y;
            break;
        case EventKind::ButtonDown:
            s.pointer.x = ev.x;
            s.pointer.y = ev.y;
            s.pointer.buttons |= ev.button;
            s.pressedSinceRead |= ev.button;
            break;
        case EventKind::ButtonUp:
            s.pointer.x = ev.x;
            s.pointer.y = ev.y;
            s.pointer.buttons &= ~ev.button;
            break;
        case EventKind::Wheel:
            s.wheel += ev.wheel;
            break;
        case EventKind::Quit:
            RequestEnd();
            break;
        case EventKind::None:
            break;
    }
}

// Returns whether any event arrived.
bool Drain(Host& h, int waitMs, bool asking) {
    Event ev;
    bool any = false;
    if (h.NextEvent(ev, waitMs, asking)) {
        any = true;
        TakeEvent(ev);
        // Everything else that is ready now, without waiting.
        while (h.NextEvent(ev, 0, false)) TakeEvent(ev);
    }
    return any;
}

}  // namespace

void InputInit() {
    InputState& s = S();
    s = InputState{};
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) Uncatch(sig);
    gBreakSignals.store(0);
    gEndSignal.store(0);
}

void PumpInput(int waitMs, bool askingForInput) {
    InputState& s = S();
    ActOnSignals();
    Host* h = CurrentHost();
    if (!h || s.endRequested) {
        if (askingForInput && waitMs > 0) RequestEnd();
        if (!h && waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return;
    }
    if (waitMs > 0) PresentNow();
    Drain(*h, waitMs, askingForInput);
    ActOnSignals();
}

void BeginWork() {
    S().workSince = std::chrono::steady_clock::now();
}

bool WorkReportDue(int everyMs) {
    InputState& s = S();
    const auto now = std::chrono::steady_clock::now();
    const auto worked =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - s.workSince).count();
    if (worked < everyMs) return false;
    s.workSince = now;
    Host* h = CurrentHost();
    if (h && !s.endRequested) h->Elapse(static_cast<std::uint64_t>(worked));
    return true;
}

void PumpWhileBusy() {
    ActOnSignals();
    Host* h = CurrentHost();
    if (!h || S().endRequested) return;
    PresentNow();
    Drain(*h, 0, false);
    ActOnSignals();
}

void PollInput() {
    InputState& s = S();
    const std::size_t keysBefore = s.keys.size();
    const PointerState before = s.pointer;
    const unsigned pressedBefore = s.pressedSinceRead;
    const int wheelBefore = s.wheel;
    PumpInput(s.lastPollEmpty ? IdleWaitMs : 0, s.lastPollEmpty);
    // A quick click leaves the buttons as they were but has still come in.
    const bool changed = s.keys.size() != keysBefore || s.pointer.x != before.x ||
                         s.pointer.y != before.y || s.pointer.buttons != before.buttons ||
                         s.pressedSinceRead != pressedBefore || s.wheel != wheelBefore;
    s.lastPollEmpty = !changed && s.keys.empty();
}

bool KeyWaiting() {
    return !S().keys.empty();
}

int TakeKey() {
    InputState& s = S();
    if (s.keys.empty()) return 0;
    const int code = s.keys.front();
    s.keys.pop_front();
    s.lastPollEmpty = false;
    return code;
}

bool TakeKeyCode(int code) {
    InputState& s = S();
    for (auto it = s.keys.begin(); it != s.keys.end(); ++it) {
        if (*it != code) continue;
        s.keys.erase(it);
        return true;
    }
    return false;
}

void DiscardKeys() {
    S().keys.clear();
}

void PushKey(int code) {
    S().keys.push_back(code);
}

int TakeWheel() {
    InputState& s = S();
    const int n = s.wheel;
    s.wheel = 0;
    return n;
}

PointerState Pointer() {
    return S().pointer;
}

PointerState ReadPointer() {
    InputState& s = S();
    PointerState p = s.pointer;
    p.buttons |= s.pressedSinceRead;
    s.pressedSinceRead = 0;
    return p;
}

void SetPointerPosition(int x, int y) {
    S().pointer.x = x;
    S().pointer.y = y;
    if (Host* h = CurrentHost()) h->WarpPointer(x, y);
}

std::uint8_t KeyFlags() {
    unsigned locks = 0;
    if (Host* h = CurrentHost()) locks = h->LockKeys();
    std::uint8_t flags = S().insert ? 0x80 : 0;
    if (locks & kLockCaps) flags |= 0x40;
    if (locks & kLockNum) flags |= 0x20;
    if (locks & kLockScroll) flags |= 0x10;
    return flags;
}

void SetFrameSource(FrameSource source) {
    S().source = source;
}

namespace {

// Milliseconds between the kernel's start of this process and now; the start time
// comes in clock ticks since boot, so the figure is as fine as one tick. -1 when
// /proc is not readable.
double MsSinceProcessStart(const timespec& boot) {
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the name may hold blanks
    if (!p) return -1;
    for (int field = 2; field < 22 && p; ++field) p = std::strchr(p + 1, ' ');  // to field 22
    if (!p) return -1;
    const double startTicks = std::strtod(p + 1, nullptr);
    const double nowMs =
        static_cast<double>(boot.tv_sec) * 1e3 + static_cast<double>(boot.tv_nsec) / 1e6;
    return nowMs - startTicks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// With OPTIGRAD_TRACE_FIRST_FRAME=1 the first presented frame is reported on stderr:
// the time since the process started and the monotonic clock in microseconds, so
// that a caller holding its own stamp from before the start can take the exact
// difference.
void TraceFirstFrame() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* on = std::getenv("OPTIGRAD_TRACE_FIRST_FRAME");
    if (!on || std::strcmp(on, "1") != 0) return;
    timespec mono{}, boot{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const long long monoUs = static_cast<long long>(mono.tv_sec) * 1000000 + mono.tv_nsec / 1000;
    std::fprintf(stderr, "first frame: %.0f ms since process start, monotonic %lld us\n",
                 MsSinceProcessStart(boot), monoUs);
}

}  // namespace

void PresentNow() {
    InputState& s = S();
    Host* h = CurrentHost();
    Frame frame;
    if (!h || !s.source || !s.source(frame)) return;
    if (ContractHolds(frame.pixels && frame.palette,
                      "PresentNow: the frame source gave a picture without pixels or palette")) {
        h->Present(frame);
        TraceFirstFrame();
    }
}

void FinishHost() {
    Host* h = CurrentHost();
    if (!h) return;
    PresentNow();
    h->Finish();
}

void SetEndHandler(Handler handler) {
    S().end = handler;
    for (int sig : {SIGTERM, SIGHUP}) {
        if (handler)
            Catch(sig, OnEndSignal);
        else
            Uncatch(sig);
    }
}

void SetBreakHandler(Handler handler) {
    S().brk = handler;
    if (handler)
        Catch(SIGINT, OnSigint);
    else
        Uncatch(SIGINT);
}

std::uint64_t BreaksSeen() {
    return S().breaks;
}

void SetEmergencyHandler(Handler handler) {
    S().emergency = handler;
}

bool EndRequested() {
    return S().endRequested;
}

}  // namespace host
