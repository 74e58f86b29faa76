// The objective: a polynomial of degree at most two in x1..x4, held as fifteen
// coefficients. The term parser turns the typed text into them; F and its
// gradient are then computed in closed form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/real48.h"

// The coefficients, in the order the parser tests the term codes.
struct TFuncCoef {
    Real A11 = 0, A22 = 0, A33 = 0, A44 = 0;                    // squares
    Real A12 = 0, A13 = 0, A14 = 0, A23 = 0, A24 = 0, A34 = 0;  // products
    Real A1 = 0, A2 = 0, A3 = 0, A4 = 0;                        // linear terms
    Real A0 = 0;                                                // constant
};

struct ObjectiveUnit {
    TFuncCoef FuncCoef;
    // The objective as last accepted (upper-cased), at most 79 characters; shown as
    // the next input's initial text and in the result summary.
    std::string ObjectiveText;
    // The objective as the user typed it last (or as it was given at start), before
    // the upper-casing; what is kept for the next run.
    std::string ObjectiveTyped;
    // Whether FuncCoef holds a function the user has given: the start text parsed
    // without fault, or any text accepted in the input dialog since.
    bool ObjectiveDefined = false;
};
ObjectiveUnit& Objective();

inline constexpr int ObjectiveTextCapacity = 79;
inline constexpr int ObjectiveInputLength = 60;  // what the input dialog accepts
inline constexpr std::string_view DefaultObjective = "F=3+2*x1+12*x2-x1^2-2*x2^2";

// Starts fresh: all coefficients zero, ObjectiveText = DefaultObjective, no
// function defined.
void ObjectiveInit();
// Sets ObjectiveText (cut to its capacity) without parsing it.
void SetObjectiveText(const std::string& text);

// The n-th word of Trim(text) (n = 0 counts as 1); `sign` is -1 when a "-"
// stands right before it, else +1. Kept as the system has always split terms:
// only one delimiter is skipped before each word (two in a row give an empty
// word), and the word itself is never trimmed.
std::string GetWord(const std::string& text, int n, std::string_view delimiters, int& sign);

// The term code of an upper-cased term: 10^(i-1) for the first "Xi" found, once
// more when "^" follows the digit. The exponent digit is not read on purpose.
int TermCode(const std::string& term);
// Whether `code` names one of the fifteen coefficients.
bool IsValidTermCode(int code);

// Why the parser rejected a term.
enum class TermFault {
    BadFactor,  // the factor before the first "*" is not a number
    BadCode,    // not a constant, a linear, a square or a product of two variables
};

// Result of parsing one accepted text.
struct ParseResult {
    bool Ok = true;
    std::string FailedTerm;  // the rejected term, when not Ok
    TermFault Fault = TermFault::BadFactor;
};

// Prepares and parses one accepted text: ObjectiveText := its upper-cased form,
// everything up to the first "=" dropped, FuncCoef zeroed, then the terms added
// one by one. Stops at the first rejected term; the terms before it stay.
ParseResult ParseObjective(const std::string& accepted);

// Whether `coef` is what the accepted text says as it is written: each term the
// product of all its numbers and variables, runs of signs multiplied out, every
// term read. False also when the text is not such a polynomial (a word that
// names no variable, such as X5 or X12, or a power above two).
bool ReadsExactly(const std::string& accepted, const TFuncCoef& coef);
// The function the coefficients compute in the program's own form, term by term:
// constant, linear terms, squares, products, e.g. "F=3", "+2*X1", ..., "-2*X2^2";
// the first term carries "F=", and all zero is "F=0".
std::vector<std::string> ObjectiveTermsAsRead(const TFuncCoef& coef);
// The same terms as one text, e.g. "F=3+2*X1+12*X2-X1^2-2*X2^2".
std::string ObjectiveAsRead(const TFuncCoef& coef);

// What reading the objective asks its user; the shell answers through its
// dialogs (app/shell/objective_input.h), a tool or a test from a script.
class TObjectiveQuestions {
  public:
    virtual ~TObjectiveQuestions() = default;
    // The text typed for the objective, `text` shown first; nullopt when the user
    // cancels the input.
    virtual std::optional<std::string> AskObjective(const std::string& text) = 0;
    // After `term` was rejected for `fault`: 1 = enter the text again, anything
    // else = stop parsing.
    virtual int AskAfterRejectedTerm(const std::string& term, TermFault fault) = 0;
    // The function will be computed otherwise than its text reads, as the terms
    // `asRead` (ObjectiveTermsAsRead) say: 1 = go on with it, anything else = back
    // to the input.
    virtual int AskReading(const std::vector<std::string>& asRead) = 0;
};

// Asks for the objective (initial text ObjectiveText), parses it, and on a
// rejected term asks whether to enter it again. A text that will be computed
// otherwise than it reads (or whose terms after a rejected one are dropped) is
// shown as read, to go on with it or back to the input. False when, and only
// when, the input itself is cancelled; nothing changes then.
bool ReadObjectiveWith(TObjectiveQuestions& ask);
// True when FuncCoef is what `accepted` says (readWhole: the parser took every
// term), or else when the user chose to go on with it as read.
bool ConfirmReadingWith(TObjectiveQuestions& ask, const std::string& accepted, bool readWhole);

// Once at start: the text shown (the default or the command line's) parsed, so
// that the coefficients and the text agree from the first command; the text stays
// as given. A text that does not parse leaves F = 0 and ObjectiveDefined false.
// True when it parsed but will be computed otherwise than it reads.
bool ParseStartObjective(const std::string& text);

// F at the point (of FuncCoef unless the coefficients are given).
Real FuncValue(const TFuncCoef& c, Real x1, Real x2, Real x3, Real x4);
Real FuncValue(Real x1, Real x2, Real x3, Real x4);
// The partial derivatives at the point.
void FuncDerivs(const TFuncCoef& c, Real x1, Real x2, Real x3, Real x4, Real& g1, Real& g2,
                Real& g3, Real& g4);
void FuncDerivs(Real x1, Real x2, Real x3, Real x4, Real& g1, Real& g2, Real& g3, Real& g4);
