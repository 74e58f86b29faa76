// Code page 866: the system's character set. Conversion to and from UTF-8 at the
// boundaries (console, file names, typed text), and the compile-time literal
// "Текст"_cp that turns UTF-8 source text into code page 866 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cp866 {

// Unicode of the byte as text (0x80..0xFF letters, box drawing; ASCII as is).
// Control bytes 0..31 map to themselves: they are characters only on the screen.
char32_t ToUnicode(unsigned char b);

// Unicode of the glyph the screen font draws for the byte, control bytes included
// (byte 30 is the triangle U+25B2, byte 1 the face U+263A, ...).
char32_t GlyphUnicode(unsigned char b);

// Byte for a Unicode code point; -1 when code page 866 has no such character.
// Accepts the control range and the screen glyphs of the control bytes.
int FromUnicode(char32_t cp);

// Whole strings. Unmappable characters become '?'; invalid UTF-8 bytes too.
std::string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::string_view cp866Text);
// As ToUtf8, but control bytes other than tab, CR and LF come out as their glyphs.
std::string ToUtf8Glyphs(std::string_view cp866Text);

// Compile-time part: the same table as constexpr, for the literal operator.
namespace detail {

constexpr char32_t HighChars[128] = {
    // 0x80..0xAF: А..Я а..п
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x2116, 0x00A4, 0x25A0, 0x00A0};

constexpr char32_t LowGlyphs[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr int FromUnicodeConst(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0; i < 128; ++i)
        if (HighChars[i] == cp) return 0x80 + i;
    for (int i = 1; i < 32; ++i)
        if (LowGlyphs[i] == cp) return i;
    if (cp == 0x2302) return 0x7F;
    return -1;
}

template <std::size_t N>
struct Utf8Source {
    char text[N]{};
    consteval Utf8Source(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

// One character of UTF-8 text from text[i]: its code point, with i moved past what was
// read. ok is false for a byte that starts no character (i moves past it), a sequence cut
// short (i stops at the byte that breaks it) and an overlong form ("\xC0\xAF" for "/",
// which must not become one only after conversion).
constexpr char32_t DecodeUtf8(std::string_view text, std::size_t& i, bool& ok) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    int extra = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        ++i;
        ok = false;
        return 0;
    }
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ok = false;
            return 0;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    constexpr char32_t least[4] = {0, 0x80, 0x800, 0x10000};
    ok = cp >= least[extra];
    return cp;
}

}  // namespace detail

// A code page 866 string made at compile time; converts to std::string(_view).
template <std::size_t N>
struct Literal {
    char bytes[N]{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes, size}; }
    constexpr operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(bytes, size); }
    std::string str() const { return std::string(bytes, size); }
};

template <detail::Utf8Source S>
consteval auto MakeLiteral() {
    constexpr std::size_t n = sizeof(S.text);
    Literal<n> out{};
    const std::string_view text(S.text, n - 1);  // without the terminating zero
    std::size_t i = 0;
    while (i < text.size()) {
        bool ok = true;
        const char32_t cp = detail::DecodeUtf8(text, i, ok);
        if (!ok) throw "invalid UTF-8 in a code page 866 literal";
        int b = detail::FromUnicodeConst(cp);
        if (b < 0) throw "character not in code page 866";
        out.bytes[out.size++] = static_cast<char>(b);
    }
    return out;
}

// A code page 866 string made at compile time and kept for the whole run, for tables
// of constant texts: Stored<"Файл не найден"> is a std::string_view.
template <detail::Utf8Source S>
inline constexpr auto kStoredLiteral = MakeLiteral<S>();
template <detail::Utf8Source S>
inline constexpr std::string_view Stored = kStoredLiteral<S>.view();

}  // namespace cp866

// Whether a text holds Cyrillic letters (code page 866).
bool HasCyrillic(const std::string& text);

// "Градиентный метод !"_cp : code page 866 bytes, checked at compile time.
template <cp866::detail::Utf8Source S>
consteval auto operator""_cp() {
    return cp866::MakeLiteral<S>();
}

template <std::size_t N>
std::string operator+(const std::string& a, const cp866::Literal<N>& b) {
    return a + b.str();
}
template <std::size_t N>
std::string operator+(const cp866::Literal<N>& a, const std::string& b) {
    return a.str() + b;
}
template <std::size_t N>
std::string operator+(const cp866::Literal<N>& a, const char* b) {
    return a.str() + b;
}
template <std::size_t N>
std::string operator+(const char* a, const cp866::Literal<N>& b) {
    return a + b.str();
}
template <std::size_t N, std::size_t M>
std::string operator+(const cp866::Literal<N>& a, const cp866::Literal<M>& b) {
    return a.str() + b.str();
}
template <std::size_t N>
bool operator==(const std::string& a, const cp866::Literal<N>& b) {
    return std::string_view(a) == b.view();
}
