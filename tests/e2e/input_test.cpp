// What the user types is what is computed, or the program says so: the function
// as read, the parser's error box, number fields, a full field, file names and
// the last problem kept between runs; the real program run headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cp866.h"
#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::Session;

constexpr const char* kExit = "key Alt+X\ntext д\n";

// Message boxes and the status line write in the 8x8 font, so that their texts can be read off the
// pictures.
void BoxesInTheBitmapFont(const Session& s) {
    fs::create_directories(s.Home() + "/SAVE");
    std::ofstream(s.IniFile(), std::ios::binary)
        << cp866::FromUtf8("[Шрифты]\r\nШрифт диалогов(сообщений)=0\r\nШрифт меню=0\r\n");
}

Picture Shot(const Session& s, const std::string& name) {
    Picture p;
    EXPECT_TRUE(e2e::LoadPicture(s.Shots() + "/" + name + ".png", p)) << "no picture " << name;
    return p;
}

bool Shows(const Picture& p, const std::string& utf8) {
    int x = 0, y = 0;
    uint8_t ink = 0;
    return e2e::FindTextInAnyColour(p, cp866::FromUtf8(utf8), x, y, ink);
}

void ExpectNormalEnd(const e2e::RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.errText;
    EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
}

TEST(ObjectiveAsRead, AFunctionReadOtherwiseIsShownAndCorrectedInTheInput) {
    Session s;
    BoxesInTheBitmapFont(s);
    ExpectNormalEnd(s.Run(std::string("key F5\nkey Ctrl+Y\ntext F=x1*x1+x2*x2\nkey Enter\n"
                                      "shot reading\ntext и\nshot corrected\n"
                                      "key Ctrl+Y\ntext F=3+2*x1+12*x2-x1^2-2*x2^2\nkey Enter\n"
                                      "shot point\nkey Esc\n") +
                          kExit));
    const Picture reading = Shot(s, "reading");
    EXPECT_TRUE(Shows(reading, "Внимание!"));
    EXPECT_TRUE(Shows(reading, "F=X1+X2")) << "the box does not show the function as read";
    EXPECT_TRUE(Shows(reading, "РОДОЛЖИТЬ"));
    EXPECT_TRUE(Shows(reading, "СПРАВИТЬ"));
    // The text cursor stands on the first cell.
    EXPECT_TRUE(Shows(Shot(s, "corrected"), "=X1*X1+X2*X2")) << "not back in the input";
    const Picture point = Shot(s, "point");
    EXPECT_FALSE(Shows(point, "Внимание!")) << "a box for a function read as written";
    EXPECT_TRUE(Shows(point, "Введите координаты точки x  : "));
}

// The command line's function is read at start: one read otherwise shows the box
// once the main window is open; ИСПРАВИТЬ opens the input with the text as given.
TEST(ObjectiveAsRead, AStartFunctionReadOtherwiseIsShownAtStart) {
    Session s;
    BoxesInTheBitmapFont(s);
    ExpectNormalEnd(
        s.Run(std::string("shot start\ntext и\nshot input\nkey Esc\n") + kExit, {"F=3+-2*x1^2"}));
    EXPECT_TRUE(Shows(Shot(s, "start"), "Внимание!")) << "no reading box at start";
    EXPECT_TRUE(Shows(Shot(s, "start"), "F=3"));
    EXPECT_TRUE(Shows(Shot(s, "input"), "=3+-2*x1^2")) << "the input does not offer the text";

    Session plain;
    BoxesInTheBitmapFont(plain);
    ExpectNormalEnd(plain.Run(std::string("shot start\n") + kExit, {"F=x1^2+x2^2"}));
    EXPECT_FALSE(Shows(Shot(plain, "start"), "Внимание!"))
        << "a box for a function read as written";
}

