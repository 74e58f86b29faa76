#include "app/shell/dialog_seam.h"

#include <algorithm>

#include "dialogs/setbox.h"
#include "support/cp866.h"

bool AppCancel = false;

namespace {

// Stands in until real or scripted dialogs are installed: the user escapes at once.
class EscapeOnlyDialogs : public AppDialogs {
  public:
    std::string InputLine(const std::string&, const std::string&, const std::string&,
                          const std::string& text, int, bool& cancelled) override {
        cancelled = true;
        return text;
    }
    int ChoiceBox(const std::string&, const std::string&, int) override { return 0; }
    void InfoBox(const std::string&, const std::string&) override {}
    void ViewText(TListHead*) override {}
};

EscapeOnlyDialogs escapeOnly;
AppDialogs* installed = &escapeOnly;

}  // namespace

int AppDialogs::ParseErrorBox(const std::string&, TermFault) {
    return ChoiceBox("Ошибка !"_cp, BoxText("\r", {"~П~ОВТОРИТЬ ВВОД"_cp, "~О~ТМЕНИТЬ"_cp}), 1);
}

AppDialogs& Dialogs() {
    return *installed;
}

void SetAppDialogs(AppDialogs* dialogs) {
    installed = dialogs ? dialogs : &escapeOnly;
}

void DialogSeamInit() {
    installed = &escapeOnly;
    AppCancel = false;
}

std::string ScriptedDialogs::InputLine(const std::string& title, const std::string&,
                                       const std::string&, const std::string& text, int maxLength,
                                       bool& cancelled) {
    std::optional<std::string> answer;
    if (!Inputs.empty()) {
        answer = Inputs.front();
        Inputs.pop_front();
    }
    cancelled = !answer.has_value();
    Shown.push_back({Kind::Input, title, text, cancelled ? 0 : 1});
    if (cancelled) return text;
    std::string typed = *answer;
    // The dialog's limit is on typing: a longer text offered comes back whole.
    const std::size_t limit =
        std::max(static_cast<std::size_t>(std::max(maxLength, 0)), text.size());
    if (maxLength >= 0 && typed.size() > limit) typed.resize(limit);
    return typed;
}

int ScriptedDialogs::ChoiceBox(const std::string& title, const std::string& text, int) {
    int answer = ChoiceFallback;
    if (!Choices.empty()) {
        answer = Choices.front();
        Choices.pop_front();
    }
    Shown.push_back({Kind::Choice, title, text, answer});
    return answer;
}

void ScriptedDialogs::InfoBox(const std::string& title, const std::string& text) {
    Shown.push_back({Kind::Info, title, text, 1});
}

int ScriptedDialogs::ParseErrorBox(const std::string& term, TermFault fault) {
    Shown.push_back({Kind::ParseError, term, fault == TermFault::BadFactor ? "factor" : "code", 0});
    std::size_t at = Shown.size() - 1;
    int answer = AppDialogs::ParseErrorBox(term, fault);
    Shown[at].answer = answer;
    return answer;
}

void ScriptedDialogs::ViewText(TListHead*) {
    Shown.push_back({Kind::View, "", "", 0});
}

std::vector<ScriptedDialogs::Call> ScriptedDialogs::ShownOf(Kind kind) const {
    std::vector<Call> calls;
    for (const Call& c : Shown)
        if (c.kind == kind) calls.push_back(c);
    return calls;
}

std::string PlainBoxText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == BoxButtonLine) break;
        if (c == '~') continue;
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
