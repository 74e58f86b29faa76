// The program from start to exit, run headless on the scripts in scripts/: what
// the user sees in the viewer, what is printed and written to files, the settings
// file written at exit, and how each way of ending the program ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/netspool.h"
#include "gdi/mouse.h"
#include "support/cp866.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Picture;
using e2e::Session;

constexpr uint8_t ViewerInk = 8;  // the viewer's text colour on the white main window
constexpr uint8_t PromptInk = 8;  // prompts and edit fields

const std::vector<std::string> DefaultMaximum = {};  // gradtable's defaults: the F5 request
const std::vector<std::string> DefaultMaximum4 = {"--layout", "4"};

std::string Script(const std::string& name) {
    return e2e::ReadFile(std::string(E2E_SCRIPT_DIR) + "/" + name);
}

std::string Shot(const Session& s, const std::string& name) {
    return s.Shots() + "/" + name + ".png";
}

Picture LoadShot(const Session& s, const std::string& name) {
    Picture p;
    EXPECT_TRUE(e2e::LoadPicture(Shot(s, name), p)) << "no picture " << name;
    return p;
}

// What an edit field shows of its text for certain: the text cursor stands on the
// first cell.
std::string FieldText(const std::string& text) {
    return text.substr(1);
}

// Fails unless the run ended by itself with status 0 (no script exhaustion, no
// kill). A step that should end the program but does not shows up as the script
// running out: the program then waits for input after the last step.
void ExpectNormalEnd(const e2e::RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.errText;
    EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
}

// The viewer's page on the picture is the start of the table, line by line, in
// every column the window shows.
void ExpectViewerShowsTable(const Picture& p, const std::vector<std::string>& table) {
    ASSERT_FALSE(table.empty());
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::FindText(p, table[0].substr(0, 12), ViewerInk, x, y))
        << "the first table line is not on the screen: " << cp866::ToUtf8(table[0]);
    const int columns = e2e::MatchingCells(p, x, y, table[0], ViewerInk);
    ASSERT_GE(columns, 60) << "only " << columns << " columns of the first line are shown";
    std::size_t shown = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int rowY = y + 8 * static_cast<int>(i);
        const std::string& line = table[i];
        const int wanted = std::min<int>(columns, static_cast<int>(line.size()));
        const int matched = e2e::MatchingCells(p, x, rowY, line, ViewerInk);
        if (matched == 0 && i > 0) break;  // below the window's client area
        EXPECT_EQ(matched, wanted) << "line " << i + 1 << ": " << cp866::ToUtf8(line);
        ++shown;
    }
    EXPECT_GE(shown, std::min<std::size_t>(table.size(), 20)) << "the page holds too few lines";
}

// Whether two pictures agree on a rectangle.
bool SameArea(const Picture& a, const Picture& b, int x1, int y1, int x2, int y2) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

// The same but for the mouse cursor: every pixel that differs lies in one 16x16
// square.
bool SameAreaButTheCursor(const Picture& a, const Picture& b, int x1, int y1, int x2, int y2) {
    if (a.width != b.width || a.height != b.height) return false;
    int left = x2 + 1, right = x1 - 1, top = y2 + 1, bottom = y1 - 1;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right - left < 16 && bottom - top < 16;
}

// The middle of the screen, where the message boxes open.
bool SameMiddle(const Picture& a, const Picture& b) {
    return SameArea(a, b, a.width / 4, a.height / 3, a.width * 3 / 4, a.height * 2 / 3);
}

// A function longer than the dialog lets anyone type, given on the command line, is
// computed whole when F5 accepts it as it is offered.
TEST(TypicalRequest, ALongFunctionFromTheCommandLineIsComputedWhole) {
    const std::string function =
        "F=-x1^2-x2^2-x3^2-x4^2+x1*x2+0.5*x3*x4+5*x1-7*x2+11*x3-13*x4+17-x1*x3";
    ASSERT_GT(function.size(), 60u);
    Session s;
    ExpectNormalEnd(s.Run(Script("typical.txt"), {function}));
    ExpectViewerShowsTable(LoadShot(s, "viewer"), e2e::GradtableLines({function}));
}

TEST(TypicalRequest, TheViewerShowsTheTableOfTheDefaultMaximum) {
    Session s;
    const e2e::RunResult r = s.Run(Script("typical.txt"));
    ExpectNormalEnd(r);
    int x = 0, y = 0;
    uint8_t ink = 0;
    // The text shown at start is offered as it is given; only an accepted text is
    // upper-cased.
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "objective"),
                                         FieldText("F=3+2*x1+12*x2-x1^2-2*x2^2"), x, y, ink))
        << "the objective dialog does not offer the default objective";
    EXPECT_EQ(ink, 15) << "the proposal is shown selected, in white on dark";
    EXPECT_TRUE(
        e2e::FindText(LoadShot(s, "point"), "Введите координаты точки x  : "_cp, PromptInk, x, y));
    ExpectViewerShowsTable(LoadShot(s, "viewer"), e2e::GradtableLines(DefaultMaximum));
}

TEST(ResultsSubmenu, ShowsTheLastRequestForTwoAndForFourVariables) {
    Session s;
    ExpectNormalEnd(s.Run(Script("results.txt")));
    ExpectViewerShowsTable(LoadShot(s, "view2"), e2e::GradtableLines(DefaultMaximum));
    ExpectViewerShowsTable(LoadShot(s, "view4"), e2e::GradtableLines(DefaultMaximum4));
}

