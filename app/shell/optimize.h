// The application shell: the desktop and the main window, the three menus, and the
// command handler that turns each menu command into dialogs, a search and an output;
// the version box and the exit question with the return to text mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/version.h"
#include "dialogs/menus.h"
#include "support/real48.h"

// Command numbers of the menus.
enum : int16_t {
    cmView2 = 1,
    cmView4 = 2,
    cmPrint2 = 3,
    cmPrint4 = 4,
    cmSave2 = 5,
    cmSave4 = 6,
    cmPlot = 7,
    cmAnalysis = 8,
    cmReport = 9,
    cmExit = 30,
    cmResults = 102,
    cmVersion = 104,
    cmHelp = 105,
    cmWork = 110,
    cmHelpWork = 162,
    cmHelpHelp = 164,
    cmHelpModes = 165,
    cmHelpExit = 167,
};

// The application's state.
struct OptimizeState {
    // The main window "Градиентный метод !" (0 until SetupDesktop) and the number of
    // the viewer's draw pair registered on it.
    uint32_t MainWindow = 0;
    int MainViewerPair = 0;
    // The menus as stored: the bar and its two pull-downs. Their run-time fields
    // (window, zones, the highlighted item) change while the program runs.
    TMenu OptiMAIN, OptiHelp, OptiView;
    // The name of the last report page written, "*.html" at start (the file
    // selector's mask).
    std::string ReportName = "*.html";
};
OptimizeState& Optimize();

// Starts fresh: the menus back to their stored form, no main window.
void OptimizeInit();

// Once at start, after every unit is initialised: the objective from the first
// command-line parameter (one too long to keep is refused with a notice once the
// main window is open), the start values, the application's own settings, the
// frame's start-up steps and the main window.
void SetupDesktop();

// Runs one command to its end (the main bar's and the pull-downs' commands).
void CommandHandler(int16_t command);

// The main window selected; Step and X back to the values the last request
// started from.
void ResetToStart();
// The F5 request: objective, point, accuracy, step, minimum or maximum, search.
// Any cancel stops it without a search.
void EnterPoint();
// A number as the user typed it: blanks around it ignored, a decimal comma read
// as the point. False when the text is not a number (value 0 then).
bool ReadTypedNumber(const std::string& text, Real& value);

// What a number field accepts.
enum class NumberRule { Any, Positive };

// The text a number field proposes for `value`: two decimals when that text reads
// back as the value, else as few more decimals as read back exactly, else the
// shortest exact form ("1E-12").
std::string NumberProposal(Real value);

// The number field on line `line` of the point form (Dialogs().ReadNumber): the
// prompt, then an 8-cell edit field (wider for a longer proposal) with
// NumberProposal of the initial value, shown selected; accepting it unchanged
// returns the initial value itself. A text that is not a number (or not positive
// where that is asked) gets a notice, and the field is offered again (showing 0.00
// after a text that is no number). Returns the value also when the edit was
// cancelled (AppCancel set), without a notice.
Real ReadRealAt(int line, Real initial, const std::string& prompt,
                NumberRule rule = NumberRule::Any);

// The version box.
void AboutBox();
// The exit question; on "Да" ShutDown and the normal end (exit code 0).
void ExitQuestion();

// The box a help topic without text shows: "В данной версии пока нет помощи...".
void NoHelpBox();
// The topic in the help window; NoHelpBox when there is no help data or no such
// topic.
void HelpTopic(int32_t topic);
