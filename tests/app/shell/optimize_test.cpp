// The application shell: the stored menus as the user meets them (titles, hints,
// keys, commands, help topics), each item tried on a headless screen, and the
// commands that only talk through the dialogs.
#include "app/shell/optimize.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "dialogs/buttons.h"
#include "gdi/keyboard.h"
#include "platform/keymap.h"
#include "support/cp866.h"
#include "support/strutil.h"
#include "tests/dialogs/choice_fixture.h"
#include "tools/helpc/helpsource.h"

namespace {

// An item of a stored menu as the user meets it: the title with its hot letter,
// the hint kept with it, the key that chooses it (its name in the input scripts'
// language, "" for none), the letter that chooses it while the menu is open, the
// command it hands on and the name of the help topic F1 opens on it.
struct ItemRow {
    TMenu* menu;
    int item;  // from 1
    std::string title;
    std::string hint;
    const char* key;
    const char* letter;
    int16_t command;
    const char* topic;
};

std::string MenuName(const TMenu* m) {
    return m->name;
}

// The key code of a key name ("F5", "Alt+X"); 0 for "".
int16_t KeyCode(std::string_view name) {
    if (name.empty()) return 0;
    host::KeyInput in;
    if (!host::ParseKeyName(name, in)) {
        ADD_FAILURE() << "no key is named " << name;
        return 0;
    }
    return static_cast<int16_t>(host::TranslateKey(in));
}

const std::vector<ItemRow>& StoredItems() {
    static const std::vector<ItemRow> rows = {
        {&Optimize().OptiMAIN, 1, "F5-~Р~абота"_cp, "Вычисления..."_cp, "F5", "р", 110,
         "Работа с программой"},
        {&Optimize().OptiMAIN, 2, "F3-ре~З~ультаты..."_cp, "Просмотр результатов"_cp, "F3", "з",
         102, "Меню результатов"},
        {&Optimize().OptiMAIN, 3, "F9-~В~ерсия"_cp, "Информация о версии..."_cp, "F9", "в", 104,
         "Версия и выход"},
        {&Optimize().OptiMAIN, 4, "F1-~П~омощь..."_cp, "Помощи пока нет..."_cp, "F1", "п", 105,
         "Меню помощи"},
        {&Optimize().OptiMAIN, 5, "вы~Х~од"_cp, "Alt-X : Выход из программы !"_cp, "Alt+X", "х", 30,
         "Версия и выход"},
        {&Optimize().OptiHelp, 1, "~П~омощь"_cp, "Информация о работе с помощью..."_cp, "Alt+H",
         "п", 164, "Как пользоваться помощью"},
        {&Optimize().OptiHelp, 2, "~Р~абота"_cp, "Информация о работе с программой..."_cp, "Alt+G",
         "р", 162, "Работа с программой"},
        {&Optimize().OptiHelp, 3, "ре~Ж~имы"_cp, "Информация о режимах работы..."_cp, "Alt+O", "ж",
         165, "Режимы работы"},
        {&Optimize().OptiHelp, 4, "ре~З~ультаты"_cp,
         "Информация о возможности просмотра результатов..."_cp, "Alt+V", "з", 102,
         "Меню результатов"},
        {&Optimize().OptiHelp, 5, "вы~Х~од"_cp, "Информация о выходе из программы..."_cp, "Alt+X",
         "х", 167, "Версия и выход"},
        {&Optimize().OptiView, 1, "рез-таты для ~2~-ух пер-ных..."_cp,
         "Просмотр результата для 2-ух переменных ."_cp, "", "2", 1, "Таблица для 2 переменных"},
        {&Optimize().OptiView, 2, "рез-таты для ~4~-ех пер-ных..."_cp,
         "Просмотр результата для 4-ех переменных ."_cp, "", "4", 2, "Таблица для 4 переменных"},
        {&Optimize().OptiView, 3, "~П~ечатать результат (2 пер.)"_cp,
         "Распечатка результата для 2-ух переменных ."_cp, "", "п", 3, "Печать результата"},
        {&Optimize().OptiView, 4, "печа~Т~ать результат (4 пер.)"_cp,
         "Распечатка результата для 4-ех переменных ."_cp, "", "т", 4, "Печать результата"},
        {&Optimize().OptiView, 5, "~Р~езультат на диск(2 пер.)"_cp,
         "Запись результата на диск для 2-ух переменных ."_cp, "", "р", 5, "Запись на диск"},
        {&Optimize().OptiView, 6, "результат на ~Д~иск(4 пер.)"_cp,
         "Запись результата на диск для 4-ех переменных ."_cp, "", "д", 6, "Запись на диск"},
        {&Optimize().OptiView, 7, "~Г~рафик поиска..."_cp,
         "Карта функции с путем поиска и значения F по проходам ."_cp, "", "г", 7, "График поиска"},
        {&Optimize().OptiView, 8, "~А~нализ функции..."_cp,
         "Вид функции, ее оптимум, при каких шагах поиск сходится и как быстро ."_cp, "", "а", 8,
         "Анализ функции"},
        {&Optimize().OptiView, 9, "~О~тчёт в файл..."_cp,
         "Страница отчёта: функция, анализ, проходы словами, таблица, карта ."_cp, "", "о", 9,
         "Отчёт в файл"},
    };
    return rows;
}

TEST(OptimizeMenus, EveryItemHasItsTitleKeyAndCommand) {
    OptimizeInit();
    for (const ItemRow& r : StoredItems()) {
        const TMenuItem& item = r.menu->items[r.item - 1];
        SCOPED_TRACE(MenuName(r.menu) + " item " + std::to_string(r.item));
        EXPECT_EQ(cp866::ToUtf8(item.title), cp866::ToUtf8(r.title));
        EXPECT_EQ(item.key, KeyCode(r.key));
        EXPECT_EQ(item.command, r.command);
        EXPECT_FALSE(item.hint.empty());
        EXPECT_EQ(cp866::ToUtf8(item.hint), cp866::ToUtf8(r.hint));
    }
    EXPECT_EQ(Optimize().OptiMAIN.kind, MenuBar);
    EXPECT_EQ(Optimize().OptiMAIN.count, 5);
    EXPECT_EQ(Optimize().OptiHelp.kind, MenuPullDown);
    EXPECT_EQ(Optimize().OptiHelp.count, 5);
    EXPECT_EQ(Optimize().OptiView.kind, MenuPullDown);
    EXPECT_EQ(Optimize().OptiView.count, 9);
}

// The help source's topics by number, their names in UTF-8.
std::map<int32_t, std::string> HelpTopicNames() {
    std::ifstream in(HELP_SOURCE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<helpc::Problem> problems;
    std::map<int32_t, std::string> names;
    for (const helpc::Topic& t : helpc::ParseSource(text.str(), problems))
        names[t.number] = cp866::ToUtf8(t.name);
    EXPECT_TRUE(problems.empty()) << HELP_SOURCE;
    EXPECT_FALSE(names.empty()) << HELP_SOURCE;
    return names;
}

std::vector<int16_t> gHanded;
void RecordCommand(int16_t command) {
    gHanded.push_back(command);
}

// The help viewer's part in front of the keys: F1 asks for the topic of what is
// highlighted; here the topic is noted instead of shown.
std::vector<int32_t> gHelpAsked;
int NoteHelpKey(int key) {
    if (key != kc::F1) return key;
    gHelpAsked.push_back(Buttons().CurrentHelpTopic);
    return 0;
}

class MenuItems : public dlgtest::DialogTest {
  protected:
    // Runs the stored menu for one choice on the script, opened on the item
    // `highlighted` (as after choosing it last time); the command it returned.
    int16_t Pick(TMenu& menu, const std::string& script, int highlighted = 1) {
        OptimizeInit();
        menu.current = static_cast<int16_t>(highlighted);
        // A pull-down that the script chose nothing from is cancelled (and returns 0);
        // a bar cannot be cancelled, and there the end of the script ends the test.
        UseScript(script + "\nkey Esc");
        gHanded.clear();
        return PickMenu(menu, RecordCommand);
    }

    void TearDown() override {
        Keyboard().KeyFilter = nullptr;
        dlgtest::DialogTest::TearDown();
    }
};

TEST_F(MenuItems, EachOpensByItsLetterAndItsKeyAndF1OnItOpensItsTopic) {
    const std::map<int32_t, std::string> topics = HelpTopicNames();
    for (const ItemRow& r : StoredItems()) {
        TMenu& menu = *r.menu;
        SCOPED_TRACE(MenuName(r.menu) + " item " + std::to_string(r.item));

        EXPECT_EQ(Pick(menu, StrCat("text ", r.letter)), r.command) << "the letter " << r.letter;
        EXPECT_EQ(gHanded, std::vector<int16_t>{r.command});
        if (*r.key) {
            EXPECT_EQ(Pick(menu, StrCat("key ", r.key)), r.command) << r.key;
        }

        // On the item, F1 asks for its topic and leaves it highlighted.
        gHelpAsked.clear();
        Keyboard().KeyFilter = NoteHelpKey;
        EXPECT_EQ(Pick(menu, "key F1\nkey Enter", r.item), r.command);
        Keyboard().KeyFilter = nullptr;
        ASSERT_EQ(gHelpAsked.size(), 1u);
        const auto topic = topics.find(gHelpAsked[0]);
        ASSERT_NE(topic, topics.end()) << "no help topic " << gHelpAsked[0];
        EXPECT_EQ(topic->second, r.topic);
    }
}

TEST(OptimizeMenus, InitPutsBackTheStoredRecords) {
    OptimizeInit();
    Optimize().OptiView.current = 4;
    Optimize().OptiMAIN.window = 7;
    OptimizeInit();
    EXPECT_EQ(Optimize().OptiView.current, 1);
    EXPECT_EQ(Optimize().OptiMAIN.window, 0u);
}

TEST(OptimizeCommands, HelpTopicsWithoutTextShowTheNoHelpBox) {
    const int16_t commands[] = {cmHelpWork, cmHelpHelp, cmHelpModes, cmHelpExit};
    for (int16_t command : commands) {
        DialogSeamInit();
        ScriptedDialogs d;
        SetAppDialogs(&d);
        CommandHandler(command);
        ASSERT_EQ(d.Shown.size(), 1u) << command;
        EXPECT_EQ(d.Shown[0].kind, ScriptedDialogs::Kind::Info);
        EXPECT_EQ(d.Shown[0].title, "");
        EXPECT_EQ(cp866::ToUtf8(d.Shown[0].text), "\rВ данной версии \rпока нет помощи...\r");
    }
    DialogSeamInit();
}

TEST(OptimizeCommands, CommandsOfNoMenuAndTheSubmenuItemsDoNothing) {
    // The pull-downs hand their items' commands to the handler before returning
    // them; the handler itself acts only on the menu commands.
    const int16_t commands[] = {0,       cmView2, cmView4,    cmPrint2, cmPrint4, cmSave2,
                                cmSave4, cmPlot,  cmAnalysis, cmReport, 999};
    for (int16_t command : commands) {
        DialogSeamInit();
        ScriptedDialogs d;
        SetAppDialogs(&d);
        CommandHandler(command);
        EXPECT_TRUE(d.Shown.empty()) << command;
    }
    DialogSeamInit();
}

// The version box and the exit question, as the user meets them: the version
// box waits for a key; "Нет" or Escape to the exit question returns to the menu.
TEST(OptimizeCommands, TheVersionBoxAndTheExitQuestionAnsweredNo) {
    DialogSeamInit();
    ScriptedDialogs d;
    SetAppDialogs(&d);
    CommandHandler(cmVersion);
    d.Choices = {2, 0};
    CommandHandler(cmExit);
    CommandHandler(cmExit);
    ASSERT_EQ(d.Shown.size(), 3u);
    EXPECT_EQ(d.Shown[0].kind, ScriptedDialogs::Kind::Wait);
    EXPECT_EQ(cp866::ToUtf8(d.Shown[0].title), "Версия...");
    EXPECT_NE(cp866::ToUtf8(d.Shown[0].text).find("ver. " + std::string(ProgramVersion)),
              std::string::npos);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(d.Shown[i].kind, ScriptedDialogs::Kind::Choice);
        EXPECT_EQ(cp866::ToUtf8(d.Shown[i].title), "Выход");
        EXPECT_EQ(cp866::ToUtf8(d.Shown[i].text),
                  "Вы уверены , что хотите\r выйти из программы ?\x0E~Д~а\x0E~Н~ет");
    }
    for (const auto& c : d.Shown) EXPECT_EQ(c.topic, ht::VersionAndExit);
    DialogSeamInit();
}

}  // namespace

