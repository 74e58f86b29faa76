/*
 * Compares a saved result table with the one the search makes now and words the first difference
 * found. SavedTableLines brings the file's bytes to code page 866 lines, CompareTables splits each
 * pair of lines into cells and matches them in order, and DifferenceText turns the result into a
 * message. Numbers are compared by the precision they are shown with, so tables printed with
 * different numbers of digits can still agree. Spacing and frame characters separate cells and are
 * not compared themselves.
 */
#include "tools/gradtable/table_check.h"

#include <cmath>
#include <cstdlib>

#include "support/cp866.h"

// Walks the text one character at a time: the lead byte gives the number of continuation bytes,
// and each of those must have the form 10xxxxxx.
bool IsValidUtf8(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // Refuses a character cut off by the end of the text: with a two-byte lead as the last
        // byte, i + 1 equals the size.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

namespace {

bool HasNonAscii(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Box-drawing characters of code page 866 and the blank part cells.
bool IsCellBreak(unsigned char c) {
    return c == ' ' || c == '\t' || (c >= 0xB0 && c <= 0xDF);
}

struct Token {
    std::string Text;  // code page 866
    bool Number = false;
    double Value = 0;
    double Unit = 0;  // one unit of the last shown digit
};

// A number as the table shows it: a sign, digits with a point, an exponent; its
// value and the unit of its last digit.
bool ReadShownNumber(const std::string& t, double& value, double& unit) {
    std::size_t p = 0;
    if (p < t.size() && t[p] == '-') ++p;
    const std::size_t intFrom = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
    int decimals = 0;
    bool digits = p > intFrom;
    if (p < t.size() && t[p] == '.') {
        ++p;
        const std::size_t from = p;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
        decimals = static_cast<int>(p - from);
        digits = digits || decimals > 0;
    }
    // A lone "-" or "." has no digit and stays a word; "5." and ".5" both count as numbers.
    if (!digits) return false;
    int exponent = 0;
    if (p < t.size() && (t[p] == 'E' || t[p] == 'e')) {
        ++p;
        const std::size_t from = p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
        const std::size_t digitsFrom = p;
        while (p < t.size() && t[p] >= '0' && t[p] <= '9') ++p;
        if (p == digitsFrom) return false;
        exponent = std::atoi(t.substr(from, p - from).c_str());
    }
    // The whole cell must be used up, so "2x" is text and not the number 2.
    if (p != t.size()) return false;
    value = std::strtod(t.c_str(), nullptr);
    // For "1.25E+01" there are 2 decimals and the exponent is 1, so the unit is 10^-1: the value
    // 12.5 is shown to the nearest 0.1.
    unit = std::pow(10.0, exponent - decimals);
    return true;
}

// Cells of a line: runs between blanks and frame characters, "=" a cell of its own.
std::vector<Token> Cells(const std::string& line) {
    std::vector<Token> cells;
    std::string cur;
    const auto flush = [&] {
        if (cur.empty()) return;
        Token t;
        t.Text = cur;
        t.Number = ReadShownNumber(cur, t.Value, t.Unit);
        cells.push_back(t);
        cur.clear();
    };
    for (char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsCellBreak(c)) {
            flush();
        } else if (c == '=') {
            // Ends the cell before the sign, so "x1=5" and "x1 = 5" both give the three cells x1,
            // = and 5.
            flush();
            cur.assign(1, '=');  // not = "=": GCC 12 warns falsely (-Wrestrict) on that
            flush();
        } else {
            cur += ch;
        }
    }
    flush();
    return cells;
}

bool IsPassRow(const std::string& line, const std::vector<Token>& cells) {
    // The frame character alone is not enough: a framed line whose first cell is a word is not
    // counted as a pass.
    return line.rfind("║"_cp.str(), 0) == 0 && !cells.empty() && cells[0].Number;
}

// Relies on the cell order of a pass row. Index 8 is "▲ f" with two variables, but past the end of
// the seven columns with four.
std::string ColumnOfRow(TableLayout layout, std::size_t index) {
    static const char* const two[] = {"x1", "x2", "g1", "g2", "h*g1", "h*g2", "│gr f│", "f", "▲ f"};
    static const char* const four[] = {"x1", "x2", "x3", "x4", "│gr f│", "f", "▲ f"};
    if (layout == TableLayout::TwoVars) {
        if (index < std::size(two)) return two[index];
    } else if (index < std::size(four)) {
        return four[index];
    }
    return "за последним";
}

// The words before the number at `index` since the number before it: "x2",
// "Новый шаг", "Количество итераций"; the objective in brackets left out.
std::string LabelBefore(const std::vector<Token>& cells, std::size_t index) {
    std::size_t from = index;
    while (from > 0 && !cells[from - 1].Number) --from;
    std::string label;
    for (std::size_t i = from; i < index; ++i) {
        if (cells[i].Text == "=") continue;
        // A bracket standing as its own cell ends the label; the words after it are not added.
        if (cells[i].Text == "(") break;
        std::string word = cells[i].Text;
        if (!word.empty() && word.back() == '=') word.pop_back();
        if (word.empty()) continue;
        label += (label.empty() ? "" : " ") + word;
    }
    return cp866::ToUtf8(label);
}

bool CellsMatch(const Token& a, const Token& b) {
    if (a.Number && b.Number) {
        // The coarser of the two units decides: 0.123 and 0.12 differ by 0.003, less than 0.01,
        // and match. The factor just below 1 keeps 0.12 and 0.13 different even if binary rounding
        // makes their distance a hair less than 0.01.
        const double unit = std::max(a.Unit, b.Unit);
        return std::fabs(a.Value - b.Value) < unit * (1 - 1e-9);
    }
    return a.Text == b.Text;
}

// The column name "строка" marks a difference of the whole line; DifferenceText tests for that
// same word, so the two must change together.
TableDifference WholeLine(int line, int pass, const std::string& saved,
                          const std::string& expected) {
    return {line, pass, "строка", cp866::ToUtf8Glyphs(saved), cp866::ToUtf8Glyphs(expected)};
}

std::string Quoted(const std::string& text) {
    return "«" + text + "»";
}

}  // namespace

std::vector<std::string> SavedTableLines(const std::string& bytes) {
    // Plain ASCII is the same in both encodings and needs no conversion. Bytes that are not valid
    // UTF-8 are taken to be code page 866 already.
    const std::string text =
        IsValidUtf8(bytes) && HasNonAscii(bytes) ? cp866::FromUtf8(bytes) : bytes;
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty() && cur.back() == '\r') cur.pop_back();
    if (!cur.empty()) lines.push_back(cur);
    // Blank lines at the end are dropped so that extra line ends in the file do not count as a
    // difference; blank lines inside the table stay and keep the line numbers right.
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    return lines;
}

