// The application shell's units: the search's run and watch, the dialogs' seam, the
// command handler with its menus, the application's dialogs and the result writer.
#include "app/core/report.h"
#include "app/shell/app_dialogs.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/optimize.h"
#include "app/shell/result_output.h"
#include "app/shell/search_run.h"
#include "app/shell/search_watch.h"
#include "frame/ini.h"
#include "support/units.h"

namespace unitstart {

void SearchRun(const UnitStart&) {
    SearchRunInit();
}

void SearchWatch(const UnitStart&) {
    SearchWatchInit();
}

void DialogSeam(const UnitStart&) {
    DialogSeamInit();
}

void Optimize(const UnitStart&) {
    OptimizeInit();
}

void AppDialogs(const UnitStart&) {
    AppDialogsInit();
}

// Last of the application: the settings file writes its numbers as the program shows them.
void ResultOutput(const UnitStart&) {
    ResultOutputInit();
    SetIniRealFormatFunc(FitReal);
}

}  // namespace unitstart
