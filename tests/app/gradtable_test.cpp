// Runs the gradtable binary and checks what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cp866.h"

namespace {

// status stays -1 when popen fails or the process does not exit normally, so neither case can pass
// for the exit codes 0, 2 and 3 that the tests expect.
struct RunResult {
    int status = -1;
    std::string out;  // standard output, as bytes
    std::string err;  // standard error
};

// Single quotes make the shell started by popen hand over stars, carets, blanks and an empty
// argument unchanged. A quote inside closes the string, adds an escaped quote and opens it again,
// so a'b becomes 'a'\''b'.
std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// popen returns only one stream, so standard output comes through the pipe and standard error
// through a temporary file. That keeps messages from mixing with the table.
RunResult RunGradtable(const std::vector<std::string>& args) {
    char errPath[] = "/tmp/gradtable_test_XXXXXX";
    // mkstemp fills in the X's of errPath itself and creates the file, so runs do not share a
    // name. Only the name is needed, hence the descriptor is closed at once and the shell opens
    // the path again.
    const int fd = mkstemp(errPath);
    if (fd >= 0) close(fd);
    std::string command = Quote(GRADTABLE_PATH);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " 2>" + Quote(errPath);

    RunResult r;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        // pclose waits for the process and returns a wait status, not the exit code, so it has to
        // be unpacked. The error file is read after this point because only then has the process
        // finished writing it.
        const int raw = pclose(pipe);
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::ifstream errFile(errPath, std::ios::binary);
    std::stringstream ss;
    ss << errFile.rdbuf();
    r.err = ss.str();
    std::remove(errPath);
    return r;
}

// A newline ends a line, so a final one adds no empty entry, while a last piece without a newline
// still counts. Empty lines in the middle are kept.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The count starts at index 3 because the heading at index 1 begins with the same double bar as a
// row. Rules and frame lines start with other box characters and do not match.
int CountRows(const std::vector<std::string>& lines) {
    int rows = 0;
    for (std::size_t i = 3; i < lines.size(); ++i)
        if (StartsWith(lines[i], "║")) ++rows;
    return rows;
}

TEST(GradtableTest, NoArguments_PrintsTheDefaultRun) {
    const RunResult r = RunGradtable({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = SplitLines(r.out);
    // Three heading lines, ten rows, the closing frame at index 13 and six summary lines from
    // index 14.
    ASSERT_EQ(lines.size(), 3u + 10u + 1u + 6u) << r.out;
    EXPECT_EQ(lines[0],
              "╔═══════╦═══════╦═══════╦═══════╦════════╦════════╦════════╦═════════╦═══════╗");
    EXPECT_EQ(lines[1],
              "║  x1   ║   x2  ║   g1  ║  g2   ║  h*g1  ║  h*g2  ║ │gr f│ ║     f   ║  ▲ f  ║");
    EXPECT_EQ(lines[2],
              "╠═══════╩═══════╩═══════╩═══════╩════════╩════════╩════════╩═════════╩═══════╣");
    // At (1, 1) the gradient is g1 = 2-2*1 = 0 and g2 = 12-4*1 = 8, and F = 3+2+12-1-2 = 14. The
    // step 0.1 adds 0.8 to x2, which gives the 1.8 of the next row, where F rises by 5.12 to
    // 19.12.
    EXPECT_EQ(lines[3],
              "║      1       1       0       8        0      0.8        8        14      0 ║");
    EXPECT_EQ(lines[4],
              "║      1     1.8       0     4.8        0     0.48      4.8     19.12   5.12 ║");
    EXPECT_EQ(CountRows(lines), 10);
    EXPECT_EQ(lines[13],
              "╚════════════════════════════════════════════════════════════════════════════╝");
    const std::vector<std::string> summary(lines.begin() + 14, lines.end());
    // Ten rows make nine iterations because the first row is the start point. Each iteration
    // multiplies the distance of x2 from 3 by 0.6, so 2*0.6^9 = 0.020 is left and x2 ends at
    // 2.980.
    const std::vector<std::string> expected = {
        "Количество итераций =9", "Максимум функции  ( F=3+2*X1+12*X2-X1^2-2*X2^2 ) = 21.999",
        "x1=  1.000  x2=  2.980", "x3=  1.000  x4=  1.000",
        "Начальный шаг =  0.100", "Конечный  шаг =  0.100",
    };
    EXPECT_EQ(summary, expected);
}

TEST(GradtableTest, FourVariableLayout_RowsShowAllFourCoordinates) {
    const RunResult r = RunGradtable({"--layout", "4"});
    EXPECT_EQ(r.status, 0);
    const auto lines = SplitLines(r.out);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "║    x1   ║    x2   ║    x3    ║    x4    ║   │gr f│   ║      f    ║   ▲ f   ║");
    EXPECT_EQ(lines[3],
              "║        1         1          1          1            8          14         0║");
}

TEST(GradtableTest, Cp866Encoding_WritesTheBytesAsHeldByte30Included) {
    const RunResult utf8 = RunGradtable({});
    const RunResult raw = RunGradtable({"--encoding", "cp866"});
    EXPECT_EQ(raw.status, 0);
    const auto lines = SplitLines(raw.out);
    ASSERT_GT(lines.size(), 2u);
    // In the cp866 output the triangle is the control byte 0x1E, so the expected heading is put
    // together around that raw byte.
    EXPECT_EQ(lines[1],
              "║  x1   ║   x2  ║   g1  ║  g2   ║  h*g1  ║  h*g2  ║ │gr f│ ║     f   ║  "_cp.str() +
                  std::string(1, '\x1E') + " f  ║"_cp.str());
    // Turning the cp866 bytes into glyphs must give the UTF-8 run exactly, which ties both
    // encodings to the same layout and numbers.
    EXPECT_EQ(cp866::ToUtf8Glyphs(raw.out), utf8.out);
}

TEST(GradtableTest, OptionsTakeTheirValueAfterAnEqualsSignToo) {
    const RunResult r = RunGradtable({"--start=-1,2", "--step=0.2", "--eps", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_GT(lines.size(), 3u);
    // At (-1, 2) the gradient is g1 = 2+2 = 4 and g2 = 12-8 = 4, so the row shows that a start
    // value beginning with a minus was read.
    EXPECT_TRUE(StartsWith(lines[3], "║     -1       2       4       4 ")) << lines[3];
    EXPECT_EQ(lines.back(), "Конечный  шаг =  0.200");
}

TEST(GradtableTest, FourStartCoordinatesAreShownInTheSummary) {
    const RunResult r = RunGradtable({"--start", "1,1,-2,3.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_GE(lines.size(), 3u);
    // The summary ends with the x3 and x4 line and the two step lines, hence the third line from
    // the end. The default function does not use x3 and x4, so they keep their start values.
    EXPECT_EQ(lines[lines.size() - 3], "x3= -2.000  x4=  3.500");
}

// Status 0 covers a finished search and an unbounded function, 3 a search given up midway, and 2
// arguments refused before a table is begun. errorMentions only has to occur somewhere in standard
// error.
struct ExitCase {
    std::vector<std::string> args;
    int status;
    const char* errorMentions;  // UTF-8
    bool tablePrinted;
};

TEST(GradtableTest, ExitStatusAndMessageTellHowTheRunEnded) {
    // With step 0.7 each move multiplies x1 by 1-1.4 = -0.4 and x2 by 1-2.1 = -1.1. x1 closes in
    // on the maximum while x2 swings further out, so after a few moves F stops rising and the step
    // has to shrink.
    const std::vector<std::string> rejecting = {
        "-x1^2-1.5*x2^2", "--start", "1,0.1", "--step", "0.7", "--eps", "0.001"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = rejecting;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // The long sum has 21 terms and 20 plus signs, 62 characters, which is just over the limit of
    // 60 that the message names.
    const ExitCase cases[] = {
        {{"x1^2"}, 0, "Функция не ограничена !", true},
        {{"--min"}, 0, "Функция не ограничена !", true},
        {rejecting, 3, "Шаг стал слишком маленьким! 0.0003418", true},
        {with({"--small-step", "continue"}), 3, "Не могу рассчитать!", true},
        {with({"--small-step=stop"}), 3, "Шаг стал слишком маленьким!", true},
        {{"x1*x2*x3"}, 2, "\"X1*X2*X3\"", false},
        {{"3+2x1"}, 2, "\"2X1\"", false},
        {{"2 * x1"}, 2, "\"2 * X1\"", false},
        {{""}, 2, "objective", false},
        {{"0"}, 2, "objective", false},
        {{"x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1+x1"}, 2, "60", false},
        {{"x1", "x2"}, 2, "more than one objective", false},
        {{"--eps", "abc"}, 2, "--eps", false},
        {{"--eps"}, 2, "--eps needs a value", false},
        {{"--step=1,5"}, 2, "--step", false},
        {{"--start", "1,x"}, 2, "--start", false},
        {{"--start", "1,2,3"}, 2, "--start", false},
        {{"--start", "1 ,2"}, 2, "--start", false},
        {{"--layout", "3"}, 2, "--layout", false},
        {{"--small-step", "maybe"}, 2, "--small-step", false},
        {{"--encoding", "koi8"}, 2, "--encoding", false},
        {{"--max=1"}, 2, "--max", false},
        {{"--output-everything"}, 2, "--output-everything", false},
    };
    for (const ExitCase& c : cases) {
        // The brackets make an empty argument visible in a failure message, as [].
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const RunResult r = RunGradtable(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.errorMentions), std::string::npos) << r.err;
        EXPECT_EQ(!r.out.empty(), c.tablePrinted) << r.out;
    }
}

TEST(GradtableTest, AbandonedSearch_PrintsThePartialTableWithoutClosingLines) {
    const RunResult r =
        RunGradtable({"-x1^2-1.5*x2^2", "--start", "1,0.1", "--step", "0.7", "--eps", "0.001"});
    EXPECT_EQ(r.status, 3);
    const auto lines = SplitLines(r.out);
    // CountRows includes the new-step lines since they start with the same bar. Eleven halvings
    // turn 0.7 into 0.7/2048 = 0.0003418, the step quoted in the error message.
    EXPECT_EQ(CountRows(lines), 4 + 11);  // four rows and eleven new-step lines
    ASSERT_FALSE(lines.empty());
    // The output stops at a rule between rows, so a table cut short can be told from a finished
    // one by its missing bottom frame and summary.
    EXPECT_EQ(lines.back(),
              "╟────────────────────────────────────────────────────────────────────────────╢");
}

TEST(GradtableTest, Help_PrintsTheUsageAndSucceeds) {
    // Help that was asked for goes to standard output with status 0, unlike the refused arguments,
    // which are reported on standard error with status 2.
    const RunResult r = RunGradtable({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(StartsWith(r.out, "usage: gradtable")) << r.out;
}

}  // namespace
