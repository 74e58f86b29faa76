/*
 * Passes the requests of the dialog interface on to the toolkit, adapting arguments and results on
 * the way. The point form and the result viewer use the main window, which must exist by then. A
 * form runs as OpenPointForm, then ReadNumber for its fields, then ClosePointForm; between these
 * calls prompted_ remembers which lines already have their prompt. Help topics nest on the helps_
 * stack.
 */
#include "app/shell/app_dialogs.h"

#include <algorithm>
#include <cstdint>

#include "app/shell/help_topics.h"
#include "app/shell/optimize.h"
#include "dialogs/gredstr.h"
#include "dialogs/grhelp.h"
#include "dialogs/menus.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "frame/framedlg.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/mouse.h"
#include "windows/winsman.h"

namespace {

// Lives as long as the program, since SetAppDialogs stores a bare pointer to it.
ToolkitDialogs toolkitDialogs;

constexpr int kFormColour = 8;
constexpr int kFormLeft = 10, kFormTop = 10, kFormStep = 10;

int FormRow(int line) {
    return kFormTop + line * kFormStep;
}

// Clamped before the cast to a byte: otherwise 256 would wrap to 0 and -1 to 255.
uint8_t ButtonNumber(int n) {
    return static_cast<uint8_t>(std::clamp(n, 0, 255));
}

}  // namespace

// Defined here, where HelpContext is a complete type, because destroying the unique_ptrs in helps_
// needs its destructor.
ToolkitDialogs::~ToolkitDialogs() = default;

std::string ToolkitDialogs::InputLine(const std::string& title, const std::string& prompt,
                                      const std::string& hint, const std::string& text,
                                      int maxLength, bool& cancelled) {
    std::string edited = text;
    std::string result = ::InputLine(title, prompt, hint, edited, cancelled);
    // The dialog's limit is on typing: a longer text offered comes back whole.
    const std::size_t limit =
        std::max(static_cast<std::size_t>(std::max(maxLength, 0)), text.size());
    // With maxLength 10 and a 14-character text offered, a 20-character result is cut to 14; a
    // negative maxLength turns the cut off.
    if (maxLength >= 0 && result.size() > limit) result.resize(limit);
    return result;
}

int ToolkitDialogs::ChoiceBox(const std::string& title, const std::string& text,
                              int defaultButton) {
    // The leading :: reaches the toolkit's function; a plain ChoiceBox would find this class's
    // member first.
    return ::ChoiceBox(title, text, ButtonNumber(defaultButton));
}

void ToolkitDialogs::InfoBox(const std::string& title, const std::string& text) {
    ::InfoBox(title, text);
}

void ToolkitDialogs::StatusNote(const std::string& text) {
    ShowStatus(StatusLabel + text, 0, 0);
}

void ToolkitDialogs::ViewText(TListHead* list) {
    HelpContext help(ht::ResultTable);
    ::ViewText(list, Optimize().MainWindow);
}

void ToolkitDialogs::OpenPointForm(const std::string& heading) {
    prompted_.clear();
    // The window is selected first, so that the clearing and the heading go to it.
    WinSelect(Optimize().MainWindow);
    GrClearView();
    DropViewerPage(Optimize().MainWindow);
    // One colour for the whole form, set once: the boxes between its fields do not
    // change what the prompts are written in.
    graph::SetColor(kFormColour);
    MouseHidden hidden;
    GrOutTextXY(kFormLeft, FormRow(0), heading);
}

std::string ToolkitDialogs::ReadNumber(int line, const std::string& prompt, const std::string& text,
                                       int cells, bool& cancelled) {
    const int row = FormRow(line);
    // A line asked again is found in prompted_ and keeps the prompt already on the page;
    // OpenPointForm empties the list for a new page.
    if (std::find(prompted_.begin(), prompted_.end(), line) == prompted_.end()) {
        prompted_.push_back(line);
        MouseHidden hidden;
        GrOutTextXY(kFormLeft, row, prompt);
    }
    // Computed on every call, also when the prompt is not written again, so the field reopens at
    // the same place.
    const int x = kFormLeft + GrTextWidth(prompt) + 10;
    std::string edited = text;
    uint32_t report = 0;
    GrEdStrProposed(static_cast<int16_t>(x), static_cast<int16_t>(row), ButtonNumber(cells), edited,
                    cancelled, 0, report, Optimize().MainWindow);
    return edited;
}

void ToolkitDialogs::ClosePointForm() {
    // A bare hide and show: the cursor is put on the screen afresh over the finished
    // table (the show only undoes the hide; it cannot make the cursor show twice).
    MouseHide();
    MouseShow();
}

void ToolkitDialogs::WaitBox(const std::string& title, const std::string& text) {
    ::WaitBox(title, text);
}

int ToolkitDialogs::YesNoBox(const std::string& title, const std::string& text, int defaultButton) {
    return ::YesNoBox(title, text, ButtonNumber(defaultButton));
}

bool ToolkitDialogs::AskSaveFile(std::string& name, const std::string& notSaved,
                                 std::int32_t chooserHelp, bool& replaces) {
    // Needed only for the toolkit's parameter; the caller gets the name and not this file
    // variable.
    DosFile file;
    const bool chosen = ::AskSaveFile(name, file, notSaved, true, chooserHelp);
    // SaveReplacesOld counts only when a name was chosen; a refusal reports false whatever it
    // holds.
    replaces = chosen && FrameDlg().SaveReplacesOld;
    return chosen;
}

bool ToolkitDialogs::ShowHelp(std::int32_t topic) {
    return ::ShowHelp(topic);
}

void ToolkitDialogs::BeginHelp(std::int32_t topic) {
    // Kept on the heap because the topic must outlast this call. EndHelp destroys the newest one,
    // which ends it, and does nothing when none is left.
    helps_.push_back(std::make_unique<HelpContext>(topic));
}

void ToolkitDialogs::EndHelp() {
    if (!helps_.empty()) helps_.pop_back();
}

void AppDialogsInit() {
    SetAppDialogs(&toolkitDialogs);
}
