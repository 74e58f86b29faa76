// The analysis of the objective in the program, run headless: the results menu's
// «Анализ функции...» shows the function's kind, its optimum and the step bound
// for the request in force, F1 there opens the topic that explains the lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cp866.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Picture;
using e2e::Session;

void ExpectNormalEnd(const e2e::RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.errText;
    EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
}

bool Shows(const Session& s, const std::string& shot, const std::string& text) {
    Picture p;
    if (!e2e::LoadPicture(s.Shots() + "/" + shot + ".png", p)) {
        ADD_FAILURE() << "no picture " << shot;
        return false;
    }
    int x = 0, y = 0;
    uint8_t ink = 0;
    return e2e::FindTextInAnyColour(p, cp866::FromUtf8(text), x, y, ink);
}

TEST(AnalysisWindow, ShowsTheAnalysisOfTheRequestInForce) {
    Session s;
    // The help in the 8x8 screen font, so that its text can be read off the picture.
    std::filesystem::create_directories(s.Home() + "/SAVE");
    std::ofstream(s.IniFile(), std::ios::binary)
        << cp866::FromUtf8("[Шрифты]\r\nШрифт помощи=0\r\n");
    ExpectNormalEnd(
        s.Run("text з\ntext а\nshot default\nkey F1\nshot help\nkey Esc\nkey Esc\n"
              "key Alt+X\ntext д\n"));
    for (const char* line :
         {"Анализ функции", "Функция: F=3+2*x1+12*x2-x1^2-2*x2^2", "Вид: единственный максимум",
          "Стационарная точка (grad F = 0): x1=1  x2=3", "F в ней = 22",
          "Постоянный шаг сходится при 0 < h < 0.5", "При h = 0.1 множитель q = 0.8: сходится",
          "Итераций до |grad F| < E: от 9 до 20", "Конец поиска: до оптимума 0.0201554"})
        EXPECT_TRUE(Shows(s, "default", line)) << line;
    EXPECT_TRUE(Shows(s, "help", "Строки окна:"));
}

TEST(AnalysisWindow, AStepAboveTheBoundIsNamedWithoutTheSearchsBoxes) {
    // F5 with F=x1^2+10*x2^2, start (10, 1), E 0.1, h 0.11, minimum: the growth
    // test's box; the analysis then runs the search without it.
    const std::string request =
        "key F5\nkey Ctrl+Y\ntext F=x1^2+10*x2^2\nkey Enter\n"
        "key Ctrl+Y\ntext 10\nkey Enter\nkey Ctrl+Y\ntext 1\nkey Enter\nkey Enter\nkey Enter\n"
        "key Enter\nkey Ctrl+Y\ntext 0.11\nkey Enter\ntext н\nshot growth\nkey Enter\nkey Esc\n";
    Session s;
    ExpectNormalEnd(s.Run(request + "text з\ntext а\nshot analysis\nkey Esc\nkey Alt+X\ntext д\n"));
    // The box's text is in a stroked font; the search's tests read it.
    EXPECT_TRUE(Shows(s, "growth", "Неудача !"));
    EXPECT_TRUE(Shows(s, "analysis", "Вид: единственный минимум"));
    EXPECT_TRUE(Shows(s, "analysis", "При h = 0.11 множитель q = 1.2: не сходится"));
    EXPECT_TRUE(Shows(s, "analysis", "делений шага пополам нужно от 1"));
}

// gradtable --plot draws the window's picture: the optimum in its key, and the
// caption says why the search found none where it did not.
TEST(AnalysisOnTheMap, TheCaptionNamesTheStepBoundOrTheMissingOptimum) {
    struct Case {
        std::vector<std::string> args;
        const char* caption;
        const char* key;
    };
    const Case cases[] = {
        {{"F=x1^2+10*x2^2", "--min", "--start", "10,1", "--step", "0.11"},
         "минимум - шаг больше границы 0.1",
         "оптимум"},
        {{"F=x1^2-x2^2", "--min", "--start", "1,0"}, "- седло, экстремума нет", "седло"},
        {{"F=x1^2", "--max"}, "функция не ограничена: нет максимума", ""},
    };
    Session s;
    for (const Case& c : cases) {
        const std::string png = s.Home() + "/map.png";
        std::string command = std::string(GRADTABLE_PATH) + " --plot '" + png + "'";
        for (const std::string& a : c.args) command += " '" + a + "'";
        std::system((command + " >/dev/null 2>&1").c_str());
        Picture p;
        ASSERT_TRUE(e2e::LoadPicture(png, p)) << command;
        int x = 0, y = 0;
        EXPECT_TRUE(e2e::FindText(p, cp866::FromUtf8(c.caption), 0, x, y)) << command;
        if (*c.key) {
            EXPECT_TRUE(e2e::FindText(p, cp866::FromUtf8(c.key), 0, x, y)) << command;
        }
    }
}

// Space plays the replay on in the window, any key stops it where it is; the
// caption is the pass's row.
TEST(Replay, SpacePlaysThePassesAndAKeyStopsThem) {
    Session s;
    ExpectNormalEnd(
        s.Run("text з\ntext г\nkey Right\nkey Right\nshot second\nkey Space\n"
              "wait 700\nkey x\nshot stopped\nwait 700\nshot still\nkey Esc\nkey Esc\n"
              "key Alt+X\ntext д\n"));
    EXPECT_TRUE(Shows(s, "second", "Проход 2/10: x1=1 x2=1.8 F=19.12 h=0.1 |gr f|=4.8"));
    int at = 0;
    for (int n = 3; n < 10; ++n)
        if (Shows(s, "stopped", "Проход " + std::to_string(n) + "/10:")) at = n;
    EXPECT_GE(at, 3) << "the play did not go on";
    EXPECT_TRUE(Shows(s, "still", "Проход " + std::to_string(at) + "/10:")) << "not stopped";
}

}  // namespace
