// The help compiler: what it refuses (with the line), what it writes, and that the
// help viewer reads back exactly the topics of the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/grhelp.h"
#include "dialogs/helplink.h"
#include "dialogs/viewer.h"
#include "support/cp866.h"
#include "support/real48.h"
#include "tests/dialogs/choice_fixture.h"
#include "tools/helpc/helpsource.h"

namespace {

using helpc::Problem;

// Contents, one topic reached by a jump, one included into it.
const char* const kGood =
    "; a comment\n"
    "@ 1 Содержание\n"
    "\n"
    "Темы помощи:\n"
    "  ~Ввод функции~\n"
    "\n"
    "@ 10 Ввод функции\n"
    "Функция: F=3+2*x1.\n"
    "Осознал`/а/и/о`!\n"
    "{Пример: Пример}\n"
    "@ 11 Пример\n"
    "x1^2+x2^2\n";

// Compiles a source that must fail and hands back its problems. The checks are EXPECT rather than
// ASSERT because a function returning a value cannot use ASSERT. The output string must stay
// empty, so a refusal never yields partial data.
std::vector<Problem> Refusal(const std::string& source, helpc::Limits limits = {}) {
    std::string data;
    std::vector<Problem> problems;
    EXPECT_FALSE(helpc::CompileHelp(source, limits, data, problems)) << source;
    EXPECT_TRUE(data.empty());
    return problems;
}

// Joins the problems as "line: message" rows, used only as the text shown when an assertion fails.
std::string Describe(const std::vector<Problem>& problems) {
    std::string s;
    for (const Problem& p : problems) s += std::to_string(p.line) + ": " + p.message + "\n";
    return s;
}

TEST(HelpCompiler, AcceptsAGoodSourceAndWritesHeaderEntriesAndLines) {
    std::string data;
    std::vector<Problem> problems;
    ASSERT_TRUE(helpc::CompileHelp(kGood, {}, data, problems)) << Describe(problems);
    // A 256-byte header is followed by 44 bytes per topic, so with three topics the text starts at
    // byte 388. This has to be an ASSERT, since the reads below rely on the size.
    ASSERT_GE(data.size(), 256u + 3 * 44);
    EXPECT_EQ(data.substr(0, 10), "$ZOL Help!");
    Real48 v{};
    // Bytes 10 to 15 hold a six-byte Real48, and the topic count follows as an integer whose low
    // byte is byte 16.
    std::copy(data.begin() + 10, data.begin() + 16, v.begin());
    EXPECT_EQ(DecodeReal48(v), 3.0);
    EXPECT_EQ(data[16], 3);
    const std::string text = data.substr(256 + 3 * 44);
    // Empty lines at the ends of a topic are dropped; every line ends in CR LF.
    const std::string first = cp866::FromUtf8("Темы помощи:\r\n  ~Ввод функции~\r\n");
    EXPECT_EQ(text.substr(0, first.size()), first);
    // Reads a little-endian 32-bit value at byte offset `field` of entry i. Going through unsigned
    // char keeps bytes above 127 from being sign-extended into the higher ones. Offset 0 is the
    // topic number, 4 the start of its text and 8 the end.
    const auto entry = [&](int i, int field) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 256 + 44 * i + field;
        return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    };
    EXPECT_EQ(entry(1, 0), 10);
    EXPECT_EQ(entry(0, 4), 1);
    // Text positions count from 1 and the end is exclusive. The first topic takes 14 + 18 = 32
    // bytes in code page 866 including line ends, so it runs from 1 to 33, and the next topic
    // starts at 33.
    EXPECT_EQ(entry(0, 8), static_cast<int32_t>(first.size()) + 1);
    EXPECT_EQ(entry(1, 4), entry(0, 8));
    EXPECT_EQ(entry(2, 8), static_cast<int32_t>(text.size()) + 1);
    // The name is stored with its length at byte 12 of the entry and its characters from byte 13.
    // With 44-byte entries that leaves room for 31 characters, the limit one of the refusal cases
    // checks.
    EXPECT_EQ(
        cp866::ToUtf8(data.substr(256 + 44 + 13, static_cast<unsigned char>(data[256 + 44 + 12]))),
        "Ввод функции");
}

