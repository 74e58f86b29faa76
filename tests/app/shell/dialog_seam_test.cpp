/*
 * Checks how questions to the user are answered when no dialogs are installed and when scripted
 * ones take their place. DialogSeamInit returns to the state in which each question counts as
 * escaped, and SetAppDialogs directs Dialogs() to another object. ScriptedDialogs takes its
 * answers from queues and records each question in Shown, which ShownOf filters by kind. The
 * installed object is shared state and here a local variable, so a test that installs one calls
 * DialogSeamInit before that variable goes away. The last test covers the plain text made from a
 * box's markup.
 */
#include "app/shell/dialog_seam.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/objective.h"
#include "app/shell/objective_input.h"
#include "support/boxtext.h"
#include "support/cp866.h"
#include "support/lists.h"

namespace {

TEST(DialogSeamTest, WithoutInstalledDialogsEveryQuestionIsEscaped) {
    DialogSeamInit();
    bool cancelled = false;
    EXPECT_EQ(Dialogs().InputLine("t", "p", "h", "initial", 60, cancelled), "initial");
    EXPECT_TRUE(cancelled);
    // The byte 0x0E starts each button label. The literal is split after it because a hex escape
    // takes in all hex digits that follow, so \x0EA would be read as the single byte 0xEA. The
    // result 0 means no button, although button 1 was offered as the preselected one.
    EXPECT_EQ(Dialogs().ChoiceBox("t",
                                  "text\x0E"
                                  "A\x0E"
                                  "B",
                                  1),
              0);
    EXPECT_EQ(Dialogs().ParseErrorBox("2X1", TermFault::BadFactor), 0);

    // The flag is still true from the input line above and has to be cleared for the next check to
    // prove anything.
    cancelled = false;
    EXPECT_EQ(Dialogs().ReadNumber(1, "x1=", "1.00", 8, cancelled), "1.00");
    EXPECT_TRUE(cancelled);

    ObjectiveInit();
    ReadObjective();
    EXPECT_TRUE(DialogSeam().AppCancel);
}

// A number field holds its width and gives its text back without trailing
// blanks, as the edit field does; Escape gives back what was offered.
TEST(DialogSeamTest, ScriptedNumberFieldsAnswerAsTheEditFieldWould) {
    ScriptedDialogs d;
    // Three answers serve four fields: one too long for the width 8, one with blanks on both sides
    // and one Escape. The fourth field finds the queue empty.
    d.Numbers = {std::string("123456789"), std::string(" 2,5  "), std::nullopt};
    d.OpenPointForm("heading");
    bool cancelled = true;
    EXPECT_EQ(d.ReadNumber(1, "x1=", "1.00", 8, cancelled), "12345678");
    EXPECT_FALSE(cancelled);
    // Only the trailing blanks go; the leading one and the comma stay for whoever reads the
    // number.
    EXPECT_EQ(d.ReadNumber(2, "x2=", "1.00", 8, cancelled), " 2,5");
    EXPECT_EQ(d.ReadNumber(3, "x3=", "1.00", 8, cancelled), "1.00");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(d.ReadNumber(4, "x4=", "1.00", 8, cancelled), "1.00");
    EXPECT_TRUE(cancelled) << "an exhausted queue cancels";
    // The form heading is recorded as an entry of its own, ahead of the four fields.
    ASSERT_EQ(d.Shown.size(), 5u);
    EXPECT_EQ(d.Shown[0].kind, ScriptedDialogs::Kind::Form);
    EXPECT_EQ(d.Shown[0].title, "heading");
    const auto fields = d.ShownOf(ScriptedDialogs::Kind::Number);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1].title, "x2=");
    EXPECT_EQ(fields[1].answer, 1);
    EXPECT_EQ(fields[2].answer, 0);
}