TEST(ResultsSubmenu, BeforeAnyRequestShowsTheFunctionGivenAtStart) {
    Session s;
    ExpectNormalEnd(s.Run(Script("results_first.txt")));
    // The summary names the function as it was given, not upper-cased.
    std::vector<std::string> expected = e2e::GradtableLines(DefaultMaximum);
    for (std::string& line : expected) {
        const std::size_t at = line.find("F=3+2*X1+12*X2-X1^2-2*X2^2");
        if (at != std::string::npos) line.replace(at, 26, "F=3+2*x1+12*x2-x1^2-2*x2^2");
    }
    ExpectViewerShowsTable(LoadShot(s, "view2"), expected);

    // A start text that does not parse is no function: nothing is computed.
    Session bad;
    ExpectNormalEnd(bad.Run(Script("results_first.txt"), {"F=3+Q*X1"}));
    int x = 0, y = 0;
    uint8_t ink = 0;
    const Picture shot = LoadShot(bad, "view2");
    EXPECT_TRUE(e2e::FindTextInAnyColour(shot, "Ошибка !"_cp, x, y, ink))
        << "no notice that there is no function yet";
    const std::vector<std::string> table = e2e::GradtableLines(DefaultMaximum);
    ASSERT_FALSE(table.empty());
    EXPECT_FALSE(e2e::FindText(shot, table[0].substr(0, 12), ViewerInk, x, y))
        << "a table is shown";
}

// The plot window's client area on a shot: its top-left corner from the view's
// title (drawn at 4, 2 of the client area), its size from the white background
// that runs along its top row and left column.
bool FindPlotClient(const Picture& p, const std::string& title, int& x, int& y, int& w, int& h) {
    int tx = 0, ty = 0;
    if (!e2e::FindText(p, title, 0, tx, ty)) return false;
    x = tx - 4;
    y = ty - 2;
    for (w = 0; x + w < p.width && p.At(x + w, y) == 15;) ++w;
    for (h = 0; y + h < p.height && p.At(x, y + h) == 15;) ++h;
    return w > 0 && h > 0;
}

// The window's picture equals gradtable's for the same search at the same size.
void ExpectPlotLikeGradtable(const Session& s, const Picture& shot, const std::string& title,
                             const std::string& view) {
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(FindPlotClient(shot, title, x, y, w, h)) << view;
    EXPECT_GT(w, 500);
    EXPECT_GT(h, 200);
    const std::string png = s.Home() + "/gradtable-" + view + ".png";
    const std::string command = std::string(GRADTABLE_PATH) + " --plot '" + png + "' --plot-view " +
                                view + " --plot-size " + std::to_string(w) + "x" +
                                std::to_string(h) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Picture want;
    ASSERT_TRUE(e2e::LoadPicture(png, want));
    int differ = 0;
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) differ += shot.At(x + xx, y + yy) != want.At(xx, yy);
    EXPECT_EQ(differ, 0) << view << " at " << x << ", " << y << " size " << w << "x" << h;
}

TEST(ResultsSubmenu, ThePlotShowsTheMapAndFByPassAsGradtableDrawsThem) {
    Session s;
    ExpectNormalEnd(s.Run(Script("plot.txt")));
    ExpectPlotLikeGradtable(s, LoadShot(s, "map"), "Линии уровня F(x1, x2)"_cp, "map");
    ExpectPlotLikeGradtable(s, LoadShot(s, "passes"), "F по проходам"_cp, "f");
    // F1 shows the plot's help over the window; closing it leaves the picture
    // as it was.
    const Picture passes = LoadShot(s, "passes"), help = LoadShot(s, "help");
    ASSERT_EQ(passes.pixels.size(), help.pixels.size());
    std::size_t covered = 0;
    for (std::size_t i = 0; i < passes.pixels.size(); ++i)
        covered += passes.pixels[i] != help.pixels[i];
    EXPECT_GT(covered, 20000u) << "no help window over the plot";
    ExpectPlotLikeGradtable(s, LoadShot(s, "uncovered"), "F по проходам"_cp, "f");
    // Closed: the main window with the request's table is back.
    ExpectViewerShowsTable(LoadShot(s, "closed"), e2e::GradtableLines(DefaultMaximum));
}

TEST(Mouse, ThePlotWindowIsMaximisedRestoredMovedAndClosed) {
    Session s;
    ExpectNormalEnd(s.Run(Script("plot_mouse.txt"), {}, {"OPTIGRAD_MOUSE=1"}));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(FindPlotClient(LoadShot(s, "maximised"), "Линии уровня F(x1, x2)"_cp, x, y, w, h));
    EXPECT_GT(w, 610) << "not maximised";
    ExpectPlotLikeGradtable(s, LoadShot(s, "maximised"), "Линии уровня F(x1, x2)"_cp, "map");
    ExpectPlotLikeGradtable(s, LoadShot(s, "restored"), "Линии уровня F(x1, x2)"_cp, "map");
    ASSERT_TRUE(FindPlotClient(LoadShot(s, "restored"), "Линии уровня F(x1, x2)"_cp, x, y, w, h));
    EXPECT_LT(w, 600) << "not restored";
    int mx = 0, my = 0;
    ASSERT_TRUE(FindPlotClient(LoadShot(s, "moved"), "Линии уровня F(x1, x2)"_cp, mx, my, w, h));
    EXPECT_EQ(mx - x, 10) << "not moved";
    EXPECT_EQ(my - y, 5) << "not moved";
    ExpectPlotLikeGradtable(s, LoadShot(s, "moved"), "Линии уровня F(x1, x2)"_cp, "map");
    ExpectViewerShowsTable(LoadShot(s, "closed"), e2e::GradtableLines(DefaultMaximum));
}

