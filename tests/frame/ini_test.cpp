/*
 * Checks the reading and writing of INI files and the settings kept in them, on real files in a
 * temporary home directory. Tests write a file in readable form, call the functions, and compare
 * the file as a whole, so that the order of lines, blank lines and untouched text count too. The
 * helpers convert between UTF-8 with LF in the test and CP866 with CR LF on disk. Login name,
 * network presence, real formatting and the kept problem are supplied through replaceable
 * functions, which the fixture resets around each test. The later tests go through the settings
 * table, from defaults to live values and back.
 */
#include "frame/ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "frame/settings.h"
#include "frame/textbuf.h"
#include "gdi/grlayer.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "tests/support/test_files.h"
#include "windows/winsman.h"

namespace {

using testfiles::ReadAll;
using testfiles::TempDir;
using testfiles::WriteAll;

// Files are written here in UTF-8 with CR LF and compared the same way.
std::string Cp(const std::string& utf8) {
    return cp866::FromUtf8(utf8);
}
// Expects plain LF: each one becomes CR LF, so text that already has CR LF would get a second CR.
std::string Crlf(const std::string& lfText) {
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}
void WriteIni(const std::string& path, const std::string& utf8Lf) {
    WriteAll(path, Cp(Crlf(utf8Lf)));
}
// Drops a CR only where an LF follows, so a stray CR still shows in a comparison. A bare LF and a
// CR LF look the same afterwards; a test that cares about line ends has to use ReadAll.
std::string ReadIni(const std::string& path) {
    std::string t = cp866::ToUtf8(ReadAll(path));
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) out += t[i];
    return out;
}

// The login name handed out by the function that SetUp installs. Empty means that nobody is logged
// in.
std::string loginName;

class IniTest : public ::testing::Test {
  protected:
    // The home directory is set before the units start, because they work out their paths from it.
    // The optional functions are reset as well, so each test begins without a network, a login or
    // a formatter of its own.
    void SetUp() override {
        ::setenv("OPTIGRAD_HOME", home.Path().c_str(), 1);
        DosInit();
        FileUtilInit();
        ExitChainInit();
        ListsInit();
        TextBufInit();
        loginName.clear();
        SetLoginNameFunc([] { return loginName; });
        SetNetwarePresentFunc(nullptr);
        SetIniRealFormatFunc(nullptr);
    }
    void TearDown() override {
        SetLoginNameFunc(nullptr);
        SetNetwarePresentFunc(nullptr);
        SetKeptProblemFunc(nullptr);
        // Starting the unit anew drops buffers that a failed test left registered, and reading the
        // result below clears a pending error, so neither reaches the next test.
        TextBufInit();
        IOResult();
        ::unsetenv("OPTIGRAD_HOME");
    }
    std::string H(const std::string& rel) { return home.Path() + "/" + rel; }
    TempDir home;
};

TEST_F(IniTest, ProgramIniIsTheProgramNameWithIniInHome) {
    std::string name = ProgramIniName();
    // Compared through DirOf, which keeps the final slash, so the program's own name need not be
    // known here.
    EXPECT_EQ(home.Path() + "/", DirOf(name));
    EXPECT_EQ(".INI", name.substr(name.size() - 4));
    EXPECT_EQ(home.Path() + "/SAVE/standard.ini", DefaultIniFile());
}

TEST_F(IniTest, ReadingFindsTheKeyInItsSectionOnly) {
    std::string f = H("a.ini");
    // The header has blanks before it and text after it, and must still open the section.
    WriteIni(f,
             "; header comment\n"
             "  [gdi] trailing text  \n"
             "SaveBack=Yes\n"
             "key = 1\n"
             ";Commented=1\n"
             "Empty=\n"
             "[Other]\n"
             "ReDrawAll=Yes\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"GDI", "SAVEBACK", "Yes"},
        {" gdi ", "saveback ", "Yes"},
        // Blanks before "=" belong to the key; the key asked for is trimmed.
        {"GDI", "key", "default"},
        {"GDI", "key ", "default"},
        {"GDI", ";Commented", "default"},  // comments never match
        {"GDI", "Empty", ""},
        {"GDI", "ReDrawAll", "default"},  // the next header ends the section
        {"Other", "ReDrawAll", "Yes"},
        {"Missing", "SaveBack", "default"},
    };
    // Section names match in any letter case and with blanks around them. A key that is present
    // but empty gives the empty text and not the default.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReadIniString(c.section, c.key, "default", f))
            << c.section << "/" << c.key;
    EXPECT_EQ("dflt", ReadIniString("GDI", "SaveBack", "dflt", H("absent.ini")));
}

