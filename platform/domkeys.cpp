// Browser keyboard events as key presses.
#include "platform/domkeys.h"

namespace host {
namespace {

// Turns one browser keyboard event into one key press by trying three sources in a fixed order: a
// single printable character in the event's key, then the table of named keys, then, for Ctrl and
// Alt chords only, the physical key's code. Both tables are searched from the top by exact,
// case-sensitive comparison, and KeyId::None means no match. Nothing is kept between calls, so the
// result depends on the arguments alone.
struct NamedKey {
    std::string_view name;
    KeyId key;
};

// KeyboardEvent.key values of the keys that type no character.
constexpr NamedKey kNamedKeys[] = {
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
    {"Enter", KeyId::Enter},
    {"Escape", KeyId::Esc},
    {"Esc", KeyId::Esc},
    {"Tab", KeyId::Tab},
    {"Backspace", KeyId::Backspace},
    {"ArrowUp", KeyId::Up},
    {"ArrowDown", KeyId::Down},
    {"ArrowLeft", KeyId::Left},
    {"ArrowRight", KeyId::Right},
    {"Home", KeyId::Home},
    {"End", KeyId::End},
    {"PageUp", KeyId::PgUp},
    {"PageDown", KeyId::PgDn},
    {"Insert", KeyId::Ins},
    {"Delete", KeyId::Del},
    {"Clear", KeyId::KpCenter},  // keypad 5 without Num Lock
    {"Pause", KeyId::Pause},
    {"Cancel", KeyId::Pause},  // Ctrl+Pause reports itself so
    {"CapsLock", KeyId::CapsLock},
    {"NumLock", KeyId::NumLock},
    {"ScrollLock", KeyId::ScrollLock},
};

struct CodeKey {
    std::string_view code;
    KeyId key;
};

// KeyboardEvent.code values of the character keys, for Ctrl and Alt chords.
constexpr CodeKey kCodeKeys[] = {
    {"Digit0", KeyId::Digit0},
    {"Digit1", KeyId::Digit1},
    {"Digit2", KeyId::Digit2},
    {"Digit3", KeyId::Digit3},
    {"Digit4", KeyId::Digit4},
    {"Digit5", KeyId::Digit5},
    {"Digit6", KeyId::Digit6},
    {"Digit7", KeyId::Digit7},
    {"Digit8", KeyId::Digit8},
    {"Digit9", KeyId::Digit9},
    {"Minus", KeyId::Minus},
    {"Equal", KeyId::Equals},
    {"BracketLeft", KeyId::LeftBracket},
    {"BracketRight", KeyId::RightBracket},
    {"Semicolon", KeyId::Semicolon},
    {"Quote", KeyId::Apostrophe},
    {"Backquote", KeyId::Grave},
    {"Backslash", KeyId::Backslash},
    {"Comma", KeyId::Comma},
    {"Period", KeyId::Period},
    {"Slash", KeyId::Slash},
    {"Space", KeyId::Space},
};

// The one code point of `s` in UTF-8; 0 when s is empty, malformed or longer.
char32_t SingleCodePoint(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
    // stray continuation byte.
    const std::size_t n = c < 0x80             ? 1
                          : (c & 0xE0) == 0xC0 ? 2
                          : (c & 0xF0) == 0xE0 ? 3
                          : (c & 0xF8) == 0xF0 ? 4
                                               : 0;
    // This also sorts out key names: "Enter" starts with an ASCII byte, so n is 1 while the size
    // is 5, and the result is 0.
    if (n == 0 || s.size() != n) return 0;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. D1 8B gives 0x11, then (0x11 << 6) | 0x0B = 0x44B,
        // a Cyrillic letter.
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp;
}

// Letters are computed, not listed: "KeyC" gives KeyId::A + 2. This needs A to Z to stay
// consecutive and in order in KeyId.
KeyId FromCode(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<KeyId>(static_cast<int>(KeyId::A) + (code[3] - 'A'));
    for (const CodeKey& k : kCodeKeys)
        if (k.code == code) return k.key;
    return KeyId::None;
}

KeyId FromName(std::string_view key) {
    for (const NamedKey& k : kNamedKeys)
        if (k.name == key) return k.key;
    return KeyId::None;
}

// A letter key's letter ('A' … 'Z'), 0 for any other key.
char Letter(std::string_view code) {
    return code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z'
               ? code[3]
               : 0;
}

// Presses the browser has a use for and the program none: zoom (Ctrl with +, - and
// 0), the browser's menus (F10, Alt+F, Alt+E), the address bar (Ctrl+L, Alt+D),
// history (Alt+Left, Alt+Right, Alt+Home), printing (Ctrl+P), paste (Ctrl+V, which
// the page then types), and every other Ctrl or Alt letter the program gives no
// meaning. The edit field's Ctrl letters (S, U, D, C, Y, R, T) and the menus' Alt
// letters (X, H, G, O, V) stay the program's; the field's Ctrl+L does what its
// Ctrl+R does, so the address bar loses nothing.
bool BrowsersOwn(std::string_view code, std::string_view key, unsigned mods) {
    if (key == "F10") return true;
    if (mods & kDomAltGraph) return false;
    const bool ctrl = (mods & kDomCtrl) != 0, alt = (mods & kDomAlt) != 0;
    const char letter = Letter(code);
    if (ctrl && !alt) {
        if (code == "Equal" || code == "Minus" || code == "Digit0" || code == "NumpadAdd" ||
            code == "NumpadSubtract" || code == "Numpad0")
            return true;
        return letter != 0 && std::string_view("SUDCYRT").find(letter) == std::string_view::npos;
    }
    if (alt && !ctrl) {
        if (key == "ArrowLeft" || key == "ArrowRight" || key == "Home") return true;
        if (code.substr(0, 5) == "Digit") return true;
        return letter != 0 && std::string_view("XHGOV").find(letter) == std::string_view::npos;
    }
    return false;
}

}  // namespace

bool KeyFromDom(std::string_view code, std::string_view key, unsigned mods, KeyInput& out) {
    out = KeyInput{};
    if (mods & kDomMeta) return false;
    if (key == "F11" || key == "F12" || BrowsersOwn(code, key, mods)) return false;
    // AltGr (which some systems report as Ctrl+Alt besides) types, it is no chord.
    const bool chord = (mods & (kDomCtrl | kDomAlt)) && !(mods & kDomAltGraph);
    const char32_t ch = SingleCodePoint(key);
    if (!chord && ch >= 32 && ch != 127) {
        out.ch = ch;
        return true;
    }
    if (mods & kDomShift) out.mods |= kModShift;
    if (chord && (mods & kDomCtrl)) out.mods |= kModCtrl;
    if (chord && (mods & kDomAlt)) out.mods |= kModAlt;
    out.key = FromName(key);
    if (out.key == KeyId::None && chord) out.key = FromCode(code);
    return out.key != KeyId::None;
}

}  // namespace host
