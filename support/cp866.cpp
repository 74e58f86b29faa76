/*
 * Converts text between code page 866 bytes and UTF-8, one character at a time by way of its
 * Unicode code point. Decoding and the reverse look-up are the header's constexpr functions, so
 * run-time conversion and literals agree. The two conversions to UTF-8 share one encoder and
 * differ only in the code point chosen for control bytes and 0x7F.
 */
#include "support/cp866.h"

namespace cp866 {

char32_t ToUnicode(unsigned char b) {
    if (b < 0x80) return b;
    return detail::HighChars[b - 0x80];
}

char32_t GlyphUnicode(unsigned char b) {
    // LowGlyphs holds 0 for byte 0, which would put a NUL in the text; a blank stands for it.
    if (b < 32) return b == 0 ? U' ' : detail::LowGlyphs[b];
    if (b == 0x7F) return 0x2302;
    return ToUnicode(b);
}

int FromUnicode(char32_t cp) {
    return detail::FromUnicodeConst(cp);
}

namespace {

// U+0410 takes two bytes: 0xC0 | 0x10 is 0xD0 and 0x80 | 0x10 is 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        bool ok = true;
        // Moves i by at least one byte even on failure, so the loop ends; a cut sequence gives one
        // '?' and the byte that broke it is read afresh.
        const char32_t cp = detail::DecodeUtf8(utf8, i, ok);
        int b = ok ? FromUnicode(cp) : -1;
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) AppendUtf8(out, ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

std::string ToUtf8Glyphs(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        unsigned char b = static_cast<unsigned char>(ch);
        bool keep = b == 9 || b == 10 || b == 13;
        AppendUtf8(out, keep ? b : GlyphUnicode(b));
    }
    return out;
}

}  // namespace cp866

bool HasCyrillic(const std::string& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The gap from 0xB0 to 0xDF is shades and box drawing; 0xF0 and 0xF1 are the letters
        // U+0401 and U+0451.
        if ((b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xF1)) return true;
    }
    return false;
}
