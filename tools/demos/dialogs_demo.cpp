// dialogs_demo: the desktop pattern under the menu bar and the status line, with
// the message boxes and a pull-down reached from the bar. F5 asks a choice box, F3
// opens a pull-down, F9 shows a notice, Alt-X asks whether to end. For the screen
// pictures and a look in a real window.
#include <cstdio>
#include <string>

#include "dialogs/buttons.h"
#include "dialogs/menus.h"
#include "dialogs/pattern.h"
#include "dialogs/setbox.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/heap.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "tools/demos/demo_desktop.h"
#include "tools/demos/demo_start.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace {

// The box texts below put this one-character string where a new line of the message starts.
const std::string CR(1, BoxTextLine);

TMenu MainBar() {
    TMenu m;
    m.kind = MenuBar;
    m.name = "OptiMAIN";
    // count has to equal the number of rows in the table below and the bound of the loop that
    // copies them, five in each place.
    m.left = 1, m.top = 1, m.firstItemY = 1, m.count = 5, m.gap = 12, m.current = 1;
    m.hotColour = 12, m.backColour = 1;
    // The command of a row is the number that Handler switches on, so a change here needs the same
    // change there.
    const struct {
        const char* title;
        int key, command;
    } items[] = {{"F5-~Р~абота", kc::F5, 110},
                 {"F3-ре~З~ультаты...", kc::F3, 102},
                 {"F9-~В~ерсия", kc::F9, 104},
                 {"F1-~П~омощь...", kc::F1, 105},
                 {"вы~Х~од", kc::AltX, 30}};
    for (int i = 0; i < 5; ++i) {
        // These titles are plain UTF-8 literals, so they are turned into code page 866 here, where
        // other texts use _cp.
        m.items[i].title = cp866::FromUtf8(items[i].title);
        m.items[i].key = static_cast<int16_t>(items[i].key);
        m.items[i].command = static_cast<int16_t>(items[i].command);
    }
    return m;
}

TMenu ResultsMenu() {
    TMenu m;
    m.kind = MenuPullDown;
    m.name = "OptiView";
    m.left = 90, m.top = 20, m.firstItemY = 3, m.count = 6, m.current = 1;
    m.hotColour = 12, m.backColour = 1;
    const char* titles[] = {"рез-таты для ~2~-ух пер-ных...", "рез-таты для ~4~-ех пер-ных...",
                            "~П~ечатать результат (2 пер.)",  "П~е~чатать результат (4 пер.)",
                            "~С~охранить результат (2 пер.)", "С~о~хранить результат (4 пер.)"};
    for (int i = 0; i < 6; ++i) {
        // Entry i gets command i + 1, so the six entries carry 1 to 6 in the order of titles.
        m.items[i].title = cp866::FromUtf8(titles[i]);
        m.items[i].command = static_cast<int16_t>(i + 1);
    }
    return m;
}

// Built during static initialisation, before StartUnits runs, so ResultsMenu must not need any
// started layer.
TMenu gResults = ResultsMenu();

void Handler(int16_t command) {
    switch (command) {
        case 110:
            // The answer is dropped: the box is only shown, and nothing depends on the choice.
            ChoiceBox(
                "Поиск"_cp,
                BoxText("Какой экстремум"_cp + CR + "ищем ?"_cp, {"~М~инимум"_cp, "М~а~ксимум"_cp}),
                1);
            break;
        case 102:
            PickMenu(gResults, nullptr);
            break;
        case 104:
            InfoBox("Версия"_cp, "Градиентный метод"_cp + CR + "\bс постоянным шагом"_cp);
            break;
        case 30:
            // Only the answer 1 ends the program; after any other the handler returns and the menu
            // goes on.
            if (YesNoBox("Выход"_cp, "Вы уверены , что хотите\r выйти из программы ?"_cp, 1) == 1)
                Halt(0);
            break;
        default:
            break;
    }
}

void OpenDevice() {
    OpenDemoDevice();
    PickButtonColours();
}

void StartUnits(int argc, char** argv) {
    StartDemo<DemoLayers::Dialogs>(argc, argv);
    // Set after StartDemo, so these labels replace whatever the start of the dialogs put there.
    // The tildes mark the hot letter.
    Boxes().YesLabel = "~Д~а"_cp;
    Boxes().NoLabel = "~Н~ет"_cp;
}

}  // namespace

int main(int argc, char** argv) {
    StartUnits(argc, argv);
    // Installed after StartUnits, which installs the host. Every way out, this handler, the exit
    // question and the return of RunMenu, goes through Halt.
    host::SetEndHandler([] { Halt(0); });
    OpenDevice();
    OpenDemoDesktop();
    TMenu bar = MainBar();
    RunMenu(bar, Handler);
    Halt(0);
}