TEST(ResultsSubmenu, ThePlotBeforeAnyRequestDrawsTheStartFunctionOrSaysThereIsNone) {
    Session s;
    // Given as gradtable writes it, so that the pictures' captions agree too.
    ExpectNormalEnd(s.Run(Script("plot_first.txt"), {"F=3+2*X1+12*X2-X1^2-2*X2^2"}));
    ExpectPlotLikeGradtable(s, LoadShot(s, "map"), "Линии уровня F(x1, x2)"_cp, "map");

    Session bad;
    ExpectNormalEnd(bad.Run(Script("plot_first.txt"), {"F=3+Q*X1"}));
    int x = 0, y = 0;
    uint8_t ink = 0;
    const Picture shot = LoadShot(bad, "map");
    EXPECT_TRUE(e2e::FindTextInAnyColour(shot, "Ошибка !"_cp, x, y, ink))
        << "no notice that there is no function yet";
    EXPECT_FALSE(e2e::FindText(shot, "Линии уровня"_cp, 0, x, y)) << "a plot is shown";
}

TEST(ResultsSubmenu, PrintsBothTablesEachFollowedByTwoEmptyLines) {
    Session s;
    ExpectNormalEnd(s.Run(Script("print.txt")));
    const std::string expected =
        e2e::GradtableOutput(DefaultMaximum) + e2e::GradtableOutput(DefaultMaximum4);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(e2e::ReadFile(s.PrinterFile()), expected);
}

TEST(HelpSubmenu, WithoutHelpDataATopicShowsTheNoHelpBoxAndResultsOpensTheResultsSubmenu) {
    Session help(e2e::DataFolder::WithoutHelp), results;
    ExpectNormalEnd(help.Run(Script("about.txt")));
    ExpectNormalEnd(results.Run(Script("results.txt")));
    const Picture start = LoadShot(help, "help");
    EXPECT_FALSE(SameMiddle(start, LoadShot(help, "nohelp"))) << "no box for a topic without text";
    // The results submenu, opened from the help submenu and from the menu bar.
    EXPECT_TRUE(
        SameArea(LoadShot(help, "results"), LoadShot(results, "results"), 92, 22, 348, 120));
}

TEST(ResultsSubmenu, ASaveAfterAPrintStartsTheFileSelectorFromAllFiles) {
    Session s;
    ExpectNormalEnd(s.Run(Script("print_then_save.txt")));
    EXPECT_EQ(e2e::ReadFile(s.PrinterFile()), e2e::GradtableOutput(DefaultMaximum));
    const std::string folder = s.Home().substr(s.Home().rfind('/'));
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "filesel"), folder + "/*.*", x, y, ink))
        << "the listing is not of " << folder << "/*.*";
    EXPECT_FALSE(e2e::FileExists(s.Home() + "/PRN")) << "the printer's name became a file";
}

TEST(PointEntry, ATextThatIsNoNumberIsAskedAgainAndReadsAsZero) {
    Session s;
    ExpectNormalEnd(s.Run(Script("bad_number.txt")));
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "notice"), "Ошибка !"_cp, x, y, ink))
        << "no notice that the text is not a number";
    EXPECT_FALSE(e2e::FindTextInAnyColour(LoadShot(s, "again"), "Ошибка !"_cp, x, y, ink));
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "again"), FieldText("0.00"), x, y, ink))
        << "the field does not show 0.00 again";
    EXPECT_FALSE(e2e::FindTextInAnyColour(LoadShot(s, "again"), "abc", x, y, ink));
    ExpectViewerShowsTable(LoadShot(s, "viewer"), e2e::GradtableLines({"--start", "0,1,1,1"}));
}

TEST(PointEntry, TypedNumbersReplaceTheProposalAndADecimalCommaIsAPoint) {
    Session s;
    ExpectNormalEnd(s.Run(Script("typed_numbers.txt")));
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "x2"), FieldText("1.00"), x, y, ink));
    EXPECT_EQ(ink, 15) << "the proposed value is shown selected";
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "step"), "Ошибка !"_cp, x, y, ink))
        << "a step of -1 is not refused with a notice";
    EXPECT_FALSE(e2e::FindTextInAnyColour(LoadShot(s, "again"), "Ошибка !"_cp, x, y, ink));
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "again"), FieldText("-1"), x, y, ink))
        << "the step field is not offered again";
    // x1 = 1,5 read as 1.5; "10" typed over the proposal 1.00 is 10, not 1000.
    ExpectViewerShowsTable(LoadShot(s, "viewer"),
                           e2e::GradtableLines({"--start", "1.5,10,1,1", "--step", "0.2"}));
}

TEST(ObjectiveEntry, ALongFunctionScrollsInItsFieldAndIsReadWhole) {
    const std::string objective = "F=-x1^2-2*x2^2-x3^2-x4^2+2*x1+4*x2+6*x3+8*x4-0.5*x1*x2+1.255";
    ASSERT_EQ(objective.size(), 60u);
    Session s;
    ExpectNormalEnd(s.Run(Script("long_objective.txt"), {}, {}, {{"@OBJECTIVE@", objective}}));
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "end"), objective.substr(40, 19), x, y, ink))
        << "the end of the text is not shown while the cursor is there";
    EXPECT_FALSE(e2e::FindTextInAnyColour(LoadShot(s, "end"), objective.substr(0, 10), x, y, ink));
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "home"), FieldText(objective.substr(0, 30)), x,
                                         y, ink))
        << "Home does not bring the start of the text back";
    ExpectViewerShowsTable(LoadShot(s, "viewer"), e2e::GradtableLines({objective}));
}

TEST(PointEntry, EscapeAtTheThirdCoordinateKeepsTheStartPoint) {
    Session s;
    ExpectNormalEnd(s.Run(Script("cancel_point.txt")));
    ExpectViewerShowsTable(LoadShot(s, "view2"), e2e::GradtableLines(DefaultMaximum));
}

