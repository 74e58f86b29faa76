// The configuration file: sectioned key=value text, found through the per-user
// redirection of the program's own INI file, read and written key by key (through
// a registered text buffer when there is one), the font settings read at start
// and every setting written at exit (SaveSettings).
#pragma once

#include <cstdint>
#include <functional>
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

// ---- Font settings ("Шрифты"), read at start ------------------------------------
struct IniFontSettings {
    std::int32_t Viewer = 0;
    std::int32_t Help = 5;
    std::int32_t Editor = 0;
    std::int32_t Menu = 1;
    std::int32_t FileSelector = 2;
    std::int32_t Dialog = 1;
    std::int32_t WindowTitle = 0;
    bool Read = false;  // read at start: SaveSettings then writes the section
};
IniFontSettings& IniFonts();
// Finds the configuration file, opens it as a buffer, reads the seven font keys
// (the window-title font defaults to currentTitleFont), closes the buffer
// unchanged and marks the fonts as read.
void ReadFontSettings(std::int32_t currentTitleFont);

// ---- Settings written at exit ----------------------------------------------------
// SaveSettings writes a fixed table of rows, in order. Each row takes its value
// from the unit that owns the setting: the owner (or the start-up code that can
// see it) binds the row to a function returning the current value. A row nobody
// has bound writes the value the setting has when the program starts (the font
// rows: IniFonts()). Binding an unknown row returns false.
bool BindIniBool(std::string_view section, std::string_view key, std::function<bool()> source);
bool BindIniInt(std::string_view section, std::string_view key,
                std::function<std::int32_t()> source);
bool BindIniReal(std::string_view section, std::string_view key, std::function<Real()> source);
bool BindIniText(std::string_view section, std::string_view key,
                 std::function<std::string()> source);

// Exit procedure: "Сохраняю файл инициализации...", every row into the
// configuration file (created with its directories when missing), " Ok!".
void SaveSettings();

// ---- Seams -----------------------------------------------------------------------
// The network login name ("" = no network shell) and whether a Netware shell is
// present; the network-message unit installs them.
using LoginNameFunc = std::string (*)();
void SetLoginNameFunc(LoginNameFunc func);
using NetwarePresentFunc = bool (*)();
void SetNetwarePresentFunc(NetwarePresentFunc func);
// The real formatter (x, w) of the result tables; the application installs
// FitReal. Until then reals are written with their trailing zeros removed.
using IniRealFormatFunc = std::string (*)(Real x, int w);
void SetIniRealFormatFunc(IniRealFormatFunc func);

// Starts fresh: fonts not read, every row unbound. The seams above are kept
// (units may install them before this runs).
void IniInit();
