// Keyboard, events and sound over the host's input pump, and the demonstration
// recorder.
#include "gdi/keyboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "gdi/mouse.h"
#include "memory/larr.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/input.h"
#include "support/contract.h"
#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/safefile.h"
#include "support/strutil.h"

namespace {

constexpr int kDemoBlock = 100;       // records per file read or write
constexpr int kDemoMaxBytes = 65520;  // the most a played file can load
constexpr std::size_t kDemoFileMax = 126;
constexpr std::int64_t kDayMs = 86400000;

// One recorded key, as stored in the file: key code, then the delay before it.
struct DemoRecord {
    std::int16_t key = 0;
    std::uint16_t delay = 0;
};

void EncodeRecord(const DemoRecord& r, unsigned char* out);
DemoRecord DecodeRecord(const unsigned char* in);

// The recorded keys, 1-based, in a paged array of 4-byte elements (one row).
class DemoStore {
  public:
    // False when the array could not be had.
    bool Create(std::int32_t n) {
        Release();
        if (n > 0) LArrNew(keys_, 1, static_cast<std::uint32_t>(n), 4);
        return n <= 0 || keys_ != nullptr;
    }
    void Release() {
        if (keys_) LArrDispose(keys_);
    }
    // Drops the array without releasing it (the memory manager started afresh).
    void Forget() { keys_ = nullptr; }
    void Put(std::int32_t i, DemoRecord r) {
        if (!keys_) return;
        unsigned char bytes[4];
        EncodeRecord(r, bytes);
        LArrPut(keys_, 1, i, bytes);
    }
    DemoRecord Get(std::int32_t i) const {
        unsigned char bytes[4] = {};
        if (keys_) LArrGet(keys_, 1, i, bytes);
        return DecodeRecord(bytes);
    }

  private:
    TLArr* keys_ = nullptr;
};

// The unit's state: what the rest of the system reads, the recorded keys and the clock's
// origin.
struct KeyboardRecord {
    KeyboardUnit pub;
    DemoStore demoKeys;
    std::int64_t timerOrigin = 0;  // ms of the day at host clock 0
};

KeyboardRecord& S() {
    static KeyboardRecord record;
    return record;
}

void EndProgram() {
    Halt(0);
}

// The program's clock, signed for the arithmetic of the time of day.
std::int64_t ClockMs() {
    return static_cast<std::int64_t>(host::NowMs());
}

std::int64_t LocalMsOfDay() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * std::int64_t{1000};
}

void EncodeRecord(const DemoRecord& r, unsigned char* out) {
    const auto key = static_cast<std::uint16_t>(r.key);
    out[0] = static_cast<unsigned char>(key & 0xFF);
    out[1] = static_cast<unsigned char>(key >> 8);
    out[2] = static_cast<unsigned char>(r.delay & 0xFF);
    out[3] = static_cast<unsigned char>(r.delay >> 8);
}

DemoRecord DecodeRecord(const unsigned char* in) {
    DemoRecord r;
    r.key = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[0] | (in[1] << 8)));
    r.delay = static_cast<std::uint16_t>(in[2] | (in[3] << 8));
    return r;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

int FilterKey(int k) {
    return S().pub.KeyFilter ? S().pub.KeyFilter(k) : k;
}

void CallRecordHook(int k) {
    if (S().pub.KeyRecordHook) S().pub.KeyRecordHook(k);
}

void CallDemoEndHook() {
    if (S().pub.DemoEndHook) S().pub.DemoEndHook();
}

void Click() {
    if (S().pub.KeyClick) Beep(S().pub.ClickFrequency, S().pub.ClickDuration);
}

void DemoRecordKey(int k) {
    KeyboardUnit& s = S().pub;
    if (s.DemoMode != 1 || s.DemoIndex >= s.DemoCount) return;
    ++s.DemoIndex;
    const auto ms = static_cast<std::int64_t>(std::trunc(Elapsed(s.TimerMark, false) * 1000));
    DemoRecord r;
    r.key = static_cast<std::int16_t>(k);
    r.delay = static_cast<std::uint16_t>(std::clamp<std::int64_t>(ms, 0, DemoMaxDelay));
    CallRecordHook(k);
    S().demoKeys.Put(s.DemoIndex, r);
    Elapsed(s.TimerMark, true);
}

int DemoNextKey() {
    KeyboardUnit& s = S().pub;
    if (s.DemoMode != 2 || s.DemoIndex >= s.DemoCount) {
        const bool usedUp = s.DemoMode == 2;
        s.DemoMode = 0;
        if (usedUp) CallDemoEndHook();
        return 0;
    }
    host::PumpInput(0, true);  // a look at the real keyboard: a request for input
    if (host::KeyWaiting() && ReadKeyCode() == host::kc::AltX)
        s.DemoMode = 0;  // stops after this key
    ++s.DemoIndex;
    const DemoRecord r = S().demoKeys.Get(s.DemoIndex);
    const auto spent = static_cast<std::int64_t>(std::trunc(Elapsed(s.TimerMark, false) * 1000));
    CallRecordHook(r.key);
    const std::int64_t wait = std::max<std::int64_t>(0, std::int64_t{r.delay} - spent);
    WaitMs(static_cast<int>(std::lround(static_cast<double>(wait) * s.DemoSpeed)));
    Elapsed(s.TimerMark, true);
    Click();
    return r.key;
}