struct SaveCase {
    const char* name;
    const char* script;
    const char* before;  // contents of the file before the run; nullptr = no file
    friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

class Saving : public ::testing::TestWithParam<SaveCase> {};

TEST_P(Saving, TheFileHoldsExactlyTheNewTable) {
    const SaveCase& c = GetParam();
    Session s;
    const std::string target = s.Home() + "/result.txt";
    if (c.before) std::ofstream(target, std::ios::binary) << c.before;
    ExpectNormalEnd(s.Run(Script(c.script)));
    EXPECT_EQ(e2e::ReadFile(target), e2e::GradtableOutput(DefaultMaximum));
}

INSTANTIATE_TEST_SUITE_P(
    FileSelector, Saving,
    ::testing::Values(SaveCase{"IntoANewFile", "save_new.txt", nullptr},
                      SaveCase{"OverAnOldOneErased", "save_over.txt", "an old table\r\n\r\n"}),
    [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

// A person at the keyboard pauses between keys; the program reads each key when
// it asks for input, so the pauses (shorter than, as long as and longer than the
// flash of a chosen item) change nothing.
TEST(Pauses, AWaitAfterEveryKeyGivesTheSameResultFile) {
    for (const int ms : {30, 100, 250}) {
        std::string script;
        std::istringstream in(Script("save_new.txt"));
        for (std::string line; std::getline(in, line);) {
            script += line + "\n";
            if (line.rfind("key ", 0) == 0 || line.rfind("text ", 0) == 0)
                script += "wait " + std::to_string(ms) + "\n";
        }
        Session s;
        ExpectNormalEnd(s.Run(script));
        EXPECT_EQ(e2e::ReadFile(s.Home() + "/result.txt"), e2e::GradtableOutput(DefaultMaximum))
            << "with " << ms << " ms after every key";
    }
}

// A file the user may not write is refused, with the program's own messages, and
// stays as it was; root writes every file, so this holds for an ordinary user.
TEST(Saving, AFileTheUserCannotWriteIsRefusedAndKept) {
    if (e2e::ProgramRunsAsRoot()) GTEST_SKIP() << "root may write every file";
    Session s;
    const std::string target = s.Home() + "/result.txt";
    std::ofstream(target, std::ios::binary) << "an old table\r\n";
    std::string script = Script("save_over.txt");
    const std::string erase = "text с\n";
    // "ОТМЕНИТЬ" in the write-error question, then the notice that nothing was saved.
    script.replace(script.find(erase), erase.size(), erase + "shot refused\ntext о\nkey Enter\n");
    // Read-only for its owner, the user the harness hands the home folder to.
    ::chmod(target.c_str(), 0444);
    const e2e::RunResult r = s.Run(script);
    ExpectNormalEnd(r);
    EXPECT_EQ(e2e::ReadFile(target), "an old table\r\n");
    const Picture p = LoadShot(s, "refused");
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(p, "Запись"_cp, x, y, ink)) << "the write-error box";
}

// Saving through a link writes the file the link leads to, and the question about
// the old file names that file.
TEST(Saving, ThroughALinkTheQuestionNamesItsTargetAndTheTargetGetsTheTable) {
    Session s;
    const std::string real = s.Home() + "/real.txt";
    std::ofstream(real, std::ios::binary) << "an old table\r\n";
    ::symlink(real.c_str(), (s.Home() + "/result.txt").c_str());
    ExpectNormalEnd(s.Run(Script("save_over.txt")));
    const Picture p = LoadShot(s, "overwrite");
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(p, "Внимание!"_cp, x, y, ink)) << "the question";
    EXPECT_EQ(e2e::ReadFile(real), e2e::GradtableOutput(DefaultMaximum));
    struct stat st {};
    EXPECT_EQ(::lstat((s.Home() + "/result.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
}

// A link that another user put in a shared sticky folder (as /tmp is) is not
// followed: the box says whose link it is, and nothing is written.
TEST(Saving, ALinkOfAnotherUserInASharedFolderIsRefusedAndNothingIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    Session s;
    // Outside the home folder, which the harness hands whole to the program's user.
    char tmpl[] = "/tmp/optigrad-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string shared = tmpl;
    ::chmod(shared.c_str(), 01777);
    const std::string precious = s.Home() + "/precious.txt";
    std::ofstream(precious, std::ios::binary) << "precious\n";
    ::chmod(precious.c_str(), 0666);
    const std::string link = shared + "/result.txt";
    ASSERT_EQ(::symlink(precious.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65533, 65533), 0);  // neither the program's user nor root
    std::string script = Script("save_over.txt");
    const std::string name = "@HOME@/result.txt\n";
    script.replace(script.find(name), name.size(), link + "\n");
    // The box has no "СТЕРЕТЬ СТАРЫЙ" to take the "с" the script types: Escape
    // leaves it, then the notice that nothing was saved.
    const std::string erase = "text с\n";
    script.replace(script.find(erase), erase.size(),
                   "text с\nkey Esc\nshot cancelled\nkey Enter\n");
    ExpectNormalEnd(s.Run(script));
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "overwrite"), "Внимание!"_cp, x, y, ink));
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "cancelled"), "Запись"_cp, x, y, ink))
        << "the cancelled notice";
    EXPECT_EQ(e2e::ReadFile(precious), "precious\n");
    ::unlink(link.c_str());
    ::rmdir(shared.c_str());
}

TEST(ParseError, RetryShowsTheQuestionAgainAndCancelGoesOnToThePoint) {
    Session s;
    ExpectNormalEnd(s.Run(Script("parse_error.txt")));
    const Picture first = LoadShot(s, "error1"), second = LoadShot(s, "error2");
    EXPECT_TRUE(SameMiddle(first, second)) << "the retried text is not rejected the same way";
    int fx = 0, fy = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "retry"), FieldText("F=3+Q*X1"), fx, fy, ink))
        << "the input is not offered again with the rejected text";
    const Picture entry = LoadShot(s, "entry");
    EXPECT_FALSE(SameMiddle(first, entry)) << "the error question stayed on the screen";
    int x = 0, y = 0;
    EXPECT_TRUE(e2e::FindText(entry, "Введите координаты точки x  : "_cp, PromptInk, x, y));
}

