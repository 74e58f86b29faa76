// The application's dialogs, reached through one small interface: the objective
// input, the parser's error question, the choice and notice boxes, the result
// viewer and the point form's number fields. The program installs the real
// toolkit dialogs; tests install ScriptedDialogs, which answers from prepared
// queues and never waits.
#pragma once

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

    // Shows a result list on the screen until the user leaves it.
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
};

// The installed dialogs. Until something is installed, every call behaves like a
// user pressing Escape at once (inputs cancelled, boxes answered 0).
AppDialogs& Dialogs();
// Installs `dialogs` (not owned; nullptr reinstalls the Escape-only default).
void SetAppDialogs(AppDialogs* dialogs);

// Set when the user cancels the objective input or a numeric entry; tested by the
// command that asked.
extern bool AppCancel;

// Starts fresh: the Escape-only dialogs, AppCancel cleared.
void DialogSeamInit();

// Dialogs with prepared answers, for tests and batch use. Every call is recorded
// in `Shown`. An exhausted queue answers like Escape (inputs cancelled, boxes the
// fallback), so a script that runs out never hangs.
class ScriptedDialogs : public AppDialogs {
  public:
    enum class Kind { Input, Choice, Info, ParseError, Reading, Status, View, Form, Number };
    struct Call {
        Kind kind;
        std::string title;  // input: the title; parse error: the rejected term;
                            // reading: the function as it will be computed;
                            // form: the heading; number: the prompt
        std::string text;   // input, number: the initial text; boxes: the box text
        int answer = 0;     // choice: the button returned; input, number: 1 accepted,
                            // 0 cancelled
    };

    std::deque<std::optional<std::string>> Inputs;   // nullopt = Escape
    std::deque<std::optional<std::string>> Numbers;  // the number fields' texts; nullopt = Escape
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

    // The calls of one kind, in order.
    std::vector<Call> ShownOf(Kind kind) const;
};

// The texts of the parser's error box and of the reading box (title, then the
// box text with its buttons), for the default dialogs and for tools.
std::string ParseErrorText(const std::string& term, TermFault fault);
std::string ReadingText(const std::vector<std::string>& asRead);