bool LoadDemoFile(const std::string& file) {
    FilePtr f(std::fopen(HostPath(file).c_str(), "rb"));
    if (!f) return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    const std::int64_t bytes = std::min<std::int64_t>(kDemoMaxBytes, size / 4 * 4);
    auto wanted = static_cast<std::int32_t>(bytes / 4);
    if (!S().demoKeys.Create(wanted)) wanted = 0;  // no memory: nothing to play
    std::int32_t read = 0;
    unsigned char buffer[kDemoBlock * 4];
    while (read < wanted) {
        const std::size_t chunk = static_cast<std::size_t>(std::min(kDemoBlock, wanted - read));
        const std::size_t got = std::fread(buffer, 4, chunk, f.get());
        for (std::size_t i = 0; i < got; ++i)
            S().demoKeys.Put(++read, DecodeRecord(buffer + 4 * i));
        if (got < chunk) break;
    }
    S().pub.DemoCount = read;
    return true;
}

// A recording that could not be written is named in the error log, not lost unseen.
void LogDemoFileFailure(int err) {
    LogError(DosCodeFromErrno(err, true), "", "DemoDone " + S().pub.DemoFile, 0);
}

// The file lies in the shared temporary directory: it is written under a fresh
// unique name beside it and renamed over the old one, so that a link planted under
// the file's name is replaced, never followed, and a failed write leaves the old
// recording as it was. It holds every key typed, so only its owner may read it.
bool WriteDemoFile() {
    const std::string target = HostPath(S().pub.DemoFile);
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // The program's own scratch name, known as a leftover should the program be killed.
    std::string temp = StrCat(folder, ScratchPrefix, std::to_string(::getpid()), "-XXXXXX");
    NoteScratchFolder(folder);
    const int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0) {
        LogDemoFileFailure(errno);
        return false;
    }
    FilePtr f(fdopen(fd, "wb"));
    if (!f) {
        LogDemoFileFailure(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool written = true;
    unsigned char buffer[kDemoBlock * 4];
    for (std::int32_t done = 0; done < S().pub.DemoIndex;) {
        const int chunk = std::min(kDemoBlock, S().pub.DemoIndex - done);
        for (int i = 0; i < chunk; ++i)
            EncodeRecord(S().demoKeys.Get(done + i + 1), buffer + 4 * i);
        if (std::fwrite(buffer, 4, static_cast<std::size_t>(chunk), f.get()) !=
            static_cast<std::size_t>(chunk)) {
            written = false;
            break;
        }
        done += chunk;
    }
    int err = errno;
    if (std::fclose(f.release()) != 0 && written) {
        written = false;
        err = errno;
    }
    if (written && std::rename(temp.c_str(), target.c_str()) != 0) {
        written = false;
        err = errno;  // another user's recording under the name, say
    }
    if (!written) {
        LogDemoFileFailure(err);
        unlink(temp.c_str());
    }
    return true;
}

// Exit step after DemoDone: the last picture is taken while the graphics are still
// up, and the idle procedures go.
void KeyboardDone() {
    host::PresentNow();
    ListDispose(S().pub.IdleProcs);
}

// The process ends: the host finishes first (final picture, window closed).
void TerminateWithHost(int code) {
    host::FinishHost();
    std::fflush(nullptr);
    std::_Exit(code);
}

bool MouseButtonDown() {
    return Mouse().MousePresent && MouseAnyButton();
}

// Whether a button is down (or went down since the last read) by the input taken
// in so far; takes in no more.
bool MouseButtonHeld() {
    return Mouse().MousePresent && host::ReadPointer().buttons != 0;
}

}  // namespace

KeyboardUnit& Keyboard() {
    return S().pub;
}

void KeyboardInit() {
    NoteUnitStart("Keyboard");
    if (S().pub.IdleProcs) ListDispose(S().pub.IdleProcs);
    S().pub = KeyboardUnit{};
    S().demoKeys.Forget();
    ListNew(S().pub.IdleProcs);
    S().timerOrigin = LocalMsOfDay() - ClockMs();
    host::SetEndHandler(&EndProgram);
    SetTerminateFunc(&TerminateWithHost);
    AddExitProc(&KeyboardDone, "Keyboard");
    AddExitProc(&DemoDone, "Demo");
}

