// optigrad: the maximum or minimum of a quadratic function of two or four variables
// by the fixed-step gradient method. Every unit is initialised in the start-up
// order, then the desktop is set up and the main menu runs until the exit command.
#include <cstdio>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/optimize.h"
#include "app/shell/program_usage.h"
#include "app/shell/result_output.h"
#include "app/shell/search_run.h"
#include "app/shell/search_watch.h"
#include "dialogs/menus.h"
#include "frame/ini.h"
#include "frame/startup.h"
#include "platform/host_choice.h"
#include "support/exitchain.h"

namespace {

// The application's own units: its state at program start, the toolkit dialogs,
// the result writer and the number format of the settings file.
void ApplicationInit() {
    ObjectiveInit();
    SearchInit();
    SearchRunInit();
    SearchWatchInit();
    ReportInit();
    DialogSeamInit();
    OptimizeInit();
    AppDialogsInit();
    ResultOutputInit();
    SetIniRealFormatFunc(FitReal);
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerUsageRequest(argc, argv, stdout)) return 0;
    host::InstallChosenHost();
    StartUp(argc, argv);
    ApplicationInit();
    SetupDesktop();
    RunMenu(OptiMAIN, CommandHandler);
    Halt(0);
}
