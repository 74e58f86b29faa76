/*
 * Walks the text once, testing each blank against the output so far, so that runs collapse even
 * across dropped marks.
 */
#include "support/boxtext.h"

std::string PlainBoxText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == BoxButtonLine) break;
        if (c == '~') continue;
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
