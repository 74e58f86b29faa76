// Faults on a running program: a heap too small for the memory manager, swap-file
// failures answered in the disk-error box, a full disk and a file that cannot be
// made when the result is saved, a printer command that fails, a damaged settings
// file and a damaged key recording. Each run uses the real optigrad binary headless
// in a fresh home folder with a temporary folder of its own; every case must end
// with its message or a normal end, never a crash or a hang, and lose no file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/cp866.h"
#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunResult;
using e2e::Session;

constexpr uint8_t ViewerInk = 8;  // the viewer's text on the white main window

// The typical request: F5, the default objective, point, E and h accepted, the
// maximum; the table is in the viewer when "shot viewer" is taken.
const std::string Request =
    "key F5\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
    "text к\nwait 100\nmove 5 5\nshot viewer\nkey Esc\n";
const std::string ExitYes = "key Alt+X\ntext д\n";
// A picture once the screen has settled: a shot right after a key may come before
// the box it opens is drawn.
std::string ShotAfterAWhile(const std::string& name) {
    return "wait 100\nmove 6 6\nshot " + name + "\n";
}

// A session whose temporary folder (swap files, key recording) is inside its home.
class FaultSession : public Session {
  public:
    // Without the help data: its memory block would move the moments at which the
    // short heaps below start to swap.
    FaultSession() : Session(e2e::DataFolder::WithoutHelp) { fs::create_directories(Temp()); }
    std::string Temp() const { return Home() + "/tmp"; }
    std::string ErrorLog() const { return Home() + "/optigrad.err"; }
    RunResult RunWith(const std::string& script, const std::vector<std::string>& env,
                      const std::vector<std::string>& args = {}) {
        std::vector<std::string> all = {"TEMP=" + Temp()};
        all.insert(all.end(), env.begin(), env.end());
        return Run(script, args, all);
    }
    std::vector<std::string> SwapFilesLeft() const {
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(Temp()))
            if (e.path().extension() == ".mem") left.push_back(e.path().string());
        return left;
    }
    Picture Shot(const std::string& name) const {
        Picture p;
        EXPECT_TRUE(e2e::LoadPicture(Shots() + "/" + name + ".png", p)) << "no picture " << name;
        return p;
    }
    void WriteIni(const std::string& bytes) const {
        fs::create_directories(Home() + "/SAVE");
        std::ofstream(IniFile(), std::ios::binary) << bytes;
    }
};

// The program ended through its exit command; `settingsError` is the error that kept
// its settings from being written (0: they were), which it then ends with.
void ExpectNormalEnd(const RunResult& r, int settingsError = 0) {
    EXPECT_EQ(r.exitCode, settingsError) << r.errText << r.outText;
    EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
    EXPECT_EQ(r.errText.find("Sanitizer"), std::string::npos) << r.errText;
    if (settingsError != 0) {
        EXPECT_NE(r.outText.find("Ошибка #" + std::to_string(settingsError) + " ("),
                  std::string::npos)
            << r.outText;
    }
}

// What the program wrote before it began to save its settings.
std::string BeforeTheSettings(const RunResult& r) {
    return r.outText.substr(0, r.outText.find("Сохраняю файл инициализации"));
}

bool Shows(const Picture& p, const std::string& text) {
    int x = 0, y = 0;
    uint8_t ink = 0;
    return e2e::FindTextInAnyColour(p, text, x, y, ink);
}

// The viewer's page starts with the table gradtable prints for the default request.
void ExpectTheTable(const Picture& p) {
    const std::vector<std::string> table = e2e::GradtableLines({});
    ASSERT_GE(table.size(), 5u);
    int x = 0, y = 0;
    ASSERT_TRUE(e2e::FindText(p, table[0].substr(0, 12), ViewerInk, x, y))
        << "no table on the screen";
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_GE(e2e::MatchingCells(p, x, y + 8 * static_cast<int>(i), table[i], ViewerInk), 60)
            << "line " << i + 1 << ": " << cp866::ToUtf8(table[i]);
}

