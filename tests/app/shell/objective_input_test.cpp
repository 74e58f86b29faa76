// The objective read through the dialogs: the input line, the parser's error
// question and the reading box, answered by the scripted dialogs.
#include "app/shell/objective_input.h"

#include <gtest/gtest.h>

#include "app/core/objective.h"
#include "app/shell/dialog_seam.h"
#include "support/cp866.h"
#include "support/lists.h"
#include "tests/app/core/coefs.h"

namespace {

// Each test gets a new fixture, so the answer queues and the record of questions start empty.
// SetAppDialogs has to come after DialogSeamInit, which would otherwise put the escaping dialogs
// back.
class ObjectiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ListsInit();
        DialogSeamInit();
        ObjectiveInit();
        SetAppDialogs(&dialogs);
    }
    // The scripted dialogs are a member and are destroyed after TearDown, so they are uninstalled
    // here while they still exist.
    void TearDown() override { DialogSeamInit(); }
    ScriptedDialogs dialogs;
};

TEST_F(ObjectiveTest, ReadObjective_AcceptedTextIsParsedAndKept) {
    dialogs.Inputs = {std::string("f=x1^2+x2")};
    ReadObjective();
    EXPECT_FALSE(DialogSeam().AppCancel);
    EXPECT_EQ(Objective().FuncCoef.A11, 1);
    EXPECT_EQ(Objective().FuncCoef.A2, 1);
    // The kept text is the typed one in upper case, with its F= prefix.
    EXPECT_EQ(Objective().ObjectiveText, "F=X1^2+X2");
    const auto inputs = dialogs.ShownOf(ScriptedDialogs::Kind::Input);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].title, "Введите функцию :"_cp.str());
    // After ObjectiveInit the input line offers the default objective as its starting text.
    EXPECT_EQ(inputs[0].text, std::string(DefaultObjective));
}

TEST_F(ObjectiveTest, ReadObjective_CancelSetsTheFlagAndChangesNothing) {
    // A function is parsed first so that there is something other than the initial state for the
    // cancelled input to leave alone.
    ParseObjective("x1");
    const Coefs before = AsArray(Objective().FuncCoef);
    dialogs.Inputs = {std::nullopt};
    ReadObjective();
    EXPECT_TRUE(DialogSeam().AppCancel);
    EXPECT_EQ(Objective().ObjectiveText, "X1");
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)), Describe(before));
}

TEST_F(ObjectiveTest, ReadObjective_RetryAfterABadTermOffersTheUpperCasedTextAndParsesAfresh) {
    // The 5 is read before 2x1 is refused. It must not survive the retry, which is why the final
    // coefficients hold nothing but the 1 for x2.
    dialogs.Inputs = {std::string("5+2x1"), std::string("x2")};
    // The error question and the reading box both take their answers from Choices, in the order
    // they are asked. Here 1 means typing the objective again.
    dialogs.Choices = {1};
    ReadObjective();
    EXPECT_FALSE(DialogSeam().AppCancel);
    const auto errors = dialogs.ShownOf(ScriptedDialogs::Kind::ParseError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "2X1");
    const auto inputs = dialogs.ShownOf(ScriptedDialogs::Kind::Input);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].text, "5+2X1");
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)), Describe(Make({{&TFuncCoef::A2, 1}})));
}

TEST_F(ObjectiveTest, ReadObjective_StopAtTheErrorKeepsTheTermsBeforeItOnceTheUserHasSeenThem) {
    // The third term has degree three and is refused. Reading stops there, so the final 5 is not
    // added and A0 stays 3 instead of becoming 8.
    dialogs.Inputs = {std::string("3+2*x1+x1*x2*x3+5")};
    dialogs.Choices = {2, 1};  // stop at the bad term, then go on with what was read
    ReadObjective();
    EXPECT_FALSE(DialogSeam().AppCancel);
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)),
              Describe(Make({{&TFuncCoef::A0, 3}, {&TFuncCoef::A1, 2}})));
    const auto readings = dialogs.ShownOf(ScriptedDialogs::Kind::Reading);
    ASSERT_EQ(readings.size(), 1u);
    // The box shows the function as it will be computed, which is how the user learns that the
    // rest was dropped.
    EXPECT_EQ(readings[0].title, "F=3+2*X1");

    dialogs.Inputs = {std::string("2x1")};
    // The 0 leads on to the same reading box as the 2 above, and the 1 then accepts what was read.
    dialogs.Choices = {0, 1};  // Escape at the error question counts as stop
    ReadObjective();
    EXPECT_FALSE(DialogSeam().AppCancel);
}

TEST_F(ObjectiveTest, ObjectiveDefined_ByTheStartTextOnlyWhenItParsesAndByEveryAcceptedInput) {
    EXPECT_FALSE(Objective().ObjectiveDefined)
        << "nothing is defined before the start text is read";
    // The result is false when the function was read just as it was written.
    EXPECT_FALSE(ParseStartObjective(std::string(DefaultObjective))) << "read as written";
    EXPECT_TRUE(Objective().ObjectiveDefined);
    EXPECT_EQ(Objective().ObjectiveText, std::string(DefaultObjective))
        << "the start text stays as given";
    EXPECT_EQ(Objective().FuncCoef.A2, 12);

    // With a start text nobody is asked about the bad term, so the coefficients read before it are
    // cleared. The dialog case at the end of this test differs: there the user sees the shortened
    // function and accepts it.
    ParseStartObjective("F=3+Q*X1");  // the 3 before the bad term is not kept
    EXPECT_FALSE(Objective().ObjectiveDefined);
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)), Describe(Make({})));

    // The state is already undefined here, so this checks that Escape does not turn it into a
    // defined function.
    dialogs.Inputs = {std::nullopt};  // a cancelled input defines nothing
    ReadObjective();
    EXPECT_FALSE(Objective().ObjectiveDefined);

    dialogs.Inputs = {std::string("3+2x1")};
    dialogs.Choices = {2, 1};  // stopping at the bad term keeps the 3 as the function
    ReadObjective();
    EXPECT_TRUE(Objective().ObjectiveDefined);
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)), Describe(Make({{&TFuncCoef::A0, 3}})));
}

