// optigrad: the maximum or minimum of a quadratic function of two or four variables
// by the fixed-step gradient method. Every unit is initialised in the start-up
// order, then the desktop is set up and the main menu runs until the exit command.
#include <cstdio>

#include "app/shell/optimize.h"
#include "app/shell/program_usage.h"
#include "dialogs/menus.h"
#include "frame/startup.h"
#include "platform/host_choice.h"
#include "support/exitchain.h"
#include "support/units.h"

int main(int argc, char** argv) {
#if !defined(__EMSCRIPTEN__)  // a page has no command line to ask with
    if (AnswerUsageRequest(argc, argv, stdout)) return 0;
#endif
    host::InstallChosenHost();
    StartUp(argc, argv);
    // The application's own units: its state at program start, the toolkit dialogs,
    // the result writer and the number format of the settings file.
    StartUnits<LayerAlone(Layer::Core) | LayerAlone(Layer::Shell)>(
        {.argc = argc, .argv = argv, .program = true});
    SetupDesktop();
    RunMenu(Optimize().OptiMAIN, CommandHandler);
    Halt(0);
}
