// gradtable for a class: a batch of problems against the same problems run one by
// one, saved tables checked row by row, and the exit statuses a script reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/gradtable_run.h"

namespace fs = std::filesystem;

namespace {

using namespace gradtable_run;

// One problem of the class, as a CSV line and as single-run arguments.
struct Problem {
    // Everything is kept as text. An empty start, eps, step, goal or layout means the option isn't
    // given: Args leaves it out, while Csv still writes the empty field so that the later ones
    // keep their places. The start's numbers are parted by blanks, because a comma would split the
    // CSV field.
    std::string function, start, eps, step, goal, layout, name;
    std::vector<std::string> Args() const {
        std::vector<std::string> a = {function};
        if (!start.empty()) {
            std::string s = start;
            // The command line takes the start with commas where the CSV has blanks: "2 -1 0 1"
            // becomes --start=2,-1,0,1.
            for (char& c : s)
                if (c == ' ') c = ',';
            a.push_back("--start=" + s);
        }
        if (!eps.empty()) a.push_back("--eps=" + eps);
        if (!step.empty()) a.push_back("--step=" + step);
        if (!goal.empty()) a.push_back("--" + goal);
        if (!layout.empty()) a.push_back("--layout=" + layout);
        return a;
    }
    std::string Csv() const {
        // The order must match the header in CsvOf. Nothing is quoted here, so no field may hold a
        // comma, a quote or a line break.
        return function + "," + start + "," + eps + "," + step + "," + goal + "," + layout + "," +
               name + "\n";
    }
};

// Thirty variants as a teacher makes them: the same shape with other numbers,
// minima and maxima, both layouts, an unbounded one and one that halves.
std::vector<Problem> ClassOfThirty() {
    std::vector<Problem> p;
    for (int i = 0; i < 30; ++i) {
        // The ranges are a 1..4, b 2..4 and c -2..2. As c + 3 stays within 1..5, its plus sign can
        // be fixed, while c itself needs a sign of its own. For i = 1 these are 2, 3 and -1, which
        // gives F=1+2*x1^2+3*x2^2+2*x1-1*x2.
        const int a = 1 + i % 4, b = 2 + i % 3, c = i % 5 - 2;
        const bool max = i % 2 == 0 || i == 7;
        std::string f = "F=" + std::to_string(i) + (max ? "-" : "+") + std::to_string(a) + "*x1^2" +
                        (max ? "-" : "+") + std::to_string(b) + "*x2^2+" + std::to_string(c + 3) +
                        "*x1" + (c < 0 ? "-" : "+") + std::to_string(c < 0 ? -c : c) + "*x2";
        if (i == 7) f = "F=x1^2+x2^2";  // a maximum it does not have
        // These i (5, 11, 17, 23, 29) are all odd and not 7, so the goal is min and a is 2 or 4.
        // With such an a, a*x1^2+x1*x3+x3^2 stays positive away from zero, so the third variable
        // doesn't take the minimum away.
        if (i % 6 == 5) f += "+x3^2+x1*x3";
        char name[8];
        std::snprintf(name, sizeof name, "v%02d", i + 1);
        p.push_back({f, i % 3 ? "1 1" : "2 -1 0 1", i % 4 ? "0.01" : "", i == 11 ? "0.9" : "0.1",
                     max ? "max" : "min", i % 6 == 5 ? "4" : "", name});
    }
    return p;
}

// The problems' CSV with a header line.
std::string CsvOf(const std::vector<Problem>& problems) {
    std::string csv = "function,start,eps,step,goal,layout,name\n";
    for (const Problem& p : problems) csv += p.Csv();
    return csv;
}

TEST(GradtableBatchTest, ABatchWritesWhatSingleRunsPrintAndTheCheckAcceptsEachTable) {
    ScratchDir dir;
    const std::vector<Problem> problems = ClassOfThirty();
    WriteFile(dir.path() / "class.csv", CsvOf(problems));
    fs::create_directory(dir.path() / "keys");
    const ToolRun batch = Gradtable({"--batch", "class.csv", "--into", "keys"}, dir.path());
    // The batch as a whole ends with 0 although v08 is unbounded; a problem's own status stands
    // only in its summary line.
    EXPECT_EQ(batch.status, 0) << batch.err;
    const std::vector<std::string> summary = Lines(batch.out);
    ASSERT_EQ(summary.size(), problems.size()) << batch.out;
    // Summary lines come in the order of the CSV, one per problem and none for the header, so
    // summary[i] belongs to problems[i].
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& p = problems[i];
        SCOPED_TRACE(p.name + " " + p.function);
        const ToolRun single = Gradtable(p.Args());
        EXPECT_EQ(ReadFile(dir.path() / "keys" / (p.name + ".txt")), single.out);
        // rfind with position 0 tests a prefix, here name, tab, status, tab. The status is taken
        // from the single run and not fixed at 0, since v08 ends with 5.
        EXPECT_EQ(summary[i].rfind(p.name + "\t" + std::to_string(single.status) + "\t", 0), 0u)
            << summary[i];
        std::vector<std::string> check = p.Args();
        check.push_back("--check=keys/" + p.name + ".txt");
        const ToolRun checked = Gradtable(check, dir.path());
        // Also 0 for v08: a check that matches reports the match, not how the search ended.
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
        EXPECT_EQ(checked.out, "совпадает\n");
    }
    const ToolRun all = Gradtable({"--batch", "class.csv", "--check", "keys"}, dir.path());
    EXPECT_EQ(all.status, 0) << all.out << all.err;
    for (const std::string& line : Lines(all.out))
        EXPECT_NE(line.find("\t0\tсовпадает"), std::string::npos) << line;
    // With --pages every problem gets its page beside its table.
    fs::create_directory(dir.path() / "pages");
    const ToolRun pages =
        Gradtable({"--batch", "class.csv", "--into", "pages", "--pages"}, dir.path());
    EXPECT_EQ(pages.status, 0) << pages.err;
    for (const Problem& p : problems) {
        // Asking for pages must not change the tables: they are compared byte for byte with those
        // of the first batch.
        EXPECT_EQ(ReadFile(dir.path() / "pages" / (p.name + ".txt")),
                  ReadFile(dir.path() / "keys" / (p.name + ".txt")));
        EXPECT_NE(ReadFile(dir.path() / "pages" / (p.name + ".html")).find("<pre class=\"table\">"),
                  std::string::npos)
            << p.name;
    }
    EXPECT_NE(pages.out.find("→ v01.txt, v01.html"), std::string::npos) << pages.out;
    // The unbounded variant and the rest end as their single runs say.
    EXPECT_NE(summary[7].find("\t5\tфункция не ограничена"), std::string::npos) << summary[7];
    EXPECT_NE(summary[0].find("\t0\tмаксимум F = "), std::string::npos) << summary[0];
}