TEST_F(ObjectiveTest, ParseErrorBox_NamesTheTermAndForCyrillicTheLatinVariables) {
    struct Case {
        const char* typed;
        const char* lines;  // the box text before its buttons
    };
    // In the last case the Russian letters sit on the keys of F and x, as when F=x1^2+x2^2 is
    // typed with the keyboard left in Russian. A term with Cyrillic letters therefore adds the
    // advice to switch the keyboard.
    const Case cases[] = {
        {"2x1", "\rНе понят член \"2X1\" :\rмножитель - не число\r"},
        {"2 * x1", "\rНе понят член \"2 * X1\" :\rмножитель - не число\r"},
        {"x1*x2*x3", "\rНе понят член \"X1*X2*X3\" :\rстепень члена больше двух\r"},
        {"А=ч1^2+ч2^2",
         "\rНе понят член \"Ч1^2\" :\rмножитель - не число\r\rПеременные - латинские x1, x2, "
         "x3, x4:\rпереключите клавиатуру\rна латинские буквы\r"},
    };
    for (const Case& c : cases) {
        // Earlier cases leave their boxes in the record, and boxes[0] below has to belong to this
        // one.
        dialogs.Shown.clear();
        dialogs.Inputs = {cp866::FromUtf8(c.typed)};
        // After the second 2 the input is asked again with its queue empty, which counts as Escape
        // and lets ReadObjective return.
        dialogs.Choices = {2, 2};  // stop, then back to the input, which is left
        ReadObjective();
        // The full box text is recorded as a Choice, while the ParseError entry of the same
        // question names just the term.
        const auto boxes = dialogs.ShownOf(ScriptedDialogs::Kind::Choice);
        ASSERT_GE(boxes.size(), 1u) << c.typed;
        EXPECT_EQ(boxes[0].title, "Ошибка !"_cp.str());
        // The buttons are numbered from 1 in this order, so a scripted 1 repeats the input and a 2
        // stops at the error.
        EXPECT_EQ(cp866::ToUtf8(boxes[0].text),
                  std::string(c.lines) + "\x0E~П~ОВТОРИТЬ ВВОД\x0E~О~ТМЕНИТЬ")
            << c.typed;
    }
}

TEST_F(ObjectiveTest, ReadObjective_AFunctionReadOtherwiseIsShownAndCorrectedOrKept) {
    // Read as written: no box.
    dialogs.Inputs = {std::string("F=3+2*x1+12*x2-x1^2-2*x2^2")};
    ReadObjective();
    EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::Reading).empty());

    // ИСПРАВИТЬ: the input again with the text, then the corrected one is taken.
    dialogs.Shown.clear();
    // x1*x1 is read as X1, a linear term, so the box shows F=X1+X2. Writing the square as x1^2
    // gives the coefficients A11 and A22.
    dialogs.Inputs = {std::string("F=x1*x1+x2*x2"), std::string("F=x1^2+x2^2")};
    dialogs.Choices = {2};
    ReadObjective();
    EXPECT_FALSE(DialogSeam().AppCancel);
    auto readings = dialogs.ShownOf(ScriptedDialogs::Kind::Reading);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].title, "F=X1+X2");
    EXPECT_NE(readings[0].text.find("~П~РОДОЛЖИТЬ"_cp.str()), std::string::npos);
    EXPECT_NE(readings[0].text.find("~И~СПРАВИТЬ"_cp.str()), std::string::npos);
    auto inputs = dialogs.ShownOf(ScriptedDialogs::Kind::Input);
    ASSERT_EQ(inputs.size(), 2u);
    // The text offered for correction is the one typed, in upper case, and not the function as it
    // was read.
    EXPECT_EQ(inputs[1].text, "F=X1*X1+X2*X2");
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)),
              Describe(Make({{&TFuncCoef::A11, 1}, {&TFuncCoef::A22, 1}})));

    // ИСПРАВИТЬ and then Escape: the function before the request stays.
    const Coefs before = AsArray(Objective().FuncCoef);
    dialogs.Shown.clear();
    // The plus and minus in a row make this read as the constant 3 alone, which differs from the
    // text and brings up the reading box.
    dialogs.Inputs = {std::string("3+-2*x1^2"), std::nullopt};
    dialogs.Choices = {2};
    ReadObjective();
    EXPECT_TRUE(DialogSeam().AppCancel);
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)), Describe(before));
    // The text is restored together with the coefficients, so the two still describe the same
    // function.
    EXPECT_EQ(Objective().ObjectiveText, "F=X1^2+X2^2");

    // ПРОДОЛЖИТЬ: computed as read.
    dialogs.Shown.clear();
    dialogs.Inputs = {std::string("3+-2*x1^2")};
    dialogs.Choices = {1};
    ReadObjective();
    EXPECT_FALSE(DialogSeam().AppCancel);
    EXPECT_TRUE(Objective().ObjectiveDefined);
    EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)), Describe(Make({{&TFuncCoef::A0, 3}})));
    // The text keeps what was typed even though the coefficients hold only the 3 that the user
    // accepted.
    EXPECT_EQ(Objective().ObjectiveText, "3+-2*X1^2");
}

}  // namespace
