// The box text form: a message box's lines and buttons in one string. CR (13)
// starts a text line, SO (14) a button; a BS (8) in a line makes it left-aligned.
// The message boxes show it (dialogs/setbox.h); a console names it as one line.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

constexpr char BoxTextLine = '\r';      // CR: a text line follows
constexpr char BoxButtonLine = '\x0E';  // SO: a button follows
constexpr char BoxLeftAlign = '\b';     // BS: the line is left-aligned

// A box text: the text lines (CR between them), then each caption after an SO.
inline std::string BoxText(std::string_view lines,
                           std::initializer_list<std::string_view> buttons) {
    std::string text(lines);
    for (std::string_view caption : buttons) {
        text += BoxButtonLine;
        text += caption;
    }
    return text;
}

// A box text as one plain line: hot-letter marks removed, line breaks turned into
// single blanks, buttons dropped, blanks trimmed. For messages on a console.
std::string PlainBoxText(const std::string& text);
