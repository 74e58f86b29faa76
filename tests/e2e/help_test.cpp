// The program's help, run headless: F1 on every item of every menu opens the help
// window on that item's topic, F1 in the fields and boxes of a calculation on
// theirs, links move between topics and Esc comes back; without the help data the
// help menu says there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cp866.h"
#include "support/strutil.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using e2e::Picture;
using e2e::Session;

void ExpectNormalEnd(const e2e::RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.errText;
    EXPECT_EQ(r.errText.find("сценарий ввода кончился"), std::string::npos) << r.errText;
}

// The settings a help test starts with: the help in the 8x8 screen font, so that
// the topic's name heading its text can be read off the picture like the title.
void WriteSettings(const Session& s) {
    std::filesystem::create_directories(s.Home() + "/SAVE");
    std::ofstream(s.IniFile(), std::ios::binary)
        << cp866::FromUtf8("[Шрифты]\r\nШрифт помощи=0\r\n");
}

// Whether the picture shows the text (UTF-8) in the 8x8 font: a window's title, or
// a help topic's name at the head of its text.
bool ShowsTitle(const Session& s, const std::string& shot, const std::string& title) {
    Picture p;
    if (!e2e::LoadPicture(s.Shots() + "/" + shot + ".png", p)) {
        ADD_FAILURE() << "no picture " << shot;
        return false;
    }
    int x = 0, y = 0;
    uint8_t ink = 0;
    return e2e::FindTextInAnyColour(p, cp866::FromUtf8(title), x, y, ink);
}

// The top row at which the picture shows the text (UTF-8) in any colour; -1 when
// nowhere. A help window's title stands above its text, so for a title this is
// the row of the title band.
int TopRowOf(const Session& s, const std::string& shot, const std::string& text) {
    Picture p;
    if (!e2e::LoadPicture(s.Shots() + "/" + shot + ".png", p)) {
        ADD_FAILURE() << "no picture " << shot;
        return -1;
    }
    int top = -1;
    for (uint8_t ink = 0; ink < 16; ++ink) {
        int x = 0, y = 0;
        if (e2e::FindText(p, cp866::FromUtf8(text), ink, x, y) && (top < 0 || y < top)) top = y;
    }
    return top;
}

struct MenuHelp {
    std::string open;   // script steps that open the menu on its first item
    std::string close;  // and close it again
    const char* move;   // the key to the next item
    std::vector<std::string> topics;
};

TEST(Help, F1OnEachItemOfEachMenuOpensTheHelpWindowOnItsTopic) {
    const std::vector<MenuHelp> menus = {
        {"",
         "",
         "Right",
         {"Работа с программой", "Меню результатов", "Версия и выход", "Меню помощи",
          "Версия и выход"}},
        {"text п\n",
         "key Esc\n",
         "Down",
         {"Как пользоваться помощью", "Работа с программой", "Режимы работы", "Меню результатов",
          "Версия и выход"}},
        {"text з\n",
         "key Esc\n",
         "Down",
         {"Таблица для 2 переменных", "Таблица для 4 переменных", "Печать результата",
          "Печать результата", "Запись на диск", "Запись на диск", "График поиска",
          "Анализ функции", "Отчёт в файл"}},
    };
    std::string script;
    for (size_t m = 0; m < menus.size(); ++m) {
        script += menus[m].open;
        for (size_t i = 0; i < menus[m].topics.size(); ++i) {
            if (i > 0) script += std::string("key ") + menus[m].move + "\n";
            script +=
                "key F1\nshot m" + std::to_string(m) + "i" + std::to_string(i) + "\nkey Esc\n";
        }
        script += menus[m].close;
    }
    Session s;
    WriteSettings(s);
    ExpectNormalEnd(s.Run(script + "key Alt+X\ntext д\n"));
    for (size_t m = 0; m < menus.size(); ++m)
        for (size_t i = 0; i < menus[m].topics.size(); ++i)
            EXPECT_TRUE(ShowsTitle(s, StrCat("m", std::to_string(m), "i", std::to_string(i)),
                                   menus[m].topics[i]))
                << "menu " << m + 1 << ", item " << i + 1 << ": " << menus[m].topics[i];
}

TEST(Help, F1InTheFieldsAndBoxesOfACalculationOpensTheirTopics) {
    // The function field, x1, E, the minimum-or-maximum box, the result table.
    const std::string script =
        "key F5\nkey F1\nshot objective\nkey Esc\nkey Enter\n"
        "key F1\nshot point\nkey Esc\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
        "key F1\nshot accuracy\nkey Esc\nkey Enter\nkey Enter\n"
        "key F1\nshot minmax\nkey Esc\ntext к\n"
        "key F1\nshot table\nkey Esc\nkey Esc\n"
        "key Alt+X\ntext д\n";
    Session s;
    WriteSettings(s);
    ExpectNormalEnd(s.Run(script));
    EXPECT_TRUE(ShowsTitle(s, "objective", "Ввод функции"));
    EXPECT_TRUE(ShowsTitle(s, "point", "Начальная точка"));
    EXPECT_TRUE(ShowsTitle(s, "accuracy", "Точность и шаг"));
    EXPECT_TRUE(ShowsTitle(s, "minmax", "Минимум или максимум"));
    EXPECT_TRUE(ShowsTitle(s, "table", "Таблица результатов"));

    // The file selector of "Результат на диск": it opens on the listing of "*.*".
    Session save;
    WriteSettings(save);
    ExpectNormalEnd(
        save.Run("text з\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"
                 "key F1\nshot selector\nkey Esc\nkey Esc\nkey Esc\n"
                 "key Alt+X\ntext д\n"));
    EXPECT_TRUE(ShowsTitle(save, "selector", "Выбор файла"));
}