bool SameMiddle(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = a.height / 3; y <= a.height * 2 / 3; ++y)
        for (int x = a.width / 4; x <= a.width * 3 / 4; ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// ---- A heap too small ----------------------------------------------------------------

// The shortage is a failure: its own message, never "завершена нормально", and a
// code that is not 0 (1020, which a process status holds as 234).
TEST(MemoryShortage, AHeapTooSmallForTheReserveShowsTheMessageAndHaltsWithAnErrorCode) {
    FaultSession s;
    const std::string settings = "[Mine]\r\nkept=1\r\n";
    s.WriteIni(settings);
    const RunResult r = s.RunWith(Request + ExitYes, {"OPTIGRAD_HEAP=20000", "OPTIGRAD_XMS=0"});
    EXPECT_EQ(r.exitCode, 234) << r.errText;
    EXPECT_FALSE(Contains(r.outText, "завершена нормально")) << r.outText;
    // MinReserve 4096 and the reserve block of 65520 bytes need 49616 bytes more.
    EXPECT_TRUE(Contains(r.outText,
                         "\nНедостаточно памяти для работы модуля VMM!\n"
                         "Требуется еще 49616 байт\nНажмите <ВВОД> ..."))
        << r.outText;
    const std::string log = e2e::ReadFile(s.ErrorLog());
    EXPECT_TRUE(Contains(log, "OutOfMemory") && Contains(log, "reported from module VMM")) << log;
    EXPECT_EQ(e2e::ReadFile(s.IniFile()), settings) << "a halted start changed the settings file";
    EXPECT_TRUE(s.SwapFilesLeft().empty());
}

TEST(MemoryShortage, AHeapJustLargeEnoughForTheReserveWithoutXmsStillShowsTheTable) {
    FaultSession s;
    const std::string settings = "[Mine]\r\nkept=1\r\n";
    s.WriteIni(settings);
    const RunResult r = s.RunWith(Request + ExitYes, {"OPTIGRAD_HEAP=70000", "OPTIGRAD_XMS=0"});
    // Too little heap may be left to write the settings: the file then stays as it
    // was, and the program says so and ends with that error (203).
    const std::string ini = e2e::ReadFile(s.IniFile());
    ExpectNormalEnd(r, ini == settings ? 203 : 0);
    ExpectTheTable(s.Shot("viewer"));
    EXPECT_FALSE(Contains(BeforeTheSettings(r), "Недостаточно памяти")) << r.outText;
    EXPECT_TRUE(s.SwapFilesLeft().empty());
    EXPECT_TRUE(ini == settings || (ini.rfind(settings, 0) == 0 && Contains(ini, "UseXMS=Yes")))
        << cp866::ToUtf8(ini);
}

// ---- Swap-file failures and the disk-error box ---------------------------------------
// With this heap and no XMS the main window's background goes to a swap file as the
// program starts, so the first swap-file creation is where the injected failure hits.

const std::vector<std::string> SwapToDisk = {"OPTIGRAD_HEAP=75000", "OPTIGRAD_XMS=0"};

struct BoxAnswer {
    const char* name;
    const char* letter;  // the answer's hot letter
    friend void PrintTo(const BoxAnswer& c, std::ostream* os) { *os << c.name; }
};

class DiskErrorBox : public ::testing::TestWithParam<BoxAnswer> {};

TEST_P(DiskErrorBox, IgnoreAndAbortOperationGoOnWithoutTheFile) {
    FaultSession quiet, s;
    ExpectNormalEnd(quiet.RunWith("wait 200\n" + ShotAfterAWhile("start") + ExitYes, SwapToDisk));
    std::vector<std::string> env = SwapToDisk;
    env.push_back("OPTIGRAD_SWAP_FAIL=create:1");
    const RunResult r =
        s.RunWith("wait 200\n" + ShotAfterAWhile("box") + "text " + GetParam().letter + "\n" +
                      ShotAfterAWhile("start") + Request + ExitYes,
                  env);
    ExpectNormalEnd(r);
    EXPECT_FALSE(SameMiddle(quiet.Shot("start"), s.Shot("box"))) << "no box for the failure";
    EXPECT_TRUE(SameMiddle(quiet.Shot("start"), s.Shot("start"))) << "the box or its traces stayed";
    ExpectTheTable(s.Shot("viewer"));
    const std::string log = cp866::ToUtf8(e2e::ReadFile(s.ErrorLog()));
    EXPECT_TRUE(Contains(log, "ERROR #   5") && Contains(log, "grMemIOErrorFunc from module VMM"))
        << log;
    EXPECT_TRUE(s.SwapFilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, DiskErrorBox,
                         ::testing::Values(BoxAnswer{"Ignore", "и"},
                                           BoxAnswer{"AbortOperation", "о"}),
                         [](const ::testing::TestParamInfo<BoxAnswer>& p) {
                             return std::string(p.param.name);
                         });

TEST(DiskErrorBoxRetry, EachRetryThatFailsAsksAgainAndTheOneThatWorksGoesOn) {
    FaultSession quiet, s;
    ExpectNormalEnd(quiet.RunWith("wait 200\n" + ShotAfterAWhile("start") + ExitYes, SwapToDisk));
    std::vector<std::string> env = SwapToDisk;
    env.push_back("OPTIGRAD_SWAP_FAIL=create:3");
    // The box's own window also creates swap files (their failures are only
    // logged), so three failing creations give two questions.
    const std::string script = "wait 200\n" + ShotAfterAWhile("box1") + "text п\n" +
                               ShotAfterAWhile("box2") + "key Enter\n" + ShotAfterAWhile("start") +
                               Request + ExitYes;
    const RunResult r = s.RunWith(script, env);
    ExpectNormalEnd(r);
    const Picture box1 = s.Shot("box1");
    EXPECT_FALSE(SameMiddle(quiet.Shot("start"), box1)) << "no box for the failure";
    EXPECT_TRUE(SameMiddle(box1, s.Shot("box2"))) << "a failed retry must ask again";
    // Enter takes the last answer, retry, which now works.
    // After the box the main window is whole: its background was saved in the
    // viewport it was asked for.
    EXPECT_TRUE(SameMiddle(quiet.Shot("start"), s.Shot("start")))
        << "the screen after the box is damaged";
    ExpectTheTable(s.Shot("viewer"));
    EXPECT_TRUE(s.SwapFilesLeft().empty()) << "a swap file outlived its block";
}

TEST(DiskErrorBoxStop, EndingTheProgramIsARunTimeErrorWithTheDiskCode) {
    FaultSession s;
    std::vector<std::string> env = SwapToDisk;
    env.push_back("OPTIGRAD_SWAP_FAIL=create:1");
    const RunResult r =
        s.RunWith("wait 200\n" + ShotAfterAWhile("box") + "text р\n" + Request + ExitYes, env);
    EXPECT_EQ(r.exitCode, 5) << r.outText << r.errText;
    EXPECT_TRUE(Contains(r.outText, "ОШИБКА 5: \"Отказано в доступе к файлу\"")) << r.outText;
    EXPECT_FALSE(e2e::FileExists(s.Shots() + "/viewer.png")) << "the program went on";
    const std::string log = cp866::ToUtf8(e2e::ReadFile(s.ErrorLog()));
    EXPECT_TRUE(Contains(log, "reported by ErrorDone")) << log;
    EXPECT_FALSE(e2e::ReadFile(s.IniFile()).empty()) << "the exit chain did not save the settings";
}

// The swap folder goes away while the program runs: the print command removes it,
// and the next window that needs a swap file cannot have one.
std::string VanishingSwapFolder(const FaultSession& s) {
    return "OPTIGRAD_PRINTER=cat >/dev/null; rm -rf '" + s.Temp() + "'/optigrad-*";
}
const std::string PrintThenResults = "wait 200\n" + Request + "key F3\ntext п\nkey F3\n";

TEST(SwapFolderGone, IgnoringTheFailuresTheProgramGoesOnAndEndsNormally) {
    FaultSession s;
    std::vector<std::string> env = SwapToDisk;
    env.push_back(VanishingSwapFolder(s));
    // "и" answers the box of the results menu, Esc closes the menu; the exit
    // question's window asks as it opens, and as it closes once for each part of
    // its background: Enter repeats the last answer, the keys left over are unused.
    std::string enough;
    for (int i = 0; i < 12; ++i) enough += "key Enter\n";
    const RunResult r =
        s.RunWith(PrintThenResults + ShotAfterAWhile("box") + "text и\nkey Esc\nkey Alt+X\n" +
                      "text и\n" + ShotAfterAWhile("question") + "text д\n" + enough,
                  env);
    ExpectNormalEnd(r);
    EXPECT_TRUE(Shows(s.Shot("question"), "Выход"_cp)) << "no exit question after the failures";
    const std::string log = cp866::ToUtf8(e2e::ReadFile(s.ErrorLog()));
    EXPECT_TRUE(Contains(log, "ERROR #   3")) << log;
}

TEST(SwapFolderGone, StoppingTheProgramEndsWithTheDiskCodeAndAsksNothingMore) {
    FaultSession s;
    std::vector<std::string> env = SwapToDisk;
    env.push_back(VanishingSwapFolder(s));
    // While the program ends, the windows closing cannot load their backgrounds
    // either: no second question may hold the end up or change its code.
    const RunResult r = s.RunWith(PrintThenResults + ShotAfterAWhile("box") + "text р\n", env);
    EXPECT_EQ(r.exitCode, 3) << r.outText << r.errText;
    EXPECT_TRUE(Contains(r.outText, "ОШИБКА 3: \"Путь не найден\"")) << r.outText;
    EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
}

TEST(XmsFailure, AFailedCopyToXmsEndsWithRunTimeError1050AsExitCode234) {
    FaultSession s;
    const RunResult r = s.RunWith("wait 200\n" + Request + ExitYes,
                                  {"OPTIGRAD_HEAP=75000", "OPTIGRAD_XMS_MOVE_FAIL=1"});
    EXPECT_EQ(r.exitCode, 234) << r.outText << r.errText;
    EXPECT_TRUE(Contains(r.outText, "ОШИБКА 1050: \"Ошибка XMS в VMM")) << r.outText;
    EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
    EXPECT_EQ(r.errText.find("Sanitizer"), std::string::npos) << r.errText;
}

// ---- Saving the result -------------------------------------------------------------------

// A request, then "result on disk (2 variables)" with a typed name.
std::string SaveScript(const std::string& target) {
    return "wait 200\n" + Request + "key F3\ntext р\nkey Esc\nkey Ctrl+Y\ntext " + target +
           "\nkey Enter\n";
}

TEST(SavingTheResult, AFullDiskShowsTheOutputErrorAndKeepsTheSettingsFile) {
    FaultSession s;
    const std::string settings = "[Mine]\r\nkept=1\r\n";
    s.WriteIni(settings);
    const RunResult r = s.RunWith(SaveScript("@HOME@/result.txt") + ShotAfterAWhile("error") +
                                      "key Enter\n" + ShotAfterAWhile("after") + ExitYes,
                                  {"OPTIGRAD_DISK_FREE=0"});
    ExpectNormalEnd(r, 101);  // no room for the settings either: "Нет места на диске"
    EXPECT_TRUE(Shows(s.Shot("error"), "Ошибка !"_cp)) << "no output error box";
    EXPECT_FALSE(Shows(s.Shot("after"), "Ошибка !"_cp)) << "the box stayed";
    EXPECT_EQ(e2e::ReadFile(s.IniFile()), settings)
        << "the settings file was damaged on a full disk";
}

// A search of some 160 000 rows saved under a limit on the program's memory: with
// room for the table it is written whole (the file goes out in pieces); with too
// little, the command ends with the out-of-memory notice and the program goes on,
// ending normally with its settings written.
TEST(MemoryLimit, ALongTableIsSavedWholeOrTheCommandEndsWithTheNotice) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than any limit here";
#endif
    struct Case {
        rlim_t kilobytes;
        bool saved;
    };
    const std::vector<std::string> request = {"F=-x1^2-x2^2", "--eps", "0.001", "--step",
                                              "0.000025"};
    const std::string script =
        "key F5\nkey Ctrl+Y\ntext F=-x1^2-x2^2\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
        "key Enter\ntext 0,001\nkey Enter\ntext 0,000025\nkey Enter\ntext к\n" +
        ShotAfterAWhile("request") +
        "key Esc\nkey F3\ntext р\nkey Esc\nkey Ctrl+Y\ntext @HOME@/result.txt\nkey Enter\n" +
        ShotAfterAWhile("saved") + "key Esc\n" + ExitYes;
    for (const Case c : {Case{100000, true}, Case{40000, false}}) {
        FaultSession s;
        rlimit saved{};
        ::getrlimit(RLIMIT_AS, &saved);
        rlimit limited = saved;
        limited.rlim_cur = c.kilobytes * 1024;
        ::setrlimit(RLIMIT_AS, &limited);
        const RunResult r = s.RunWith(script, {});
        ::setrlimit(RLIMIT_AS, &saved);
        EXPECT_EQ(r.exitCode, 0) << c.kilobytes << " KB: " << r.errText;
        EXPECT_TRUE(e2e::FileExists(s.IniFile())) << c.kilobytes << " KB: settings not written";
        if (c.saved) {
            EXPECT_EQ(e2e::ReadFile(s.Home() + "/result.txt"), e2e::GradtableOutput(request));
        } else {
            EXPECT_TRUE(Shows(s.Shot("request"), "Ошибка !"_cp)) << "no notice after the request";
            EXPECT_TRUE(Shows(s.Shot("saved"), "Ошибка !"_cp)) << "no notice after the save";
            EXPECT_FALSE(e2e::FileExists(s.Home() + "/result.txt")) << "a file was left";
        }
    }
}

// What a copy ended on the way leaves (its swap folder after the emergency key)
// is removed by the next start of the same user; a folder of a copy that still
// runs, or of another user, stays.
TEST(Leftovers, TheNextStartRemovesTheSwapFolderOfAnEndedCopyOnly) {
    FaultSession s;
    auto swapFolders = [&s] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(s.Temp()))
            if (e.path().filename().string().rfind("optigrad-swap-", 0) == 0)
                found.push_back(e.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    ExpectNormalEnd(s.RunWith("key F9\nkey Alt+Pause\n", {}));
    const std::vector<std::string> left = swapFolders();
    ASSERT_EQ(left.size(), 1u) << "the emergency exit left no swap folder to find";
    // A folder of a process that runs (this test), and one whose owner is another user.
    const std::string running = s.Temp() + "/optigrad-swap-" + std::to_string(::getpid()) + "-kept";
    fs::create_directory(running);
    const std::string foreign = s.Temp() + "/optigrad-swap-1999999-other";
    fs::create_directory(foreign);
    // (The harness hands the home folder to the program's user when that is not root.)
    const bool asRoot = e2e::ProgramRunsAsRoot();
    if (asRoot) ::chown(foreign.c_str(), 65533, 65533);
    ExpectNormalEnd(s.RunWith(ExitYes, {}));
    std::vector<std::string> expected = {"optigrad-swap-" + std::to_string(::getpid()) + "-kept"};
    if (asRoot) expected.push_back("optigrad-swap-1999999-other");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(swapFolders(), expected);
}

// "ПОВТОРИТЬ" opens the file selector on the listing of the nearest folder that
// exists; the same name chosen again is refused again, until "ОТМЕНИТЬ".
TEST(SavingTheResult, AFileThatCannotBeMadeAsksAgainUntilCancelled) {
    FaultSession s;
    const std::string target = s.Home() + "/missing/result.txt";
    const RunResult r = s.RunWith(SaveScript(target) + ShotAfterAWhile("question") + "text п\n" +
                                      ShotAfterAWhile("listing") + "key Esc\nkey Ctrl+Y\ntext " +
                                      target + "\nkey Enter\n" + ShotAfterAWhile("again") +
                                      "text о\n" + ShotAfterAWhile("cancelled") + "key Enter\n" +
                                      ShotAfterAWhile("after") + ExitYes,
                                  {});
    ExpectNormalEnd(r);
    const Picture question = s.Shot("question");
    EXPECT_TRUE(Shows(question, "Запись"_cp)) << "no write-error question";
    const Picture listing = s.Shot("listing");
    EXPECT_FALSE(Shows(listing, "Запись"_cp)) << "the question stayed";
    EXPECT_TRUE(Shows(listing, "*.*")) << "the selector does not list a folder";
    EXPECT_TRUE(SameMiddle(question, s.Shot("again"))) << "the same name must be refused again";
    const Picture cancelled = s.Shot("cancelled");
    EXPECT_TRUE(Shows(cancelled, "Запись"_cp));
    EXPECT_FALSE(SameMiddle(question, cancelled)) << "no cancelled message";
    EXPECT_FALSE(Shows(s.Shot("after"), "Запись"_cp)) << "a box stayed";
    EXPECT_FALSE(e2e::FileExists(target));
}

// "СТЕРЕТЬ СТАРЫЙ" on a full disk: the old file stays as it was, byte for byte.
TEST(SavingTheResult, ErasingTheOldFileOnAFullDiskKeepsItByteForByte) {
    FaultSession s;
    const std::string target = s.Home() + "/result.txt";
    std::string old;
    for (int i = 0; i < 300; ++i)
        old += "old line " + std::to_string(i) + " of an earlier table\r\n";
    std::ofstream(target, std::ios::binary) << old;
    const RunResult r = s.RunWith(
        SaveScript(target) + "text с\n" + ShotAfterAWhile("error") + "key Enter\n" + ExitYes,
        {"OPTIGRAD_DISK_FREE=600"});
    ExpectNormalEnd(r, 101);
    EXPECT_TRUE(Shows(s.Shot("error"), "Ошибка !"_cp)) << "no output error box";
    EXPECT_EQ(e2e::ReadFile(target), old) << "the old result file was lost";
    for (const auto& e : fs::directory_iterator(s.Home()))
        EXPECT_NE(e.path().extension(), ".TMP") << "the unfinished copy stayed: " << e.path();
}

// A link planted under every name the program makes in the temporary folder (the
// folder's writable probe, temporary names, swap files, the key recording) leads
// nowhere: no file outside the folder is made or changed.
TEST(TemporaryFolder, LinksPlantedUnderTheProgramsNamesChangeNothingOutsideIt) {
    FaultSession s;
    const std::string outside = s.Home() + "/outside";
    fs::create_directories(outside);
    const std::string important = outside + "/important.txt";
    std::ofstream(important, std::ios::binary) << "important\n";
    std::vector<std::string> names = {"mubral.dem", "MUBRAL.DEM"};
    for (int i = 0; i < 100; ++i) {
        names.push_back(std::to_string(i) + ".TMP");
        names.push_back(std::to_string(i) + ".mem");
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        fs::create_symlink(i % 2 ? important : outside + "/made" + std::to_string(i),
                           s.Temp() + "/" + names[i]);
    // Twice: a start after a start must not find anything of the first.
    for (int run = 0; run < 2; ++run) {
        const RunResult r = s.RunWith("wait 200\n" + Request + ExitYes, {}, {"/DD"});
        ExpectNormalEnd(r);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(outside)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"important.txt"});
    EXPECT_EQ(e2e::ReadFile(important), "important\n");
}

// A home folder with a long path: the settings go to SAVE/standard.ini in it, and
// no shortened name appears beside it.
TEST(LongPaths, AHomeOf253CharactersKeepsItsSettingsWhereTheyBelong) {
    FaultSession s;
    std::string home = s.Home() + "/h";
    while (home.size() + 41 <= 253) home += "/" + std::string(40, 'h');
    home += "/" + std::string(253 - home.size() - 1, 'h');
    ASSERT_EQ(home.size(), 253u);
    fs::create_directories(home);
    fs::permissions(s.Home() + "/h", fs::perms::all, fs::perm_options::add);
    for (fs::path p = home; p != s.Home(); p = p.parent_path())
        fs::permissions(p, fs::perms::all, fs::perm_options::add);
    const RunResult r = s.RunWith("wait 200\n" + ExitYes, {"OPTIGRAD_HOME=" + home});
    ExpectNormalEnd(r);
    const std::string ini = e2e::ReadFile(home + "/SAVE/standard.ini");
    EXPECT_FALSE(e2e::IniValue(ini, "Шрифты", "Шрифт меню").empty()) << "no settings written";
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(home)) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"SAVE"});
}

