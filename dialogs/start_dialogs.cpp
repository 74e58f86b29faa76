#include "dialogs/start_dialogs.h"

#include "dialogs/buttons.h"
#include "dialogs/gredstr.h"
#include "dialogs/grhelp.h"
#include "dialogs/menus.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"

void StartDialogs() {
    ButtonsInit();  // before the help viewer, which sets the buttons' help hook
    GrEdStrInit();
    ViewerInit();  // after the edit field: the viewer's hooks replace its text forms
    GrHelpInit();
    SetBoxInit();
    MenusInit();
}