// "$" marks a hexadecimal number, so $1F reads as 31. "4x" is refused as a whole: the result is
// the default 5 and not the leading 4.
TEST_F(IniTest, ReadIniIntConvertsOrFallsBack) {
    std::string f = H("n.ini");
    WriteIni(f, "[N]\nDec=42\nHex=$1F\nBad=4x\nNeg=-7\n");
    EXPECT_EQ(42, ReadIniInt("N", "Dec", 0, f));
    EXPECT_EQ(31, ReadIniInt("N", "Hex", 0, f));
    EXPECT_EQ(-7, ReadIniInt("N", "Neg", 0, f));
    EXPECT_EQ(5, ReadIniInt("N", "Bad", 5, f));
    EXPECT_EQ(6, ReadIniInt("N", "None", 6, f));
}

// The blank line counts as the end of its section, so the key is placed above it and the distance
// to the next header stays as it was.
TEST_F(IniTest, NewKeyGoesBeforeTheEmptyLineThatEndsItsSection) {
    std::string f = H("b.ini");
    WriteIni(f, "[GDI]\nReDrawAll=No\n\n[Звук]\nЗвук=Yes\n");
    EXPECT_EQ(0, WriteIniBool("GDI", "SaveBack", true, f));
    EXPECT_EQ("[GDI]\nReDrawAll=No\nSaveBack=Yes\n\n[Звук]\nЗвук=Yes\n", ReadIni(f));
}

// The existing spelling "SaveBack" stays although the call says "SAVEBACK". The line "key = 1"
// belongs to a key with a blank at its end, so writing "key" does not replace it but adds a line
// of its own. A new section is set off by an empty line.
TEST_F(IniTest, WritingReplacesAValueOrAddsKeysAndSections) {
    std::string f = H("c.ini");
    WriteIni(f, "[GDI]\nSaveBack=Yes\nkey = 1\n[Last]\n");
    WriteIniBool("gdi", "SAVEBACK", false, f);
    WriteIniInt("GDI", "key", 2, f);
    WriteIniString("Last", "A", "x", f);
    WriteIniString(Cp("Новая"), Cp("Ключ"), Cp("значение"), f);
    EXPECT_EQ("[GDI]\nSaveBack=No\nkey=2\nkey = 1\n[Last]\nA=x\n\n[Новая]\nКлюч=значение\n",
              ReadIni(f));
}

// The section has no lines of its own, so the key must go directly below its header; one line
// further down it would belong to [B].
TEST_F(IniTest, KeyForASectionWhoseHeaderIsFollowedByAnotherHeaderStaysInside) {
    std::string f = H("d.ini");
    WriteIni(f, "[A]\n[B]\nx=1\n");
    WriteIniString("A", "k", "v", f);
    EXPECT_EQ("[A]\nk=v\n[B]\nx=1\n", ReadIni(f));
}

// The directory is missing as well and is created along with the file. The empty line that
// otherwise precedes a new section is left out at the top of a file.
TEST_F(IniTest, WritingIntoAMissingFileCreatesItWithoutALeadingEmptyLine) {
    std::string f = H("dir/new.ini");
    EXPECT_EQ(0, WriteIniString("S", "K", "V", f));
    EXPECT_EQ("[S]\nK=V\n", ReadIni(f));
}

