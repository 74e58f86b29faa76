// Key translation: physical keys, modifiers and typed characters to key codes.
#include "platform/keymap.h"

#include <gtest/gtest.h>

#include <ostream>

namespace host {
namespace {

// The label is what a failing run shows for the row, so it should be unique enough to find the row
// by.
struct KeyRow {
    const char* what;
    KeyInput in;
    int code;
};

// GoogleTest finds this operator through the namespace of KeyRow and prints the parameter with it;
// without it a failure would dump the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const KeyRow& row) {
    return os << row.what;
}

// The character is 0, as for a key that brings no text, so the translation has only the key and
// the modifiers to go by. That is why the row for Q without text has to give 'q', and 'Q' with
// Shift.
KeyInput Press(KeyId key, unsigned mods = 0) {
    return KeyInput{key, mods, 0};
}
// The opposite of Press: no key is named, only the character. With a modifier both ways must meet
// in one code: Typed(U'x', kModAlt) and Press(KeyId::X, kModAlt) both give -45.
KeyInput Typed(char32_t ch, unsigned mods = 0) {
    return KeyInput{KeyId::None, mods, ch};
}

class TranslateKeyTest : public ::testing::TestWithParam<KeyRow> {};

TEST_P(TranslateKeyTest, GivesTheSystemKeyCode) {
    const KeyRow& row = GetParam();
    const int got = TranslateKey(row.in);
    // Both codes are printed by name, since -104 says less in a failure than "Alt+F1".
    EXPECT_EQ(got, row.code) << row.what << ": got " << KeyCodeName(got) << ", want "
                             << KeyCodeName(row.code);
}

// Keys that give no character have negative codes here, and characters have their code page 866
// byte, so я is 0xEF. F1 to F10 run without a gap, -59 to -68, and with Alt from -104 to -113, but
// F11 and F12 lie apart at -133 and -134 and cannot be reached by counting on from F10. Ctrl with
// a letter gives its place in the alphabet: Y is 25. Tab, Enter and Backspace change code with a
// modifier, while Shift+Left stays Left.
const KeyRow kRows[] = {
    {"typed a", Typed(U'a'), 'a'},
    {"typed Shift+A", Typed(U'A', kModShift), 'A'},
    {"typed Cyrillic А", Typed(U'А'), 128},
    {"typed Cyrillic я", Typed(U'я'), 0xEF},
    {"typed Ё", Typed(U'Ё'), 0xF0},
    {"typed №", Typed(U'№'), 0xFC},
    {"typed a character outside code page 866", Typed(U'€'), NoKey},
    {"Enter", Press(KeyId::Enter), 13},
    {"Esc", Press(KeyId::Esc), 27},
    {"Backspace", Press(KeyId::Backspace), 8},
    {"Tab", Press(KeyId::Tab), 9},
    {"Shift+Tab", Press(KeyId::Tab, kModShift), -15},
    {"Space without text", Press(KeyId::Space), 32},
    {"F1", Press(KeyId::F1), -59},
    {"F10", Press(KeyId::F10), -68},
    {"F11", Press(KeyId::F11), -133},
    {"F12", Press(KeyId::F12), -134},
    {"Shift+F1", Press(KeyId::F1, kModShift), -84},
    {"Ctrl+F1", Press(KeyId::F1, kModCtrl), -94},
    {"Alt+F1", Press(KeyId::F1, kModAlt), -104},
    {"Alt+F10", Press(KeyId::F10, kModAlt), -113},
    {"Alt+F12", Press(KeyId::F12, kModAlt), -140},
    {"Home", Press(KeyId::Home), -71},
    {"Up", Press(KeyId::Up), -72},
    {"PgUp", Press(KeyId::PgUp), -73},
    {"Left", Press(KeyId::Left), -75},
    {"Right", Press(KeyId::Right), -77},
    {"End", Press(KeyId::End), -79},
    {"Down", Press(KeyId::Down), -80},
    {"PgDn", Press(KeyId::PgDn), -81},
    {"Ins", Press(KeyId::Ins), -82},
    {"Del", Press(KeyId::Del), -83},
    {"Shift+Left is Left", Press(KeyId::Left, kModShift), -75},
    {"Ctrl+Left", Press(KeyId::Left, kModCtrl), -115},
    {"Ctrl+Right", Press(KeyId::Right, kModCtrl), -116},
    {"Ctrl+Home", Press(KeyId::Home, kModCtrl), -119},
    {"Ctrl+End", Press(KeyId::End, kModCtrl), -117},
    {"Ctrl+PgUp", Press(KeyId::PgUp, kModCtrl), -132},
    {"Ctrl+PgDn", Press(KeyId::PgDn, kModCtrl), -118},
    {"Ctrl+Up", Press(KeyId::Up, kModCtrl), -141},
    {"Alt+Left", Press(KeyId::Left, kModAlt), -155},
    {"Alt+X", Press(KeyId::X, kModAlt), -45},
    {"Alt+X given as a character", Typed(U'x', kModAlt), -45},
    {"Alt+Q", Press(KeyId::Q, kModAlt), -16},
    {"Alt+M", Press(KeyId::M, kModAlt), -50},
    {"Alt+1", Press(KeyId::Digit1, kModAlt), -120},
    {"Alt+0", Press(KeyId::Digit0, kModAlt), -129},
    {"Shift+Alt+X is Alt+X", Press(KeyId::X, kModAlt | kModShift), -45},
    {"Ctrl+A", Press(KeyId::A, kModCtrl), 1},
    {"Ctrl+Y", Press(KeyId::Y, kModCtrl), 25},
    {"Ctrl+Z", Press(KeyId::Z, kModCtrl), 26},
    {"Ctrl+Y given as a character", Typed(U'y', kModCtrl), 25},
    {"Ctrl+Enter", Press(KeyId::Enter, kModCtrl), 10},
    {"Ctrl+Backspace", Press(KeyId::Backspace, kModCtrl), 127},
    {"Alt+Enter", Press(KeyId::Enter, kModAlt), -28},
    {"Alt+Backspace", Press(KeyId::Backspace, kModAlt), -14},
    {"a letter key without text", Press(KeyId::Q), 'q'},
    {"Shift with a letter key without text", Press(KeyId::Q, kModShift), 'Q'},
    {"plain Pause gives nothing", Press(KeyId::Pause), NoKey},
    {"Ctrl+Pause is Ctrl-Break", Press(KeyId::Pause, kModCtrl), KeyCtrlBreak},
    {"Alt+Pause is the emergency key", Press(KeyId::Pause, kModAlt), KeyEmergency},
    {"Caps Lock alone gives nothing", Press(KeyId::CapsLock), NoKey},
    {"no key", Press(KeyId::None), NoKey},
};

// The cases are numbered by their place in the table, so a row put in the middle shifts the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Keys, TranslateKeyTest, ::testing::ValuesIn(kRows));

// There is no printing operator for this type, so the test adds the name to its messages itself.
struct NameRow {
    const char* name;
    bool ok;
    int code;  // of the parsed press
};

class ParseKeyNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(ParseKeyNameTest, ParsesScriptKeyNames) {
    const NameRow& row = GetParam();
    KeyInput in;
    // A wrong verdict ends the case here, so the key is translated only after a parse that
    // succeeded as expected.
    ASSERT_EQ(ParseKeyName(row.name, in), row.ok) << row.name;
    if (row.ok) {
        EXPECT_EQ(TranslateKey(in), row.code)
            << row.name << " gave " << KeyCodeName(TranslateKey(in));
    }
}

// Plus is both the separator and a key: "+" alone is a character, but "Alt+" lacks its key and is
// refused. Letter case does not matter after Alt, and Shift turns a letter into its capital, ж
// from 0xA6 to 0x86. Alt with a Cyrillic letter is refused at parsing. The code 0 in refused rows
// is a filler that is not compared.
const NameRow kNameRows[] = {
    {"F1", true, -59},
    {"F12", true, -134},
    {"Enter", true, 13},
    {"Esc", true, 27},
    {"Tab", true, 9},
    {"Space", true, 32},
    {"Backspace", true, 8},
    {"Up", true, -72},
    {"Down", true, -80},
    {"Left", true, -75},
    {"Right", true, -77},
    {"Home", true, -71},
    {"End", true, -79},
    {"PgUp", true, -73},
    {"PgDn", true, -81},
    {"Ins", true, -82},
    {"Del", true, -83},
    {"Alt+X", true, -45},
    {"Alt+x", true, -45},
    {"Ctrl+Y", true, 25},
    {"Shift+Tab", true, -15},
    {"Ctrl+Left", true, -115},
    {"Alt+F4", true, -107},
    {"Shift+F1", true, -84},
    {"Ctrl+Pause", true, KeyCtrlBreak},
    {"Alt+Pause", true, KeyEmergency},
    {"a", true, 'a'},
    {"Shift+a", true, 'A'},
    {"А", true, 128},
    {"ж", true, 0xA6},
    {"Shift+ж", true, 0x86},
    {"+", true, '+'},
    {"Alt+1", true, -120},
    {"", false, 0},
    {"F13", false, 0},
    {"Enterr", false, 0},
    {"ab", false, 0},
    {"Alt+", false, 0},
    {"Hyper+X", false, 0},
    {"Alt+ж", false, 0},
};

INSTANTIATE_TEST_SUITE_P(Names, ParseKeyNameTest, ::testing::ValuesIn(kNameRows));

// A printable ASCII character comes back in quotes, while 128, a Cyrillic letter in code page 866,
// stays a plain number.
TEST(KeyCodeNameTest, NamesTheCodesTestsPrint) {
    EXPECT_EQ(KeyCodeName(-59), "F1");
    EXPECT_EQ(KeyCodeName(-45), "Alt+X");
    EXPECT_EQ(KeyCodeName(25), "Ctrl+Y");
    EXPECT_EQ(KeyCodeName(-104), "Alt+F1");
    EXPECT_EQ(KeyCodeName('a'), "'a'");
    EXPECT_EQ(KeyCodeName(128), "128");
}

}  // namespace
}  // namespace host
