#include "app/core/objective.h"

#include <algorithm>
#include <utility>

#include "support/cp866.h"
#include "support/strutil.h"

ObjectiveUnit& Objective() {
    static ObjectiveUnit state;
    return state;
}

namespace {

bool IsDelimiter(const std::string& t, std::size_t p, std::string_view delimiters) {
    return p < t.size() && delimiters.find(t[p]) != std::string_view::npos;
}

// The fifteen coefficients with their term codes, in the order of declaration.
struct CoefSlot {
    int code;
    Real TFuncCoef::*member;
};
constexpr CoefSlot kSlots[] = {
    {2, &TFuncCoef::A11},    {20, &TFuncCoef::A22},  {200, &TFuncCoef::A33},
    {2000, &TFuncCoef::A44}, {11, &TFuncCoef::A12},  {101, &TFuncCoef::A13},
    {1001, &TFuncCoef::A14}, {110, &TFuncCoef::A23}, {1010, &TFuncCoef::A24},
    {1100, &TFuncCoef::A34}, {1, &TFuncCoef::A1},    {10, &TFuncCoef::A2},
    {100, &TFuncCoef::A3},   {1000, &TFuncCoef::A4}, {0, &TFuncCoef::A0},
};

// The coefficient a valid term code feeds; nullptr for any other code.
Real* CoefFor(TFuncCoef& c, int code) {
    for (const CoefSlot& slot : kSlots)
        if (slot.code == code) return &(c.*slot.member);
    return nullptr;
}

Real* CoefFor(int code) {
    return CoefFor(Objective().FuncCoef, code);
}

Real CoefValue(const TFuncCoef& c, int code) {
    for (const CoefSlot& slot : kSlots)
        if (slot.code == code) return c.*slot.member;
    return 0;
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

// Reads the text after its "=" the way it is written: every term the product of
// its numbers and variables, a run of signs multiplied out, blanks between the
// parts skipped. Used only to tell whether the parser took the text as written.
class ExactReader {
  public:
    explicit ExactReader(std::string text) : s_(std::move(text)) {}

    // False when the text is no polynomial of degree two in x1..x4 as written.
    bool Read(TFuncCoef& out) {
        out = TFuncCoef{};
        for (;;) {
            int sign = 1;
            SkipBlanks();
            while (At('+') || At('-')) {
                if (At('-')) sign = -sign;
                ++p_;
                SkipBlanks();
            }
            if (p_ >= s_.size()) return true;  // a sign with nothing after it adds nothing
            Real factor = 1;
            int code = 0;
            if (!ReadTerm(factor, code)) return false;
            Real* coef = CoefFor(out, code);
            if (!coef) return false;
            *coef += factor * sign;
        }
    }

  private:
    bool At(char c) const { return p_ < s_.size() && s_[p_] == c; }
    bool AtDigit() const { return p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9'; }
    void SkipBlanks() {
        while (p_ < s_.size() && Blanks.Has(s_[p_])) ++p_;
    }

    // Factors joined by "*", up to the next sign or the end.
    bool ReadTerm(Real& factor, int& code) {
        int power[4] = {0, 0, 0, 0};
        for (;;) {
            SkipBlanks();
            if (At('X')) {
                if (!ReadVariable(power)) return false;
            } else if (!ReadNumber(factor)) {
                return false;
            }
            SkipBlanks();
            if (!At('*')) break;
            ++p_;
        }
        if (p_ < s_.size() && !At('+') && !At('-')) return false;
        int degree = 0, weight = 1;
        for (int i = 0; i < 4; ++i, weight *= 10) {
            degree += power[i];
            code += power[i] * weight;
        }
        return degree <= 2;
    }

    // "Xi" with i 1..4, then optionally "^" and a whole exponent.
    bool ReadVariable(int (&power)[4]) {
        ++p_;
        if (!AtDigit() || s_[p_] < '1' || s_[p_] > '4') return false;
        const int i = s_[p_] - '1';
        ++p_;
        if (AtDigit()) return false;  // X12 names no variable
        SkipBlanks();
        int exponent = 1;
        if (At('^')) {
            ++p_;
            SkipBlanks();
            if (!AtDigit()) return false;
            exponent = 0;
            while (AtDigit()) exponent = std::min(exponent * 10 + (s_[p_++] - '0'), 100);
        }
        power[i] += exponent;
        return true;
    }

    // Digits with a point and an exponent, as TextToReal reads them.
    bool ReadNumber(Real& factor) {
        const std::size_t start = p_;
        while (AtDigit() || At('.')) ++p_;
        if (p_ == start) return false;
        if (At('E')) {
            std::size_t q = p_ + 1;
            if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
            if (q < s_.size() && s_[q] >= '0' && s_[q] <= '9') {
                p_ = q;
                while (AtDigit()) ++p_;
            }
        }
        int code = 0;
        const Real value = TextToReal(std::string_view(s_).substr(start, p_ - start), code);
        if (code != 0) return false;
        factor *= value;
        return true;
    }

    std::string s_;
    std::size_t p_ = 0;
};

// The text after the first "=", upper-cased, as the parser takes it.
std::string TermsOf(const std::string& accepted) {
    std::string s = UpStr(accepted);
    const std::size_t eq = s.find('=');
    if (eq != std::string::npos) s.erase(0, eq + 1);
    return s;
}

// The written form of one term's variables: "", "X1", "X1^2", "X1*X2".
std::string MonomialOf(int code) {
    std::string text;
    int weight = 1;
    for (char digit = '1'; digit <= '4'; ++digit, weight *= 10) {
        const int power = code / weight % 10;
        if (power == 0) continue;
        if (!text.empty()) text += '*';
        text += std::string{'X', digit};
        if (power == 2) text += "^2";
    }
    return text;
}

}  // namespace

bool ReadsExactly(const std::string& accepted, const TFuncCoef& coef) {
    TFuncCoef written;
    if (!ExactReader(TermsOf(accepted)).Read(written)) return false;
    for (const CoefSlot& slot : kSlots)
        if (written.*slot.member != coef.*slot.member) return false;
    return true;
}

std::vector<std::string> ObjectiveTermsAsRead(const TFuncCoef& coef) {
    // Constant, linear terms, squares, products: the order a polynomial is written in.
    static constexpr int order[] = {0,    1,  10,  100,  1000, 2,    20,  200,
                                    2000, 11, 101, 1001, 110,  1010, 1100};
    std::vector<std::string> terms;
    for (const int code : order) {
        const Real value = CoefValue(coef, code);
        if (value == 0) continue;
        const std::string monomial = MonomialOf(code);
        std::string term = terms.empty() ? (value < 0 ? "-" : "") : (value < 0 ? "-" : "+");
        const Real size = value < 0 ? -value : value;
        if (monomial.empty())
            term += ExactRealText(size);
        else if (size == 1)
            term += monomial;
        else
            term += ExactRealText(size) + "*" + monomial;
        terms.push_back(term);
    }
    if (terms.empty()) terms.push_back("0");
    terms.front().insert(0, "F=");
    return terms;
}

std::string ObjectiveAsRead(const TFuncCoef& coef) {
    std::string text;
    for (const std::string& term : ObjectiveTermsAsRead(coef)) text += term;
    return text;
}

void ObjectiveInit() {
    Objective().FuncCoef = TFuncCoef{};
    Objective().ObjectiveText = std::string(DefaultObjective);
    Objective().ObjectiveTyped = Objective().ObjectiveText;
    Objective().ObjectiveDefined = false;
}

void SetObjectiveText(const std::string& text) {
    Objective().ObjectiveText = text.substr(0, ObjectiveTextCapacity);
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
    Objective().FuncCoef = TFuncCoef{};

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

namespace {

// What an input the user leaves by Escape must leave as it was.
struct ObjectiveState {
    TFuncCoef Coef = Objective().FuncCoef;
    std::string Text = Objective().ObjectiveText;
    std::string Typed = Objective().ObjectiveTyped;
    bool Defined = Objective().ObjectiveDefined;

    void Restore() const {
        Objective().FuncCoef = Coef;
        Objective().ObjectiveText = Text;
        Objective().ObjectiveTyped = Typed;
        Objective().ObjectiveDefined = Defined;
    }
};

}  // namespace

bool ConfirmReadingWith(TObjectiveQuestions& ask, const std::string& accepted, bool readWhole) {
    if (readWhole && ReadsExactly(accepted, Objective().FuncCoef)) return true;
    return ask.AskReading(ObjectiveTermsAsRead(Objective().FuncCoef)) == 1;
}

bool ReadObjectiveWith(TObjectiveQuestions& ask) {
    const ObjectiveState before;
    for (;;) {
        const std::optional<std::string> typed = ask.AskObjective(Objective().ObjectiveText);
        if (!typed) {
            // Also after a rejected or a corrected text: nothing the user left changes.
            before.Restore();
            return false;
        }
        const std::string& text = *typed;
        const ParseResult result = ParseObjective(text);
        if (!result.Ok) {
            if (ask.AskAfterRejectedTerm(result.FailedTerm, result.Fault) == 1) continue;
            // Stopping at a rejected term keeps the terms read so far, once the user
            // has seen what they compute.
        }
        if (ConfirmReadingWith(ask, text, result.Ok)) {
            Objective().ObjectiveDefined = true;
            Objective().ObjectiveTyped = text;
            return true;
        }
    }
}

bool ParseStartObjective(const std::string& text) {
    Objective().ObjectiveDefined = ParseObjective(text).Ok;
    // The text is shown as it was given; only an accepted input is upper-cased.
    SetObjectiveText(text);
    Objective().ObjectiveTyped = Objective().ObjectiveText;
    if (!Objective().ObjectiveDefined) Objective().FuncCoef = TFuncCoef{};
    return Objective().ObjectiveDefined && !ReadsExactly(text, Objective().FuncCoef);
}

Real FuncValue(const TFuncCoef& c, Real x1, Real x2, Real x3, Real x4) {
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

void FuncDerivs(const TFuncCoef& c, Real x1, Real x2, Real x3, Real x4, Real& g1, Real& g2,
                Real& g3, Real& g4) {
    g1 = 2 * c.A11 * x1 + c.A12 * x2 + c.A13 * x3 + c.A14 * x4 + c.A1;
    g2 = 2 * c.A22 * x2 + c.A12 * x1 + c.A23 * x3 + c.A24 * x4 + c.A2;
    g3 = 2 * c.A33 * x3 + c.A13 * x1 + c.A23 * x2 + c.A34 * x4 + c.A3;
    g4 = 2 * c.A44 * x4 + c.A14 * x1 + c.A24 * x2 + c.A34 * x3 + c.A4;
}

Real FuncValue(Real x1, Real x2, Real x3, Real x4) {
    return FuncValue(Objective().FuncCoef, x1, x2, x3, x4);
}

void FuncDerivs(Real x1, Real x2, Real x3, Real x4, Real& g1, Real& g2, Real& g3, Real& g4) {
    FuncDerivs(Objective().FuncCoef, x1, x2, x3, x4, g1, g2, g3, g4);
}
