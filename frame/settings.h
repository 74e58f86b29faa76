// The settings file's rows: each setting declared once, in one table, with its
// section and key, its kind, where its value lives and its value at program start.
// The table drives the reading at start (the font rows), the defaults and the
// writing at exit (SaveSettings), in its order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "support/real48.h"

enum class SettingKind { Bool, Int, RealNumber, Text, Comment };
// Alternatives in the order of SettingKind (Bool, Int, RealNumber, Text).
using SettingValue = std::variant<bool, std::int32_t, Real, std::string>;

struct SettingRow {
    std::string section;
    std::string key;  // the comment text for a Comment row
    SettingKind kind = SettingKind::Comment;
    // Where the value lives: its current value. Empty for a fixed row, which always
    // writes byDefault, and for a comment.
    SettingValue (*live)() = nullptr;
    SettingValue byDefault;  // the value at program start; what a row read at start
                             // keeps when the file does not give it
    bool fixed = false;      // no unit holds the value: byDefault is written
    // ProblemKept: a row of the kept problem, written when there is one and read
    // by ReadKeptProblem only.
    enum class When { Always, FontsRead, Netware, ProblemKept } when = When::Always;
    // A row read at start (Int and Text rows): takes the value read, of the row's kind.
    void (*readAtStart)(const SettingValue&) = nullptr;
};

// The problem the application keeps between runs, in a section of its own: the
// function as typed, the start point, the accuracy E, the step h and whether a
// maximum is sought. Reals are kept in their exact shortest text.
struct KeptProblemRec {
    std::string Function;  // code page 866; empty: no problem kept
    std::array<Real, 4> Start{1, 1, 1, 1};
    Real Eps = 0.1;
    Real Step = 0.1;
    bool Maximum = true;
};

// Starts fresh: no configuration file being saved.
void SettingsInit();

// The program's table, in the order the rows are written.
const std::vector<SettingRow>& SettingRows();

// What is wrong with a table, one line a fault: a row without a live value that is
// not fixed (a setting nobody holds), a value or default of another kind than the
// row's, a row read at start that is neither an Int nor a Text row, a key given
// twice in a section.
// Empty for a sound table; the tests check the program's.
std::vector<std::string> SettingTableFaults(const std::vector<SettingRow>& rows);

// Finds the configuration file, opens it as a buffer, reads the rows read at start
// (a row the file does not give gets its default), closes the buffer unchanged and
// marks the fonts as read (Fonts.Read).
void ReadSettingsAtStart();

// The kept problem's section of the configuration file; Function empty when the
// file has none (an older file) or it cannot be read. A value that is no number
// keeps its default.
KeptProblemRec ReadKeptProblem();
// What SaveSettings writes as the kept problem: the application installs its own;
// without one (or with an empty Function) the section is not written.
using KeptProblemFunc = KeptProblemRec (*)();
void SetKeptProblemFunc(KeptProblemFunc func);

// Exit procedure: "Сохраняю файл инициализации...", every row into the
// configuration file (created with its directories when missing), " Ok!".
void SaveSettings();

// Whether a Netware shell is present (the row "Netware", "Use" is written only then);
// the network-message unit installs it.
using NetwarePresentFunc = bool (*)();
void SetNetwarePresentFunc(NetwarePresentFunc func);
