#include "dialogs/start_dialogs.h"

#include "dialogs/buttons.h"
#include "dialogs/gredstr.h"
#include "dialogs/grhelp.h"
#include "dialogs/menus.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"

void StartDialogs() {
    HelpDataInit();
    GrEdStrInit();
    ViewerInit();  // after the edit field: the viewer's hooks replace its text forms
    GrHelpInit();  // sets the buttons' help hook, which their start leaves alone
    ButtonsInit();
    SetBoxInit();
    MenusInit();
}
