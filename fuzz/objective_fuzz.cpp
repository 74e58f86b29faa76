// The objective parser on any text, through ParseObjective and through the
// reading of the objective (ReadObjectiveWith) as the input line gives it: the
// kept text, the rejected term, and for accepted texts coefficients that survive
// being written out as terms and parsed again.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/objective.h"
#include "fuzz/fuzz_util.h"
#include "support/strutil.h"

namespace {

using fuzz::Check;
using fuzz::Printable;
using Coefs = std::array<Real, 15>;

Coefs AsArray(const TFuncCoef& c) {
    return {c.A11, c.A22, c.A33, c.A44, c.A12, c.A13, c.A14, c.A23,
            c.A24, c.A34, c.A1,  c.A2,  c.A3,  c.A4,  c.A0};
}

// The variable part of each coefficient's term, in AsArray order.
constexpr std::array<const char*, 15> kTerms = {"*X1^2",  "*X2^2",  "*X3^2",  "*X4^2",  "*X1*X2",
                                                "*X1*X3", "*X1*X4", "*X2*X3", "*X2*X4", "*X3*X4",
                                                "*X1",    "*X2",    "*X3",    "*X4",    ""};

// The coefficients as an objective text, each number in plain decimals (an
// exponent's sign would split the term); false when a value has no short form.
bool AsText(const Coefs& c, std::string& text) {
    text = "F=";
    for (std::size_t i = 0; i < c.size(); ++i) {
        const Real m = std::fabs(c[i]);
        if (c[i] == 0) continue;
        if (m < 1e-6 || m > 1e15) return false;
        const int decimals = std::max(0, 16 - static_cast<int>(std::floor(std::log10(m))));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, m);
        text += (c[i] < 0 ? "-" : "+") + std::string(buf) + kTerms[i];
    }
    return true;
}

std::string Show(const Coefs& c) {
    std::string out;
    for (Real v : c) out += std::to_string(v) + " ";
    return out;
}

void CheckParse(const std::string& text) {
    const std::string in = "ParseObjective(\"" + Printable(text) + "\")";
    const ParseResult r = ParseObjective(text);
    Check(Objective().ObjectiveText == UpStr(text).substr(0, ObjectiveTextCapacity),
          in + " kept \"" + Printable(Objective().ObjectiveText) + "\" as the objective text");
    if (!r.Ok) {
        Check(!r.FailedTerm.empty(), in + " rejected an empty term");
        Check(UpStr(text).find(r.FailedTerm) != std::string::npos,
              in + " rejected a term that is not in the text: \"" + Printable(r.FailedTerm) + "\"");
        return;
    }
    const Coefs got = AsArray(Objective().FuncCoef);
    for (Real v : got) Check(std::isfinite(v), in + " gave a coefficient that is not finite");
    Check(FuncValue(0, 0, 0, 0) == Objective().FuncCoef.A0, in + ": F(0) is not the constant");

    std::string again;
    if (!AsText(got, again)) return;
    const ParseResult r2 = ParseObjective(again);
    Check(r2.Ok, "the written form \"" + again + "\" of " + in + " is rejected at \"" +
                     Printable(r2.FailedTerm) + "\"");
    const Coefs back = AsArray(Objective().FuncCoef);
    for (std::size_t i = 0; i < got.size(); ++i)
        Check(
            fuzz::Near(back[i], got[i], 1e-300, 1e-9),
            in + " gave " + Show(got) + "; its written form \"" + again + "\" gives " + Show(back));
}

// A user at the input line who types `text` once (the line takes 60 characters at
// most, or the whole text it was offered), answers the first question with its
// first button (enter the text again after a rejection, go on with a function
// read otherwise) and every later one, the input too, with Escape.
class TypedOnce : public TObjectiveQuestions {
  public:
    explicit TypedOnce(std::string text) : typed_(std::move(text)) {}
    std::optional<std::string> AskObjective(const std::string& shown) override {
        if (!typed_) return std::nullopt;
        std::string text = *typed_;
        typed_.reset();
        const std::size_t limit =
            std::max(static_cast<std::size_t>(ObjectiveInputLength), shown.size());
        if (text.size() > limit) text.resize(limit);
        return text;
    }
    int AskAfterRejectedTerm(const std::string&, TermFault) override { return NextAnswer(); }
    int AskReading(const std::vector<std::string>&) override { return NextAnswer(); }

  private:
    int NextAnswer() { return againOnce_ ? (againOnce_ = false, 1) : 0; }
    std::optional<std::string> typed_;
    bool againOnce_ = true;
};

// The reading takes what the input line returns. A rejection asks for the text
// again and then meets Escape: the read is cancelled and leaves the objective as
// it was; an accepted read holds what the parser reads.
void CheckRead(const std::string& text) {
    TypedOnce user(text);
    ObjectiveInit();
    const Coefs beforeCoefs = AsArray(Objective().FuncCoef);
    const std::string beforeText = Objective().ObjectiveText;
    const bool cancelled = !ReadObjectiveWith(user);
    const Coefs read = AsArray(Objective().FuncCoef);
    const std::string kept = Objective().ObjectiveText;

    const ParseResult direct = ParseObjective(text.substr(0, ObjectiveInputLength));
    const std::string in = "ReadObjectiveWith \"" + Printable(text) + "\"";
    if (!direct.Ok) Check(cancelled, in + " was not cancelled after a rejection");
    if (cancelled) {
        Check(kept == beforeText, in + " was cancelled but changed the function's text");
        Check(read == beforeCoefs, in + " was cancelled but changed the coefficients");
        return;
    }
    Check(kept == Objective().ObjectiveText, in + " kept a different text than the parser");
    Check(read == AsArray(Objective().FuncCoef), in + " gave other coefficients than the parser");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 400) return -1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObjectiveInit();
    CheckParse(text);
    CheckRead(text);
    return 0;
}