// A home folder named relative to where the program starts: the settings go to
// that folder (made when missing, in every level), nothing is reported, and no
// folder is made inside it under its own name.
TEST(HomeFolder, ARelativeHomeIsTheFolderOfThatNameWhereTheProgramStarted) {
    for (const std::string rel : {"rh", "new/deeper"}) {
        FaultSession s;
        fs::create_directories(s.Home() + "/rh/rh");
        const RunResult r = s.RunWith("wait 200\n" + ExitYes, {"OPTIGRAD_HOME=" + rel});
        ExpectNormalEnd(r);
        EXPECT_TRUE(Contains(r.outText, "Ok!")) << rel << ": " << r.outText;
        const std::string ini = e2e::ReadFile(s.Home() + "/" + rel + "/SAVE/standard.ini");
        EXPECT_FALSE(e2e::IniValue(ini, "Шрифты", "Шрифт меню").empty()) << rel << ": no settings";
        EXPECT_TRUE(fs::is_empty(s.Home() + "/rh/rh")) << rel;
    }
}

// The first start with a home folder that is not there yet: what the start-up
// logs (here: a message folder open to all without the sticky bit) reaches that
// folder's error log at once, not only from the second start on.
TEST(HomeFolder, TheFirstStartInANewHomeKeepsItsStartUpLogLines) {
    FaultSession s;
    const std::string spool = s.Home() + "/spool";
    fs::create_directories(spool);
    fs::permissions(spool, fs::perms::all);
    const std::string home = s.Home() + "/new";
    ASSERT_FALSE(fs::exists(home));
    const RunResult r =
        s.RunWith("wait 200\n" + ExitYes, {"OPTIGRAD_HOME=" + home, "OPTIGRAD_NET=" + spool});
    ExpectNormalEnd(r);
    const std::string log = cp866::ToUtf8(e2e::ReadFile(home + "/optigrad.err"));
    EXPECT_TRUE(Contains(log, "Сетевые сообщения отключены: папку " + spool)) << log;
    EXPECT_TRUE(Contains(log, "WHERE: NetInit from module NetMsg")) << log;
}

