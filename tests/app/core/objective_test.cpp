#include "app/core/objective.h"

#include <gtest/gtest.h>

#include "support/cp866.h"
#include "support/lists.h"
#include "tests/app/core/coefs.h"

namespace {

class ObjectiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ListsInit();
        ObjectiveInit();
    }
};

struct ParseCase {
    const char* text;
    Coefs expected;
    const char* failedTerm;  // nullptr: accepted
};

const ParseCase kParseCases[] = {
    {"F=3+2*x1+12*x2-x1^2-2*x2^2",
     Make({{&TFuncCoef::A0, 3},
           {&TFuncCoef::A1, 2},
           {&TFuncCoef::A2, 12},
           {&TFuncCoef::A11, -1},
           {&TFuncCoef::A22, -2}}),
     nullptr},
    {"-x1^2", Make({{&TFuncCoef::A11, -1}}), nullptr},
    {"x1+x1", Make({{&TFuncCoef::A1, 2}}), nullptr},
    {"3*2", Make({{&TFuncCoef::A0, 3}}), nullptr},
    {"3+-2", Make({{&TFuncCoef::A0, 3}}), nullptr},
    {"3--x1", Make({{&TFuncCoef::A0, 3}}), nullptr},
    {"F=", Make({}), nullptr},
    {"3+2*x1", Make({{&TFuncCoef::A0, 3}, {&TFuncCoef::A1, 2}}), nullptr},
    {"2*x1", Make({{&TFuncCoef::A1, 2}}), nullptr},
    {" 2*x1 ", Make({{&TFuncCoef::A1, 2}}), nullptr},
    {"2*3*x1", Make({{&TFuncCoef::A1, 2}}), nullptr},
    {"x1*5", Make({{&TFuncCoef::A1, 1}}), nullptr},
    {"x1*x1", Make({{&TFuncCoef::A1, 1}}), nullptr},
    {"x1 ^2", Make({{&TFuncCoef::A1, 1}}), nullptr},
    {"x1^3", Make({{&TFuncCoef::A11, 1}}), nullptr},
    {"x12", Make({{&TFuncCoef::A1, 1}}), nullptr},
    {"f=0.5*x1*x2-x2*x4+x3*X4",
     Make({{&TFuncCoef::A12, 0.5}, {&TFuncCoef::A24, -1}, {&TFuncCoef::A34, 1}}), nullptr},
    {"x3^2+4*x4^2-x1*x3+x2*x3+x1*x4+7*x3-x4",
     Make({{&TFuncCoef::A33, 1},
           {&TFuncCoef::A44, 4},
           {&TFuncCoef::A13, -1},
           {&TFuncCoef::A23, 1},
           {&TFuncCoef::A14, 1},
           {&TFuncCoef::A3, 7},
           {&TFuncCoef::A4, -1}}),
     nullptr},
    {"1.5E2*x2^2", Make({{&TFuncCoef::A22, 150}}), nullptr},
    {"x1*x2*x3", Make({}), "X1*X2*X3"},
    {"2x1", Make({}), "2X1"},
    {"2 * x1", Make({}), "2 * X1"},
    {"x1^2*x2", Make({}), "X1^2*X2"},
    {"3+2*x1+x1*x2*x3+5", Make({{&TFuncCoef::A0, 3}, {&TFuncCoef::A1, 2}}), "X1*X2*X3"},
    {"1E-5*x1", Make({}), "1E"},  // the minus of the exponent splits the term
};

TEST_F(ObjectiveTest, ParseObjective_GivesTheCoefficientsOfEachTermOrStopsAtTheBadOne) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        Objective().FuncCoef.A0 = 99;  // must be cleared by the parse
        const ParseResult r = ParseObjective(c.text);
        EXPECT_EQ(r.Ok, c.failedTerm == nullptr);
        if (c.failedTerm) {
            EXPECT_EQ(r.FailedTerm, c.failedTerm);
        }
        EXPECT_EQ(Describe(AsArray(Objective().FuncCoef)), Describe(c.expected));
    }
}

TEST_F(ObjectiveTest, ParseObjective_TellsABadFactorFromABadTerm) {
    EXPECT_EQ(ParseObjective("2x1").Fault, TermFault::BadFactor);
    EXPECT_EQ(ParseObjective("2 * x1").Fault, TermFault::BadFactor);
    EXPECT_EQ(ParseObjective("x1*x2*x3").Fault, TermFault::BadCode);
    EXPECT_EQ(ParseObjective("x1^2*x2").Fault, TermFault::BadCode);
}

TEST_F(ObjectiveTest, ParseObjective_KeepsTheTextUpperCased_CyrillicToo) {
    ParseObjective("F=3+2*x1+12*x2-x1^2-2*x2^2");
    EXPECT_EQ(Objective().ObjectiveText, "F=3+2*X1+12*X2-X1^2-2*X2^2");
    ParseObjective("ф=x1"_cp.str());
    EXPECT_EQ(Objective().ObjectiveText, "Ф=X1"_cp.str());
}