// The n-th cell of a row (counted from 0 between blanks and frame bars) with its
// first digit changed, the width kept.
std::string ChangeCell(const std::string& row, int cell) {
    // A cell is a run of ASCII characters other than blanks; the bytes of a UTF-8 frame bar end it
    // just as a blank does. In "1  -0.96 │ 19.12" cell 1 is "-0.96" and comes back as "-1.96". The
    // chosen cell must hold a digit, and a row with too few cells comes back unchanged.
    std::string out = row;
    int k = -1;
    bool inCell = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool part = out[i] != ' ' && static_cast<unsigned char>(out[i]) < 0x80;
        // The order of the tests matters: k grows only at the first character of a cell, not at
        // each one inside it.
        if (part && !inCell && ++k == cell) {
            std::size_t d = out.find_first_of("0123456789", i);
            // A 9 turns into 1 rather than 10 or 0, so the width stays and the value always
            // differs.
            out[d] = out[d] == '9' ? '1' : static_cast<char>(out[d] + 1);
            return out;
        }
        inCell = part;
    }
    return out;
}

TEST(GradtableBatchTest, CheckNamesTheFirstRowAndColumnThatDiffer) {
    ScratchDir dir;
    const ToolRun key = Gradtable({"F=3+2*x1+12*x2-x1^2-2*x2^2"});
    const ToolRun key4 = Gradtable({"F=3+2*x1+12*x2-x1^2-2*x2^2", "--layout=4"});
    struct Case {
        bool four;
        int line;  // 0-based line of the table
        int cell;
        const char* names;
    };
    const Case cases[] = {
        {false, 3, 0, "строка 4 (проход 1), столбец «x1»"},
        {false, 4, 5, "строка 5 (проход 2), столбец «h*g2»"},
        {false, 6, 6, "строка 7 (проход 4), столбец «│gr f│»"},
        {false, 12, 8, "строка 13 (проход 10), столбец «▲ f»"},
        {true, 5, 3, "строка 6 (проход 3), столбец «x4»"},
        {true, 4, 5, "строка 5 (проход 2), столбец «f»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        std::vector<std::string> lines = Lines(c.four ? key4.out : key.out);
        lines[static_cast<std::size_t>(c.line)] =
            ChangeCell(lines[static_cast<std::size_t>(c.line)], c.cell);
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        WriteFile(dir.path() / "changed.txt", text);
        // No function is passed, so the check searches the default problem. The test holds only
        // while that is the function the two keys were made with.
        std::vector<std::string> args = {"--check", (dir.path() / "changed.txt").string()};
        if (c.four) args.push_back("--layout=4");
        const ToolRun r = Gradtable(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind(c.names, 0), 0u) << r.out;
    }
}

TEST(GradtableBatchTest, CheckReadsCp866AndCrLfAndAllowsOnlyTheLastShownDigit) {
    ScratchDir dir;
    const fs::path saved = dir.path() / "saved.txt";
    // What --output writes: code page 866, CR LF, two empty lines after the table.
    ASSERT_EQ(Gradtable({"--output", saved.string()}).status, 0);
    ASSERT_NE(ReadFile(saved).find("\r\n"), std::string::npos);
    EXPECT_EQ(Gradtable({"--check", saved.string()}).out, "совпадает\n");

    // From here on the saved file holds the table as printed, not as --output writes it, so the
    // check has to read both forms.
    const std::string table = Gradtable({}).out;
    struct Case {
        const char* from;
        const char* to;
        bool matches;
    };
    // 0.481 and 0.484 both round to the shown 0.48, so they match; 0.49 and 2.979 are a whole last
    // digit away and don't. Where a digit is added, it takes the place of the blank after the
    // number, which keeps the columns aligned.
    const Case cases[] = {
        {"0.48 ", "0.481", true},  // a digit more, within the last shown one
        {"0.48 ", "0.484", true},  {"0.48 ", "0.49 ", false},  // the last shown digit itself
        {"19.12", "19.22", false}, {"=9\n", "=10\n", false},   // the summary's count
        {"2.980", "2.979", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        std::string changed = table;
        const std::size_t at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, std::string(c.from).size(), c.to);
        WriteFile(saved, changed);
        const ToolRun r = Gradtable({"--check", saved.string()});
        EXPECT_EQ(r.status, c.matches ? 0 : 1) << r.out;
    }
    // A table cut short, and one with a line too many.
    const std::vector<std::string> lines = Lines(table);
    std::string cut;
    for (std::size_t i = 0; i + 3 < lines.size(); ++i) cut += lines[i] + "\n";
    WriteFile(saved, cut);
    ToolRun r = Gradtable({"--check", saved.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("строка " + std::to_string(lines.size() - 2) + ": в таблице нет", 0), 0u)
        << r.out;
    WriteFile(saved, table + "лишнее\n");
    r = Gradtable({"--check", saved.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("у поиска таблица уже кончилась"), std::string::npos) << r.out;
    r = Gradtable({"--check", (dir.path() / "none.txt").string()});
    // A file that can't be read has a status of its own, apart from the 1 of a table that differs.
    EXPECT_EQ(r.status, 6);
    EXPECT_NE(r.err.find("не прочитать"), std::string::npos) << r.err;
}

TEST(GradtableBatchTest, EachEndHasItsOwnExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The same x1^2 ends with 5 when no goal is given and with 0 under --min, because the search
    // looks for a maximum by default.
    const Case cases[] = {
        {{}, 0},
        {{"x1^2"}, 5},  // unbounded: the table printed
        {{"x1^2", "--min", "--start=1,0"}, 0},
        {{"-x1^2-1.5*x2^2", "--start", "1,0.1", "--step", "0.7", "--eps", "0.001"}, 3},
        {{"--into", "x"}, 2},
        {{"--batch", "/nonexistent/class.csv"}, 6},
        {{"--check", "t.txt", "--format", "json"}, 2},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(Gradtable(c.args).status, c.status);
    }
}

TEST(GradtableBatchTest, ABadLineNamesItselfAndNothingRuns) {
    ScratchDir dir;
    struct Case {
        const char* line;
        const char* names;
    };
    // Each line spoils one thing: the first has six fields, the third repeats the name of the good
    // line before it, the fifth starts with one number, and the last never closes its quote.
    const Case cases[] = {
        {"F=x1^2,1 1,0.1,0.1,min,2\n", "нужно 7 полей"},
        {"F=x1^2,1 1,0.1,0.1,min,2,../up\n", "поле «имя»"},
        {"F=x1^2,1 1,0.1,0.1,min,2,v01\n", "«v01» уже было"},
        {"F=x1^2,1 1,0.1,0.1,least,2,v02\n", "нужно min или max"},
        {"F=x1^2,1,0.1,0.1,min,2,v02\n", "--start"},
        {"F=x1*x2*x3,1 1,0.1,0.1,min,2,v02\n", "«X1*X2*X3»"},
        {"F=x1^2,1 1,0.1,-1,min,2,v02\n", "--step"},
        {"\"F=x1^2,1 1,0.1,0.1,min,2,v02\n", "кавычка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(dir.path() / "class.csv", std::string("F=x1^2+x2^2,1 1,,,min,,v01\n") + c.line);
        const ToolRun r = Gradtable({"--batch", "class.csv"}, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("строка 2 пакета"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path() / "v01.txt"));
    }
}

}  // namespace