int ReadKeyCode() {
    while (!host::KeyWaiting()) {
        RunIdleProcs();
        if (host::KeyWaiting()) break;
        // Only when the end handler came back instead of ending the program.
        if (host::EndRequested()) return host::kc::Esc;
        host::PumpInput(host::IdleWaitMs, true);
    }
    const int k = host::TakeKey();
    Click();
    return k;
}

bool KeyAvailable() {
    KeyboardUnit& s = S().pub;
    if (s.DemoMode == 2) {
        if (s.DemoIndex < s.DemoCount) return true;
        s.DemoMode = 0;
        CallDemoEndHook();
        return false;
    }
    host::PollInput();
    return host::KeyWaiting();
}

bool KeyWaitingNow() {
    if (S().pub.DemoMode == 2) return KeyAvailable();
    host::PumpInput(0, false);
    return host::KeyWaiting();
}

int GetKey() {
    switch (S().pub.DemoMode) {
        case 0:
            return FilterKey(ReadKeyCode());
        case 1: {
            const int k = FilterKey(ReadKeyCode());
            DemoRecordKey(k);
            return k;
        }
        case 2:
            return DemoNextKey();
        default:
            return 0;
    }
}

void Beep(int frequency, int ms) {
    host::Host* h = host::CurrentHost();
    if (h) h->ToneOn(frequency);
    WaitMs(ms);
    if (h) h->ToneOff();
}

void AddIdleProc(IdleProc proc) {
    if (!S().pub.IdleProcs) ListNew(S().pub.IdleProcs);
    ListAppendCopy(S().pub.IdleProcs, &proc, sizeof proc);
}

void RunIdleProcs() {
    TListHead* l = S().pub.IdleProcs;
    if (!l) return;
    for (std::int32_t i = 1; i <= l->Count; ++i) {
        IdleProc proc = nullptr;
        if (void* data = ListData(l, i)) std::memcpy(&proc, data, sizeof proc);
        if (proc) proc();
    }
}

// With no button held this returns at once: it is not a wait for the user, so it
// must not take in the next thing the user does (a click meant for what comes next).
void FlushInput() {
    host::PumpInput(0, false);
    host::DiscardKeys();
    WaitButtonsUp();
}

void WaitButtonsUp() {
    while (MouseButtonHeld() && !host::EndRequested()) {
        // A poll never waits while keys are waiting: wait for the release here.
        if (host::KeyWaiting()) host::PumpInput(host::IdleWaitMs, true);
        MouseStateRec rec;
        MouseRead(rec);
    }
}

void WaitInput() {
    while (!KeyAvailable() && !MouseButtonDown() && !host::EndRequested()) {
    }
}

void PauseInput() {
    FlushInput();
    WaitInput();
    FlushInput();
}

bool LockKeyOn(int n) {
    if (!ContractHolds(n >= 0 && n <= 3, "LockKeyOn: the lock keys are 0 ... 3")) return false;
    return (host::KeyFlags() & (0x80 >> n)) != 0;
}

Real TimerNow() {
    std::int64_t ms = (S().timerOrigin + ClockMs()) % kDayMs;
    if (ms < 0) ms += kDayMs;
    return static_cast<Real>(ms / 10) / 100.0;
}

Real Elapsed(Real& mark, bool reset) {
    const Real now = TimerNow();
    if (reset) {
        mark = now;
        return 0;
    }
    Real e = now - mark;
    if (e < 0) e += 86400.0;  // the mark was taken before midnight
    return e;
}

void WaitMs(int n) {
    if (n <= 0) return;
    Real mark = TimerNow();
    for (;;) {
        const Real e = Elapsed(mark, false) * 1000.0;
        if (e >= n) return;
        const int left = static_cast<int>(std::ceil(n - e));
        host::PumpInput(std::clamp(left, 1, host::IdleWaitMs), false);
    }
}

bool DemoStart(const std::string& file, int mode) {
    KeyboardUnit& s = S().pub;
    S().demoKeys.Release();
    s.DemoMode = 0;
    if (mode == 1) {
        // Without memory for the keys nothing is recorded.
        s.DemoCount = S().demoKeys.Create(DemoCapacity) ? DemoCapacity : 0;
    } else if (mode == 2) {
        if (!LoadDemoFile(file)) return false;
    } else {
        return false;
    }
    Elapsed(s.TimerMark, true);
    s.DemoFile = file.substr(0, kDemoFileMax);
    s.DemoMode = static_cast<std::uint8_t>(mode);
    s.DemoIndex = 0;
    return true;
}

void DemoDone() {
    KeyboardUnit& s = S().pub;
    if (s.DemoMode == 1 && !WriteDemoFile()) return;
    s.DemoMode = 0;
    S().demoKeys.Release();
    Elapsed(s.TimerMark, true);
    s.DemoCount = 0;
    s.DemoIndex = 0;
    s.DemoFile.clear();
}

void SetTimerOrigin(std::int64_t msOfDay) {
    S().timerOrigin = msOfDay - ClockMs();
}
