// The keyboard side of input: key codes with the key click, the key hooks, a short
// tone, idle procedures, waiting for keys and clicks, the lock-key toggles, the
// timer in seconds of the day, and the demonstration recorder that records keys
// with their timing into a file and plays such a file back as if typed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keymap.h"  // key code constants (host::kc) and KeyCodeName
#include "support/lists.h"
#include "support/real48.h"

// The key code names for the layers above: kc::F5, kc::Esc.
namespace kc = host::kc;

// A key code: a character's code page 866 code (1..255) or an extended key's PC
// scan code negated (F1 = -59, Alt+X = -45).
using KeyFilterProc = int (*)(int key);
using KeyRecordProc = void (*)(int key);
using DemoEndProc = void (*)();
using IdleProc = void (*)();

constexpr int DemoCapacity = 9000;   // keys a recording can hold
constexpr int DemoMaxDelay = 63000;  // milliseconds stored at most per key

struct KeyboardUnit {
    // Key click (configuration section "Звук").
    bool KeyClick = true;
    int ClickDuration = 3;     // milliseconds
    int ClickFrequency = 360;  // hertz

    KeyFilterProc KeyFilter = nullptr;      // nullptr = identity
    KeyRecordProc KeyRecordHook = nullptr;  // nullptr = does nothing
    DemoEndProc DemoEndHook = nullptr;      // nullptr = does nothing
    TListHead* IdleProcs = nullptr;         // items hold one IdleProc each

    // Demonstration recorder.
    std::uint8_t DemoMode = 0;   // 0 off, 1 recording, 2 playing
    std::int32_t DemoCount = 0;  // capacity while recording, records loaded while playing
    std::int32_t DemoIndex = 0;  // records stored or replayed so far
    std::string DemoFile;        // at most 126 characters
    Real DemoSpeed = 1.0;        // factor on replayed delays
    Real TimerMark = 0;          // taken after each recorded or replayed key
};
KeyboardUnit& Keyboard();

// Fresh state: default hooks and settings, an empty IdleProcs list, the recorder
// off (an earlier recording is dropped, not released), DemoDone on the exit chain
// (and the release of IdleProcs after it). The recorder keeps its keys in a paged
// array: the memory manager must be started first.
void KeyboardInit();

// Waits for a key (running the idle procedures meanwhile), clicks when KeyClick
// is on and returns its code.
int ReadKeyCode();
// Whether a key is waiting; during playback whether records remain (when they run
// out playback ends and DemoEndHook runs).
bool KeyAvailable();
// Whether a key is waiting, without counting as a wait for input (drawing asks
// between lines, and a script host must not take that for an idle program); during
// playback as KeyAvailable.
bool KeyWaitingNow();
// The next key through KeyFilter, recorded while recording; the next recorded
// key while playing.
int GetKey();

// The speaker tone for ms milliseconds.
void Beep(int frequency, int ms);

void AddIdleProc(IdleProc proc);
void RunIdleProcs();  // first to last

// Discards waiting keys, then waits until no mouse button is down.
void FlushInput();
// Waits until no mouse button is down; waiting keys stay (type-ahead is kept).
void WaitButtonsUp();
// Waits until a key is waiting or a mouse button is down (consumes neither).
void WaitInput();
// FlushInput, WaitInput, FlushInput: waits for any key or click.
void PauseInput();

// Toggle state: 0 Insert, 1 Caps Lock, 2 Num Lock, 3 Scroll Lock; no other key has
// one (a contract break).
bool LockKeyOn(int n);

// Seconds of the day now (to hundredths).
Real TimerNow();
// Seconds from mark to now (a mark later than now counts as the day before);
// with reset, mark := now and the result is 0.
Real Elapsed(Real& mark, bool reset);
// Waits n milliseconds (returns at once for n <= 0).
void WaitMs(int n);

// Mode 1 records into file (written by DemoDone), mode 2 plays the file. False
// for a file that cannot be opened or another mode; the recorder is then off.
bool DemoStart(const std::string& file, int mode);
// Exit step: a recording is written (lost silently when the file cannot be made);
// the recorder is cleared.
void DemoDone();

// Tests: the time of day the host clock's 0 stands for, in milliseconds.
void SetTimerOrigin(std::int64_t msOfDay);