TEST(SmallStep, StoppingAtTheWarningShowsNoTable) {
    // gradtable stops at the same warning; its table would start with this header.
    const std::vector<std::string> table = e2e::GradtableLines(DefaultMaximum);
    ASSERT_FALSE(table.empty());
    Session s;
    ExpectNormalEnd(s.Run(Script("small_step.txt")));
    const Picture warning = LoadShot(s, "warning"), after = LoadShot(s, "after");
    EXPECT_FALSE(SameMiddle(warning, after)) << "the warning stayed on the screen";
    int x = 0, y = 0;
    EXPECT_FALSE(e2e::FindText(after, table[0].substr(0, 12), ViewerInk, x, y))
        << "a table was shown after stopping";
    EXPECT_TRUE(e2e::FindText(after, "Введите начальный шаг h ="_cp, PromptInk, x, y));
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    std::string offered;    // the objective the dialog shows
    std::string letter;     // of the button: "н" minimum, "к" maximum
    std::string direction;  // the same for gradtable
    friend void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, TheFirstParameterIsTheObjectiveUnlessItIsASwitch) {
    const CommandLineCase& c = GetParam();
    Session s;
    ExpectNormalEnd(s.Run(Script("command_line.txt"), c.args, {}, {{"@BUTTON@", c.letter}}));
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "objective"), FieldText(c.offered), x, y, ink))
        << "the dialog does not offer " << c.offered;
    ExpectViewerShowsTable(LoadShot(s, "viewer"), e2e::GradtableLines({c.offered, c.direction}));
}

INSTANTIATE_TEST_SUITE_P(
    Objective, CommandLine,
    ::testing::Values(
        CommandLineCase{"Given", {"F=x1^2+x2^2"}, "F=x1^2+x2^2", "н", "--min"},
        CommandLineCase{"OnlySwitches", {"/NoMouse"}, "F=3+2*x1+12*x2-x1^2-2*x2^2", "к", "--max"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& param) {
        return std::string(param.param.name);
    });

// A function longer than the 79 characters the objective holds is refused, not
// cut: cut after "+0.25*X2*X" it would read as 0.25*x2 and another function
// would be computed.
TEST(StartObjective, AFunctionTooLongToKeepIsRefusedWithANoticeNotCut) {
    const std::string function =
        "F=-x1^2-x2^2-x3^2-x4^2+x1*x2+0.5*x3*x4+5*x1-7*x2+11*x3-13*x4+17-x1*x3+0.25*x2*x4-0.125*"
        "x1*x4+1";
    ASSERT_GT(function.size(), 79u);
    Session s;
    ExpectNormalEnd(s.Run(Script("long_start.txt"), {function}));
    int x = 0, y = 0;
    uint8_t ink = 0;
    // The boxes' own text is not in the 8x8 font; their title is.
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "start"), "Ошибка !"_cp, x, y, ink))
        << "no notice at start that the function is refused";

    const Picture results = LoadShot(s, "view4");
    EXPECT_TRUE(e2e::FindTextInAnyColour(results, "Ошибка !"_cp, x, y, ink))
        << "the results do not say that there is no function";
    const std::vector<std::string> cut =
        e2e::GradtableLines({function.substr(0, 79), "--layout", "4"});
    ASSERT_FALSE(cut.empty());
    EXPECT_FALSE(e2e::FindText(results, cut[0].substr(0, 12), ViewerInk, x, y))
        << "a table is shown";
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "objective"),
                                         FieldText("F=3+2*x1+12*x2-x1^2-2*x2^2"), x, y, ink))
        << "the dialog does not offer the default objective";
}

// Every key of the settings file, in the order it is written.
const std::vector<std::pair<std::string, std::string>> SettingsKeys = {
    {"Пользователь", "Файл конфигурации"},
    {"Каталоги", "Картинки"},
    {"VMM", "HaltOnMemError"},
    {"VMM", "MsgOnMemError"},
    {"VMM", "MinReserve"},
    {"VMM", "ReservedMemory"},
    {"VMM", "UseXMS"},
    {"GDI", "SaveBack"},
    {"GDI", "ReDrawAll"},
    {"GDI", "UsePages"},
    {"Звук", "Звук"},
    {"Звук", "Длительность"},
    {"Звук", "Частота"},
    {"Screen", "ClearColor"},
    {"Screen", "DoPattern"},
    {"Шрифты", "Пропорциональные шрифты"},
    {"Шрифты", "Шрифт просмотра"},
    {"Шрифты", "Шрифт помощи"},
    {"Шрифты", "Шрифт редактора"},
    {"Шрифты", "Шрифт меню"},
    {"Шрифты", "Шрифт выбора файла"},
    {"Шрифты", "Шрифт диалогов(сообщений)"},
    {"Шрифты", "Шрифт заголовков окон"},
    {"Шрифты", "FontExt"},
    {"Помощь", "Ширина окна"},
    {"Помощь", "Высота окна"},
    {"Помощь", "Пол"},
    {"Помощь", "Заголовок окна"},
    {"Математика", "Точность вывода чисел"},
    {"Принтер", "Тип"},
    {"Принтер", ";Пока поддерживается только Epson"},
    {"Принтер", ";Epson=1"},
    {"Принтер", ";DeskJet=2"},
    {"Принтер", ";LaserJet=3"},
    // The problem kept for the next run.
    {"Задача", "Функция"},
    {"Задача", "x1"},
    {"Задача", "x2"},
    {"Задача", "x3"},
    {"Задача", "x4"},
    {"Задача", "Точность E"},
    {"Задача", "Шаг h"},
    {"Задача", "Искать"},
};