// The questions and the notice of "Результат на диск" are about writing to disk;
// only the file selector between them has its own topic.
TEST(Help, F1InTheSaveQuestionsAndTheCancelledNoticeOpensWritingToDisk) {
    Session s;
    WriteSettings(s);
    std::ofstream(s.Home() + "/result.txt", std::ios::binary) << "an old table\r\n";
    const std::string script =
        "text з\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"
        "key Esc\nkey Ctrl+Y\ntext @HOME@/result.txt\nkey Enter\n"
        "key F1\nshot overwrite\nkey Esc\ntext н\n"
        "key F1\nshot selector\nkey Esc\n"
        "key Ctrl+Y\ntext @HOME@/missing/out.txt\nkey Enter\n"
        "key F1\nshot write\nkey Esc\ntext о\n"
        "key F1\nshot cancelled\nkey Esc\nkey Enter\n"
        "key Alt+X\ntext д\n";
    ExpectNormalEnd(s.Run(script));
    // Each topic names the other in a link line: only the heading row tells them apart.
    const int titleRow = TopRowOf(s, "selector", "Выбор файла");
    ASSERT_GE(titleRow, 0) << "F1 in the file selector";
    EXPECT_NE(TopRowOf(s, "selector", "Запись на диск"), titleRow);
    for (const char* shot : {"overwrite", "write", "cancelled"}) {
        EXPECT_EQ(TopRowOf(s, shot, "Запись на диск"), titleRow) << shot;
        EXPECT_NE(TopRowOf(s, shot, "Выбор файла"), titleRow) << shot;
    }
    EXPECT_FALSE(e2e::FileExists(s.Home() + "/missing/out.txt"));
}

TEST(Help, ALinkOpensItsTopicEscComesBackAndTheHelpMenuOpensTopics) {
    Session s;
    WriteSettings(s);
    ExpectNormalEnd(s.Run(e2e::ReadFile(std::string(E2E_SCRIPT_DIR) + "/help.txt")));
    EXPECT_TRUE(ShowsTitle(s, "f1", "Работа с программой"));
    EXPECT_TRUE(ShowsTitle(s, "using", "Как пользоваться помощью"));
    EXPECT_TRUE(ShowsTitle(s, "contents", "Содержание"));
    EXPECT_TRUE(ShowsTitle(s, "back", "Как пользоваться помощью"));
    EXPECT_FALSE(ShowsTitle(s, "closed", "Как пользоваться помощью"));
}

TEST(Help, WithoutTheHelpDataF1ShowsNothingAndTheHelpMenuSaysThereIsNone) {
    Session s(e2e::DataFolder::WithoutHelp), with;
    WriteSettings(s);
    WriteSettings(with);
    const std::string script =
        "key F1\nshot f1\ntext п\ntext р\nshot topic\nkey Enter\n"
        "key Esc\nkey Alt+X\ntext д\n";
    ExpectNormalEnd(s.Run(script));
    ExpectNormalEnd(with.Run(script));
    EXPECT_FALSE(ShowsTitle(s, "f1", "Работа с программой"));
    EXPECT_TRUE(ShowsTitle(with, "f1", "Работа с программой"));
    EXPECT_FALSE(ShowsTitle(s, "topic", "Работа с программой"));
    EXPECT_TRUE(ShowsTitle(with, "topic", "Работа с программой"));
}

// The help window is titled "Помогите !!!" (HelpTitle) whatever the topic; the
// topic's name heads its text.
TEST(Help, TheWindowIsTitledHelpTitleAndTheTopicHeadsItsText) {
    Session s;
    WriteSettings(s);
    ExpectNormalEnd(
        s.Run("key F1\nshot f1\nkey Esc\ntext з\nkey F1\nshot results\nkey Esc\n"
              "key Esc\nkey Alt+X\ntext д\n"));
    for (const auto& [shot, topic] :
         {std::pair<std::string, std::string>{"f1", "Работа с программой"},
          {"results", "Таблица для 2 переменных"}}) {
        EXPECT_TRUE(ShowsTitle(s, shot, "Помогите !!!")) << shot;
        EXPECT_TRUE(ShowsTitle(s, shot, topic)) << shot;
        EXPECT_GT(TopRowOf(s, shot, topic), TopRowOf(s, shot, "Помогите !!!"))
            << shot << ": the topic's name heads the text, under the title";
    }
}

}  // namespace
