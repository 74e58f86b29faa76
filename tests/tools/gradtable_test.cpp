// Runs the gradtable binary and checks what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/search.h"
#include "support/cp866.h"
#include "support/real48.h"
#include "support/strutil.h"

namespace {

// Starts the gradtable binary through the shell and checks its standard output, standard error and
// exit status. RunGradtable gathers the three; SplitLines, CountRows and StartsWith take the table
// apart, ExpectOneLineUsageError holds refused arguments to one form, and ThroughPython hands CSV
// and JSON to Python's readers. The statuses expected are 0 for a finished search, 2 for refused
// arguments, 3 for a search given up, 4 for output that could not be written and 5 for a search
// that ran away. GRADTABLE_PATH must be defined by the build.
struct RunResult {
    // Keeps -1 when the shell could not be started or did not exit normally, a value that no test
    // expects.
    int status = -1;
    std::string out;  // standard output, as bytes
    std::string err;  // standard error
};

// Inside single quotes the shell takes everything literally except the quote itself, which is
// written by closing the string, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'. Objectives need this for their *, ^ and spaces.
std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

RunResult RunGradtable(const std::vector<std::string>& args) {
    // popen hands back one stream only, so standard error goes to a temporary file. mkstemp
    // creates it under a unique name, and the shell's redirection opens it again by that name.
    char errPath[] = "/tmp/gradtable_test_XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd >= 0) close(fd);
    std::string command = Quote(GRADTABLE_PATH);
    for (const std::string& a : args) command += StrCat(" ", Quote(a));
    command += " 2>" + Quote(errPath);

    RunResult r;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        // The status is that of the shell, which passes on the status of the command it ran.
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
    // A last line without a newline is kept, while a final newline adds no empty line: "a\n\nb"
    // gives "a", "" and "b", and "a\n" gives just "a". The one-line check on error messages
    // depends on this.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    // Searching backwards from position 0 can match nowhere but at the start.
    return s.rfind(prefix, 0) == 0;
}

// Starts after the three heading lines, because the second of them begins with ║ as well. New-step
// lines begin the same way and are counted, so for a search with halvings this is more than its
// passes.
int CountRows(const std::vector<std::string>& lines) {
    int rows = 0;
    for (std::size_t i = 3; i < lines.size(); ++i)
        if (StartsWith(lines[i], "║")) ++rows;
    return rows;
}

// The table's bottom frame line, UTF-8.
const std::string kBottomLine =
    "╚════════════════════════════════════════════════════════════════════════════╝";

TEST(GradtableTest, NoArguments_PrintsTheDefaultRun) {
    const RunResult r = RunGradtable({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = SplitLines(r.out);
    // Three heading lines, ten rows, the bottom line and six lines of summary. Ten rows go with
    // nine iterations, since the first row is the start point, iteration 0.
    ASSERT_EQ(lines.size(), 3u + 10u + 1u + 6u) << r.out;
    EXPECT_EQ(lines[0],
              "╔═══════╦═══════╦═══════╦═══════╦════════╦════════╦════════╦═════════╦═══════╗");
    EXPECT_EQ(lines[1],
              "║  x1   ║   x2  ║   g1  ║  g2   ║  h*g1  ║  h*g2  ║ │gr f│ ║     f   ║  ▲ f  ║");
    EXPECT_EQ(lines[2],
              "╠═══════╩═══════╩═══════╩═══════╩════════╩════════╩════════╩═════════╩═══════╣");
    // At (1; 1) the gradient is (2 - 2, 12 - 4) = (0; 8) and F = 14. With h = 0.1 the move is 0.8,
    // so the next row stands at x2 = 1.8 with F = 19.12, a gain of 5.12.
    EXPECT_EQ(lines[3],
              "║      1       1       0       8        0      0.8        8        14      0 ║");
    EXPECT_EQ(lines[4],
              "║      1     1.8       0     4.8        0     0.48      4.8     19.12   5.12 ║");
    EXPECT_EQ(CountRows(lines), 10);
    EXPECT_EQ(lines[13],
              "╚════════════════════════════════════════════════════════════════════════════╝");
    const std::vector<std::string> summary(lines.begin() + 14, lines.end());
    // After nine moves x2 is 2 * 0.6^9 = 0.020 short of its optimum 3, and F is 2 * 0.020^2 =
    // 0.0008 short of 22, which three decimals show as 2.980 and 21.999.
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
    // The objective and start are still the default ones, so F = 14 and the norm 8 are those of
    // the two-variable table. x3 and x4 show their default start of 1, though the function does
    // not contain them.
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
    // The triangle of the UTF-8 heading is the single byte 0x1E here, a control code, so it is set
    // as a byte between the two converted pieces.
    EXPECT_EQ(lines[1],
              "║  x1   ║   x2  ║   g1  ║  g2   ║  h*g1  ║  h*g2  ║ │gr f│ ║     f   ║  "_cp.str() +
                  std::string(1, '\x1E') + " f  ║"_cp.str());
    // Converting the whole raw output back must give the UTF-8 output, which checks the rows,
    // frame and summary along with the heading.
    EXPECT_EQ(cp866::ToUtf8Glyphs(raw.out), utf8.out);
}

TEST(GradtableTest, OptionsTakeTheirValueAfterAnEqualsSignToo) {
    const RunResult r = RunGradtable({"--start=-1,2", "--step=0.2", "--eps", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_GT(lines.size(), 3u);
    // At (-1; 2) the gradient is (2 + 2, 12 - 8) = (4; 4). The start begins with a minus sign,
    // which must be read as part of the value after the equals sign.
    EXPECT_TRUE(StartsWith(lines[3], "║     -1       2       4       4 ")) << lines[3];
    EXPECT_EQ(lines.back(), "Конечный  шаг =  0.200");
}

TEST(GradtableTest, FourStartCoordinatesAreShownInTheSummary) {
    const RunResult r = RunGradtable({"--start", "1,1,-2,3.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_GE(lines.size(), 3u);
    // The third line from the end holds x3 and x4. The usual function does not contain them, so
    // the search leaves them as given.
    EXPECT_EQ(lines[lines.size() - 3], "x3= -2.000  x4=  3.500");
}

struct ExitCase {
    std::vector<std::string> args;
    int status;
    const char* errorMentions;  // UTF-8
    // Looked at only for statuses other than 2; a usage error must leave standard output empty in
    // any case.
    bool tablePrinted;
};

// A usage error is one line on standard error that names the problem and points
// to the help; nothing goes to standard output.
void ExpectOneLineUsageError(const RunResult& r, const char* mentions) {
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const auto lines = SplitLines(r.err);
    // A failed ASSERT returns from this helper, which keeps lines[0] valid below, but the calling
    // test goes on with its next case.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_TRUE(StartsWith(lines[0], "gradtable: ")) << lines[0];
    EXPECT_NE(lines[0].find(mentions), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("(см. gradtable --help)"), std::string::npos) << lines[0];
}

TEST(GradtableTest, ExitStatusAndMessageTellHowTheRunEnded) {
    // The step is just above the bound 2/3 set by the curvature 3 of 1.5*x2^2. The search halves
    // it eleven times and gives up at 0.7 / 2048 = 0.0003418, the number in the expected message.
    const std::vector<std::string> rejecting = {
        "-x1^2-1.5*x2^2", "--start", "1,0.1", "--step", "0.7", "--eps", "0.001"};
    // Works on a copy, so the options added for one case do not reach the next.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = rejecting;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    // Without --min the search goes for a maximum, so x1^2 is unbounded, and with --min the usual
    // function is. For F=x1^2+10*x2^2 a step of 0.11 multiplies x2 by 1 - 0.11 * 20 = -1.2, so x2
    // grows although the function has a minimum. The saddle started at (1; 0) has no gradient
    // along x2; the search settles at (0; 0), and the run succeeds with a warning.
    const ExitCase cases[] = {
        {{"x1^2"}, 5, "Функция не ограничена !", true},
        {{"--min"}, 5, "Функция не ограничена !", true},
        {{"F=x1^2+10*x2^2", "--min", "--start", "10,1", "--step", "0.11"},
         5,
         "Неудача !: Шаг h = 0.11 слишком велик для этой функции: метод сходится при h < 0.1 !",
         true},
        {{"F=x1^2-x2^2", "--min", "--start", "1,0"},
         0,
         "Внимание !: Это не минимум: точка седловая, экстремума у функции нет !",
         true},
        {rejecting, 3, "Шаг стал слишком маленьким! 0.0003418 (прекращено)", true},
        {with({"--small-step", "continue"}), 3, "Не могу рассчитать!", true},
        {with({"--small-step=stop"}), 3, "Шаг стал слишком маленьким!", true},
        {{"x1*x2*x3"}, 2, "«X1*X2*X3»", false},
        {{"3+2x1"}, 2, "«2X1»", false},
        {{"2 * x1"}, 2, "«2 * X1»", false},
        {{""}, 2, "функция", false},
        {{"0"}, 2, "функция", false},
        {{"x1", "x2"}, 2, "«x2»", false},
        {{"--eps", "abc"}, 2, "--eps: «abc»", false},
        {{"--eps"}, 2, "--eps: нужно значение", false},
        {{"--step=1,5"}, 2, "--step", false},
        {{"--step", "-1"}, 2, "--step: шаг должен быть больше нуля", false},
        {{"--step=0"}, 2, "--step: шаг должен быть больше нуля", false},
        {{"--start", "1,x"}, 2, "--start: «x» (x2)", false},
        {{"--start", "1,2,3"}, 2, "--start", false},
        {{"--start", "1 ,2"}, 2, "--start", false},
        {{"--layout", "3"}, 2, "--layout: нужно 2 или 4", false},
        {{"--small-step", "maybe"}, 2, "--small-step", false},
        {{"--encoding", "koi8"}, 2, "--encoding", false},
        {{"--format", "xml"}, 2, "--format: нужно table или csv или json", false},
        {{"--format", "csv", "--output", "x.csv"}, 2, "--output", false},
        {{"--format", "json", "--encoding", "cp866"}, 2, "UTF-8", false},
        {{"--analyze", "--format", "csv"}, 2, "--analyze", false},
        {{"--max=1"}, 2, "--max", false},
        {{"F=x1", "--max-rows", "40"}, 3, "Таблица стала слишком длинной!", true},
        {{"F=x1^2+x2", "--min", "--max-rows=40"}, 3, "Таблица стала слишком длинной!", true},
        {{"F=1.7E38*x1^2", "--start", "1.7E38,0", "--step", "1.7E38", "--max"},
         3,
         "Не могу рассчитать! Поменяйте шаг или координаты!",
         true},
        {{"--max-rows", "0"}, 2, "--max-rows: нужно целое число", false},
        {{"--max-rows", "many"}, 2, "--max-rows", false},
        {{"--help=yes"}, 2, "--help", false},
        {{"--output-everything"}, 2, "неизвестный ключ --output-everything", false},
        {{"-y"}, 2, "«Y»", false},  // not an option: an objective the parser rejects
        {{"--plot="}, 2, "--plot: нужно имя файла", false},
        {{"--plot-view", "3d"}, 2, "--plot-view: нужно map или f", false},
        {{"--plot-size", "640"}, 2, "ШИРИНАxВЫСОТА", false},
        {{"--plot-size", "640x-1"}, 2, "ШИРИНАxВЫСОТА", false},
        {{"--plot-size", "100x100"}, 2, "от 200x120 до 1024x768", false},
        {{"--plot-size", "2000x350"}, 2, "от 200x120 до 1024x768", false},
        {{"--plot", "/nonexistent-folder/map.png"}, 4, "картинку не удалось записать", true},
    };
    for (const ExitCase& c : cases) {
        std::string shown;
        // The brackets make an empty argument visible in the label, as in the case that passes an
        // empty function.
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const RunResult r = RunGradtable(c.args);
        if (c.status == 2) {
            ExpectOneLineUsageError(r, c.errorMentions);
            continue;
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.errorMentions), std::string::npos) << r.err;
        // An abandoned or unbounded search still prints the table it got as far as, and so does a
        // run whose picture could not be written.
        EXPECT_EQ(!r.out.empty(), c.tablePrinted) << r.out;
    }
}

struct MessageCase {
    std::vector<std::string> args;
    int status;
    const char* says;  // UTF-8
};

// What was wrong, in gradtable's own Russian words: a number beyond the real type
// is out of range, not "no number"; a number too small to be anything but 0 is
// refused rather than run as 0; a picture that cannot be written says so without
// libpng's English text.
TEST(GradtableTest, MessagesSayWhatIsWrongInGradtablesOwnWords) {
    // The cases close in on the range of the real type from both sides: 1e-39 is refused and 3E-39
    // accepted, 1.8E38 is refused while 1.7E38 runs in other tests. An eps of 0.000 is a zero
    // written as such and is accepted; no norm is below it, so the line limit ends that run.
    // /dev/full opens normally and then refuses the data, which tests the write and not the
    // opening.
    const MessageCase cases[] = {
        {{"--eps", "1e400"}, 2, "--eps: «1e400» — число вне диапазона"},
        {{"--eps", "1e-39"}, 2, "--eps: «1e-39» — число вне диапазона"},
        {{"--eps=-1E-45"}, 2, "--eps: «-1E-45» — число вне диапазона"},
        {{"--step", "1.8E38"}, 2, "--step: «1.8E38» — число вне диапазона"},
        {{"--start", "1,1E63"}, 2, "--start: «1E63» (x2) — число вне диапазона"},
        {{"--start", "1e-50,1"}, 2, "--start: «1e-50» (x1) — число вне диапазона"},
        {{"F=1E63*x1"}, 2, "член функции «1E63*X1»: его множитель вне диапазона"},
        {{"F=x1+1e400"}, 2, "член функции «1E400»: его множитель вне диапазона"},
        {{"--max-rows", "99999999999"}, 2, "--max-rows: «99999999999» — число вне диапазона"},
        // Not numbers at all, and a zero written as such, stay as they were.
        {{"--eps", "1e"}, 2, "--eps: «1e» — не число"},
        {{"--eps", "1.5x"}, 2, "--eps: «1.5x» — не число"},
        {{"F=1.5Q*x1"}, 2, "его множитель не число"},
        {{"--max-rows", "-5"}, 2, "--max-rows: нужно целое число не меньше 1"},
        {{"--max-rows", "3"}, 2, "--max-rows: таблица не бывает короче 4 строк"},
        {{"--eps", "0.000", "--max-rows", "40"}, 3, "Таблица стала слишком длинной!"},
        {{"--eps", "3E-39", "--max-rows", "40"}, 3, "Таблица стала слишком длинной!"},
        {{"--plot", "/dev/full"}, 4, "--plot: картинку не удалось записать в «/dev/full»"},
    };
    for (const MessageCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const RunResult r = RunGradtable(c.args);
        // Checked for every case, before the usage errors leave the loop.
        EXPECT_EQ(r.err.find("libpng"), std::string::npos) << r.err;
        if (c.status == 2) {
            ExpectOneLineUsageError(r, c.says);
            continue;
        }
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Other statuses may give several lines on standard error, and each of them must carry the
        // tool's name.
        for (const std::string& line : SplitLines(r.err))
            EXPECT_TRUE(StartsWith(line, "gradtable: ")) << line;
    }
}

// A function computed otherwise than it reads is named as computed, on one line of
// standard error, and run (exit 0); --strict refuses it (exit 2); a function read
// as written says nothing.
TEST(GradtableTest, AFunctionReadOtherwiseIsNamedOrWithStrictRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* asRead;  // nullptr: read as written
    };
    // The first four are computed as something other than what was typed: a term is dropped, a
    // product or power is reduced, or an unknown variable disappears. X1+X2 has no minimum and a
    // gradient that never shrinks, so its case sets a low line limit to end quickly. The last two
    // must pass without a word.
    const Case cases[] = {
        {{"F=3+-2*x1^2", "--max"}, "F=3"},
        {{"F=x1*x1+x2*x2", "--min", "--max-rows", "40"}, "F=X1+X2"},
        {{"2*x5-x1^2"}, "F=2-X1^2"},
        {{"x1^3-x2^2", "--min"}, "F=X1^2-X2^2"},
        {{"F=3+2*x1+12*x2-x1^2-2*x2^2"}, nullptr},
        {{"-x1^2-0.5*x1*x2+2*x2-x2^2"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const RunResult r = RunGradtable(c.args);
        // For a function read as written, --strict may change nothing: same status and the same
        // output byte for byte.
        if (!c.asRead) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            std::vector<std::string> strict = c.args;
            strict.push_back("--strict");
            const RunResult s = RunGradtable(strict);
            EXPECT_EQ(s.status, 0);
            EXPECT_EQ(s.out, r.out) << "--strict changes a well-formed run";
            continue;
        }
        const std::vector<std::string> lines = SplitLines(r.err);
        ASSERT_FALSE(lines.empty());
        // Only the first line is fixed. A search may add lines about how it ended, as the one with
        // the line limit does.
        EXPECT_EQ(lines[0], "gradtable: функция прочитана не так, как записана; вычисляется " +
                                std::string(c.asRead));
        EXPECT_FALSE(r.out.empty()) << "the function as read is not run";
        std::vector<std::string> strict = c.args;
        strict.push_back("--strict");
        const RunResult s = RunGradtable(strict);
        // With --strict the refusal names the same reading that the plain run reported.
        ExpectOneLineUsageError(s, c.asRead);
        EXPECT_EQ(s.out, "");
    }
}

TEST(GradtableTest, ObjectiveMayBeAsLongAsOnTheProgramsCommandLine) {
    // The start has 13 characters and each "+0" adds two, so 33 of them give exactly 79; with "+0"
    // in place of "+00" the length would be even and miss it. The zeros leave the function itself
    // unchanged.
    std::string longest = "-x1^2-x2^2+00";
    while (longest.size() < 79) longest += "+0";
    ASSERT_EQ(longest.size(), 79u);
    const RunResult r = RunGradtable({longest});
    EXPECT_EQ(r.status, 0) << r.err;
    // x is the only letter in the text, so raising it alone gives the form that the summary
    // prints.
    std::string upper = longest;
    for (char& c : upper) c = c == 'x' ? 'X' : c;
    EXPECT_NE(r.out.find("Максимум функции  ( " + upper + " ) = "), std::string::npos) << r.out;

    // One character more is refused, and the message has to name the limit.
    ExpectOneLineUsageError(RunGradtable({longest + "0"}), "79");
}

TEST(GradtableTest, AbandonedSearch_PrintsThePartialTableWithoutClosingLines) {
    const RunResult r =
        RunGradtable({"-x1^2-1.5*x2^2", "--start", "1,0.1", "--step", "0.7", "--eps", "0.001"});
    EXPECT_EQ(r.status, 3);
    const auto lines = SplitLines(r.out);
    EXPECT_EQ(CountRows(lines), 4 + 11);  // four rows and eleven new-step lines
    ASSERT_FALSE(lines.empty());
    // The table stops at a dividing line and not at the bottom frame, and no summary follows. A
    // search stopped by the line limit differs here: its table is closed.
    EXPECT_EQ(lines.back(),
              "╟────────────────────────────────────────────────────────────────────────────╢");
}

// The display width of a UTF-8 line (every character one column).
std::size_t Columns(const std::string& utf8) {
    std::size_t n = 0;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, and only the
    // others are counted. The three bytes of ║ thus count once.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(GradtableTest, ASearchThatNeverConverges_EndsByItselfAtTheDefaultLineLimit) {
    // The gradient of x1 is 1 everywhere and never falls below eps, while a constant step of 0.1
    // gives no cause to stop, so nothing but the limit ends this search.
    const RunResult r = RunGradtable({"F=x1", "--max"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Таблица стала слишком длинной!"), std::string::npos) << r.err;
    const auto lines = SplitLines(r.out);
    EXPECT_EQ(static_cast<std::int32_t>(lines.size()), DefaultTableLineLimit);
    EXPECT_EQ(lines.back(), kBottomLine) << "the table is closed";
    // More rows than a signed 16-bit counter can hold, so the count must not be kept in one.
    EXPECT_GT(CountRows(lines), 32767);
}

// A row limit is the whole table's: at every limit the table ends with its bottom line
// within the limit; a limit that leaves no room for the header and that line is refused.
TEST(GradtableTest, TheRowLimitHoldsTheHeaderAndTheBottomLine) {
    struct LimitCase {
        const char* limit;
        std::size_t lines;  // 0: refused
    };
    // Three heading lines and the bottom line make four, the least a table can have. A limit of 4
    // therefore leaves no room for rows, 5 leaves one and 6 leaves two.
    const LimitCase cases[] = {{"1", 0}, {"2", 0}, {"3", 0}, {"4", 4}, {"5", 5}, {"6", 6}};
    // Neither search can end within two rows, so it is the limit that stops them. The second uses
    // the wide layout, whose heading takes three lines as well.
    const std::vector<std::vector<std::string>> searches = {
        {"F=x1^2+x2^2", "--min", "--start", "1,1", "--step", "0.1"},
        {"F=x1+x2+x3+x4", "--max", "--layout", "4"},
    };
    for (const auto& search : searches)
        for (const LimitCase& c : cases) {
            SCOPED_TRACE(StrCat(search[0], " --max-rows ", c.limit));
            std::vector<std::string> args = search;
            args.insert(args.end(), {"--max-rows", c.limit});
            const RunResult r = RunGradtable(args);
            if (c.lines == 0) {
                ExpectOneLineUsageError(r, "таблица не бывает короче 4 строк");
                continue;
            }
            EXPECT_EQ(r.status, 3);
            EXPECT_NE(r.err.find("Таблица стала слишком длинной!"), std::string::npos) << r.err;
            const auto lines = SplitLines(r.out);
            ASSERT_EQ(lines.size(), c.lines) << r.out;
            EXPECT_TRUE(StartsWith(lines[0], "╔")) << r.out;
            EXPECT_EQ(lines.back(), kBottomLine) << r.out;
            // What remains after the three heading lines and the bottom line must be rows of the
            // search.
            EXPECT_EQ(CountRows(lines), static_cast<int>(c.lines) - 4) << r.out;
        }
}

TEST(GradtableTest, ValuesBeyondTheRealRangeNeverReachTheTable) {
    // The square of 1.7E38 is about 2.9E76, far beyond the real type, so the failure comes before
    // the first row could be written.
    const RunResult r =
        RunGradtable({"F=1.7E38*x1^2", "--start", "1.7E38,0", "--step", "1.7E38", "--max"});
    EXPECT_EQ(r.status, 3);
    const auto lines = SplitLines(r.out);
    // The header, closed at once: F at the start point overflows.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines.back(), kBottomLine) << r.out;
    // An overflowing number would also show as a line wider than the frame, which is 78 columns
    // across.
    for (const std::string& line : lines) EXPECT_EQ(Columns(line), 78u) << line;
}

TEST(GradtableTest, HelpAndVersionArePrintedAndSucceed) {
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        // The extra option shows that the help is printed whatever else is on the command line,
        // and no search is run.
        const RunResult r = RunGradtable({flag, "--step", "5"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(StartsWith(r.out, "Использование: gradtable [ФУНКЦИЯ] [КЛЮЧИ]\n")) << r.out;
        // The newline and two spaces demand that the option begins a line of the list, so a
        // mention within a sentence does not count.
        for (const char* option :
             {"--start", "--eps", "--step", "--min", "--max", "--layout", "--small-step",
              "--format", "--encoding", "--output", "-h, --help", "--version"})
            EXPECT_NE(r.out.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    const RunResult v = RunGradtable({"--version"});
    EXPECT_EQ(v.status, 0);
    // The version is compared as a whole and has to be changed here whenever the tool's own
    // changes.
    EXPECT_EQ(v.out, "gradtable (optigrad) 1.11\n");
}

// Standard output on a full disk: whatever was asked, nothing was written, and the
// exit status and a line on standard error say so.
TEST(GradtableTest, StandardOutputThatCannotBeWrittenFails) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--format", "csv"}, {"--format", "json"}, {"--help"}}) {
        std::string command = Quote(GRADTABLE_PATH);
        for (const std::string& a : args) command += StrCat(" ", Quote(a));
        // /dev/full can be opened but fails writes with "no space left". The shell has to do the
        // redirection, so RunGradtable, which reads standard output through a pipe, cannot be used
        // here.
        const int raw = std::system((command + " >/dev/full 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 4) << command;
    }
}

TEST(GradtableTest, OutputIntoAFolderThatDoesNotExistFails) {
    char dirPath[] = "/tmp/gradtable_out_XXXXXX";
    ASSERT_NE(mkdtemp(dirPath), nullptr);
    const std::string missing = std::string(dirPath) + "/no-such-folder";
    const RunResult r = RunGradtable({"--output", missing + "/table.txt"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
    // Failing is not enough: creating the missing folder on the way would also break the rule.
    EXPECT_NE(access(missing.c_str(), F_OK), 0) << "the folder must not be made";
    rmdir(dirPath);
}

// A long --output path is written as given or refused with its reason, never cut
// to the name of another file.
TEST(GradtableTest, ALongOutputPathIsWrittenWholeOrRefusedNeverCut) {
    char dirPath[] = "/tmp/gradtable_long_XXXXXX";
    ASSERT_NE(mkdtemp(dirPath), nullptr);
    std::string dir = dirPath;
    // A single name may hold no more than 255 bytes on the usual Linux file systems, so the length
    // is built from nested folders. The base has 26 characters and each level adds 41, which gives
    // 272 after six levels.
    while (dir.size() < 240) {
        dir += "/" + std::string(40, 'd');
        mkdir(dir.c_str(), 0700);
    }
    // Fills the path up to 287 characters: 272 for the folder, one slash and a name of 14.
    const std::string path = dir + "/" + std::string(287 - dir.size() - 1, 'r');
    ASSERT_EQ(path.size(), 287u);
    const RunResult r = RunGradtable({"--output", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << "the table is not in the file named";
    // The first 255 characters end in the middle of the sixth folder's name, where nothing exists
    // unless a shortened path was written to.
    EXPECT_NE(access(path.substr(0, 255).c_str(), F_OK), 0) << "the path was cut";

    // Here one name alone has 300 characters, which the file system cannot store, so refusal with
    // the reason is the expected end.
    const std::string tooLong = dir + "/" + std::string(300, 'n');
    const RunResult refused = RunGradtable({"--output", tooLong});
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("слишком длинный"), std::string::npos) << refused.err;
    std::filesystem::remove_all(dirPath);
}

// A print command that never ends is ended within the printing time and reported.
TEST(GradtableTest, APrintCommandThatNeverEndsFailsWithinThePrintingTime) {
    ::setenv("OPTIGRAD_PRINTER", "sleep 1000", 1);
    ::setenv("OPTIGRAD_PRINT_WAIT", "1", 1);
    // The two variables set above reach gradtable through the inherited environment: a printer
    // that sleeps for 1000 seconds and a wait of one. They are removed right after the run so that
    // later tests do not inherit them.
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunGradtable({"--output", "PRN"});
    const auto took = std::chrono::steady_clock::now() - start;
    ::unsetenv("OPTIGRAD_PRINTER");
    ::unsetenv("OPTIGRAD_PRINT_WAIT");
    EXPECT_EQ(r.status, 4) << r.err;
    // Ten seconds leave room for a slow machine and are still far from the 1000 of the print
    // command. The steady clock is not disturbed by changes to the system time.
    EXPECT_LT(took, std::chrono::seconds(10));
}

// ---- --format csv and json, read back by Python's own readers ------------------

// Runs gradtable with `args` and feeds its standard output to a Python program;
// returns what that prints.
std::string ThroughPython(const std::vector<std::string>& args, const std::string& program) {
    std::string command = Quote(GRADTABLE_PATH);
    for (const std::string& a : args) command += StrCat(" ", Quote(a));
    // Standard error is dropped and the tool's own status is lost in the pipe, so callers judge by
    // the printed text alone. If the Python program fails, its output is missing or short, and the
    // callers' line counts catch that.
    command += " 2>/dev/null | python3 -c " + Quote(program);
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

// Prints the number of records of each kind on one line, then the step of each halving on a line
// of its own. DictReader files surplus fields under the key None, so the assertion catches records
// that are too long as well as a header without 20 columns.
const char* const CsvCounts = R"(
import csv, sys, collections
rows = list(csv.DictReader(sys.stdin, strict=True))
assert all(len(r) == 20 and None not in r for r in rows), "ragged record"
kinds = collections.Counter(r["kind"] for r in rows)
print(" ".join(f"{k}={kinds[k]}" for k in ["pass", "halving", "notice", "closing", "final-step", "summary"]))
for r in rows:
    if r["kind"] == "halving": print(r["step"])
)";

// Given up after eleven halvings. The streaming test needs this case to be the last in its list.
const std::vector<std::string> Rejecting = {"-x1^2-1.5*x2^2", "--start", "1,0.1", "--step", "0.7",
                                            "--eps",          "0.001"};

TEST(GradtableTest, CsvHoldsOneRecordPerTableRow) {
    const auto table = SplitLines(RunGradtable({}).out);
    const auto csv = SplitLines(ThroughPython({"--format", "csv"}, CsvCounts));
    ASSERT_EQ(csv.size(), 1u);
    // The usual search has no halvings, so the rows counted in the table are its passes alone.
    EXPECT_EQ(csv[0], "pass=" + std::to_string(CountRows(table)) +
                          " halving=0 notice=0 closing=0 final-step=0 summary=1");

    // An abandoned search: four passes, eleven halvings (one row each in the
    // table) and the question; each new step exactly half the one before.
    std::vector<std::string> args = Rejecting;
    args.insert(args.end(), {"--format=csv"});
    const auto abandoned = SplitLines(ThroughPython(args, CsvCounts));
    ASSERT_EQ(abandoned.size(), 1u + 11u);
    EXPECT_EQ(abandoned[0], "pass=4 halving=11 notice=1 closing=0 final-step=0 summary=0");
    Real step = 0.7;
    for (std::size_t i = 1; i < abandoned.size(); ++i) {
        step /= 2;
        // Compared for exact equality: halving a binary floating-point number loses nothing, and
        // the record must carry enough digits to read back as the same value. The steps run from
        // 0.35 down to 0.7 / 2048.
        EXPECT_EQ(std::strtod(abandoned[i].c_str(), nullptr), step) << abandoned[i];
    }
}

TEST(GradtableTest, CsvNumbersAreTheTablesAtFullPrecision) {
    // The second pass is printed as text straight from the record, so Python does not round or
    // reformat the digits. The gain 19.12 - 14 is not exactly 5.12 in binary, which is where the
    // final 1 comes from.
    const char* secondPass = R"(
import csv, sys
rows = [r for r in csv.DictReader(sys.stdin) if r["kind"] == "pass"]
print(rows[1]["x2"], rows[1]["f"], rows[1]["df"]))";
    const auto fields = SplitLines(ThroughPython({"--format", "csv"}, secondPass));
    ASSERT_EQ(fields.size(), 1u);
    // The table shows 1.8, 19.12 and 5.12 (its second row above); the record keeps
    // every digit of the double: x2 is the point the move reached, 1 + 0.8.
    EXPECT_EQ(fields[0], "1.8 19.12 5.120000000000001");
}

TEST(GradtableTest, JsonHoldsTheRowsAndTheSummary) {
    // Always prints four lines. A missing summary comes out as None, and min(1, len(passes) - 1)
    // picks the second pass, or the only one when the search ended at once.
    const char* program = R"(
import json, sys, collections
d = json.load(sys.stdin)
kinds = collections.Counter(r["kind"] for r in d["rows"])
print(d["objective"], d["goal"], d["outcome"], d["start"], d["eps"], d["step"])
print(" ".join(f"{k}={kinds[k]}" for k in ["pass", "halving", "notice", "closing", "final-step"]))
print(d["summary"] and (d["summary"]["iterations"], d["summary"]["x"][1], d["summary"]["final_step"]))
passes = [r for r in d["rows"] if r["kind"] == "pass"]
print(passes[min(1, len(passes) - 1)]["x"][1]))";
    const auto converged = SplitLines(ThroughPython({"--format", "json"}, program));
    ASSERT_EQ(converged.size(), 4u);
    EXPECT_EQ(converged[0], "F=3+2*X1+12*X2-X1^2-2*X2^2 max converged [1, 1, 1, 1] 0.1 0.1");
    EXPECT_EQ(converged[1], "pass=10 halving=0 notice=0 closing=0 final-step=0");
    // x2 ends at 3 - 0.020155 = 2.979845; the comparison stops after a few digits and leaves the
    // rest open.
    EXPECT_TRUE(StartsWith(converged[2], "(9, 2.979")) << converged[2];
    EXPECT_EQ(converged[3], "1.8");

    const auto unbounded =
        SplitLines(ThroughPython({"x1^2", "--start=1,2", "--format=json"}, program));
    ASSERT_EQ(unbounded.size(), 4u);
    EXPECT_EQ(unbounded[0], "X1^2 max unbounded [1, 2, 1, 1] 0.1 0.1");
    EXPECT_EQ(unbounded[1], "pass=1 halving=0 notice=1 closing=1 final-step=1");
    EXPECT_EQ(unbounded[2], "None");
    // Only one pass was made, so this is x2 of the start point and not of a second pass.
    EXPECT_EQ(unbounded[3], "2");
}

// Standard output gets the table and the records as the search makes them, a block
// at a time; a file gets the table's list whole. Both are the same table, line for
// line, also many blocks long and cut at the line limit; the records are the rows.
TEST(GradtableTest, TheStreamedTableIsTheListsTableAndTheRecordsItsRows) {
    char dirPath[] = "/tmp/gradtable_stream_XXXXXX";
    ASSERT_NE(mkdtemp(dirPath), nullptr);
    const std::string file = std::string(dirPath) + "/table.txt";
    // The search that stops at the small step writes no file; its table is still
    // printed, so its rows are checked against its records only.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"F=x1", "--max"},                         // 200 000 lines, many blocks
        {"F=x1", "--max", "--max-rows", "20000"},  // cut inside a block
        {"x1^2", "--start=1,2"},                   // unbounded: the closing lines
        {"--layout", "4", "--start", "3,-2,1,5"},
        Rejecting,  // halvings and the question
    };
    for (const std::vector<std::string>& args : cases) {
        std::string what;
        for (const std::string& a : args) what += a + " ";
        SCOPED_TRACE(what);
        std::vector<std::string> streamed = args, written = args;
        // The streamed table is asked for in CP866 so that its bytes can be compared directly with
        // those of the file.
        streamed.insert(streamed.end(), {"--encoding", "cp866"});
        written.insert(written.end(), {"--output", file});
        // Removed before each case, or a run that writes no file would be compared with the table
        // left by the case before it.
        std::remove(file.c_str());
        const RunResult out = RunGradtable(streamed);
        const RunResult saved = RunGradtable(written);
        EXPECT_EQ(out.status, saved.status);
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string table = bytes.str();
        // The carriage returns are taken out because the file has them at its line ends and
        // standard output does not.
        table.erase(std::remove(table.begin(), table.end(), '\r'), table.end());
        // The file ends with the two empty lines that a written table gets.
        if (&args != &cases.back()) {
            // EXPECT_TRUE keeps a table of up to 200 000 lines out of a failure message, which
            // gives the two sizes instead.
            EXPECT_TRUE(table == out.out + "\n\n")
                << out.out.size() << " bytes streamed, " << table.size() << " written";
        }

        std::vector<std::string> csv = args;
        csv.insert(csv.end(), {"--format", "csv"});
        const auto counts = SplitLines(ThroughPython(csv, CsvCounts));
        ASSERT_FALSE(counts.empty());
        // If the counts cannot be read they stay at -1, and the sum below then cannot equal a
        // number of rows.
        int passes = -1, halvings = -1, notices = -1, closings = -1;
        std::sscanf(counts[0].c_str(), "pass=%d halving=%d notice=%d closing=%d", &passes,
                    &halvings, &notices, &closings);
        // The heading is recognised by its x1 and left out here, which CountRows does by position.
        // A closing record stands for a framed row too: the unbounded x1^2 has one pass and one
        // closing record, hence two rows.
        int rows = 0;  // the table's rows: framed lines that are not a step's
        for (const std::string& line : SplitLines(cp866::ToUtf8Glyphs(out.out)))
            rows += StartsWith(line, "║") && line.find("шаг") == std::string::npos &&
                    line.find("x1") == std::string::npos;
        EXPECT_EQ(passes + closings, rows) << counts[0];
    }
    std::remove(file.c_str());
    rmdir(dirPath);
}

// ---- --analyze ---------------------------------------------------------------

TEST(GradtableTest, AnalyzePrintsTheAnalysisAfterTheTable) {
    const RunResult r = RunGradtable({"--analyze"});
    EXPECT_EQ(r.status, 0);
    const std::size_t summary = r.out.find("Конечный  шаг =");
    const std::size_t analysis = r.out.find("Анализ функции F=3+2*X1+12*X2-X1^2-2*X2^2");
    ASSERT_NE(summary, std::string::npos);
    ASSERT_NE(analysis, std::string::npos);
    EXPECT_LT(summary, analysis);
    // Each piece is looked for after the analysis heading, so the table and summary cannot supply
    // it. F at (1; 3) is 3 + 2 + 36 - 1 - 18 = 22, and the bound is 2 divided by the largest
    // eigenvalue in size, 4.
    for (const char* piece :
         {"Вид: единственный максимум", "Стационарная точка (grad F = 0): x1=1  x2=3",
          "F в ней = 22", "0 < h < 0.5 = 2/|L|макс", "от 9 до 20", "Конец поиска: до оптимума"})
        EXPECT_NE(r.out.find(piece, analysis), std::string::npos) << piece;
    // Without the option the output is the table alone.
    EXPECT_EQ(RunGradtable({}).out, r.out.substr(0, r.out.find("\nАнализ функции")));
}

TEST(GradtableTest, AnalyzeInJsonIsTheAnalysisMember) {
    const char* program = R"(
import json, sys
d = json.load(sys.stdin)
a = d["analysis"]
print(a["kind"], a["variables"], a["eigenvalues"], a["stationary"], a["f_stationary"])
print(a["step_bound"], a["best_step"], a["factor"], a["converges"], a["passes_at_least"], a["passes_at_most"])
print(a["end"] and round(a["end"]["distance"], 6)))";
    const auto lines = SplitLines(ThroughPython({"--analyze", "--format", "json"}, program));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "maximum [1, 2] [-4, -2] [1, 3] 22");
    // With eigenvalues -4 and -2 the bound is 2/4 = 0.5 and the best step 2/(4 + 2) = 0.333. At h
    // = 0.1 the errors shrink by 0.6 and 0.8 a pass, and the slower one is the factor. Bringing a
    // norm of 8 below 0.1 takes 9 passes at 0.6 and 20 at 0.8.
    EXPECT_EQ(lines[1], "0.5 0.3333333333333333 0.8 True 9 20");
    EXPECT_EQ(lines[2], "0.020155");

    const auto saddle = SplitLines(ThroughPython(
        {"F=x1^2-x2^2", "--min", "--start", "1,0", "--analyze", "--format=json"}, program));
    ASSERT_EQ(saddle.size(), 3u);
    EXPECT_EQ(saddle[0], "saddle [1, 2] [-2, 2] [0, 0] 0");
    // Eigenvalues of both signs mean that no step makes the search converge from every start, so
    // the bound, best step, factor and pass limits are null, and so is the distance at the end.
    EXPECT_EQ(saddle[1], "None None None False None None");
    EXPECT_EQ(saddle[2], "None");
}

}  // namespace