// "0.0001" has 6 characters, so 12 blanks fill the field of 18. Reading trims them again, so the
// padding does not reach the caller.
TEST_F(IniTest, RealIsLeftAlignedIn18AndReadBackTrimmed) {
    std::string f = H("r.ini");
    WriteIniReal(Cp("Математика"), Cp("Точность вывода чисел"), 0.0001, f);
    EXPECT_EQ("[Математика]\nТочность вывода чисел=0.0001" + std::string(12, ' ') + "\n",
              ReadIni(f));
    EXPECT_EQ("0.0001", ReadIniString(Cp("Математика"), Cp("Точность вывода чисел"), "", f));
}

// The formatter prints the width it is given, which shows that it is called with -18: the minus
// sign asks for left alignment.
TEST_F(IniTest, RealUsesTheInstalledFormatter) {
    SetIniRealFormatFunc([](Real, int w) { return std::to_string(w); });
    std::string f = H("r2.ini");
    WriteIniReal("M", "R", 1.5, f);
    EXPECT_EQ("[M]\nR=-18\n", ReadIni(f));
}

// Comments are compared without regard to letter case, and the first spelling stays: "EPSON=1"
// adds nothing after "Epson=1".
TEST_F(IniTest, CommentWrittenTwiceIsKeptOnce) {
    std::string f = H("p.ini");
    WriteIniInt(Cp("Принтер"), Cp("Тип"), 1, f);
    WriteIniComment(Cp("Принтер"), Cp("Пока поддерживается только Epson"), f);
    WriteIniComment(Cp("Принтер"), Cp("Пока поддерживается только Epson"), f);
    WriteIniComment(Cp("Принтер"), "Epson=1", f);
    WriteIniComment(Cp("Принтер"), "EPSON=1", f);  // equal upper-cased
    EXPECT_EQ("[Принтер]\nТип=1\n;Пока поддерживается только Epson\n;Epson=1\n", ReadIni(f));
}

// While the file is registered, both writing and reading work on the buffer, so the new value is
// visible at once while the disk still has the old one. CloseTextBuffer writes it out.
TEST_F(IniTest, WritingToARegisteredBufferWaitsForItsClosing) {
    std::string f = H("buf.ini");
    WriteIni(f, "[S]\nK=old\n");
    OpenTextBuffer(f, tlRewrite);
    EXPECT_EQ(0, WriteIniString("S", "K", "new", f));
    EXPECT_EQ("new", ReadIniString("S", "K", "", f));
    EXPECT_EQ("[S]\nK=old\n", ReadIni(f));
    EXPECT_EQ(0, CloseTextBuffer(f));
    EXPECT_EQ("[S]\nK=new\n", ReadIni(f));
}

// The placeholder is found in any letter case, and an empty login gives the fallback. One
// placeholder is replaced per call: in "%LOGIN_NAME/%LOGIN_NAME" the second stays.
TEST_F(IniTest, ReplaceLoginNameUsesTheLoginOrTheFallback) {
    EXPECT_EQ("/cfg/INI.INI", ReplaceLoginName("/cfg/%login_name.INI", "INI"));
    loginName = "GUEST";
    EXPECT_EQ("/cfg/GUEST.INI", ReplaceLoginName("/cfg/%LOGIN_NAME.INI", "INI"));
    EXPECT_EQ("GUEST/%LOGIN_NAME", ReplaceLoginName("%LOGIN_NAME/%LOGIN_NAME", "INI"));
    EXPECT_EQ("plain", ReplaceLoginName("plain", "INI"));
}

TEST_F(IniTest, FindIniFileWithoutProgramIniGivesTheDefault) {
    EXPECT_EQ(DefaultIniFile(), FindIniFile(DefaultIniFile()));
}

// %MOTHER_DIR becomes the home directory here. Without a login the name part becomes INI, so
// CFG/INI.INI is found; as GUEST the same entry leads to CFG/GUEST.INI.
TEST_F(IniTest, FindIniFileTakesThePerUserFileThatExists) {
    std::filesystem::create_directory(H("CFG"));
    WriteIni(ProgramIniName(),
             "[Пользователь]\nФайл конфигурации=%MOTHER_DIR/CFG/%LOGIN_NAME.INI\n");
    WriteAll(H("CFG/GUEST.INI"), "");
    WriteAll(H("CFG/INI.INI"), "");
    EXPECT_EQ(H("CFG/INI.INI"), FindIniFile(DefaultIniFile())) << "no network shell";
    loginName = "GUEST";
    EXPECT_EQ(H("CFG/GUEST.INI"), FindIniFile(DefaultIniFile()));
}

