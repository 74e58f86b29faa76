// Browser keyboard events as the program's key codes: what the page hands over
// (KeyboardEvent.code, .key, modifiers) through KeyFromDom and TranslateKey.
#include "platform/domkeys.h"

#include <gtest/gtest.h>

#include <ostream>

namespace host {
namespace {

// One press as the browser reports it and the code expected for it. The key text is UTF-8, while
// wanted letters are code page 866 values: а is 160, А is 128 and к is 170.
struct DomRow {
    const char* what;
    const char* code;
    const char* key;
    unsigned mods;
    int want;  // the key code; NoKey: the page leaves the press to the browser
};

// The test framework prints a failing parameter through this operator; without it a row would
// appear as a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const DomRow& row) {
    return os << row.what;
}

class KeyFromDomTest : public ::testing::TestWithParam<DomRow> {};

// Follows a press through both stages, so a row fails if either the choice to take the press or
// its translation is wrong.
TEST_P(KeyFromDomTest, GivesTheKeyCodeOfThePress) {
    const DomRow& row = GetParam();
    KeyInput in;
    const bool taken = KeyFromDom(row.code, row.key, row.mods, in);
    // A press that is not taken leaves nothing to translate. It counts as NoKey, the same value as
    // a press that is taken but has no code, so the rows do not tell these two apart.
    const int got = taken ? TranslateKey(in) : NoKey;
    EXPECT_EQ(got, row.want) << row.what << ": got " << KeyCodeName(got) << ", want "
                             << KeyCodeName(row.want);
}

// Plain typing goes by the character, chords by the physical key: Alt+X must work when the key
// types ч. Ctrl with a letter gives its place in the Latin alphabet, so C is 3, R is 18 and Y is
// 25. Numpad7 shows that keypad keys depend on the key text, "7" or "Home". When adding a chord,
// add the row for the Russian layout too.
const DomRow kRows[] = {
    {"Latin letter", "KeyA", "a", 0, 'a'},
    {"Shift+letter", "KeyA", "A", kDomShift, 'A'},
    {"Russian layout types Cyrillic", "KeyF", "а", 0, 160},
    {"Russian capital", "KeyF", "А", kDomShift, 128},
    {"Russian layout: к on the key R", "KeyR", "к", 0, 170},
    {"digit", "Digit5", "5", 0, '5'},
    {"caret with Shift", "Digit6", "^", kDomShift, '^'},
    {"space", "Space", " ", 0, ' '},
    {"keypad digit with Num Lock", "Numpad7", "7", 0, '7'},
    {"keypad Home without Num Lock", "Numpad7", "Home", 0, kc::Home},
    {"keypad 5 without Num Lock does nothing alone", "Numpad5", "Clear", 0, NoKey},
    {"AltGr: a character outside code page 866 gives nothing", "KeyE", "€",
     kDomAltGraph | kDomCtrl | kDomAlt, NoKey},
    {"F1", "F1", "F1", 0, kc::F1},
    {"F5", "F5", "F5", 0, kc::F5},
    {"F10 stays the browser's menu key", "F10", "F10", 0, NoKey},
    {"Shift+F1", "F1", "F1", kDomShift, -84},
    {"F11 stays the browser's", "F11", "F11", 0, NoKey},
    {"F12 stays the browser's", "F12", "F12", 0, NoKey},
    {"Alt+X", "KeyX", "x", kDomAlt, kc::AltX},
    {"Alt+X in the Russian layout", "KeyX", "ч", kDomAlt, kc::AltX},
    {"Ctrl+Y", "KeyY", "y", kDomCtrl, 25},
    {"Ctrl+Y in the Russian layout", "KeyY", "н", kDomCtrl, 25},
    {"Ctrl+R (the field's reset)", "KeyR", "r", kDomCtrl, 18},
    {"Ctrl+S (the field's trim)", "KeyS", "s", kDomCtrl, 19},
    {"Ctrl+C (the field's clearing)", "KeyC", "c", kDomCtrl, 3},
    {"Alt+H", "KeyH", "h", kDomAlt, kc::AltH},
    {"Alt+V in the Russian layout", "KeyV", "м", kDomAlt, kc::AltV},
    {"Ctrl+L stays the address bar's", "KeyL", "l", kDomCtrl, NoKey},
    {"Ctrl+V stays the browser's paste", "KeyV", "v", kDomCtrl, NoKey},
    {"Ctrl+P stays the browser's printing", "KeyP", "p", kDomCtrl, NoKey},
    {"Ctrl+0 stays the browser's zoom", "Digit0", "0", kDomCtrl, NoKey},
    {"Ctrl+plus stays the browser's zoom", "Equal", "+", kDomCtrl | kDomShift, NoKey},
    {"Ctrl+minus stays the browser's zoom", "Minus", "-", kDomCtrl, NoKey},
    {"keypad Ctrl+minus too", "NumpadSubtract", "-", kDomCtrl, NoKey},
    {"Alt+D stays the address bar's", "KeyD", "d", kDomAlt, NoKey},
    {"Alt+F stays the browser's menu", "KeyF", "f", kDomAlt, NoKey},
    {"Alt+Left stays the browser's history", "ArrowLeft", "ArrowLeft", kDomAlt, NoKey},
    {"Alt+Right too", "ArrowRight", "ArrowRight", kDomAlt, NoKey},
    {"Ctrl+Left stays the program's", "ArrowLeft", "ArrowLeft", kDomCtrl, kc::CtrlLeft},
    {"Enter", "Enter", "Enter", 0, kc::Enter},
    {"keypad Enter", "NumpadEnter", "Enter", 0, kc::Enter},
    {"Escape", "Escape", "Escape", 0, kc::Esc},
    {"Backspace", "Backspace", "Backspace", 0, kc::Backspace},
    {"Tab", "Tab", "Tab", 0, kc::Tab},
    {"Shift+Tab", "Tab", "Tab", kDomShift, kc::ShiftTab},
    {"arrow", "ArrowDown", "ArrowDown", 0, kc::Down},
    {"Ctrl+Home", "Home", "Home", kDomCtrl, kc::CtrlHome},
    {"Ctrl+PageDown", "PageDown", "PageDown", kDomCtrl, kc::CtrlPgDn},
    {"Delete", "Delete", "Delete", 0, kc::Del},
    {"Ctrl+Pause is Ctrl-Break", "Pause", "Cancel", kDomCtrl, KeyCtrlBreak},
    {"Alt+Pause is the emergency key", "Pause", "Pause", kDomAlt, KeyEmergency},
    {"a modifier alone", "ShiftLeft", "Shift", kDomShift, NoKey},
    {"a dead key", "Quote", "Dead", 0, NoKey},
    {"a Meta chord stays the system's", "KeyA", "a", kDomMeta, NoKey},
};

// Makes a separate test of each row, so one failing press does not hide the others.
INSTANTIATE_TEST_SUITE_P(Presses, KeyFromDomTest, ::testing::ValuesIn(kRows));

TEST(KeyFromDom, AltGrTypesItsCharacterAsAPlainPress) {
    KeyInput in;
    // AltGr arrives here with Ctrl and Alt set as well. All three flags must be gone from the
    // result, or the press would be read as a chord on Q instead of the character @.
    ASSERT_TRUE(KeyFromDom("KeyQ", "@", kDomAltGraph | kDomCtrl | kDomAlt, in));
    EXPECT_EQ(in.ch, U'@');
    EXPECT_EQ(in.mods, 0u);
    EXPECT_EQ(TranslateKey(in), '@');
}

TEST(KeyFromDom, AKeyNameOfSeveralCharactersIsNoCharacter) {
    KeyInput in;
    // The key text counts as a character only when it is exactly one whole code point. A known
    // physical key does not help: KeyA with "ab" is refused too.
    EXPECT_FALSE(KeyFromDom("", "Unidentified", 0, in));
    EXPECT_FALSE(KeyFromDom("KeyA", "ab", 0, in));
    EXPECT_FALSE(KeyFromDom("KeyA", "\xD0", 0, in));  // cut UTF-8
}

}  // namespace
}  // namespace host