struct WordCase {
    const char* text;
    int n;
    const char* delimiters;
    const char* word;
    int sign;
};

TEST(GetWordTest, SplitsAsTheParserExpects_OneDelimiterSkippedAndNoTrimOfTheWord) {
    const WordCase cases[] = {
        {"3+2*X1-X1^2", 1, "+-", "3", 1},
        {"3+2*X1-X1^2", 2, "+-", "2*X1", 1},
        {"3+2*X1-X1^2", 3, "+-", "X1^2", -1},
        {"3+2*X1-X1^2", 4, "+-", "", 1},
        {"3+2*X1-X1^2", 9, "+-", "", 1},
        {"-X1^2", 1, "+-", "X1^2", -1},
        {"+X1", 1, "+-", "X1", 1},
        {"3+-2", 2, "+-", "", 1},
        {"3--X1", 2, "+-", "", -1},
        {"  A+B  ", 0, "+-", "A", 1},
        {"2 * X1", 0, "*", "2 ", 1},
        {" 2*X1 ", 0, "*", "2", 1},
        {"*X1", 1, "*", "X1", 1},
        {"A + B", 2, "+", " B", 1},
        {"", 1, "+-", "", 1},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " n=" + std::to_string(c.n));
        int sign = 0;
        EXPECT_EQ(GetWord(c.text, c.n, c.delimiters, sign), c.word);
        EXPECT_EQ(sign, c.sign);
    }
}

TEST(TermCodeTest, CountsTheFirstOccurrenceOfEachVariableAndACaretAfterIt) {
    const std::pair<const char*, int> cases[] = {
        {"3", 0},          {"2*X1", 1},     {"X2", 10},    {"X3", 100},     {"X4", 1000},
        {"X1^2", 2},       {"X4^2", 2000},  {"X1*X2", 11}, {"X2*X4", 1010}, {"X3*X4", 1100},
        {"X1*X2*X3", 111}, {"X1^2*X2", 12}, {"X1*X1", 1},  {"X1 ^2", 1},    {"X1^3", 2},
        {"X12", 1},        {"X5", 0},       {"X", 0},
    };
    for (auto [term, code] : cases) EXPECT_EQ(TermCode(term), code) << term;
    for (int code : {0, 1, 10, 100, 1000, 2, 20, 200, 2000, 11, 101, 1001, 110, 1010, 1100})
        EXPECT_TRUE(IsValidTermCode(code)) << code;
    for (int code : {3, 12, 21, 111, 1111, 4000, 102}) EXPECT_FALSE(IsValidTermCode(code)) << code;
}

struct ReadingCase {
    const char* text;
    const char* asRead;  // nullptr: read exactly as written, no box
};

// What the parser computes against what the text says.
const ReadingCase kReadingCases[] = {
    {"F=3+2*x1+12*x2-x1^2-2*x2^2", nullptr},
    {"f=0.5*x1*x2-x2*x4+x3*X4", nullptr},
    {"x3^2+4*x4^2-x1*x3+x2*x3+x1*x4+7*x3-x4", nullptr},
    {"1.5E2*x2^2+x1+x1", nullptr},
    {" 2*x1 ", nullptr},
    {"+ 2*x1", nullptr},
    {"2*x1*x2", nullptr},
    {"x2*x1", nullptr},
    {"F=", nullptr},
    {"x1^2+", nullptr},
    {"2*1*x1", nullptr},
    {"F=x1*x1+x2*x2", "F=X1+X2"},
    {"3+-2*x1^2", "F=3"},
    {"3--x1", "F=3"},
    {"3*2", "F=3"},
    {"2*3*x1", "F=2*X1"},
    {"x1*5", "F=X1"},
    {"x1 ^2", "F=X1"},
    {"x1^3", "F=X1^2"},
    {"x1^1", "F=X1^2"},
    {"x12+x2^2", "F=X1+X2^2"},
    {"2*x5+x1^2", "F=2+X1^2"},
    {"x0", "F=1"},
};

TEST_F(ObjectiveTest, ReadsExactly_TellsATextReadAsWrittenFromOneReadOtherwise) {
    for (const ReadingCase& c : kReadingCases) {
        ASSERT_TRUE(ParseObjective(c.text).Ok) << c.text;
        const bool exact = ReadsExactly(c.text, Objective().FuncCoef);
        EXPECT_EQ(exact, c.asRead == nullptr)
            << c.text << " is read as " << ObjectiveAsRead(Objective().FuncCoef);
        if (c.asRead) {
            EXPECT_EQ(ObjectiveAsRead(Objective().FuncCoef), c.asRead) << c.text;
        }
    }
}