TEST(ObjectiveAsRead, TheErrorBoxNamesTheTermAndForCyrillicTheLatinVariables) {
    Session s;
    BoxesInTheBitmapFont(s);
    ExpectNormalEnd(s.Run(std::string("key F5\nkey Ctrl+Y\ntext 2 * x1\nkey Enter\nshot blank\n"
                                      "text п\nkey Ctrl+Y\ntext А=ч1^2\nkey Enter\nshot cyrillic\n"
                                      "text о\nshot dropped\ntext и\nkey Esc\n") +
                          kExit));
    const Picture blank = Shot(s, "blank");
    EXPECT_TRUE(Shows(blank, "Ошибка !"));
    EXPECT_TRUE(Shows(blank, "\"2 * X1\"")) << "the term is not named";
    EXPECT_FALSE(Shows(blank, "латинские"));
    const Picture cyrillic = Shot(s, "cyrillic");
    EXPECT_TRUE(Shows(cyrillic, "\"Ч1^2\""));
    EXPECT_TRUE(Shows(cyrillic, "латинские x1, x2, x3, x4"));
    // Stopped at the first term: nothing is left, and the user is told so.
    EXPECT_TRUE(Shows(Shot(s, "dropped"), "F=0"));
}

// The save command of the results menu: the last request's table into a new file.
std::string SaveTo(const std::string& path) {
    return "key F3\ntext р\nkey Esc\nkey Ctrl+Y\ntext " + path + "\nkey Enter\n";
}

// The print command of the results menu: the last request's table to the printer.
constexpr const char* kPrint = "key F3\ntext п\n";

TEST(NumberFields, AnAccuracyOfAThousandthIsOfferedAndKeptAsItIs) {
    Session s;
    const std::string script =
        std::string(
            "key F5\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
            "text 0.001\nkey Enter\nkey Enter\ntext к\nkey Esc\n") +
        kPrint +
        "key F5\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nshot offered\n"
        "key Enter\nkey Enter\ntext к\nkey Esc\n" +
        kPrint + kExit;
    ExpectNormalEnd(s.Run(script));
    const std::string expected = e2e::GradtableOutput({"--eps", "0.001"});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(e2e::ReadFile(s.PrinterFile()), expected + expected)
        << "Enter through the fields changed the accuracy";
    // The text cursor stands on the first cell.
    EXPECT_TRUE(Shows(Shot(s, "offered"), ".001")) << "the field does not offer E = 0.001";
}

TEST(EditField, AFullObjectiveLineKeepsItsFirstSixtyCharacters) {
    const std::string sixty = "F=-x1^2-2*x2^2-x3^2-x4^2+2*x1+4*x2+6*x3+8*x4-0.5*x1*x2+1.255";
    ASSERT_EQ(sixty.size(), 60u);
    const std::string seventy = sixty + "+x1+x2+x3+";
    Session s;
    const std::string script = "key F5\nkey Ctrl+Y\ntext " + seventy +
                               "\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
                               "key Enter\nkey Enter\ntext к\nkey Esc\n" +
                               SaveTo("@HOME@/table.txt") + kExit;
    ExpectNormalEnd(s.Run(script));
    const std::string expected = e2e::GradtableOutput({sixty});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(e2e::ReadFile(s.Home() + "/table.txt"), expected);
}

// The request with everything as offered: the default maximum.
constexpr const char* kDefaultRequest =
    "key F5\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
    "text к\nkey Esc\n";

// The user's home is the session's folder (the harness gives it as HOME to the
// ordinary user of the As-user run too).
TEST(FileNames, ATildeNamesTheUsersHomeFolder) {
    Session s;
    const e2e::RunResult r =
        s.Run(std::string(kDefaultRequest) + SaveTo("~/res.txt") + kExit, {}, {"HOME=" + s.Home()});
    ExpectNormalEnd(r);
    const std::string expected = e2e::GradtableOutput({});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(e2e::ReadFile(s.Home() + "/res.txt"), expected);
    EXPECT_FALSE(fs::exists(s.Home() + "/~")) << "a folder named ~ was taken literally";
}

TEST(FileNames, AFolderThatIsNotThereIsNamedAsTheReason) {
    Session s;
    BoxesInTheBitmapFont(s);
    const std::string target = s.Home() + "/nosuch/res.txt";
    ExpectNormalEnd(s.Run(std::string(kDefaultRequest) + SaveTo(target) +
                          "shot reason\ntext о\nkey Enter\n" + kExit));
    const Picture reason = Shot(s, "reason");
    EXPECT_TRUE(Shows(reason, "Ошибка записи на диск !"));
    EXPECT_TRUE(Shows(reason, "Нет такой папки")) << "the reason is not named";
    EXPECT_FALSE(fs::exists(target));
}

