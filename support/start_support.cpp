/*
 * Runs the start routines of the support units in a fixed order, program arguments first, error
 * unit last.
 */
#include "support/start_support.h"

#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"

void StartSupport(int argc, const char* const* argv) {
    SetProgramArgs(argc, argv);
    DosInit();
    ListsInit();
    FileUtilInit();
    ExitChainInit();
    ErrorInit();
}
