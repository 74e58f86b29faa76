// Key translation: a key event of our own form (physical key, modifiers, typed
// character) becomes the system's key code. A pure function, shared by the window
// host and the headless host.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Physical keys, independent of the keyboard layout (what a PC scan code names).
enum class KeyId {
    None,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Minus,
    Equals,
    LeftBracket,
    RightBracket,
    Semicolon,
    Apostrophe,
    Grave,
    Backslash,
    Comma,
    Period,
    Slash,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Enter,
    Esc,
    Tab,
    Space,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    KpCenter,  // keypad 5 without Num Lock
    Pause,
    CapsLock,
    NumLock,
    ScrollLock,
};

enum : unsigned { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// One key press. `ch` is the character the press typed (0 when it typed none);
// a press that typed a character without Ctrl or Alt gives that character.
struct KeyInput {
    KeyId key = KeyId::None;
    unsigned mods = 0;
    char32_t ch = 0;
};

// Results outside the 16-bit key codes.
constexpr int NoKey = 0x10000;         // the press gives no key (plain Pause, unknown)
constexpr int KeyCtrlBreak = 0x10001;  // Ctrl+Pause
constexpr int KeyEmergency = 0x10002;  // Alt+Pause, the emergency key

// Key codes used across the system (extended keys are negated scan codes).
namespace kc {
constexpr int Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
constexpr int ShiftTab = -15, AltO = -24, AltG = -34, AltH = -35, AltX = -45, AltV = -47;
constexpr int F1 = -59, F2 = -60, F3 = -61, F4 = -62, F5 = -63, F6 = -64, F7 = -65, F8 = -66,
              F9 = -67, F10 = -68, F11 = -133, F12 = -134;
constexpr int Home = -71, Up = -72, PgUp = -73, Left = -75, Right = -77, End = -79, Down = -80,
              PgDn = -81, Ins = -82, Del = -83;
constexpr int CtrlLeft = -115, CtrlRight = -116, CtrlEnd = -117, CtrlPgDn = -118, CtrlHome = -119,
              CtrlPgUp = -132, CtrlUp = -141, CtrlDown = -145;
}  // namespace kc

// The system's key code of a press, or NoKey / KeyCtrlBreak / KeyEmergency.
// Characters give their code page 866 code (a character outside it gives NoKey),
// Ctrl+letter 1..26, extended keys their PC scan code negated.
int TranslateKey(const KeyInput& in);

// A key code as people write it: "F1", "Alt+X", "Ctrl+Y", "Enter", "'a'", "128".
std::string KeyCodeName(int code);

// Parses a key name of the script language: an optional chain of "Alt+",
// "Ctrl+", "Shift+" and then F1..F12, Enter, Esc, Tab, Space, Backspace, Up,
// Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Pause, CapsLock, NumLock,
// ScrollLock, or one character (UTF-8). False when the name is not one of these.
bool ParseKeyName(std::string_view name, KeyInput& out);

}  // namespace host