// The key without a number is looked at first, then 0, 1 and so on. one.ini does not exist, so the
// entry numbered 0 is taken.
TEST_F(IniTest, FindIniFileScansNumberedEntriesAndTheEnglishKeys) {
    std::filesystem::create_directory(H("CFG"));
    WriteAll(H("CFG/two.ini"), "");
    WriteIni(ProgramIniName(), "[User]\nINI file=" + H("CFG/one.ini") +
                                   "\nINI file0=" + H("CFG/two.ini") +
                                   "\nINI file2=" + H("CFG/after-gap.ini") + "\n");
    EXPECT_EQ(H("CFG/two.ini"), FindIniFile(DefaultIniFile()));
}

// Neither file exists, so the choice falls on the first entry whose directory can be written to.
// The child runs without root's rights, because root could write to the 0555 directory too and the
// first entry would win.
TEST_F(IniTest, FindIniFileFallsBackToAWritableDirectoryThenTheDefault) {
    std::filesystem::create_directory(H("CFG"));
    ::chmod(H("CFG").c_str(), 0777);
    std::filesystem::create_directory(H("RO"));
    ::chmod(H("RO").c_str(), 0555);
    WriteIni(ProgramIniName(), "[Пользователь]\nФайл конфигурации=" + H("RO/a.ini") +
                                   "\nФайл конфигурации0=" + H("CFG/b.ini") + "\n");
    auto r = testfiles::RunChild(
        [&] { return FindIniFile(DefaultIniFile()) == Cp(H("CFG/b.ini")) ? 0 : 1; }, true);
    EXPECT_EQ(0, r.exitCode) << "the read-only directory is skipped";
    // The only entry now names a directory that does not exist, so nothing is left but the default
    // file.
    WriteIni(ProgramIniName(), "[Пользователь]\nФайл конфигурации=" + H("none/a.ini") + "\n");
    EXPECT_EQ(DefaultIniFile(), FindIniFile(DefaultIniFile()));
}

// What a first save writes, section by section in the table's order. The "@" is replaced by the
// path of the file itself, and the blanks after 0.0001 fill its field of 18.
const char* kFreshSettings =
    "[Пользователь]\n"
    "Файл конфигурации=@\n"
    "\n[Каталоги]\nКартинки=\n"
    "\n[VMM]\nHaltOnMemError=Yes\nMsgOnMemError=Yes\nMinReserve=4096\nReservedMemory=65520\n"
    "UseXMS=Yes\n"
    "\n[GDI]\nSaveBack=Yes\nReDrawAll=No\nUsePages=No\n"
    "\n[Звук]\nЗвук=Yes\nДлительность=3\nЧастота=360\n"
    "\n[Screen]\nClearColor=7\nDoPattern=Yes\n"
    "\n[Помощь]\nШирина окна=522\nВысота окна=120\nПол=4\nЗаголовок окна=Помогите !!!\n"
    "\n[Математика]\nТочность вывода чисел=0.0001            \n"
    "\n[Принтер]\nТип=1\n;Пока поддерживается только Epson\n;Epson=1\n;DeskJet=2\n;LaserJet=3\n";

std::string Fresh(const std::string& path) {
    std::string s = kFreshSettings;
    s.replace(s.find('@'), 1, path);
    return s;
}

// The second save finds each row in place and must neither repeat the comments nor add blank
// lines.
TEST_F(IniTest, SaveSettingsCreatesTheDefaultFileWithEveryRowInOrder) {
    SaveSettings();
    std::string f = home.Path() + "/SAVE/standard.ini";
    EXPECT_EQ(Fresh(f), ReadIni(f));
    SaveSettings();
    EXPECT_EQ(Fresh(f), ReadIni(f)) << "a second save changes nothing";
}

