// The application's dialogs, reached through one small interface: the objective
// input, the parser's error question, the choice and notice boxes, the result
// viewer and the point form's number fields. The program installs the real
// toolkit dialogs; tests install ScriptedDialogs, which answers from prepared
// queues and never waits.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/core/objective.h"

struct TListHead;

class AppDialogs {
  public:
    virtual ~AppDialogs() = default;

    // One-line input window; `text` is the initial text. Returns the accepted
    // text (at most maxLength characters, never empty nor "0"); on Escape sets
    // `cancelled` and returns whatever was typed.
    virtual std::string InputLine(const std::string& title, const std::string& prompt,
                                  const std::string& hint, const std::string& text, int maxLength,
                                  bool& cancelled) = 0;

    // Message box whose text carries its buttons after BoxButtonLine characters (dialogs/setbox.h
    // BoxText). Returns the chosen button counted from 1, 0 for Escape.
    virtual int ChoiceBox(const std::string& title, const std::string& text, int defaultButton) = 0;

    // Plain notice with an "O'kay" button; returns when it is closed.
    virtual void InfoBox(const std::string& title, const std::string& text) = 0;

    // The parser's error question after `term` was rejected for `fault`: the box
    // names the term and why, and for a term with Cyrillic letters that the
    // variables are Latin. 1 = enter again, anything else = stop parsing. The
    // default shows the "Ошибка !" choice box through ChoiceBox.
    virtual int ParseErrorBox(const std::string& term, TermFault fault);

    // The function will be computed otherwise than its text reads: the box shows
    // it as it will be computed, its terms `asRead` (ObjectiveTermsAsRead).
    // 1 = go on with it, anything else (also Escape) = back to the input. The
    // default shows the choice box through ChoiceBox.
    virtual int ReadingBox(const std::vector<std::string>& asRead);

    // A short note of something done (a table sent to the printer), on the status
    // line until the next menu opens; nothing by default.
    virtual void StatusNote(const std::string&) {}

    // Shows a result list on the screen until the user leaves it, under the result
    // table's own help topic.
    virtual void ViewText(TListHead* list) = 0;

    // The point form: the page where the result list is shown, cleared (the list's
    // last page let go), `heading` on its first line and number fields on the
    // lines under it. Nothing by default.
    virtual void OpenPointForm(const std::string&) {}
    // The number field on line `line` of the point form (1 = the first under the
    // heading): its prompt written the first time the line is asked, then an edit
    // field `cells` characters wide offering `text`, shown selected. Returns the
    // text as it was left, also on Escape, which sets `cancelled`.
    virtual std::string ReadNumber(int line, const std::string& prompt, const std::string& text,
                                   int cells, bool& cancelled) = 0;
    // The form's request has run its search: the mouse cursor is put on the screen
    // afresh over what the search left. Nothing by default.
    virtual void ClosePointForm() {}

    // A box shown until a key or a mouse button is pressed (the version box).
    // Through InfoBox by default.
    virtual void WaitBox(const std::string& title, const std::string& text) {
        InfoBox(title, text);
    }
    // A question with the buttons "~Д~а" and "~Н~ет": 1 yes, 2 no, 0 Escape.
    // Through ChoiceBox by default.
    virtual int YesNoBox(const std::string& title, const std::string& text, int defaultButton);
    // The name of a file to write, asked as every save asks it: the file selector
    // from `name` (F1 there shows `chooserHelp`), then the overwrite and
    // write-error questions. True when `name` can be written, `replaces` when it is
    // an existing file to be replaced; every refusal has been told to the user
    // (the cancelled notice names `notSaved`). False by default.
    virtual bool AskSaveFile(std::string& name, const std::string& notSaved,
                             std::int32_t chooserHelp, bool& replaces);
    // The help window on `topic`; false when there is no help data or no such
    // topic, as by default.
    virtual bool ShowHelp(std::int32_t) { return false; }
    // F1 and the help buttons of the boxes show `topic` from now until the
    // matching EndHelp; nested topics give the outer one back (HelpScope).
    virtual void BeginHelp(std::int32_t) {}
    virtual void EndHelp() {}
};

