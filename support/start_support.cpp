/*
 * Wraps the support units' initialisers in functions of one signature, each taking from a shared
 * UnitStart only what it needs.
 */
#include "support/start_support.h"

#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/safefile.h"
#include "support/units.h"

namespace unitstart {

void Dos(const UnitStart& start) {
    SetProgramArgs(start.argc, start.argv);
    DosInit();
}

void Lists(const UnitStart&) {
    ListsInit();
}

void FileUtil(const UnitStart& start) {
    FileUtilInit();
    // Deletes files on disk, so it depends on the caller's program flag.
    if (start.program) RemoveLeftovers();  // what this user's killed copies left beside their files
}

void ExitChain(const UnitStart&) {
    ExitChainInit();
}

void Error(const UnitStart&) {
    ErrorInit();
}

}  // namespace unitstart

void StartSupport(int argc, const char* const* argv) {
    // program is not named here and keeps its default value.
    StartUnits<LayerAlone(Layer::Support)>({.argc = argc, .argv = argv});
}
