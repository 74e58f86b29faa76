// A saved result table held against the one a search gives: row by row, the
// numbers within one unit of their last shown digit, so that a table written by
// hand or by another copy of the program is graded without reading it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/search.h"

// Whether the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);

// A saved table as lines of code page 866: read as UTF-8 when the bytes are valid
// UTF-8 and hold a character beyond ASCII, else as code page 866; CR LF or LF;
// the empty lines at its end dropped.
std::vector<std::string> SavedTableLines(const std::string& bytes);

// The first place where the saved table differs from the expected one, or none.
struct TableDifference {
    int Line = 0;          // 1-based, in the saved table
    int Pass = 0;          // the pass row it is (1-based), 0 for other lines
    std::string Column;    // UTF-8: "h*g2", "Новый шаг", "строка" for a whole line
    std::string Saved;     // UTF-8: what the saved table holds there (empty: nothing)
    std::string Expected;  // UTF-8: what the search gives there
};

// Compares line by line. Blanks between cells do not count; a number matches one
// that differs from it by less than one unit of the coarser last shown digit of
// the two (0.48 matches 0.481 and 0.4849, not 0.49); other text must be the same.
std::optional<TableDifference> CompareTables(const std::vector<std::string>& saved,
                                             const std::vector<std::string>& expected,
                                             TableLayout layout);

// One line (UTF-8) for standard output: "совпадает" or where the tables differ.
std::string DifferenceText(const std::optional<TableDifference>& difference);