TEST_F(IniTest, SaveSettingsSaysSoWhenTheFileCouldNotBeWrittenAndKeepsTheOldOne) {
    std::string f = home.Path() + "/SAVE/standard.ini";
    std::filesystem::create_directory(H("SAVE"));
    WriteIni(f, "[Шрифты]\nШрифт меню=3\n");
    const std::string before = ReadIni(f);
    // The limit is lifted again right after the save, before the checks, so that a failing check
    // cannot leave it set for later work.
    SetDiskFreeLimit(10);  // the disk fills up while the new file is written
    ::testing::internal::CaptureStdout();
    SaveSettings();
    const std::string said = ::testing::internal::GetCapturedStdout();
    SetDiskFreeLimit(-1);
    // The message must name the error and must not claim success; the unchanged file below shows
    // that the old one is not touched before the new one is complete.
    EXPECT_EQ(said.find("Ok!"), std::string::npos) << said;
    EXPECT_NE(said.find(cp866::ToUtf8("Ошибка #"_cp)), std::string::npos) << said;
    EXPECT_EQ(ReadIni(f), before);
}

// The application's problem goes into a section of its own at exit, the reals in
// their exact text, and comes back whole; a file without that section (or no
// problem to keep) gives none.
TEST_F(IniTest, TheKeptProblemIsWrittenInItsOwnSectionAndReadBackWhole) {
    std::string f = home.Path() + "/SAVE/standard.ini";
    std::filesystem::create_directory(H("SAVE"));
    WriteIni(f, "[Шрифты]\nШрифт меню=3\n");
    // An empty Function is the sign for no kept problem, so a caller has to test it before using
    // the other fields.
    EXPECT_TRUE(ReadKeptProblem().Function.empty()) << "an older file keeps no problem";
    SaveSettings();
    EXPECT_EQ(ReadIni(f).find("[Задача]"), std::string::npos) << "nothing to keep, nothing written";

    SetKeptProblemFunc([] {
        KeptProblemRec p;
        p.Function = "F=x1^2+2*x2^2-x1*x2";
        p.Start = {2, 0.5, -1, 1e-7};
        p.Eps = 0.001;
        // One third has no short decimal form. The file holds 0.3333333333333333, and the exact
        // comparison below shows that these digits are enough to get the same double back.
        p.Step = 1.0 / 3;
        p.Maximum = false;
        return p;
    });
    SaveSettings();
    const std::string text = ReadIni(f);
    EXPECT_NE(text.find("\n[Задача]\nФункция=F=x1^2+2*x2^2-x1*x2\nx1=2\nx2=0.5\nx3=-1\nx4=1E-7\n"
                        "Точность E=0.001\nШаг h=0.3333333333333333\nИскать=минимум\n"),
              std::string::npos)
        << text;
    const KeptProblemRec back = ReadKeptProblem();
    EXPECT_EQ(back.Function, "F=x1^2+2*x2^2-x1*x2");
    EXPECT_EQ(back.Start, (std::array<Real, 4>{2, 0.5, -1, 1e-7}));
    EXPECT_EQ(back.Eps, 0.001);
    EXPECT_EQ(back.Step, 1.0 / 3);
    EXPECT_FALSE(back.Maximum);

    // A value edited into no number keeps its default.
    WriteIni(f, "[Задача]\nФункция=x1^2\nx1=abc\nТочность E=\n");
    // "abc" and an empty value are not numbers, and the direction is not given at all, so
    // Start[0], Eps and Maximum come out as 1, 0.1 and true. The function is still taken from the
    // file.
    const KeptProblemRec edited = ReadKeptProblem();
    EXPECT_EQ(edited.Function, "x1^2");
    EXPECT_EQ(edited.Start[0], 1);
    EXPECT_EQ(edited.Eps, 0.1);
    EXPECT_TRUE(edited.Maximum);
}

