// The program's answer to "--help" and "--version" as its first word: the usage
// text or the version on standard output (UTF-8), before any window opens. The
// manual page optigrad(1) is made from the same text at build time.
#pragma once

#include <cstdio>
#include <string_view>

// The usage text, UTF-8, ending with a line end.
std::string_view ProgramUsageText();

// True when the first word asks for the usage or the version; the answer is then
// written to `out` and the program ends without starting.
bool AnswerUsageRequest(int argc, const char* const* argv, std::FILE* out);