struct RefusalCase {
    const char* what;
    std::string source;
    int line;             // where the problem is reported
    const char* message;  // part of the message
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it a failing case would be printed as raw bytes instead of its description.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, NameTheLineAndTheFault) {
    const RefusalCase& c = GetParam();
    helpc::Limits limits;
    // Narrow enough that the 21-digit line of the width case is one column too wide, while a short
    // source line can still fit.
    limits.columns = 20;
    const std::vector<Problem> problems = Refusal(c.source, limits);
    ASSERT_FALSE(problems.empty());
    // One matching problem is enough, because a faulty source may be reported for more than one
    // reason. Line and message must match in the same problem.
    bool found = false;
    for (const Problem& p : problems)
        found = found || (p.line == c.line && p.message.find(c.message) != std::string::npos);
    EXPECT_TRUE(found) << Describe(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Refusals,
    ::testing::Values(
        RefusalCase{"a jump to a missing topic", "@ 1 А\n~Б~\n~В~\n@ 2 Б\nтекст\n", 3,
                    "broken link"},
        RefusalCase{"an inclusion of a missing topic", "@ 1 А\n{см.: Нет такой}\n", 2,
                    "broken link"},
        RefusalCase{"a colon before the brace names no topic", "@ 1 А\nсм.: {Б}\n~Б~\n@ 2 Б\nт\n",
                    2, "broken link"},
        RefusalCase{"a topic no link leads to", "@ 1 А\n~Б~\n@ 2 Б\nт\n@ 3 В\nт\n", 5,
                    "cannot be reached"},
        RefusalCase{"a topic reached only from an unreachable one",
                    "@ 1 А\nт\n@ 2 Б\n~В~\n@ 3 В\n~Б~\n", 3, "cannot be reached"},
        RefusalCase{"a line too wide for the window", "@ 1 А\n123456789012345678901\n", 2,
                    "wider than the help window"},
        RefusalCase{"a character code page 866 lacks", "@ 1 А\nкавычки «ёлочки»\n", 2,
                    "cannot be written in code page 866"},
        RefusalCase{"a tab", "@ 1 А\nа\tб\n", 2, "cannot be written in code page 866"},
        RefusalCase{"broken UTF-8", "@ 1 А\n\xD0\n", 2, "not UTF-8"},
        RefusalCase{"a number taken twice", "@ 1 А\n~Б~\n@ 1 Б\nт\n", 3, "is taken"},
        RefusalCase{"a name taken twice in another case", "@ 1 Тема\n~ТЕМА~\n@ 2 ТЕМА\nт\n", 3,
                    "is taken"},
        RefusalCase{"a name longer than 31 characters",
                    "@ 1 Очень длинное имя темы помощи, больше\nт\n", 1, "longer than 31"},
        RefusalCase{"a topic without a name", "@ 1\nт\n", 1, "no name"},
        RefusalCase{"-1 as a topic number", "@ -1 А\nт\n", 1, "no topic number"},
        RefusalCase{"a header without a number", "@ А\nт\n", 1, "@ number name"},
        RefusalCase{"text before the first topic", "просто текст\n@ 1 А\nт\n", 1,
                    "before the first topic"},
        RefusalCase{"topics that include each other", "@ 1 А\n{Б}\n@ 2 Б\n{А}\n", 3,
                    "includes itself"}));

// Tildes take no width: "Esc" + " - " + "выход" is 3 + 3 + 5 = 11. A group counts as its longest
// alternative, here "или", giving 7 + 3 + 1 = 11, so a line is measured at its widest form.
TEST(HelpCompiler, GenderGroupsCountTheirLongestAlternativeAndMarksNothing) {
    EXPECT_EQ(helpc::VisibleLength(cp866::FromUtf8("~Esc~ - выход")), 11u);
    EXPECT_EQ(helpc::VisibleLength(cp866::FromUtf8("Осознал`/а/или/о`!")), 11u);
    EXPECT_EQ(helpc::VisibleLength("a`bc"), 3u);  // an unclosed group runs to the end
}

TEST(HelpCompiler, RefusesDataLargerThanItsMemoryBlock) {
    std::string source = "@ 1 А\n";
    // 200 lines of 60 characters make over 12000 bytes, well past the limit of 4000. The lines
    // must also fit the default column limit, since exactly one problem is expected.
    for (int i = 0; i < 200; ++i) source += std::string(60, 'x') + "\n";
    helpc::Limits limits;
    limits.maxBytes = 4000;
    const std::vector<Problem> problems = Refusal(source, limits);
    ASSERT_EQ(problems.size(), 1u) << Describe(problems);
    EXPECT_NE(problems[0].message.find("at most 4000"), std::string::npos);
}

// The data as the help viewer reads it: every topic's lines with its inclusion
// resolved, found by number and by name.
class CompiledHelp : public dlgtest::DialogTest {
  protected:
    // The help state is set up before any test calls LoadHelpFile. The process id in the file name
    // keeps test processes running side by side from overwriting each other's file.
    void SetUp() override {
        DialogTest::SetUp();
        HelpDataInit();
        GrHelpInit();
        file = "/tmp/optigrad-helpc-" + std::to_string(::getpid()) + ".hlp";
    }
    void TearDown() override {
        HelpDone();
        std::remove(file.c_str());
        DialogTest::TearDown();
    }
    // Loads topic n and copies its lines out as UTF-8. List positions start at 1, and a null list
    // gives an empty result. The caller of LoadTopic disposes of the list, so the strings are
    // copied first.
    std::vector<std::string> Topic(int32_t n) {
        TListHead* lines = nullptr;
        EXPECT_EQ(LoadTopic(n, lines), 0);
        std::vector<std::string> out;
        for (int32_t i = 1; lines && i <= lines->Count; ++i)
            out.push_back(cp866::ToUtf8(ListGetStr(lines, i)));
        ListDispose(lines);
        return out;
    }
    std::string file;
};

TEST_F(CompiledHelp, TheViewerReadsTheTopicsOfTheSource) {
    std::string data;
    std::vector<Problem> problems;
    ASSERT_TRUE(helpc::CompileHelp(kGood, {}, data, problems)) << Describe(problems);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadHelpFile opens it. Binary mode keeps the bytes as compiled.
    std::ofstream(file, std::ios::binary) << data;
    ASSERT_EQ(LoadHelpFile(file), 0);
    EXPECT_EQ(Topic(1), (std::vector<std::string>{"Темы помощи:", "  ~Ввод функции~"}));
    // The brace line is replaced by the text of topic 11, and the gender group is resolved to its
    // last alternative.
    EXPECT_EQ(Topic(10),
              (std::vector<std::string>{"Функция: F=3+2*x1.", "Осознало!", "x1^2+x2^2"}));
    THelpEntry e;
    // The lookup takes a code page 866 name and ignores case for Cyrillic letters too.
    ASSERT_EQ(FindHelpByName(cp866::FromUtf8("ввод ФУНКЦИИ"), e), 0);
    EXPECT_EQ(e.topic, 10);
}

// The command: a refused source leaves no file and names the line; a good one is
// written.
TEST(HelpCompilerCommand, WritesNothingForARefusedSourceAndTheDataForAGoodOne) {
    const std::string dir = "/tmp/optigrad-helpc-cmd-" + std::to_string(::getpid());
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    const std::string bad = dir + "/bad.txt", good = dir + "/good.txt", out = dir + "/out.hlp";
    std::ofstream(bad) << "@ 1 А\n~Нет~\n";
    std::ofstream(good) << kGood;
    const std::string helpc = HELPC_PATH;
    EXPECT_NE(std::system((helpc + " " + bad + " " + out + " 2>" + dir + "/err.txt").c_str()), 0);
    std::ifstream err(dir + "/err.txt");
    std::stringstream errText;
    errText << err.rdbuf();
    EXPECT_NE(errText.str().find(bad + ":2: broken link"), std::string::npos) << errText.str();
    // Must be checked before the next run, which writes to the same output path.
    EXPECT_FALSE(std::ifstream(out).good());
    EXPECT_EQ(std::system((helpc + " --columns 40 " + good + " " + out).c_str()), 0);
    std::ifstream written(out, std::ios::binary);
    std::stringstream bytes;
    bytes << written.rdbuf();
    EXPECT_EQ(bytes.str().substr(0, 10), "$ZOL Help!");
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

// The program's own help, as built into the data folder: every topic reachable
// from the contents through links, every line within the help window.
class ProgramHelp : public dlgtest::DialogTest {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test walks topics that were
    // not loaded.
    void SetUp() override {
        DialogTest::SetUp();
        int driver = graph::VGA, mode = graph::VGAMed;
        GrOpen(driver, mode, OPTIGRAD_DATA_DIR);
        GrHelpInit();
        ASSERT_EQ(LoadHelpFile(std::string(OPTIGRAD_DATA_DIR) + "/optigrad.hlp"), 0);
    }
    void TearDown() override {
        HelpDone();
        DialogTest::TearDown();
    }
};

TEST_F(ProgramHelp, EveryTopicIsReachedFromTheContentsByJumpsAlone) {
    void* p = nullptr;
    GetPtrVMM(p, Help().HelpData);
    const auto* b = static_cast<const unsigned char*>(p);
    const int32_t count = static_cast<int32_t>(b[16] | b[17] << 8 | b[18] << 16 | b[19] << 24);
    // Maps each topic number to its name, still in code page 866, as read directly from the entry
    // table. It is the full list the walk is compared with.
    std::map<int32_t, std::string> all;
    for (int32_t i = 0; i < count; ++i) {
        GetPtrVMM(p, Help().HelpData);
        const auto* e = static_cast<const unsigned char*>(p) + 256 + 44 * i;
        all[static_cast<int32_t>(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24)] =
            std::string(reinterpret_cast<const char*>(e + 13), e[12]);
    }
    ASSERT_EQ(cp866::ToUtf8(all[1]), "Содержание");
    // The jumps the help window follows: lines "~name~" of the shown text.
    std::set<int32_t> reached{1};
    // Topics found but not yet read. A topic is queued only when its insertion into `reached` is
    // new, so links that lead back, such as to the contents, cannot make the walk endless.
    std::vector<int32_t> todo{1};
    while (!todo.empty()) {
        const int32_t topic = todo.back();
        todo.pop_back();
        TListHead* lines = nullptr;
        ASSERT_EQ(LoadTopic(topic, lines), 0);
        for (int32_t n = 1; lines && n <= lines->Count; ++n) {
            std::string name;
            if (!JumpLinkName(ListGetStr(lines, n), name)) continue;
            THelpEntry e;
            // A jump whose name finds no topic ends the test here, with the name in the message.
            ASSERT_EQ(FindHelpByName(name, e), 0) << cp866::ToUtf8(name);
            if (reached.insert(e.topic).second) todo.push_back(e.topic);
        }
        ListDispose(lines);
    }
    for (const auto& [topic, name] : all)
        EXPECT_TRUE(reached.count(topic)) << topic << " " << cp866::ToUtf8(name);
}

// The same walk in the help window itself: from the contents, Down to each jump
// on the way and Enter, until the topic's window title shows; then Esc back out.
TEST_F(ProgramHelp, TheHelpWindowReachesEveryTopicFromTheContents) {
    struct Path {
        std::vector<int32_t> lines;  // the jump line taken in each topic on the way
    };
    // Topics are taken from the front of the queue, so the walk is breadth-first and the first
    // path stored for a topic has the fewest jumps. Later paths to it are ignored.
    std::map<int32_t, Path> paths{{1, {}}};
    std::vector<int32_t> todo{1};
    while (!todo.empty()) {
        const int32_t topic = todo.front();
        todo.erase(todo.begin());
        TListHead* lines = nullptr;
        ASSERT_EQ(LoadTopic(topic, lines), 0);
        for (int32_t n = 1; lines && n <= lines->Count; ++n) {
            std::string name;
            THelpEntry e;
            if (!JumpLinkName(ListGetStr(lines, n), name) || FindHelpByName(name, e) != 0) continue;
            if (paths.count(e.topic)) continue;
            Path p = paths[topic];
            p.lines.push_back(n + 2);  // the window heads the text with the name and a blank
            paths[e.topic] = p;
            todo.push_back(e.topic);
        }
        ListDispose(lines);
    }
    // Keeps the loop below from passing with hardly anything to check.
    ASSERT_GT(paths.size(), 30u);
    for (const auto& [topic, path] : paths) {
        std::string script;
        for (int32_t line : path.lines) {
            for (int32_t i = 1; i < line; ++i) script += "key Down\n";
            script += "key Enter\n";
        }
        // One Esc more than there are jumps: one for each topic opened on the way and one for the
        // contents.
        for (size_t i = 0; i <= path.lines.size(); ++i) script += "key Esc\n";
        std::set<std::string> titles;  // the names heading the topics shown
        // Runs while the dialog waits for input and records the first line of the topic in the top
        // window. It also sees the topics passed through, so the check below looks for the target
        // among them.
        dlgtest::WhileWaiting() = [&] {
            WindowRec* top = WinAt(WinsMan().WinList.Count());
            const int slot = top ? WinDrawIndex(top->Core, RedrawViewer) : 0;
            if (slot < 1 || top->Core.DataType[slot - 1] != ListAttachment) return;
            auto* shown = static_cast<TListHead*>(top->Core.Data[slot - 1]);
            if (shown->Count >= 1) titles.insert(ListGetStr(shown, 1));
        };
        UseScript(script);
        // The same count after ShowHelp shows that the Esc keys closed every window the script
        // opened.
        const int before = WinsMan().WinList.Count();
        EXPECT_TRUE(ShowHelp(1));
        EXPECT_TRUE(titles.count(HelpTopicTitle(topic)))
            << "topic " << topic << " " << cp866::ToUtf8(HelpTopicTitle(topic));
        EXPECT_EQ(WinsMan().WinList.Count(), before) << "topic " << topic << ": Esc back out";
        // The hook holds references to this iteration's `titles`, so it must be cleared before
        // that goes out of scope.
        dlgtest::WhileWaiting() = nullptr;
    }
}

TEST_F(ProgramHelp, EveryLineFitsTheHelpWindowInTheHelpFont) {
    const int width = std::min<int>(graph::GetMaxX(), GrHelp().HelpWidth);
    const int height = graph::GetMaxY() * 8 / 10;
    uint32_t w =
        WinCreate(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), "", "", wsFull);
    WinOpen(w);
    WinSelect(w);
    // Read while the window is open and selected, so it describes the window's own drawing area,
    // not the screen.
    const int client = GrMaxViewX();
    // GrTextWidth measures in the current font, so the help font must be set before the loop.
    GrSetFont(GrLayer().Fonts.Help.Font, 0, GrLayer().Fonts.Help.Size);
    int widest = 0;
    std::string widestLine;
    const int32_t count = [] {
        void* p = nullptr;
        GetPtrVMM(p, Help().HelpData);
        const auto* b = static_cast<const unsigned char*>(p);
        return static_cast<int32_t>(b[16] | b[17] << 8 | b[18] << 16 | b[19] << 24);
    }();
    ASSERT_GT(count, 10);
    for (int32_t i = 0; i < count; ++i) {
        // Fetched anew in each round, so nothing depends on the address staying valid across
        // LoadTopic.
        void* p = nullptr;
        GetPtrVMM(p, Help().HelpData);
        const auto* b = static_cast<const unsigned char*>(p) + 256 + 44 * i;
        const int32_t topic = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
        TListHead* lines = nullptr;
        ASSERT_EQ(LoadTopic(topic, lines), 0);
        // Measures the text as loaded, with inclusions resolved, so a line is checked in every
        // topic that shows it.
        for (int32_t n = 1; lines && n <= lines->Count; ++n) {
            const std::string line = ListGetStr(lines, n);
            if (GrTextWidth(line) > widest) {
                widest = GrTextWidth(line);
                widestLine = cp866::ToUtf8(line);
            }
        }
        ListDispose(lines);
    }
    WinRelease(w);
    WinClose(w);
    // Printed on success as well, to show how much room is left before a longer line would fail.
    std::printf("help: widest line %d of %d pixels: %s\n", widest, client, widestLine.c_str());
    EXPECT_LE(widest, client) << widestLine;
}

}  // namespace
