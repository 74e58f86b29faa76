// The configuration file: sectioned key=value text, found through the per-user
// redirection of the program's own INI file, read and written key by key (through
// a registered text buffer when there is one). The program's settings rows are in
// settings.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/real48.h"

// An empty file name means the program's own INI file: the program's name with
// ".INI" in HomeDir.
std::string ProgramIniName();

// The value, or def when the section, the key or the file is missing.
std::string ReadIniString(std::string_view section, std::string_view key, std::string_view def,
                          std::string_view file);
// ReadIniString converted with TextToLong; def when that fails.
std::int32_t ReadIniInt(std::string_view section, std::string_view key, std::int32_t def,
                        std::string_view file);

// Result of writing the file back (0 when the file is a registered buffer,
// whose changes reach the disk when it is closed).
int WriteIniString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view file);
int WriteIniBool(std::string_view section, std::string_view key, bool value, std::string_view file);
int WriteIniInt(std::string_view section, std::string_view key, std::int32_t value,
                std::string_view file);
// Written as FitReal(value, -18): left-aligned in 18 characters.
int WriteIniReal(std::string_view section, std::string_view key, Real value, std::string_view file);
// The line ";" + text; a comment already present is not written again.
int WriteIniComment(std::string_view section, std::string_view text, std::string_view file);

// The first "%LOGIN_NAME" (any case) becomes the network login name, or
// fallback when there is none.
std::string ReplaceLoginName(std::string_view path, std::string_view fallback);
// The configuration file: see the per-user entries "Файл конфигурации"n /
// "INI file"n of the program INI; def when none applies.
std::string FindIniFile(std::string_view def);
// The default the frame passes to FindIniFile: HomeDir + "SAVE/standard.ini".
std::string DefaultIniFile();

// ---- Seams -----------------------------------------------------------------------
// The network login name ("" = no network shell); the network-message unit installs
// it.
using LoginNameFunc = std::string (*)();
void SetLoginNameFunc(LoginNameFunc func);
// The real formatter (x, w) of the result tables; the application installs
// FitReal. Until then reals are written with their trailing zeros removed.
using IniRealFormatFunc = std::string (*)(Real x, int w);
void SetIniRealFormatFunc(IniRealFormatFunc func);