TEST(Exit, NoAndEscapeReturnToTheMenuAndYesEndsWritingEverySetting) {
    Session s;
    ExpectNormalEnd(s.Run(Script("exit.txt")));
    const Picture start = LoadShot(s, "start");
    EXPECT_FALSE(SameMiddle(start, LoadShot(s, "question"))) << "no exit question";
    EXPECT_TRUE(SameMiddle(start, LoadShot(s, "after_no"))) << "\"Нет\" left the box on the screen";
    EXPECT_TRUE(SameMiddle(start, LoadShot(s, "after_esc"))) << "Esc left the box on the screen";

    const std::string ini = e2e::ReadFile(s.IniFile());
    ASSERT_FALSE(ini.empty()) << "no settings file at " << s.IniFile();
    EXPECT_EQ(e2e::IniKeys(ini), SettingsKeys);
    const std::pair<std::pair<const char*, const char*>, const char*> values[] = {
        {{"Звук", "Длительность"}, "5"}, {{"Screen", "ClearColor"}, "15"},
        {{"Screen", "DoPattern"}, "No"}, {{"GDI", "SaveBack"}, "Yes"},
        {{"GDI", "ReDrawAll"}, "No"},    {{"Математика", "Точность вывода чисел"}, "0.0001"},
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(e2e::IniValue(ini, key.first, key.second), value)
            << key.first << "/" << key.second;
    const std::string self = e2e::IniValue(ini, "Пользователь", "Файл конфигурации");
    EXPECT_NE(self.find("SAVE/standard.ini"), std::string::npos) << self;
}

TEST(Mouse, ClicksChooseMenuItemsAndTheExitButton) {
    Session mouse, keys;
    ExpectNormalEnd(mouse.Run(Script("mouse.txt"), {}, {"OPTIGRAD_MOUSE=1"}));
    ExpectNormalEnd(keys.Run(Script("exit.txt")));
    // The pictures have the mouse cursor in them, on the highlighted item.
    Session results;
    ExpectNormalEnd(results.Run(Script("results.txt")));
    EXPECT_TRUE(SameAreaButTheCursor(LoadShot(mouse, "results"), LoadShot(results, "results"), 92,
                                     22, 348, 120))
        << "the click did not open the results submenu";
    EXPECT_TRUE(SameAreaButTheCursor(LoadShot(mouse, "question"), LoadShot(keys, "question"), 200,
                                     115, 440, 170))
        << "the click did not ask the exit question";
    EXPECT_FALSE(e2e::FileExists(Shot(mouse, "never"))) << "the click on \"Да\" did not end";
}

TEST(Mouse, ClicksScrollAndCloseTheResultTableAndCloseTheVersionBox) {
    Session mouse, about;
    ExpectNormalEnd(mouse.Run(Script("mouse_viewer.txt"), {}, {"OPTIGRAD_MOUSE=1"}));
    ExpectNormalEnd(about.Run(Script("about.txt")));
    std::vector<std::string> table = e2e::GradtableLines(DefaultMaximum);
    ExpectViewerShowsTable(LoadShot(mouse, "viewer"), table);
    ASSERT_FALSE(table.empty());
    table.erase(table.begin());
    ExpectViewerShowsTable(LoadShot(mouse, "scrolled"), table);
    // Inside the box, away from the table behind it and from the cursor.
    EXPECT_TRUE(SameArea(LoadShot(mouse, "about"), LoadShot(about, "about"), 200, 120, 440, 230))
        << "the close button did not end the viewer, so F9 opened no version box";
}

TEST(CtrlBreak, TheNinthPressEndsTheProgramNormallyWithTheSettingsSaved) {
    Session s;
    const e2e::RunResult r = s.Run(Script("ctrl_break.txt"));
    ExpectNormalEnd(r);
    EXPECT_TRUE(e2e::FileExists(Shot(s, "after8"))) << "fewer than nine presses ended the program";
    EXPECT_FALSE(e2e::ReadFile(s.IniFile()).empty()) << "the settings were not saved";
}

// F1 in a number field shows its help; once it is closed the field is as it was, its
// cursor in place and no trace of it anywhere else.
TEST(HelpInAField, TheFieldIsAsItWasWhenTheHelpCloses) {
    Session s;
    ExpectNormalEnd(
        s.Run("key F5\nkey Enter\nshot before\nkey F1\nshot help\nkey Esc\nshot after\nkey Esc\n"
              "key Alt+X\ntext д\n"));
    ASSERT_TRUE(e2e::FileExists(Shot(s, "help")));
    EXPECT_TRUE(SameArea(LoadShot(s, "before"), LoadShot(s, "after"), 0, 0, 639, 349));
}

// The help is shown in the help's font, lent by the viewer: a program that ends while
// help is on the screen writes the viewer's own font into its settings.
TEST(HelpFont, AnEndWhileHelpIsShownKeepsTheViewersFontInTheSettings) {
    Session s;
    // The script runs out with help on the screen: the program ends as a closed window does.
    const e2e::RunResult r = s.Run("key F5\nkey F1\nshot help\n");
    EXPECT_NE(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
    ASSERT_TRUE(e2e::FileExists(Shot(s, "help")));
    const std::string ini = cp866::ToUtf8(e2e::ReadFile(s.IniFile()));
    EXPECT_NE(ini.find("Шрифт просмотра=0"), std::string::npos) << ini;
}

TEST(EmergencyKey, AltPauseEndsAtOnceWithoutSavingTheSettings) {
    Session s;
    const e2e::RunResult r = s.Run(Script("emergency.txt"));
    ExpectNormalEnd(r);
    EXPECT_TRUE(e2e::FileExists(Shot(s, "about")));
    EXPECT_FALSE(e2e::FileExists(s.IniFile())) << "the emergency exit saved the settings";
}

TEST(NetworkMessages, AMessageIsShownAndTheReplyGoesBackToItsSender) {
    // The other copy is this test: the same user as the program. The script is read
    // first, while the checkout is surely readable.
    const std::string script = Script("net_reply.txt");
    e2e::AsTheProgramsUser([&script] {
        Session s;
        const std::string spool = s.Home() + "/spool";
        NetSpool peer;  // another copy on the same machine: the first connection
        ASSERT_TRUE(peer.Open(spool));
        ASSERT_EQ(peer.Connection(), 1);
        const int pid = s.Start(script, {}, {"OPTIGRAD_NET=" + spool});
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 2000 && peer.UserOf(2).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(peer.UserOf(2).empty()) << "the program never took a connection";
        EXPECT_EQ(peer.Send(2, "Как дела?"_cp), NetOk);
        std::ofstream(s.Home() + "/sent") << "";
        // The reply is read while its sender still runs: the service names a sender
        // only while it holds its connection.
        NetMessage reply;
        bool replied = false;
        for (int i = 0; i < 2000 && !(replied = peer.Receive(reply)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ofstream(s.Home() + "/read") << "";
        ExpectNormalEnd(s.Finish(pid));

        EXPECT_FALSE(SameMiddle(LoadShot(s, "message"), LoadShot(s, "reply")));
        ASSERT_TRUE(replied) << "no reply came back";
        EXPECT_EQ(reply.senderConn, 2);
        EXPECT_NE(reply.text.find("Привет"_cp), std::string::npos) << cp866::ToUtf8(reply.text);
    });
}

// ---- A search that never converges -------------------------------------------------

// Whether the 16x16 cursor of these masks (16 AND words, 16 XOR words) shows
// somewhere: every pixel the AND mask clears is black or, where the XOR mask is
// set, white.
bool ShowsCursor(const Picture& p, const std::uint16_t* masks) {
    for (int top = 0; top + 16 <= p.height; ++top)
        for (int left = 0; left + 16 <= p.width; ++left) {
            bool all = true;
            for (int row = 0; row < 16 && all; ++row)
                for (int col = 0; col < 16 && all; ++col) {
                    const unsigned bit = 0x8000u >> col;
                    if (masks[row] & bit) continue;
                    all = p.At(left + col, top + row) == ((masks[16 + row] & bit) ? 15 : 0);
                }
            if (all) return true;
        }
    return false;
}

constexpr int HourglassShape = 2;
// The notices' titles (their texts are in the boxes' stroked font).
const std::string TooLongTitle = "Ошибка!"_cp;
const std::string StoppedTitle = "Внимание !"_cp;
const std::vector<std::string> EndlessMaximum = {"F=x1", "--max-rows", "60"};

// Starts the script, waits until the search runs and is held (the script's
// "waitfile @HOME@/go"), and gives the program's own process id.
int StartHeldSearch(Session& s, const std::string& script, int& program,
                    const std::vector<std::string>& env = {}) {
    const int pid = s.Start(Script(script), {}, env);
    program = Session::ProgramPid(pid);
    EXPECT_TRUE(e2e::WaitForFile(Shot(s, "searching"), 20000)) << "the search did not start";
    // The hold begins at the search's next poll, some 20 ms after that picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return pid;
}

void Go(const Session& s) {
    std::ofstream(s.Home() + "/go") << "go";
}

// What an endless search may hold at most: the table's line limit keeps it well under
// 100 MB (without the limit it grew by gigabytes). The sanitizers' shadow memory and
// quarantine come on top in their builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSearchMemoryBoundKb = 1024 * 1024;
#else
constexpr long kSearchMemoryBoundKb = 100 * 1024;
#endif

TEST(EndlessSearch, EscStopsItTheTableIsShownAndTheProgramEndsNormallyInLittleMemory) {
    Session s;
    int program = 0;
    const int pid = StartHeldSearch(s, "endless_search_esc.txt", program, {"OPTIGRAD_MOUSE=1"});
    // Held past half a second, the search shows that it works.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Go(s);
    const e2e::RunResult r = s.Finish(pid);
    ExpectNormalEnd(r);
    // The status line (the bottom 20 lines, in the menu's stroked font) shows the
    // passes and F while the search runs, and its own text again afterwards.
    const Picture searching = LoadShot(s, "searching"), progress = LoadShot(s, "progress");
    const Picture after = LoadShot(s, "after");
    const int statusTop = progress.height - 20, right = progress.width - 1;
    EXPECT_FALSE(SameArea(searching, progress, 0, statusTop, right, progress.height - 1))
        << "no pass count on the status line";
    EXPECT_TRUE(SameArea(searching, after, 0, statusTop, right, progress.height - 1))
        << "the status line was not put back";
    EXPECT_TRUE(ShowsCursor(progress, MouseShapeMasks(HourglassShape))) << "no hourglass";
    EXPECT_FALSE(ShowsCursor(searching, MouseShapeMasks(HourglassShape)));
    EXPECT_FALSE(ShowsCursor(after, MouseShapeMasks(HourglassShape)));
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "notice"), StoppedTitle, x, y, ink));
    // The box has put the pointer onto the viewer; the rows above it are whole.
    const std::vector<std::string> table = e2e::GradtableLines(EndlessMaximum);
    const Picture viewer = LoadShot(s, "viewer");
    ASSERT_TRUE(e2e::FindText(viewer, table[0].substr(0, 12), ViewerInk, x, y));
    const int columns = e2e::MatchingCells(viewer, x, y, table[0], ViewerInk);
    EXPECT_GE(columns, 60);
    for (std::size_t i = 1; i < 15; ++i)
        EXPECT_EQ(e2e::MatchingCells(viewer, x, y + 8 * static_cast<int>(i), table[i], ViewerInk),
                  std::min<int>(columns, static_cast<int>(table[i].size())))
            << cp866::ToUtf8(table[i]);
    EXPECT_GT(r.maxRssKb, 0);
    EXPECT_LT(r.maxRssKb, kSearchMemoryBoundKb) << "peak resident memory in KB";
}

TEST(EndlessSearch, LeftAloneItEndsAtTheTableLimitWithItsNoticeInLittleMemory) {
    Session s;
    const e2e::RunResult r = s.Finish(s.Start(Script("endless_search_limit.txt")));
    ExpectNormalEnd(r);
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "notice"), TooLongTitle, x, y, ink));
    ExpectViewerShowsTable(LoadShot(s, "viewer"), e2e::GradtableLines(EndlessMaximum));
    EXPECT_GT(r.maxRssKb, 0);
    EXPECT_LT(r.maxRssKb, kSearchMemoryBoundKb) << "peak resident memory in KB";
}