std::optional<TableDifference> CompareTables(const std::vector<std::string>& saved,
                                             const std::vector<std::string>& expected,
                                             TableLayout layout) {
    int pass = 0;
    const std::size_t common = std::min(saved.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int line = static_cast<int>(i) + 1;
        const std::vector<Token> want = Cells(expected[i]);
        const std::vector<Token> got = Cells(saved[i]);
        // Passes are counted from the expected table, so a damaged saved line does not shift the
        // pass numbers of those after it.
        const bool row = IsPassRow(expected[i], want);
        if (row) ++pass;
        const int rowPass = row ? pass : 0;
        const std::size_t n = std::min(want.size(), got.size());
        for (std::size_t k = 0; k < n; ++k) {
            if (CellsMatch(got[k], want[k])) continue;
            // Once a word differs, the cells may no longer line up, so the whole line is reported
            // instead of a column.
            if (!want[k].Number || !got[k].Number)
                return WholeLine(line, rowPass, saved[i], expected[i]);
            const std::string column = row ? ColumnOfRow(layout, k) : LabelBefore(want, k);
            return TableDifference{line, rowPass, column.empty() ? "число" : column,
                                   cp866::ToUtf8(got[k].Text), cp866::ToUtf8(want[k].Text)};
        }
        if (want.size() != got.size()) {
            if (!row) return WholeLine(line, rowPass, saved[i], expected[i]);
            // All the shared cells matched, so the first difference is the cell one side lacks. If
            // the saved row has 8 cells of 9, k is 8 and the saved text is left empty.
            const std::size_t k = n;
            return TableDifference{line, rowPass, ColumnOfRow(layout, k),
                                   k < got.size() ? cp866::ToUtf8(got[k].Text) : "",
                                   k < want.size() ? cp866::ToUtf8(want[k].Text) : ""};
        }
    }
    // Reached when all common lines agree; the first line that one table has beyond the other is
    // then the difference.
    if (saved.size() < expected.size())
        return WholeLine(static_cast<int>(common) + 1, 0, "", expected[common]);
    if (saved.size() > expected.size())
        return WholeLine(static_cast<int>(common) + 1, 0, saved[common], "");
    return std::nullopt;
}

std::string DifferenceText(const std::optional<TableDifference>& difference) {
    if (!difference) return "совпадает";
    const TableDifference& d = *difference;
    std::string text = "строка " + std::to_string(d.Line);
    // Pass 0 stands for a line that is not a pass row, and no pass is named for it.
    if (d.Pass > 0) text += " (проход " + std::to_string(d.Pass) + ")";
    if (d.Column != "строка") text += ", столбец " + Quoted(d.Column);
    text += ": ";
    // An empty side means that table has nothing at this place. When both have text, the result
    // reads like "строка 7 (проход 3), столбец «f»: в таблице «1.25», у поиска «1.27»".
    if (d.Saved.empty())
        text += "в таблице нет, у поиска " + Quoted(d.Expected);
    else if (d.Expected.empty())
        text += "в таблице " + Quoted(d.Saved) + ", у поиска таблица уже кончилась";
    else
        text += "в таблице " + Quoted(d.Saved) + ", у поиска " + Quoted(d.Expected);
    return text;
}