// A save: the name chosen comes back, replacing a file of that name when there
// is one; leaving the selector keeps the name and writes nothing. Without dialogs
// installed nothing is chosen. Each question carries the help topic it was asked
// under, the inner one while two are begun.
TEST(DialogSeamTest, ScriptedSaveNamesAndTheHelpTopicsTheyAreAskedUnder) {
    const std::filesystem::path folder = ::testing::TempDir() + "dialog_seam_save";
    std::filesystem::create_directories(folder);
    const std::string existing = (folder / "old.txt").string();
    std::ofstream(existing) << "table";
    const std::string fresh = (folder / "new.txt").string();
    // A file left by an earlier run would turn the second save into a replacement.
    std::filesystem::remove(fresh);

    DialogSeamInit();
    std::string name = "*.*";
    // Starting from true shows that the call itself clears the flag when nothing is chosen.
    bool replaces = true;
    EXPECT_FALSE(Dialogs().AskSaveFile(name, "not saved", 0, replaces));
    EXPECT_FALSE(replaces);

    ScriptedDialogs d;
    SetAppDialogs(&d);
    d.SaveNames = {existing, fresh, std::nullopt};
    {
        // Both scopes end with this block, so the question asked after it is recorded under topic
        // 0.
        HelpScope outer(7);
        EXPECT_TRUE(d.AskSaveFile(name, "not saved", 0, replaces));
        EXPECT_EQ(name, existing);
        EXPECT_TRUE(replaces);
        HelpScope inner(9);
        EXPECT_TRUE(d.AskSaveFile(name, "not saved", 0, replaces));
        EXPECT_EQ(name, fresh);
        EXPECT_FALSE(replaces);
    }
    EXPECT_FALSE(d.AskSaveFile(name, "not saved", 0, replaces));
    // Leaving the selector keeps the name from the previous answer, not the first pattern.
    EXPECT_EQ(name, fresh);
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "asking writes nothing";
    const auto asked = d.ShownOf(ScriptedDialogs::Kind::Save);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, "*.*");
    EXPECT_EQ(asked[0].title, "not saved");
    EXPECT_EQ(asked[0].topic, 7);
    EXPECT_EQ(asked[1].topic, 9);
    EXPECT_EQ(asked[2].topic, 0);
    EXPECT_EQ(asked[2].answer, 0);
    DialogSeamInit();
    std::filesystem::remove_all(folder);
}

TEST(DialogSeamTest, ScriptedDialogsAnswerInOrderThenLikeEscape) {
    DialogSeamInit();
    ScriptedDialogs d;
    d.Inputs = {std::string("abcdef"), std::nullopt};
    d.Choices = {2};
    // The fallback differs from the queued 2, so the checks can tell which of them answered.
    d.ChoiceFallback = 1;
    bool cancelled = true;
    EXPECT_EQ(d.InputLine("t", "p", "h", "x", 3, cancelled), "abc");  // cut to the dialog's length
    EXPECT_FALSE(cancelled);
    d.InputLine("t", "p", "h", "x", 3, cancelled);
    EXPECT_TRUE(cancelled);
    d.InputLine("t", "p", "h", "x", 3, cancelled);
    EXPECT_TRUE(cancelled) << "an exhausted queue cancels";
    EXPECT_EQ(d.ChoiceBox("t", "q", 1), 2);
    EXPECT_EQ(d.ChoiceBox("t", "q", 1), 1) << "then the fallback";
    EXPECT_EQ(d.ShownOf(ScriptedDialogs::Kind::Input).size(), 3u);
}

TEST(DialogSeamTest, PlainBoxTextDropsMarkupLineBreaksAndButtons) {
    // A line break becomes one blank, but none at the start, before the buttons or next to a blank
    // already there. Tildes are dropped, and so is everything from the first 0x0E on.
    const std::pair<std::string, std::string> cases[] = {
        {"\rФункция\rне ограничена !"_cp.str(), "Функция не ограничена !"_cp.str()},
        {"~Не могу рассчитать!~\rПоменяйте ~шаг~ или ~координаты~!"_cp.str(),
         "Не могу рассчитать! Поменяйте шаг или координаты!"_cp.str()},
        {"~Шаг стал слишком маленьким!~\r0.0003418\r\x0E~П~РОДОЛЖИТЬ\x0EПРЕ~К~РАТИТЬ"_cp.str(),
         "Шаг стал слишком маленьким! 0.0003418"_cp.str()},
        {"\rПри выводе результата \rпроизошла ошибка !"_cp.str(),
         "При выводе результата произошла ошибка !"_cp.str()},
        {"", ""},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(PlainBoxText(text), plain) << cp866::ToUtf8(text);
}

}  // namespace
