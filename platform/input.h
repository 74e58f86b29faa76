// Input gathered from the current host: the type-ahead of key codes, the pointer
// state, the lock-key flags, and the routing of the keys and events that end or
// interrupt the program (window closed, script ended, Ctrl-Break, emergency key).
// The keyboard and mouse units read through here; nothing else talks to the
// host's event stream.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace host {

// Fresh state (empty type-ahead, pointer at 0,0, no handlers); tests call it again.
void InputInit();

// Takes the events the host has ready; when none is ready, waits up to waitMs
// for the first (showing the latest picture first). `askingForInput` as in
// Host::NextEvent. Without a host it only waits the time in a virtual sense.
void PumpInput(int waitMs, bool askingForInput);

// A poll from a waiting loop: takes ready events; when this poll and the one
// before it both found nothing, waits briefly for input (IdleWaitMs) so that a
// loop that polls never spins the processor.
void PollInput();
constexpr int IdleWaitMs = 20;

// Work that asks for no input (a running search) keeps the host informed from
// its polls. BeginWork() as it starts; then, at every poll, WorkReportDue(everyMs)
// is true once the work has run everyMs of real time since the host last heard of
// it. The host has then been told how long (a virtual clock has moved on by it, so
// NowMs() counts the work), and the caller shows what it wants seen and calls
// PumpWhileBusy(): the picture is presented, ready events are taken, signals acted
// on; nothing waits. The length of work is the one reading of real time here: only
// a real clock can tell it, and it is what a virtual clock needs to hear; every
// timer reads NowMs().
void BeginWork();
bool WorkReportDue(int everyMs);
void PumpWhileBusy();

// Type-ahead of system key codes (-255..255), oldest first.
bool KeyWaiting();
int TakeKey();  // 0 when none is waiting
void DiscardKeys();
// Takes the first waiting key with this code out of the type-ahead, leaving the
// others in order; false when none is waiting.
bool TakeKeyCode(int code);
// Puts a key code at the end of the type-ahead (as if typed).
void PushKey(int code);

struct PointerState {
    int x = 0, y = 0;
    unsigned buttons = 0;  // Button bits
};
// The pointer as the host last reported it.
PointerState Pointer();
// The pointer as a program that polls it must see it: a button pressed since the
// last read counts as down in this read even when it has been released already,
// so that a click whose press and release come in together (a quick click, a busy
// moment) is not lost. The mouse's state reads go through here.
PointerState ReadPointer();
void SetPointerPosition(int x, int y);  // moves the host pointer too

// Mouse wheel notches turned since the last call, positive away from the user
// (up); the count is cleared by the call.
int TakeWheel();

// The keyboard flag byte as the BIOS kept it: bit 7 Insert, 6 Caps Lock,
// 5 Num Lock, 4 Scroll Lock (toggle states).
std::uint8_t KeyFlags();

// The picture source: fills the frame of the visual page, pixels and palette; false
// when there is no picture (no graphics mode). The input pump presents it before it waits.
using FrameSource = bool (*)(Frame& frame);
void SetFrameSource(FrameSource source);
// Presents the source's picture now (also done before every wait).
void PresentNow();
// Program end: the last picture is presented and the host finishes (final shots,
// window closed). Safe to call more than once.
void FinishHost();

// Handlers. End: the window was closed or the script ended while the program
// waits; the handler ends the program (normally through the exit chain). When it
// returns (or none is set), EndRequested() turns true and waits stop blocking.
// Break: Ctrl-Break or SIGINT. Emergency: Alt+Pause. They run outside any signal
// context, from the pump: the signal handlers only count SIGINTs and note a
// SIGTERM or SIGHUP, and the next poll acts on them. While an end handler is set
// SIGTERM and SIGHUP end the program as closing the window does; while a break
// handler is set every SIGINT is one Ctrl-Break. A null handler gives the signals
// their default action back.
using Handler = void (*)();
void SetEndHandler(Handler handler);
void SetBreakHandler(Handler handler);
void SetEmergencyHandler(Handler handler);
bool EndRequested();
// Ctrl-Breaks (keys and SIGINTs) handed to the break handler since InputInit.
std::uint64_t BreaksSeen();

}  // namespace host
