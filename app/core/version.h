// The program's version: the version box shows it, gradtable --version and the
// package take it from here.
#pragma once

#include <string_view>

inline constexpr std::string_view ProgramVersion = "1.11";
