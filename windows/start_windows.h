// The window layer's start: the window objects and the window manager, fresh (no
// window). The graphics layer must be started first.
#pragma once

void StartWindows();
