#include "app/core/objective.h"

#include "app/shell/help_topics.h"
#include "dialogs/grhelp.h"
#include "support/cp866.h"
#include "support/strutil.h"

TFuncCoef FuncCoef;
std::string ObjectiveText;
bool ObjectiveDefined = false;

namespace {

bool IsDelimiter(const std::string& t, std::size_t p, std::string_view delimiters) {
    return p < t.size() && delimiters.find(t[p]) != std::string_view::npos;
}

// The coefficient a valid term code feeds; nullptr for any other code.
Real* CoefFor(int code) {
    TFuncCoef& c = FuncCoef;
    switch (code) {
        case 2:
            return &c.A11;
        case 20:
            return &c.A22;
        case 200:
            return &c.A33;
        case 2000:
            return &c.A44;
        case 11:
            return &c.A12;
        case 101:
            return &c.A13;
        case 1001:
            return &c.A14;
        case 110:
            return &c.A23;
        case 1010:
            return &c.A24;
        case 1100:
            return &c.A34;
        case 1:
            return &c.A1;
        case 10:
            return &c.A2;
        case 100:
            return &c.A3;
        case 1000:
            return &c.A4;
        case 0:
            return &c.A0;
        default:
            return nullptr;
    }
}

// The number before the first "*"; 1 when the term starts with a variable.
bool TermFactor(const std::string& term, Real& factor) {
    int ignored = 0;
    std::string text = GetWord(term, 0, "*", ignored);
    if (!text.empty() && text[0] == 'X') {
        factor = 1;
        return true;
    }
    int code = 0;
    factor = TextToReal(text, code);
    return code == 0;
}

}  // namespace

void ObjectiveInit() {
    FuncCoef = TFuncCoef{};
    ObjectiveText = std::string(DefaultObjective);
    ObjectiveDefined = false;
}

void SetObjectiveText(const std::string& text) {
    ObjectiveText = text.substr(0, ObjectiveTextCapacity);
}

std::string GetWord(const std::string& text, int n, std::string_view delimiters, int& sign) {
    const std::string t = Trim(text);
    std::size_t p = 0;  // 0-based position
    int words = 0;
    std::string word;
    do {
        sign = (p < t.size() && t[p] == '-') ? -1 : 1;
        if (IsDelimiter(t, p, delimiters)) ++p;
        word.clear();
        while (p < t.size() && !IsDelimiter(t, p, delimiters)) word += t[p++];
        ++words;
    } while (words < n);
    return word;
}

int TermCode(const std::string& term) {
    int code = 0;
    int weight = 1;
    for (char digit = '1'; digit <= '4'; ++digit, weight *= 10) {
        const std::size_t at = term.find(std::string{'X', digit});
        if (at == std::string::npos) continue;
        code += weight;
        if (at + 2 < term.size() && term[at + 2] == '^') code += weight;
    }
    return code;
}

bool IsValidTermCode(int code) {
    return CoefFor(code) != nullptr;
}

ParseResult ParseObjective(const std::string& accepted) {
    std::string s = UpStr(accepted);
    SetObjectiveText(s);
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos) s.erase(0, eq + 1);
    FuncCoef = TFuncCoef{};

    for (int n = 1;; ++n) {
        int sign = 1;
        const std::string term = GetWord(s, n, "+-", sign);
        if (term.empty()) return {};
        const int code = TermCode(term);
        Real factor = 0;
        if (!TermFactor(term, factor)) return {false, term, TermFault::BadFactor};
        Real* coef = CoefFor(code);
        if (!coef) return {false, term, TermFault::BadCode};
        *coef += factor * sign;
    }
}

void ReadObjective() {
    AppCancel = false;
    for (;;) {
        bool cancelled = false;
        std::string text;
        {
            HelpContext help(ht::Objective);
            text = Dialogs().InputLine("Введите функцию :"_cp, "Введите функцию : "_cp,
                                       "Например: F=3+2*x1+12*x2-x1^2-2*x2^2"_cp, ObjectiveText,
                                       ObjectiveInputLength, cancelled);
        }
        if (cancelled) {
            AppCancel = true;
            return;
        }
        const ParseResult result = ParseObjective(text);
        // Stopping at a rejected term keeps the terms read so far as the function.
        if (result.Ok) {
            ObjectiveDefined = true;
            return;
        }
        HelpContext help(ht::ParseError);
        if (Dialogs().ParseErrorBox(result.FailedTerm, result.Fault) != 1) {
            ObjectiveDefined = true;
            return;
        }
    }
}

void ParseStartObjective(const std::string& text) {
    ObjectiveDefined = ParseObjective(text).Ok;
    if (!ObjectiveDefined) FuncCoef = TFuncCoef{};
}

Real FuncValue(Real x1, Real x2, Real x3, Real x4) {
    const TFuncCoef& c = FuncCoef;
    Real f = c.A11 * x1 * x1;
    f += c.A22 * x2 * x2;
    f += c.A33 * x3 * x3;
    f += c.A44 * x4 * x4;
    f += c.A12 * x1 * x2;
    f += c.A13 * x1 * x3;
    f += c.A14 * x1 * x4;
    f += c.A23 * x2 * x3;
    f += c.A24 * x2 * x4;
    f += c.A34 * x3 * x4;
    f += c.A1 * x1;
    f += c.A2 * x2;
    f += c.A3 * x3;
    f += c.A4 * x4;
    return f + c.A0;
}

void FuncDerivs(Real x1, Real x2, Real x3, Real x4, Real& g1, Real& g2, Real& g3, Real& g4) {
    const TFuncCoef& c = FuncCoef;
    g1 = 2 * c.A11 * x1 + c.A12 * x2 + c.A13 * x3 + c.A14 * x4 + c.A1;
    g2 = 2 * c.A22 * x2 + c.A12 * x1 + c.A23 * x3 + c.A24 * x4 + c.A2;
    g3 = 2 * c.A33 * x3 + c.A13 * x1 + c.A23 * x2 + c.A34 * x4 + c.A3;
    g4 = 2 * c.A44 * x4 + c.A14 * x1 + c.A24 * x2 + c.A34 * x3 + c.A4;
}