TEST_F(IniTest, SaveSettingsWritesTheLiveValuesFontsAndNetware) {
    std::string f = home.Path() + "/SAVE/standard.ini";
    std::filesystem::create_directory(H("SAVE"));
    WriteIni(f, "[Шрифты]\nШрифт меню=3\n");
    // Brings the 3 from the file into Fonts.Menu, while fonts without a key keep their defaults.
    // The save below must write the 1 set afterwards, which shows that it takes the live value and
    // not the one it read.
    ReadSettingsAtStart();
    EXPECT_TRUE(GrLayer().Fonts.Read);
    EXPECT_EQ(3, GrLayer().Fonts.Menu.Font);
    EXPECT_EQ(5, GrLayer().Fonts.Help.Font) << "a key the file does not give keeps its default";
    EXPECT_EQ(0, GrLayer().Fonts.WindowTitle.Font);
    SetNetwarePresentFunc([] { return true; });
    WinsMan().SaveBack = false;
    GrLayer().ClearColor = 15;
    GrLayer().Fonts.Menu.Font = 1;  // "/FONT"
    SaveSettings();
    std::string text = ReadIni(f);
    EXPECT_NE(std::string::npos, text.find("[GDI]\nSaveBack=No\n"));
    EXPECT_NE(std::string::npos, text.find("ClearColor=15\n"));
    // The fonts section was in the file before the save, so it stays at the top. The missing keys
    // are filled in there, and the other sections follow.
    EXPECT_EQ(0u,
              text.find("[Шрифты]\nШрифт меню=1\nПропорциональные шрифты=Yes\nШрифт просмотра=0\n"
                        "Шрифт помощи=5\nШрифт редактора=0\nШрифт выбора файла=2\n"
                        "Шрифт диалогов(сообщений)=1\nШрифт заголовков окон=0\nFontExt=.ZOL\n"))
        << text;
    // This section comes last, and the present network reported by the function above is what
    // brings it in: the fresh file has none.
    EXPECT_NE(std::string::npos, text.find(";LaserJet=3\n\n[Netware]\nUse=Yes\n"));
}

// Every row of the program's table says where its value lives (or that it is fixed),
// in its own kind, once; a row that breaks this is named.
TEST(SettingTable, EveryRowHasAHolderOfItsKindAndIsGivenOnce) {
    EXPECT_EQ(SettingTableFaults(SettingRows()), std::vector<std::string>{});

    // Three faulty rows built from one another, one for each message. A row with no live function
    // and no mark as fixed is reported as unheld.
    SettingRow unheld;
    unheld.section = "S";
    unheld.key = "Unheld";
    unheld.kind = SettingKind::Int;
    unheld.byDefault = std::int32_t{1};
    SettingRow wrongKind = unheld;
    wrongKind.key = "WrongKind";
    wrongKind.live = [] { return SettingValue(true); };
    // Keeps the section and key of wrongKind but holds a proper Int, so its one fault is that it
    // repeats them.
    SettingRow twice = wrongKind;
    twice.live = [] { return SettingValue(std::int32_t{2}); };
    const std::vector<std::string> faults = SettingTableFaults({unheld, wrongKind, twice});
    EXPECT_EQ(faults, (std::vector<std::string>{"[S] Unheld: no unit holds the value",
                                                "[S] WrongKind: the live value is of another kind",
                                                "[S] WrongKind: given twice"}));
}

TEST_F(IniTest, ReadingTheFontsLeavesTheFileAsItWas) {
    std::filesystem::create_directory(H("SAVE"));
    std::string f = home.Path() + "/SAVE/standard.ini";
    WriteAll(f, Cp("[Шрифты]\nШрифт помощи=4\n"));  // LF only: a rewrite would show
    ReadSettingsAtStart();
    EXPECT_EQ(4, GrLayer().Fonts.Help.Font);
    // Compared byte by byte through ReadAll, because ReadIni would hide a change from LF to CR LF.
    EXPECT_EQ(Cp("[Шрифты]\nШрифт помощи=4\n"), ReadAll(f));
    TextBufferRec* rec = nullptr;
    // No buffer may stay registered after the reading, since a later closing could still write the
    // file.
    EXPECT_FALSE(FindTextBuffer(f, rec));
}

}  // namespace
