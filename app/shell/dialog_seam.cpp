#include "app/shell/dialog_seam.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "dialogs/setbox.h"
#include "support/cp866.h"

// Built on the first call, so its use does not depend on the order in which static objects are
// initialised.
DialogSeamState& DialogSeam() {
    static DialogSeamState state;
    return state;
}

namespace {

// Stands in until real or scripted dialogs are installed: the user escapes at once.
class EscapeOnlyDialogs : public AppDialogs {
  public:
    std::string InputLine(const std::string&, const std::string&, const std::string&,
                          const std::string& text, int, bool& cancelled) override {
        cancelled = true;
        return text;
    }
    // 0 is the answer for Escape, which callers must tell apart from the buttons, counted from 1.
    int ChoiceBox(const std::string&, const std::string&, int) override { return 0; }
    void InfoBox(const std::string&, const std::string&) override {}
    void ViewText(TListHead*) override {}
    std::string ReadNumber(int, const std::string&, const std::string& text, int,
                           bool& cancelled) override {
        cancelled = true;
        return text;
    }
};

EscapeOnlyDialogs escapeOnly;
// Never null: it starts at the default object and SetAppDialogs turns nullptr back into that, so
// Dialogs() can dereference it unchecked.
AppDialogs* installed = &escapeOnly;

}  // namespace

std::string ParseErrorText(const std::string& term, TermFault fault) {
    std::string lines = "\rНе понят член \""_cp + BoxLiteral(term) + "\" :\r"_cp;
    if (fault == TermFault::BadFactor)
        lines += "множитель - не число\r"_cp;
    else
        lines += "степень члена больше двух\r"_cp;
    // The likeliest first slip: the function typed on the Russian layout.
    if (HasCyrillic(term))
        lines +=
            "\rПеременные - латинские x1, x2, x3, x4:\rпереключите клавиатуру\r"
            "на латинские буквы\r"_cp;
    // The order of the labels fixes the answers: the first is 1, enter again, and the second is 2,
    // which stops the parsing.
    return BoxText(lines, {"~П~ОВТОРИТЬ ВВОД"_cp, "~О~ТМЕНИТЬ"_cp});
}

std::string ReadingText(const std::vector<std::string>& asRead) {
    // A long function is broken between its terms, so that the box stays on the screen.
    constexpr std::size_t kLine = 40;
    std::string lines = "\rФункция прочитана не так,\rкак записана. Будет вычислено:\r\r"_cp, line;
    for (const std::string& term : asRead) {
        // A line of 38 characters and a term of 5 make 43, so the term starts a new line; 35 and 5
        // make exactly 40 and stay together. Terms are never split: one longer than 40 gets a line
        // of its own, and the empty() test avoids a blank line before it.
        if (!line.empty() && line.size() + term.size() > kLine) {
            lines += BoxLiteral(line) + "\r";
            line.clear();
        }
        line += term;
    }
    // The loop writes a line only when the next term overflows it, so the last one is still
    // pending here.
    lines += BoxLiteral(line) + "\r";
    return BoxText(lines, {"~П~РОДОЛЖИТЬ"_cp, "~И~СПРАВИТЬ"_cp});
}

int AppDialogs::ParseErrorBox(const std::string& term, TermFault fault) {
    return ChoiceBox("Ошибка !"_cp, ParseErrorText(term, fault), 1);
}

// ScriptedDialogs does not override this, so its yes/no questions draw on Choices and are logged
// as Kind::Choice.
int AppDialogs::YesNoBox(const std::string& title, const std::string& text, int defaultButton) {
    return ChoiceBox(title, BoxText(text, {"~Д~а"_cp, "~Н~ет"_cp}), defaultButton);
}

bool AppDialogs::AskSaveFile(std::string&, const std::string&, std::int32_t, bool& replaces) {
    replaces = false;
    return false;
}

int AppDialogs::ReadingBox(const std::vector<std::string>& asRead) {
    // The default is button 2, back to the input, so going on with a function read differently
    // takes a deliberate choice.
    return ChoiceBox("Внимание!"_cp, ReadingText(asRead), 2);
}

// The reference stays with the object installed at the time of the call; a later SetAppDialogs
// does not redirect it.
AppDialogs& Dialogs() {
    return *installed;
}

void SetAppDialogs(AppDialogs* dialogs) {
    installed = dialogs ? dialogs : &escapeOnly;
}

void DialogSeamInit() {
    installed = &escapeOnly;
    DialogSeam().AppCancel = false;
}

std::string ScriptedDialogs::InputLine(const std::string& title, const std::string&,
                                       const std::string&, const std::string& text, int maxLength,
                                       bool& cancelled) {
    std::optional<std::string> answer;
    if (!Inputs.empty()) {
        answer = Inputs.front();
        Inputs.pop_front();
    }
    // An empty queue and a queued nullopt both leave answer without a value, so both count as
    // Escape.
    cancelled = !answer.has_value();
    // Logs the text that was offered; the text typed is not kept, only whether there was one.
    Record({Kind::Input, title, text, cancelled ? 0 : 1});
    if (cancelled) return text;
    std::string typed = *answer;
    // The dialog's limit is on typing: a longer text offered comes back whole.
    const std::size_t limit =
        std::max(static_cast<std::size_t>(std::max(maxLength, 0)), text.size());
    // With maxLength 5 and a 7-character text offered, a 9-character answer is cut to 7.
    if (maxLength >= 0 && typed.size() > limit) typed.resize(limit);
    return typed;
}

