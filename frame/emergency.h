// The ways out of a program that can no longer be left normally: the Ctrl-Break
// guard (the ninth Ctrl-Break or SIGINT ends the program normally), the emergency
// key Alt+Pause (ends it at once, exit code 0, nothing saved), and the guard that
// keeps the signal dispositions found at its start and puts them back on the
// emergency path.
#pragma once

#include <cstdint>

// What the rest of the system reads of the three guards; each start resets its own.
struct EmergencyState {
    std::uint16_t BreakCount = 0;    // Ctrl-Break presses seen by the guard
    std::uint16_t BreakLimit = 9;    // the press that ends the program: 9
    std::uint8_t EmergencyFlag = 0;  // set by the emergency key
};
EmergencyState& Emergency();

// ---- Ctrl-Break guard -----------------------------------------------------------------
// Takes Ctrl-Break (Ctrl+Pause) and SIGINT over from the error unit; BreakCount 0.
// It holds the termination procedure, so that at any end it gives them back before
// the exit chain runs.
void BreakGuardInit();
// Whether the guard has Ctrl-Break now.
bool BreakGuardActive();
// One Ctrl-Break: counted and beeped; from the BreakLimit-th press on the program
// ends normally with exit code 0 (the whole exit chain runs, settings are saved).
// Called from the input pump, never from inside a signal handler.
void GuardCtrlBreak();
// Ctrl-Break and SIGINT go back to the error unit.
void BreakGuardDone();

// ---- Signal-disposition guard -----------------------------------------------------------
// Saves the disposition of every signal as it is now; its exit step goes first on
// the exit chain (runs after everything else).
void IntGuardInit();
// Whether the dispositions were saved (false when no memory was left for them).
bool IntTableSaved();
// Exit step: with EmergencyFlag set the saved dispositions are put back; the copy
// is released in any case.
void IntGuardDone();

// ---- Emergency key ---------------------------------------------------------------------
// Installs the Alt+Pause handler; its exit step takes it away again.
void EmergencyKeyInit();
void EmergencyKeyDone();
// What Alt+Pause does: EmergencyFlag set, every exit procedure dropped, the saved
// signal dispositions put back, the host's window closed, and the process ends at
// once with exit code 0. No settings are saved and no text buffer is written.
[[noreturn]] void EmergencyExit();