TEST(Printing, APrintThatWentOutIsConfirmedWithTheCommandsName) {
    Session s;
    BoxesInTheBitmapFont(s);
    ExpectNormalEnd(s.Run(std::string(kDefaultRequest) + kPrint + "shot printed\n" + kExit));
    EXPECT_EQ(e2e::ReadFile(s.PrinterFile()), e2e::GradtableOutput({}));
    EXPECT_TRUE(Shows(Shot(s, "printed"), "Таблица отправлена на печать: cat >>"));
}

TEST(Printing, WithoutAPrintCommandTheBoxNamesTheSetting) {
    for (const char* lp : {"/usr/bin/lp", "/bin/lp", "/usr/local/bin/lp"})
        if (fs::exists(lp)) GTEST_SKIP() << "lp is installed here";
    Session s;
    BoxesInTheBitmapFont(s);
    ExpectNormalEnd(
        s.Run(std::string(kDefaultRequest) + kPrint + "shot refused\nkey Enter\n" + kExit, {},
              {"OPTIGRAD_PRINTER="}));
    const Picture refused = Shot(s, "refused");
    EXPECT_TRUE(Shows(refused, "Нет команды печати"));
    EXPECT_TRUE(Shows(refused, "OPTIGRAD_PRINTER"));
    EXPECT_FALSE(Shows(refused, "отправлена на печать"));
}

// A restart offers the last problem: the function as typed, the point, E, h and
// minimum or maximum; a function on the command line wins over it.
TEST(LastProblem, ARestartOffersTheFunctionPointAccuracyStepAndDirection) {
    Session s;
    BoxesInTheBitmapFont(s);
    const std::string function = "F=x1^2+2*x2^2-x1*x2";
    ExpectNormalEnd(s.Run("key F5\nkey Ctrl+Y\ntext " + function +
                          "\nkey Enter\ntext 2\nkey Enter\ntext 0.5\nkey Enter\nkey Enter\n"
                          "key Enter\ntext 0.001\nkey Enter\ntext 0,05\nkey Enter\ntext н\n"
                          "key Esc\n" +
                          kExit));
    // Enter everywhere, the offered button too: the same request again.
    ExpectNormalEnd(s.Run(std::string("key F5\nshot objective\nkey Enter\nkey Enter\nkey Enter\n"
                                      "key Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
                                      "key Esc\n") +
                          kPrint + kExit));
    EXPECT_TRUE(Shows(Shot(s, "objective"), function.substr(1))) << "the function is not offered";
    const std::string expected = e2e::GradtableOutput(
        {function, "--min", "--start", "2,0.5,1,1", "--eps", "0.001", "--step", "0.05"});
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(e2e::ReadFile(s.PrinterFile()), expected);
    // The results before any request are that problem's too, the minimum included;
    // the summary names the function as it was typed.
    ExpectNormalEnd(s.Run(std::string(kPrint) + kExit));
    std::string typed = expected;
    const std::string upper = "( F=X1^2+2*X2^2-X1*X2 )";
    ASSERT_NE(typed.find(upper), std::string::npos);
    typed.replace(typed.find(upper), upper.size(), "( " + function + " )");
    EXPECT_EQ(e2e::ReadFile(s.PrinterFile()), expected + typed);

    ExpectNormalEnd(s.Run("key F5\nshot given\nkey Esc\n" + std::string(kExit), {"F=x1^2+x2^2"}));
    EXPECT_TRUE(Shows(Shot(s, "given"), "=x1^2+x2^2")) << "the command line's function lost";
}

// A settings file of an older version, without the section, starts as before.
TEST(LastProblem, AnOlderSettingsFileStartsWithTheExample) {
    Session s;
    BoxesInTheBitmapFont(s);
    ExpectNormalEnd(s.Run("key F5\nshot objective\nkey Esc\n" + std::string(kExit)));
    EXPECT_TRUE(Shows(Shot(s, "objective"), "=3+2*x1+12*x2-x1^2-2*x2^2"));
    EXPECT_NE(e2e::ReadFile(s.IniFile()).find(cp866::FromUtf8("[Задача]")), std::string::npos)
        << "the problem is kept at the end";
}

}  // namespace