// The default button is ignored: the answer is the next one queued, or ChoiceFallback once the
// queue is empty.
int ScriptedDialogs::ChoiceBox(const std::string& title, const std::string& text, int) {
    int answer = ChoiceFallback;
    if (!Choices.empty()) {
        answer = Choices.front();
        Choices.pop_front();
    }
    Record({Kind::Choice, title, text, answer});
    return answer;
}

void ScriptedDialogs::InfoBox(const std::string& title, const std::string& text) {
    Record({Kind::Info, title, text, 1});
}

int ScriptedDialogs::ParseErrorBox(const std::string& term, TermFault fault) {
    // Logged before the box is shown, so this entry precedes the Kind::Choice entry that the
    // inherited method adds through ChoiceBox. One parse error thus leaves two entries and uses up
    // one queued choice.
    Record({Kind::ParseError, term, fault == TermFault::BadFactor ? "factor" : "code", 0});
    // An index and not a reference, because the nested call appends to Shown and may move its
    // elements.
    std::size_t at = Shown.size() - 1;
    int answer = AppDialogs::ParseErrorBox(term, fault);
    Shown[at].answer = answer;
    return answer;
}

int ScriptedDialogs::ReadingBox(const std::vector<std::string>& asRead) {
    std::string form;
    for (const std::string& term : asRead) form += term;
    // Two entries again, as for a parse error: this one with the joined terms as its title, then
    // the choice box; the answer is filled in afterwards.
    Record({Kind::Reading, form, ReadingText(asRead), 0});
    std::size_t at = Shown.size() - 1;
    int answer = AppDialogs::ReadingBox(asRead);
    Shown[at].answer = answer;
    return answer;
}

void ScriptedDialogs::StatusNote(const std::string& text) {
    Record({Kind::Status, "", text, 0});
}

void ScriptedDialogs::ViewText(TListHead*) {
    Record({Kind::View, "", "", 0});
}

void ScriptedDialogs::OpenPointForm(const std::string& heading) {
    Record({Kind::Form, heading, "", 0});
}

std::string ScriptedDialogs::ReadNumber(int, const std::string& prompt, const std::string& text,
                                        int cells, bool& cancelled) {
    std::optional<std::string> answer;
    if (!Numbers.empty()) {
        answer = Numbers.front();
        Numbers.pop_front();
    }
    cancelled = !answer.has_value();
    Record({Kind::Number, prompt, text, cancelled ? 0 : 1});
    if (cancelled) return text;
    // The field holds `cells` characters and gives its text back without trailing blanks.
    std::string typed = *answer;
    // The cut comes before the trimming, so blanks exposed by it go too: with 4 cells, "12  56"
    // becomes "12  " and then "12". A cells value of 0 or less means no cut, and an answer of
    // blanks alone comes back empty.
    if (cells > 0 && typed.size() > static_cast<std::size_t>(cells))
        typed.resize(static_cast<std::size_t>(cells));
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    return typed;
}

// Overridden so that the call is logged as Kind::Wait; the inherited version would go through
// InfoBox and appear as Kind::Info.
void ScriptedDialogs::WaitBox(const std::string& title, const std::string& text) {
    Record({Kind::Wait, title, text, 1});
}

bool ScriptedDialogs::AskSaveFile(std::string& name, const std::string& notSaved, std::int32_t,
                                  bool& replaces) {
    std::optional<std::string> answer;
    if (!SaveNames.empty()) {
        answer = SaveNames.front();
        SaveNames.pop_front();
    }
    // Must come before name is overwritten, since the entry keeps the name that was offered.
    Record({Kind::Save, notSaved, name, answer ? 1 : 0});
    replaces = false;
    if (!answer) return false;
    name = *answer;
    std::error_code error;
    // The overload with an error code does not throw on a failed file query; a missing file or a
    // directory gives false.
    replaces = std::filesystem::is_regular_file(name, error);
    return true;
}

void ScriptedDialogs::BeginHelp(std::int32_t topic) {
    topics_.push_back(topic);
}

void ScriptedDialogs::EndHelp() {
    if (!topics_.empty()) topics_.pop_back();
}

void ScriptedDialogs::Record(Call call) {
    // Stamps the innermost topic still open, or 0 when none is, so callers of Record need not fill
    // it in.
    call.topic = topics_.empty() ? 0 : topics_.back();
    Shown.push_back(std::move(call));
}

// Returns copies, which stay valid when later calls make Shown grow.
std::vector<ScriptedDialogs::Call> ScriptedDialogs::ShownOf(Kind kind) const {
    std::vector<Call> calls;
    for (const Call& c : Shown)
        if (c.kind == kind) calls.push_back(c);
    return calls;
}