// A start that fails is no normal end: a bad input script ends with the code of a
// failed start, its reason, and a line of it shown short.
TEST(HonestEnds, ABadInputScriptEndsWithAnErrorCodeAndItsReason) {
    FaultSession s;
    const RunResult r = s.RunWith("key Enter\n\x1b[31m" + std::string(5000, 'j') + "\n", {});
    EXPECT_EQ(r.exitCode, 1) << r.outText;
    EXPECT_TRUE(Contains(r.outText, "строка 2: длиннее 4096 байт")) << r.outText;
    EXPECT_TRUE(Contains(r.outText, "\\x1B[31m")) << "the escape byte was not shown escaped";
    EXPECT_FALSE(Contains(r.outText, "\x1b")) << "an escape byte reached the console";
    EXPECT_LT(r.outText.size(), 1000u) << "the bad line was echoed whole";
    EXPECT_FALSE(Contains(r.outText, "завершена нормально")) << r.outText;
}

// A script that cannot be used is reported by its own reason only (no graphics
// error before it), and one that is not a regular file is refused without waiting.
TEST(HonestEnds, AScriptThatCannotBeUsedIsReportedByItsOwnReasonOnly) {
    struct Case {
        const char* what;
        std::string script;   // the script text, or
        std::string special;  // "fifo" or "folder": OPTIGRAD_SCRIPT names that instead
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a bad line", "key Enter\nfly away\n", "", "строка 2"},
        {"a FIFO", "", "fifo", "не обычный файл"},
        {"a folder", "", "folder", "не обычный файл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultSession s;
        std::vector<std::string> env;
        if (!c.special.empty()) {
            const std::string path = s.Home() + "/" + c.special;
            if (c.special == "fifo")
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            else
                fs::create_directory(path);
            env.push_back("OPTIGRAD_SCRIPT=" + path);
        }
        const RunResult r = s.RunWith(c.script, env);
        EXPECT_EQ(r.exitCode, 1) << r.outText;
        EXPECT_TRUE(Contains(r.outText, c.reason)) << r.outText;
        EXPECT_FALSE(Contains(r.outText, "Ошибка графики")) << r.outText;
    }
}

// Files the user may not write, as an ordinary user meets them: a read-only
// settings file is reported at exit and a read-only result file is refused when
// the old one is to be erased; neither is replaced.
TEST(ReadOnlyFiles, ASettingsOrResultFileTheUserMayNotWriteIsReportedNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "the run as another user needs root";
    ::setenv("E2E_AS_USER", "65534", 1);
    FaultSession s;
    const std::string settings = "[Mine]\r\nkept=1\r\n";
    s.WriteIni(settings);
    ::chmod(s.IniFile().c_str(), 0444);
    const std::string result = s.Home() + "/result.txt";
    std::ofstream(result, std::ios::binary) << "old table\r\n";
    ::chmod(result.c_str(), 0444);
    const RunResult r = s.RunWith(SaveScript(result) + "text с\n" + ShotAfterAWhile("question") +
                                      "text о\nkey Enter\n" + ExitYes,
                                  {});
    ::unsetenv("E2E_AS_USER");
    EXPECT_EQ(r.exitCode, 5) << "settings not saved: the access error's number\n" << r.errText;
    EXPECT_TRUE(Shows(s.Shot("question"), "Запись"_cp)) << "the read-only result file was taken";
    EXPECT_EQ(e2e::ReadFile(result), "old table\r\n");
    EXPECT_EQ(e2e::ReadFile(s.IniFile()), settings) << "the read-only settings file was replaced";
    EXPECT_TRUE(Contains(r.outText, "Ошибка #5 (Отказано в доступе к файлу) при сохранении файла"))
        << r.outText;
    EXPECT_FALSE(Contains(r.outText, "завершена нормально")) << r.outText;
}

// A settings folder the user may not write: the same error, named by its number.
TEST(ReadOnlyFiles, ASettingsFolderTheUserMayNotWriteEndsWithTheAccessError) {
    if (::geteuid() != 0) GTEST_SKIP() << "the run as another user needs root";
    ::setenv("E2E_AS_USER", "65534", 1);
    FaultSession s;
    s.WriteIni("[Mine]\r\nkept=1\r\n");
    ::chmod(s.IniFile().c_str(), 0666);
    ::chmod((s.Home() + "/SAVE").c_str(), 0555);
    const RunResult r = s.RunWith(ExitYes, {});
    ::unsetenv("E2E_AS_USER");
    ::chmod((s.Home() + "/SAVE").c_str(), 0755);
    EXPECT_EQ(r.exitCode, 5) << r.outText << r.errText;
    EXPECT_TRUE(Contains(r.outText, "Ошибка #5 (Отказано в доступе к файлу)")) << r.outText;
    EXPECT_EQ(e2e::ReadFile(s.IniFile()), "[Mine]\r\nkept=1\r\n");
}

// ---- The printer -------------------------------------------------------------------------

struct PrinterCase {
    const char* name;
    const char* command;
    bool error;  // the output error box is expected
    friend void PrintTo(const PrinterCase& c, std::ostream* os) { *os << c.name; }
};

class Printer : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(Printer, AFailingPrintCommandShowsTheOutputErrorAndTheProgramGoesOn) {
    const PrinterCase& c = GetParam();
    FaultSession s;
    const RunResult r =
        s.RunWith("wait 200\n" + Request + "key F3\ntext п\n" + ShotAfterAWhile("printed") +
                      (c.error ? "key Enter\n" : "") + ShotAfterAWhile("after") + ExitYes,
                  {std::string("OPTIGRAD_PRINTER=") + c.command, "OPTIGRAD_PRINT_WAIT=1"});
    ExpectNormalEnd(r);
    EXPECT_EQ(Shows(s.Shot("printed"), "Ошибка !"_cp), c.error);
    EXPECT_FALSE(Shows(s.Shot("after"), "Ошибка !"_cp));
    ExpectTheTable(s.Shot("after"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Printer,
    ::testing::Values(PrinterCase{"ExitStatus3", "exit 3", true},
                      PrinterCase{"CannotOpenItsOutput", "cat > /nonexistent-dir/printer", true},
                      PrinterCase{"Working", "cat > /dev/null", false},
                      PrinterCase{"NeverEnds", "sleep 1000", true}),
    [](const ::testing::TestParamInfo<PrinterCase>& p) { return std::string(p.param.name); });

// ---- A damaged settings file ---------------------------------------------------------------

std::vector<std::string> FileLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Junk(std::size_t size) {
    std::mt19937 random(2024);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string TenMegabytesOfText() {
    std::string text;
    for (int i = 0; text.size() < 10u * 1024 * 1024; ++i)
        text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    return text;
}

struct IniCase {
    const char* name;
    std::string (*content)();
    // Lines of the old file that must still be there, in this order.
    std::vector<std::string> (*kept)(const std::string& old);
    friend void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<std::string> NothingKept(const std::string&) {
    return {};
}
std::vector<std::string> EveryLine(const std::string& old) {
    return FileLines(old);
}

class DamagedSettings : public ::testing::TestWithParam<IniCase> {};

TEST_P(DamagedSettings, TheProgramStartsAndTheFileIsRewrittenWithEverySetting) {
    const IniCase& c = GetParam();
    FaultSession s;
    const std::string old = c.content();
    s.WriteIni(old);
    const RunResult r = s.RunWith("wait 200\n" + Request + ExitYes, {});
    ExpectNormalEnd(r);
    ExpectTheTable(s.Shot("viewer"));
    const std::string ini = e2e::ReadFile(s.IniFile());
    const std::pair<std::pair<const char*, const char*>, const char*> values[] = {
        {{"Звук", "Длительность"}, "5"},
        {{"Screen", "ClearColor"}, "15"},
        {{"GDI", "SaveBack"}, "Yes"},
        {{"Шрифты", "Шрифт меню"}, "1"},
        {{"Математика", "Точность вывода чисел"}, "0.0001"},
        {{"Принтер", "Тип"}, "1"},
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(e2e::IniValue(ini, key.first, key.second), value)
            << key.first << "/" << key.second;
    const std::vector<std::string> lines = FileLines(ini);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_LE(lines[i].size(), 255u) << "line " << i + 1 << " is longer than a line may be";
    std::size_t at = 0;
    for (const std::string& want : c.kept(old)) {
        while (at < lines.size() && lines[at] != want) ++at;
        ASSERT_LT(at, lines.size()) << "lost the line " << cp866::ToUtf8(want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSettings,
    ::testing::Values(
        IniCase{"BinaryJunk", [] { return Junk(8192); }, NothingKept},
        IniCase{"TenMegabytesOfText", TenMegabytesOfText, EveryLine},
        IniCase{"LinesOf100000Characters",
                [] {
                    return "[Mine]\r\n" + std::string(100000, 'A') +
                           "\r\nkept=1\r\n[Screen]\r\nX=" + std::string(100000, 'B') +
                           "\r\nClearColor=3\r\n";
                },
                [](const std::string&) {
                    return std::vector<std::string>{"[Mine]", std::string(255, 'A'), "kept=1",
                                                    "[Screen]"};
                }},
        IniCase{"HeaderWithoutClosingBracket",
                [] {
                    return std::string(
                        "[Screen\r\nClearColor=3\r\n[\r\n[]\r\n=\r\n[Mine]\r\nkept=1\r\n");
                },
                [](const std::string&) {
                    return std::vector<std::string>{"[Screen", "ClearColor=15", "[Mine]", "kept=1"};
                }}),
    [](const ::testing::TestParamInfo<IniCase>& p) { return std::string(p.param.name); });

TEST(DamagedSettings, FontNumbersOutOfRangeOrNoNumbersStillStartTheProgram) {
    for (const char* value : {"-5", "99999", "2147483647", "abc"}) {
        SCOPED_TRACE(value);
        FaultSession s;
        std::string fonts = "[Шрифты]\r\n"_cp;
        for (const char* key :
             {"Шрифт просмотра", "Шрифт помощи", "Шрифт редактора", "Шрифт меню",
              "Шрифт выбора файла", "Шрифт диалогов(сообщений)", "Шрифт заголовков окон"})
            fonts += cp866::FromUtf8(key) + "=" + value + "\r\n";
        s.WriteIni(fonts + "FontExt=.X\r\n");
        ExpectNormalEnd(s.RunWith("wait 200\n" + Request + ExitYes, {}));
        EXPECT_TRUE(e2e::FileExists(s.Shots() + "/viewer.png"));
        EXPECT_FALSE(e2e::IniValue(e2e::ReadFile(s.IniFile()), "Шрифты", "Шрифт меню").empty());
    }
}

TEST(DamagedSettingsPath, APipeUnderTheSettingsNameIsNeitherWaitedForNorReplaced) {
    FaultSession s;
    fs::create_directories(s.Home() + "/SAVE");
    ASSERT_EQ(::mkfifo(s.IniFile().c_str(), 0644), 0);
    const RunResult r = s.RunWith("wait 200\n" + Request + ExitYes, {});
    ExpectNormalEnd(r, 5);  // the settings cannot be written there: access denied
    ExpectTheTable(s.Shot("viewer"));
    EXPECT_EQ(fs::symlink_status(s.IniFile()).type(), fs::file_type::fifo)
        << "the pipe was replaced";
}

// ---- A damaged key recording -------------------------------------------------------------------

std::vector<int> RecordedKeys(const std::string& bytes) {
    std::vector<int> keys;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        keys.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                            static_cast<uint8_t>(bytes[i + 1]) << 8));
    return keys;
}

TEST(KeyRecording, ADamagedOldRecordingIsReplacedByTheKeysOfThisRun) {
    FaultSession s;
    const std::string file = s.Temp() + "/mubral.dem";
    std::ofstream(file, std::ios::binary) << Junk(1001);
    ExpectNormalEnd(s.RunWith("wait 200\n" + Request + ExitYes, {}, {"/DD"}));
    const std::string bytes = e2e::ReadFile(file);
    EXPECT_EQ(bytes.size() % 4, 0u);
    // F5, seven Enters, "к", Esc, Alt+X, "д".
    const std::vector<int> want = {-63, 13, 13, 13, 13, 13, 13, 13, 0xAA, 27, -45, 0xA4};
    EXPECT_EQ(RecordedKeys(bytes), want);
}

TEST(KeyRecording, ARecordingThatCannotBeWrittenIsLostQuietly) {
    FaultSession s;
    fs::create_directories(s.Temp() + "/mubral.dem");
    const RunResult r = s.RunWith("wait 200\n" + Request + ExitYes, {}, {"/DD"});
    ExpectNormalEnd(r);
    ExpectTheTable(s.Shot("viewer"));
    EXPECT_TRUE(fs::is_directory(s.Temp() + "/mubral.dem"));
}

}  // namespace
