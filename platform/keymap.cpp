// Key translation tables: PC scan codes of the extended keys by modifier.
#include "platform/keymap.h"

#include <array>
#include <cstdint>

#include "support/cp866.h"  // the constexpr code page table only (no link dependency)

namespace host {
namespace {

// Scan codes for one key: plain, Shift, Ctrl, Alt (0 = the combination gives no key).
struct ExtRow {
    KeyId key;
    int plain, shift, ctrl, alt;
};

// A lookup in this table decides what a key gives, with 0 standing for no key. Shift repeats the
// plain scan code on the cursor and editing keys, so Shift+Left and Left both give -75, while the
// function keys have a separate code for each column. KpCenter gives a key only with Ctrl.
constexpr ExtRow kExtended[] = {
    {KeyId::F1, 59, 84, 94, 104},     {KeyId::F2, 60, 85, 95, 105},
    {KeyId::F3, 61, 86, 96, 106},     {KeyId::F4, 62, 87, 97, 107},
    {KeyId::F5, 63, 88, 98, 108},     {KeyId::F6, 64, 89, 99, 109},
    {KeyId::F7, 65, 90, 100, 110},    {KeyId::F8, 66, 91, 101, 111},
    {KeyId::F9, 67, 92, 102, 112},    {KeyId::F10, 68, 93, 103, 113},
    {KeyId::F11, 133, 135, 137, 139}, {KeyId::F12, 134, 136, 138, 140},
    {KeyId::Home, 71, 71, 119, 151},  {KeyId::Up, 72, 72, 141, 152},
    {KeyId::PgUp, 73, 73, 132, 153},  {KeyId::Left, 75, 75, 115, 155},
    {KeyId::Right, 77, 77, 116, 157}, {KeyId::End, 79, 79, 117, 159},
    {KeyId::Down, 80, 80, 145, 160},  {KeyId::PgDn, 81, 81, 118, 161},
    {KeyId::Ins, 82, 82, 146, 162},   {KeyId::Del, 83, 83, 147, 163},
    {KeyId::KpCenter, 0, 0, 143, 0},
};

// Letters and the other character keys: their scan code (for Alt+key) and the
// character they type without Shift.
struct CharRow {
    KeyId key;
    // Read only for Alt chords, and negated there: Alt+X is -45. KeyCodeName() searches this
    // column backwards, so a value must stay unique among the rows and outside the function key
    // ranges tested before it.
    int scan;
    char lower;
};

// Row order does not matter to the lookups, but each key and each character may appear once, since
// the first match wins. A character key without a row would fall through to SimpleKey() and give
// NoKey.
constexpr CharRow kCharKeys[] = {
    {KeyId::Q, 16, 'q'},           {KeyId::W, 17, 'w'},
    {KeyId::E, 18, 'e'},           {KeyId::R, 19, 'r'},
    {KeyId::T, 20, 't'},           {KeyId::Y, 21, 'y'},
    {KeyId::U, 22, 'u'},           {KeyId::I, 23, 'i'},
    {KeyId::O, 24, 'o'},           {KeyId::P, 25, 'p'},
    {KeyId::A, 30, 'a'},           {KeyId::S, 31, 's'},
    {KeyId::D, 32, 'd'},           {KeyId::F, 33, 'f'},
    {KeyId::G, 34, 'g'},           {KeyId::H, 35, 'h'},
    {KeyId::J, 36, 'j'},           {KeyId::K, 37, 'k'},
    {KeyId::L, 38, 'l'},           {KeyId::Z, 44, 'z'},
    {KeyId::X, 45, 'x'},           {KeyId::C, 46, 'c'},
    {KeyId::V, 47, 'v'},           {KeyId::B, 48, 'b'},
    {KeyId::N, 49, 'n'},           {KeyId::M, 50, 'm'},
    {KeyId::Digit1, 120, '1'},     {KeyId::Digit2, 121, '2'},
    {KeyId::Digit3, 122, '3'},     {KeyId::Digit4, 123, '4'},
    {KeyId::Digit5, 124, '5'},     {KeyId::Digit6, 125, '6'},
    {KeyId::Digit7, 126, '7'},     {KeyId::Digit8, 127, '8'},
    {KeyId::Digit9, 128, '9'},     {KeyId::Digit0, 129, '0'},
    {KeyId::Minus, 130, '-'},      {KeyId::Equals, 131, '='},
    {KeyId::LeftBracket, 26, '['}, {KeyId::RightBracket, 27, ']'},
    {KeyId::Semicolon, 39, ';'},   {KeyId::Apostrophe, 40, '\''},
    {KeyId::Grave, 41, '`'},       {KeyId::Backslash, 43, '\\'},
    {KeyId::Comma, 51, ','},       {KeyId::Period, 52, '.'},
    {KeyId::Slash, 53, '/'},
};

bool IsLetter(KeyId k) {
    // Holds because KeyId declares A to Z without a gap; CtrlCharCode() counts on the same order.
    return k >= KeyId::A && k <= KeyId::Z;
}

const CharRow* FindCharKey(KeyId k) {
    for (const CharRow& r : kCharKeys)
        if (r.key == k) return &r;
    return nullptr;
}

const ExtRow* FindExtended(KeyId k) {
    for (const ExtRow& r : kExtended)
        if (r.key == k) return &r;
    return nullptr;
}

// The physical key that types a Latin character or digit (for Ctrl/Alt chords
// given as a character).
KeyId KeyOfChar(char32_t ch) {
    // Capitals are folded because the rows hold lower case only. Characters typed with Shift on
    // other keys, such as '!', have no row and end as KeyId::None.
    if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
    for (const CharRow& r : kCharKeys)
        if (static_cast<char32_t>(static_cast<unsigned char>(r.lower)) == ch) return r.key;
    return KeyId::None;
}

int CharCode(char32_t ch) {
    int b = cp866::detail::FromUnicodeConst(ch);
    // Zero is refused along with characters the code page lacks, because 0 is what TakeKey()
    // returns when nothing is waiting.
    if (b <= 0 || b > 255) return NoKey;
    return b;
}

int ExtendedCode(const ExtRow& r, unsigned mods) {
    // One modifier decides when several are held: Alt before Ctrl before Shift. Ctrl+Alt+F1
    // therefore takes the Alt column and gives -104.
    int scan = (mods & kModAlt)     ? r.alt
               : (mods & kModCtrl)  ? r.ctrl
               : (mods & kModShift) ? r.shift
                                    : r.plain;
    // The negative sign keeps scan codes apart from characters: F1 is -59, while 59 is ';'.
    return scan ? -scan : NoKey;
}

// Ctrl with a character key: letters give 1..26, a few punctuation keys their
// control characters as on the PC keyboard.
int CtrlCharCode(KeyId k) {
    // The distance from A, plus one: C is two keys after A, so Ctrl+C gives 3.
    if (IsLetter(k)) return static_cast<int>(k) - static_cast<int>(KeyId::A) + 1;
    switch (k) {
        case KeyId::LeftBracket:
            return 27;
        case KeyId::Backslash:
            return 28;
        case KeyId::RightBracket:
            return 29;
        case KeyId::Digit6:
            return 30;
        case KeyId::Minus:
            return 31;
        // The one chord here that answers with a negated scan code instead of a control character.
        case KeyId::Digit2:
            return -3;
        default:
            return NoKey;
    }
}

int SimpleKey(KeyId k, unsigned mods) {
    // The keys below test Alt first, as ExtendedCode() does; a modifier without its own code is
    // ignored, so Shift+Enter is still Enter and Alt+Space still a space.
    const bool alt = mods & kModAlt, ctrl = mods & kModCtrl, shift = mods & kModShift;
    switch (k) {
        case KeyId::Enter:
            return alt ? -28 : ctrl ? 10 : kc::Enter;
        case KeyId::Esc:
            return alt ? -1 : kc::Esc;
        case KeyId::Tab:
            return alt ? -165 : ctrl ? -148 : shift ? kc::ShiftTab : kc::Tab;
        case KeyId::Space:
            return kc::Space;
        case KeyId::Backspace:
            return alt ? -14 : ctrl ? 127 : kc::Backspace;
        case KeyId::Pause:
            // Ctrl is tested first here, unlike in the other cases: Ctrl+Alt+Pause counts as the
            // break, not as the emergency key.
            return ctrl ? KeyCtrlBreak : alt ? KeyEmergency : NoKey;
        default:
            return NoKey;
    }
}

}  // namespace

int TranslateKey(const KeyInput& in) {
    // Shift is left out on purpose: its effect is already in the typed character, whereas with
    // Ctrl or Alt held the physical key decides.
    const bool chord = in.mods & (kModCtrl | kModAlt);
    // The typed character outranks the physical key, so the keyboard layout counts. One outside
    // the code page ends here as NoKey, with no second try through in.key.
    if (in.ch != 0 && !chord) return CharCode(in.ch);
    KeyId key = in.key;
    // Lets a chord arrive as a character alone: Alt with 'x' finds key X and gives -45.
    if (key == KeyId::None && in.ch != 0) key = KeyOfChar(in.ch);
    if (const ExtRow* r = FindExtended(key)) return ExtendedCode(*r, in.mods);
    if (const CharRow* r = FindCharKey(key)) {
        if (in.mods & kModAlt) return -r->scan;
        if (in.mods & kModCtrl) return CtrlCharCode(key);
        // A character key without its text (the host gave none): its plain character.
        char c = r->lower;
        // Only letters change with Shift; Shift+1 without its text gives '1', as the shifted signs
        // depend on the layout.
        if ((in.mods & kModShift) && IsLetter(key)) c = static_cast<char>(c - 'a' + 'A');
        return static_cast<unsigned char>(c);
    }
    // The lock keys and KeyId::None also arrive here and come out as NoKey.
    return SimpleKey(key, in.mods);
}

namespace {

struct NamedKey {
    const char* name;
    KeyId key;
};

constexpr NamedKey kNames[] = {
    {"F1", KeyId::F1},
    {"F2", KeyId::F2},
    {"F3", KeyId::F3},
    {"F4", KeyId::F4},
    {"F5", KeyId::F5},
    {"F6", KeyId::F6},
    {"F7", KeyId::F7},
    {"F8", KeyId::F8},
    {"F9", KeyId::F9},
    {"F10", KeyId::F10},
    {"F11", KeyId::F11},
    {"F12", KeyId::F12},
    {"Enter", KeyId::Enter},
    {"Esc", KeyId::Esc},
    {"Tab", KeyId::Tab},
    {"Space", KeyId::Space},
    {"Backspace", KeyId::Backspace},
    {"Up", KeyId::Up},
    {"Down", KeyId::Down},
    {"Left", KeyId::Left},
    {"Right", KeyId::Right},
    {"Home", KeyId::Home},
    {"End", KeyId::End},
    {"PgUp", KeyId::PgUp},
    {"PgDn", KeyId::PgDn},
    {"Ins", KeyId::Ins},
    {"Del", KeyId::Del},
    {"Pause", KeyId::Pause},
    {"CapsLock", KeyId::CapsLock},
    {"NumLock", KeyId::NumLock},
    {"ScrollLock", KeyId::ScrollLock},
};

// Decodes exactly one UTF-8 character; 0 when the text is not one character.
char32_t SingleUtf8(std::string_view s) {
    if (s.empty()) return 0;
    auto c = static_cast<unsigned char>(s[0]);
    // The lead byte tells the length, and the text must have exactly that many bytes. For 0xD0
    // 0xAF, n is 2, the lead leaves 0x10, and shifting in 0x2F gives 0x42F. A continuation byte in
    // first place gives n = 0 and is refused.
    std::size_t n = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (n == 0 || s.size() != n) return 0;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t i = 1; i < n; ++i) {
        auto cc = static_cast<unsigned char>(s[i]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    return cp;
}

}  // namespace

bool ParseKeyName(std::string_view name, KeyInput& out) {
    // The caller's value is overwritten even when parsing fails, so out is meaningful only after
    // true.
    out = KeyInput{};
    static constexpr std::pair<std::string_view, unsigned> kPrefixes[] = {
        {"Alt+", kModAlt}, {"Ctrl+", kModCtrl}, {"Shift+", kModShift}};
    // Passes repeat until one strips nothing, so prefixes may come in any order: "Ctrl+Alt+X"
    // loses "Ctrl+" in the first pass and "Alt+" in the second. A repeated prefix sets the same
    // bit again.
    for (bool found = true; found && name.size() > 1;) {
        found = false;
        for (auto [prefix, mod] : kPrefixes)
            if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
                out.mods |= mod;
                name.remove_prefix(prefix.size());
                found = true;
            }
    }
    for (const NamedKey& k : kNames)
        if (name == k.name) {
            // ch stays 0 for named keys, which makes TranslateKey() work from the physical key and
            // the modifiers.
            out.key = k.key;
            return true;
        }
    char32_t ch = SingleUtf8(name);
    if (ch == 0 || ch < 32) return false;
    // A chord needs a physical key, so a character without a row in kCharKeys, a Cyrillic letter
    // for instance, makes the name invalid here.
    if (out.mods & (kModCtrl | kModAlt)) {
        out.key = KeyOfChar(ch);
        return out.key != KeyId::None;
    }
    // May be None, as for Cyrillic letters; the character set below is then enough for
    // TranslateKey().
    out.key = KeyOfChar(ch);
    if (out.mods & kModShift) {
        if (ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
        // The capitals lie 0x20 below: 0x44F becomes 0x42F. The letter at 0x451 is outside this
        // range and keeps its form.
        if (ch >= 0x430 && ch <= 0x44F) ch -= 0x20;  // Cyrillic а..я → А..Я
    }
    out.ch = ch;
    return true;
}

std::string KeyCodeName(int code) {
    struct Named {
        int code;
        const char* name;
    };
    static constexpr Named kCodes[] = {
        {kc::Backspace, "Backspace"},
        {kc::Tab, "Tab"},
        {kc::Enter, "Enter"},
        {kc::Esc, "Esc"},
        {kc::Space, "Space"},
        {kc::ShiftTab, "Shift+Tab"},
        {kc::Home, "Home"},
        {kc::Up, "Up"},
        {kc::PgUp, "PgUp"},
        {kc::Left, "Left"},
        {kc::Right, "Right"},
        {kc::End, "End"},
        {kc::Down, "Down"},
        {kc::PgDn, "PgDn"},
        {kc::Ins, "Ins"},
        {kc::Del, "Del"},
        {kc::CtrlLeft, "Ctrl+Left"},
        {kc::CtrlRight, "Ctrl+Right"},
        {kc::CtrlEnd, "Ctrl+End"},
        {kc::CtrlPgDn, "Ctrl+PgDn"},
        {kc::CtrlHome, "Ctrl+Home"},
        {kc::CtrlPgUp, "Ctrl+PgUp"},
        {kc::CtrlUp, "Ctrl+Up"},
        {kc::CtrlDown, "Ctrl+Down"},
        {kc::F11, "F11"},
        {kc::F12, "F12"},
        {NoKey, "none"},
        {KeyCtrlBreak, "Ctrl-Break"},
        {KeyEmergency, "emergency key"},
    };
    for (const Named& n : kCodes)
        if (n.code == code) return n.name;
    // Each range of ten subtracts one less than its first scan code: -59 gives 59 - 58 = 1, so F1,
    // and -68 gives F10. F11 and F12 come from the table above; their modified forms end as plain
    // numbers.
    if (code <= -59 && code >= -68) {
        std::string name(1, 'F');  // appended: GCC 12 warns falsely about "F" + std::string
        name += std::to_string(-code - 58);
        return name;
    }
    if (code <= -84 && code >= -93) return "Shift+F" + std::to_string(-code - 83);
    if (code <= -94 && code >= -103) return "Ctrl+F" + std::to_string(-code - 93);
    if (code <= -104 && code >= -113) return "Alt+F" + std::to_string(-code - 103);
    if (code < 0)
        for (const CharRow& r : kCharKeys)
            if (r.scan == -code) {
                char c = r.lower;
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                return std::string("Alt+") + c;
            }
    // 25 gives 'A' + 24, so "Ctrl+Y". Ctrl+Enter shares code 10 with Ctrl+J and is shown as the
    // latter.
    if (code >= 1 && code <= 26) return std::string("Ctrl+") + static_cast<char>('A' + code - 1);
    if (code > 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
    // What is left appears as its number, including 0, 127, codes from 128 up and extended chords
    // without a name, such as -28 for Alt+Enter.
    return std::to_string(code);
}

}  // namespace host