// The installed dialogs. Until something is installed, every call behaves like a
// user pressing Escape at once (inputs cancelled, boxes answered 0).
AppDialogs& Dialogs();
// Installs `dialogs` (not owned; nullptr reinstalls the Escape-only default).
void SetAppDialogs(AppDialogs* dialogs);

struct DialogSeamState {
    // Set when the user cancels the objective input or a numeric entry; tested by the
    // command that asked.
    bool AppCancel = false;
};
DialogSeamState& DialogSeam();

// Starts fresh: the Escape-only dialogs, AppCancel cleared.
void DialogSeamInit();

// The help topic of the dialogs opened while it lives, on the dialogs installed
// when it began.
class HelpScope {
  public:
    explicit HelpScope(std::int32_t topic) : dialogs_(Dialogs()) { dialogs_.BeginHelp(topic); }
    ~HelpScope() { dialogs_.EndHelp(); }
    HelpScope(const HelpScope&) = delete;
    HelpScope& operator=(const HelpScope&) = delete;

  private:
    AppDialogs& dialogs_;
};

// Dialogs with prepared answers, for tests and batch use. Every call is recorded
// in `Shown`. An exhausted queue answers like Escape (inputs cancelled, boxes the
// fallback), so a script that runs out never hangs.
class ScriptedDialogs : public AppDialogs {
  public:
    enum class Kind {
        Input,
        Choice,
        Info,
        ParseError,
        Reading,
        Status,
        View,
        Form,
        Number,
        Wait,
        Save,
    };
    struct Call {
        Kind kind;
        std::string title;       // input: the title; parse error: the rejected term;
                                 // reading: the function as it will be computed;
                                 // form: the heading; number: the prompt; save: the
                                 // cancelled notice's message
        std::string text;        // input, number, save: the initial text; boxes: the box text
        int answer = 0;          // choice: the button returned; input, number, save: 1
                                 // accepted, 0 cancelled
        std::int32_t topic = 0;  // the help topic it was shown with (HelpScope)
    };

    std::deque<std::optional<std::string>> Inputs;     // nullopt = Escape
    std::deque<std::optional<std::string>> Numbers;    // the number fields' texts; nullopt = Escape
    std::deque<std::optional<std::string>> SaveNames;  // the names chosen; nullopt = left
    std::deque<int> Choices;
    int ChoiceFallback = 0;
    std::vector<Call> Shown;

    std::string InputLine(const std::string& title, const std::string& prompt,
                          const std::string& hint, const std::string& text, int maxLength,
                          bool& cancelled) override;
    int ChoiceBox(const std::string& title, const std::string& text, int defaultButton) override;
    void InfoBox(const std::string& title, const std::string& text) override;
    int ParseErrorBox(const std::string& term, TermFault fault) override;
    int ReadingBox(const std::vector<std::string>& asRead) override;
    void StatusNote(const std::string& text) override;
    void ViewText(TListHead* list) override;
    void OpenPointForm(const std::string& heading) override;
    std::string ReadNumber(int line, const std::string& prompt, const std::string& text, int cells,
                           bool& cancelled) override;
    void WaitBox(const std::string& title, const std::string& text) override;
    // A name given is taken as chosen; it replaces a file when one of that name exists.
    bool AskSaveFile(std::string& name, const std::string& notSaved, std::int32_t chooserHelp,
                     bool& replaces) override;
    void BeginHelp(std::int32_t topic) override;
    void EndHelp() override;

    // The calls of one kind, in order.
    std::vector<Call> ShownOf(Kind kind) const;

  private:
    void Record(Call call);
    std::vector<std::int32_t> topics_;
};

// The texts of the parser's error box and of the reading box (title, then the
// box text with its buttons), for the default dialogs and for tools.
std::string ParseErrorText(const std::string& term, TermFault fault);
std::string ReadingText(const std::vector<std::string>& asRead);