TEST_F(ObjectiveTest, ObjectiveAsRead_WritesEveryTermInTheProgramsOwnForm) {
    ParseObjective("F=3+2*x1+12*x2-x1^2-2*x2^2");
    EXPECT_EQ(ObjectiveAsRead(Objective().FuncCoef), "F=3+2*X1+12*X2-X1^2-2*X2^2");
    ParseObjective("x1*x2+0.1*x1*x3-x1*x4+x2*x3+x2*x4+x3*x4+x3^2+x4^2+x3+x4+0.0001");
    EXPECT_EQ(ObjectiveAsRead(Objective().FuncCoef),
              "F=0.0001+X3+X4+X3^2+X4^2+X1*X2+0.1*X1*X3-X1*X4+X2*X3+X2*X4+X3*X4");
    ParseObjective("-0.25*x3*x4+x4^2-x2-7");
    EXPECT_EQ(ObjectiveAsRead(Objective().FuncCoef), "F=-7-X2+X4^2-0.25*X3*X4");
    ParseObjective("F=");
    EXPECT_EQ(ObjectiveAsRead(Objective().FuncCoef), "F=0");
}

TEST_F(ObjectiveTest, ParseStartObjective_KeepsTheTextAsGivenAndTellsAMisreadOne) {
    EXPECT_TRUE(ParseStartObjective("F=x1*x1+x2^2"));
    EXPECT_EQ(Objective().ObjectiveText, "F=x1*x1+x2^2");
    EXPECT_TRUE(Objective().ObjectiveDefined);
    EXPECT_FALSE(ParseStartObjective("F=x1^2+x2^2"));
    EXPECT_EQ(Objective().ObjectiveText, "F=x1^2+x2^2");
}

TEST_F(ObjectiveTest, FuncValue_IsTheQuadraticAtThePoint) {
    ParseObjective(
        "7+1*x1+2*x2+3*x3+4*x4+5*x1^2+6*x2^2+7*x3^2+8*x4^2"
        "+9*x1*x2+10*x1*x3+11*x1*x4+12*x2*x3+13*x2*x4+14*x3*x4");
    // The parser sees only 60 characters in the dialog, but ParseObjective takes any length.
    const Real x1 = 1, x2 = -2, x3 = 0.5, x4 = 3;
    const Real expected = 7 + 1 * x1 + 2 * x2 + 3 * x3 + 4 * x4 + 5 * x1 * x1 + 6 * x2 * x2 +
                          7 * x3 * x3 + 8 * x4 * x4 + 9 * x1 * x2 + 10 * x1 * x3 + 11 * x1 * x4 +
                          12 * x2 * x3 + 13 * x2 * x4 + 14 * x3 * x4;
    EXPECT_DOUBLE_EQ(FuncValue(x1, x2, x3, x4), expected);

    Real g1, g2, g3, g4;
    FuncDerivs(x1, x2, x3, x4, g1, g2, g3, g4);
    EXPECT_DOUBLE_EQ(g1, 10 * x1 + 9 * x2 + 10 * x3 + 11 * x4 + 1);
    EXPECT_DOUBLE_EQ(g2, 12 * x2 + 9 * x1 + 12 * x3 + 13 * x4 + 2);
    EXPECT_DOUBLE_EQ(g3, 14 * x3 + 10 * x1 + 12 * x2 + 14 * x4 + 3);
    EXPECT_DOUBLE_EQ(g4, 16 * x4 + 11 * x1 + 13 * x2 + 14 * x3 + 4);
}

TEST_F(ObjectiveTest, FuncDerivs_VariablesNotInTheObjectiveHaveZeroDerivative) {
    ParseObjective("3+2*x1-x1^2");
    Real g1, g2, g3, g4;
    FuncDerivs(5, 6, 7, 8, g1, g2, g3, g4);
    EXPECT_EQ(g1, -8);
    EXPECT_EQ(g2, 0);
    EXPECT_EQ(g3, 0);
    EXPECT_EQ(g4, 0);
}

// 1E16 + 1 rounds back to 1E16 in double, so only the stated order of additions
// (squares, products, linear terms, then the constant) gives 0 here; adding the
// constant first would give 1.
TEST_F(ObjectiveTest, FuncValueAndFuncDerivs_AddInTheStatedOrder) {
    Objective().FuncCoef = TFuncCoef{};
    Objective().FuncCoef.A11 = 1E16;
    Objective().FuncCoef.A1 = 1;
    Objective().FuncCoef.A0 = -1E16;
    EXPECT_EQ(FuncValue(1, 0, 0, 0), 0);

    Objective().FuncCoef = TFuncCoef{};
    Objective().FuncCoef.A11 = 0.5E16;  // 2*A11*x1 = 1E16
    Objective().FuncCoef.A12 = 1;
    Objective().FuncCoef.A1 = -1E16;
    Real g1, g2, g3, g4;
    FuncDerivs(1, 1, 0, 0, g1, g2, g3, g4);
    EXPECT_EQ(g1, 0);
}

TEST_F(ObjectiveTest, BeforeAnyParseTheObjectiveIsZero) {
    EXPECT_EQ(FuncValue(1, 2, 3, 4), 0);
    EXPECT_EQ(Objective().ObjectiveText, std::string(DefaultObjective));
}

}  // namespace