namespace {

TEST(NumberFields, ACommaIsADecimalPointAndOtherTextIsNoNumber) {
    struct Case {
        const char* text;
        bool number;
        Real value;
    };
    const Case cases[] = {
        {"1,5", true, 1.5}, {"-0,25", true, -0.25}, {" 2 ", true, 2},    {"1.5", true, 1.5},
        {"1E2", true, 100}, {"1,2,3", false, 0},    {"1,5.0", false, 0}, {"abc", false, 0},
        {"", false, 0},     {"1 5", false, 0},
    };
    for (const Case& c : cases) {
        Real value = -7;
        EXPECT_EQ(ReadTypedNumber(c.text, value), c.number) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A field proposes two decimals where they say the value, more where they would
// not; whatever it proposes reads back as the value itself.
TEST(NumberFields, TheProposalReadsBackAsTheValue) {
    struct Case {
        Real value;
        const char* proposed;
    };
    const Case cases[] = {
        {0.1, "0.10"},        {1, "1.00"},
        {-2.5, "-2.50"},      {0, "0.00"},
        {0.001, "0.001"},     {0.0005, "0.0005"},
        {1.125, "1.125"},     {-0.015, "-0.015"},
        {1e-12, "1E-12"},     {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},
    };
    for (const Case& c : cases) {
        const std::string text = NumberProposal(c.value);
        EXPECT_EQ(text, c.proposed) << c.value;
        Real back = 0;
        EXPECT_TRUE(ReadTypedNumber(text, back)) << text;
        EXPECT_EQ(back, c.value) << text;
    }
}

}  // namespace
