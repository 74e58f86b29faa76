/*
 * Initialises the window objects first, then the window manager.
 */
#include "windows/start_windows.h"

#include "windows/windowsl.h"
#include "windows/winsman.h"

void StartWindows() {
    WindowsLInit();
    WinsManInit();
}
