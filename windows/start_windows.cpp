/*
 * Wraps WindowsLInit and WinsManInit as unit start functions and starts the units of the Windows
 * layer alone.
 */
#include "windows/start_windows.h"

#include "support/units.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace unitstart {

void WindowsL(const UnitStart&) {
    WindowsLInit();
}

void WinsMan(const UnitStart&) {
    WinsManInit();
}

}  // namespace unitstart

void StartWindows() {
    StartUnits<LayerAlone(Layer::Windows)>({});
}
