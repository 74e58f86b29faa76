// The error unit: the Russian text of every error code, the error log next to the
// program (its path with ".err"), Ctrl-Break counting (SIGINT counts as Ctrl-Break)
// and the program's last message and exit code (ErrorDone on the exit chain).
#pragma once

#include <cstdint>
#include <string>

std::string ErrorText(int code);

// The XMS error text of the last XMS error, appended to code 1050 when the
// code is not 0. The XMS unit installs it; without one, no suffix.
struct XmsErrorInfo {
    int Code;
    std::string Text;
};
using XmsErrorFunc = XmsErrorInfo (*)();
void SetXMSErrorTextFunc(XmsErrorFunc func);

// Error logging is a fixed setting, always on; callers that log consult it.
inline constexpr bool ErrorLogOn = true;
// Appends one four-line entry to the log. Text and Where are cut to 80
// characters. Code <= 0 logs Text, otherwise ErrorText(Code). addr 0 = none;
// it is shown as segment:offset of its low 32 bits. Never fails visibly.
void LogError(int code, const std::string& text, const std::string& where, std::uintptr_t addr);
std::string ErrorLogName();  // ChangeExt(ProgramPath(), ".err")

// Ctrl-Break presses seen so far and the press that ends the program.
int ErrBreakCount();
inline constexpr int ErrBreakLimit = 9;
// What one Ctrl-Break press does while this unit's handler is in force: counts,
// beeps (CtrlBreakBeep) and at the ninth press halts with 0. Called from the
// input pump (Ctrl+Pause, or a SIGINT its handler counted), never from inside a
// signal handler.
void ErrorCtrlBreak();
// The tone of one Ctrl-Break press: 360 Hz for 90 ms through the tone hook.
void CtrlBreakBeep();
// Makes ErrorCtrlBreak the input's break handler, so that Ctrl+Pause and SIGINT
// reach it (installed by ErrorInit; the Ctrl-Break guard takes it over later and
// gives it back). Restore gives SIGINT the disposition found at the first install.
void InstallErrorBreakHandler();
void RestoreErrorBreakHandler();

// Tone of the Ctrl-Break beep; the sound unit installs it.
using ErrorToneFunc = void (*)(int hertz, int milliseconds);
void SetErrorToneFunc(ErrorToneFunc func);

// Text-mode switch before a run-time error report (closes the graphics window);
// the host installs it.
using ErrorTextModeFunc = void (*)();
void SetErrorTextModeFunc(ErrorTextModeFunc func);

// The exit step: final message, log entry for a run-time error, wait for Enter
// (only when standard input is a terminal), exit code above 255 becomes 234.
void ErrorDone();
// The final message ErrorDone writes for these exit state values.
std::string ErrorDoneMessage(int exitCode, std::uintptr_t errorAddr);

// Starts fresh: break count 0, the SIGINT and SIGFPE handlers installed (the
// old ones saved; ErrorDone puts them back), ErrorDone first on the exit chain.
// A division by zero ends the program with run-time error 200.
void ErrorInit();
