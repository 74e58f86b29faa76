// The application shell without a screen: the stored menus as the user meets them
// (titles, keys, commands) and the commands that only talk through the dialogs.
#include "app/shell/optimize.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "support/cp866.h"

namespace {

struct ItemRow {
    const TMenu* menu;
    int item;  // from 1
    std::string title;
    int16_t key;
    int16_t command;
};

std::string MenuName(const TMenu* m) {
    return m->name;
}

TEST(OptimizeMenus, EveryItemHasItsTitleKeyAndCommand) {
    OptimizeInit();
    const ItemRow rows[] = {
        {&OptiMAIN, 1, "F5-~Р~абота"_cp, -63, 110},
        {&OptiMAIN, 2, "F3-ре~З~ультаты..."_cp, -61, 102},
        {&OptiMAIN, 3, "F9-~В~ерсия"_cp, -67, 104},
        {&OptiMAIN, 4, "F1-~П~омощь..."_cp, -59, 105},
        {&OptiMAIN, 5, "вы~Х~од"_cp, -45, 30},
        {&OptiHelp, 1, "~П~омощь"_cp, -35, 164},
        {&OptiHelp, 2, "~Р~абота"_cp, -34, 162},
        {&OptiHelp, 3, "ре~Ж~имы"_cp, -24, 165},
        {&OptiHelp, 4, "ре~З~ультаты"_cp, -47, 102},
        {&OptiHelp, 5, "вы~Х~од"_cp, -45, 167},
        {&OptiView, 1, "рез-таты для ~2~-ух пер-ных..."_cp, 0, 1},
        {&OptiView, 2, "рез-таты для ~4~-ех пер-ных..."_cp, 0, 2},
        {&OptiView, 3, "~П~ечатать результат (2 пер.)"_cp, 0, 3},
        {&OptiView, 4, "печа~Т~ать результат (4 пер.)"_cp, 0, 4},
        {&OptiView, 5, "~Р~езультат на диск(2 пер.)"_cp, 0, 5},
        {&OptiView, 6, "результат на ~Д~иск(4 пер.)"_cp, 0, 6},
        {&OptiView, 7, "~Г~рафик поиска..."_cp, 0, 7},
        {&OptiView, 8, "~А~нализ функции..."_cp, 0, 8},
        {&OptiView, 9, "~О~тчёт в файл..."_cp, 0, 9},
    };
    for (const ItemRow& r : rows) {
        const TMenuItem& item = r.menu->items[r.item - 1];
        SCOPED_TRACE(MenuName(r.menu) + " item " + std::to_string(r.item));
        EXPECT_EQ(cp866::ToUtf8(item.title), cp866::ToUtf8(r.title));
        EXPECT_EQ(item.key, r.key);
        EXPECT_EQ(item.command, r.command);
        EXPECT_FALSE(item.hint.empty());
    }
    EXPECT_EQ(OptiMAIN.kind, MenuBar);
    EXPECT_EQ(OptiMAIN.count, 5);
    EXPECT_EQ(OptiHelp.kind, MenuPullDown);
    EXPECT_EQ(OptiHelp.count, 5);
    EXPECT_EQ(OptiView.kind, MenuPullDown);
    EXPECT_EQ(OptiView.count, 9);
}

TEST(OptimizeMenus, InitPutsBackTheStoredRecords) {
    OptimizeInit();
    OptiView.current = 4;
    OptiMAIN.window = 7;
    OptimizeInit();
    EXPECT_EQ(OptiView.current, 1);
    EXPECT_EQ(OptiMAIN.window, 0u);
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
