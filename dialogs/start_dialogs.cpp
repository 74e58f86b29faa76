#include "dialogs/start_dialogs.h"

#include <string>

#include "dialogs/buttons.h"
#include "dialogs/gredstr.h"
#include "dialogs/grhelp.h"
#include "dialogs/menus.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "support/fileutil.h"
#include "support/units.h"

namespace unitstart {

// Help is off until a help file is there: a program loads "optigrad.hlp" from its
// data folder.
void HelpData(const UnitStart& start) {
    HelpDataInit();
    if (!start.program) return;
    const std::string file = DataDir() + "optigrad.hlp";
    if (FileExists(file)) LoadHelpFile(file);
}

void GrEdStr(const UnitStart&) {
    GrEdStrInit();
}

void Viewer(const UnitStart&) {
    ViewerInit();
}

void GrHelp(const UnitStart&) {
    GrHelpInit();
}

void Buttons(const UnitStart&) {
    ButtonsInit();
}

void SetBox(const UnitStart&) {
    SetBoxInit();
}

void Menus(const UnitStart&) {
    MenusInit();
}

}  // namespace unitstart

void StartDialogs() {
    StartUnits<LayerAlone(Layer::Dialogs)>({});
}