TEST(EndlessSearch, OneCtrlBreakStopsItAndTheTableIsShown) {
    Session s;
    const e2e::RunResult r = s.Run(Script("endless_search_break.txt"));
    ExpectNormalEnd(r);
    int x = 0, y = 0;
    uint8_t ink = 0;
    EXPECT_TRUE(e2e::FindTextInAnyColour(LoadShot(s, "notice"), StoppedTitle, x, y, ink));
    ExpectViewerShowsTable(LoadShot(s, "viewer"), e2e::GradtableLines(EndlessMaximum));
}

// The signal handlers only count or note: while the search is held nothing
// happens; at the search's next poll the program ends as the exit command does.
struct SignalCase {
    int signal;
    int times;
};

TEST(EndlessSearch, NineSigintsOrOneSigtermOrSighupEndTheProgramNormallyFromTheSearch) {
    for (const SignalCase c :
         {SignalCase{SIGINT, 9}, SignalCase{SIGTERM, 1}, SignalCase{SIGHUP, 1}}) {
        SCOPED_TRACE(c.signal);
        Session s;
        int program = 0;
        const int pid = StartHeldSearch(s, "endless_search_held.txt", program);
        ASSERT_GT(program, 0);
        for (int i = 0; i < c.times; ++i) {
            ::kill(program, c.signal);
            // One at a time: a signal sent while the last is pending would merge with it.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(e2e::Running(program)) << "the program ended inside a signal handler";
        Go(s);
        const e2e::RunResult r = s.Finish(pid);
        EXPECT_EQ(r.exitCode, 0) << r.errText;
        EXPECT_NE(r.outText.find("Программа завершена нормально. Код завершения : 0."),
                  std::string::npos)
            << r.outText;
        EXPECT_FALSE(e2e::ReadFile(s.IniFile()).empty()) << "the settings were not saved";
        EXPECT_FALSE(e2e::FileExists(Shot(s, "never"))) << "the search went on";
        EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
    }
}

// ---- Without a screen ---------------------------------------------------------------

// The window host without a display: the graphics error with the layer's own
// message, the host's reason on the next line, and the end (not a program that
// runs where nobody sees it). "timeout" only guards against that hang.
TEST(NoScreen, TheWindowProgramSaysSoAndEnds) {
    const std::vector<std::string> environments = {
        "-u DISPLAY -u WAYLAND_DISPLAY",
        "-u WAYLAND_DISPLAY DISPLAY=:4711",  // a server nobody runs
    };
    for (const std::string& environment : environments) {
        SCOPED_TRACE(environment);
        Session s;
        const std::string out = s.Home() + "/console.txt";
        const std::string command =
            "cd '" + s.Home() + "' && env -u SDL_VIDEODRIVER -u OPTIGRAD_HOST -u OPTIGRAD_SCRIPT " +
            environment + " OPTIGRAD_HOME='" + s.Home() +
            "' OPTIGRAD_NET=off timeout -s KILL 60 '" + OPTIGRAD_PATH + "' >'" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 137) << "killed: the program waited without a screen";
        EXPECT_NE(WEXITSTATUS(status), 0);
        const std::string console = e2e::ReadFile(out);
        const std::string first = "Ошибка графики : Графический адаптер не обнаружен\n";
        const std::size_t at = console.find(first);
        ASSERT_NE(at, std::string::npos) << console;
        const std::string reason = console.substr(at + first.size());
        EXPECT_NE(reason.substr(0, reason.find('\n')).find("OPTIGRAD_HOST=headless"),
                  std::string::npos)
            << console;
    }
}

}  // namespace

// The results menu's report item writes the page gradtable writes for the same
// problem, but for the date it was made.
TEST(ReportPage, TheResultsItemWritesGradtablesPageForTheSameSearch) {
    Session s;
    ExpectNormalEnd(s.Run(Script("report.txt")));
    const std::string page = e2e::ReadFile(s.Home() + "/report.html");
    ASSERT_FALSE(page.empty()) << "no page written";
    const std::string gradtablePage = s.Home() + "/gradtable.html";
    const std::string command =
        std::string(GRADTABLE_PATH) + " --report '" + gradtablePage + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::regex date("<th>Дата</th><td>[0-9: -]+</td>");
    const auto undated = [&](const std::string& text) {
        return std::regex_replace(text, date, "<th>Дата</th><td></td>");
    };
    EXPECT_EQ(undated(page), undated(e2e::ReadFile(gradtablePage)));
    EXPECT_NE(page.find("<pre class=\"table\">"), std::string::npos);
}
